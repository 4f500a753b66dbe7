/*
 * Turns the program's arguments into a CommandLine, driven by one table of options that also
 * yields the help text. ParseCommandLine walks the arguments once: it finds the option's row, Take
 * checks the value, and the row's setter stores it at once, so a repeated option overwrites its
 * earlier value, except --subject, which adds to it. Rules between options wait until the loop is
 * over, because they must hold in whatever order the options came. The first fault found ends the
 * parse with an Error result that carries the message.
 */
#include "engine/CommandLine.h"

#include <algorithm>
#include <limits>

namespace qelvo {

namespace {

// Digits only, within [min, max]; no sign, no blanks, no locale.
bool ReadUnsigned(const std::string& text, std::uint64_t min, std::uint64_t max, std::uint64_t& value) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so longer text is refused
    // outright, even if it only has leading zeros.
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap silently. With v at
        // 1844674407370955161 a next digit 5 still fits and gives the maximum; for a 6 the limit
        // drops to 1844674407370955160 and the number is refused.
        if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        v = v * 10 + digit;
    }
    if (v < min || v > max) return false;
    value = v;
    return true;
}

// Starts from a fresh CommandLine, so the settings read before the fault are dropped and the
// caller gets only the action and the message.
CommandLine Error(std::string message) {
    CommandLine c;
    c.action = CommandLine::Action::Error;
    c.message = std::move(message);
    return c;
}

// An action asked for wins over the others given, but for the help, which wins over every other.
void Ask(CommandLine& c, CommandLine::Action action) {
    // Among the other actions the last one given stays: "--check --version" shows the version,
    // "--version --check" checks. The setters of --help and -h assign the action directly instead
    // of calling this.
    if (c.action != CommandLine::Action::Help) c.action = action;
}

using Kind = CommandLineOption::Kind;
// Doubles as the mark for a number without an upper limit: Take then words its message with "of at
// least" and leaves the maximum out.
constexpr std::uint64_t kNoMax = std::numeric_limits<std::uint64_t>::max();

// A new option is a new row here: parsing, the check of its value, the message about options that
// belong together and the help text read this table. The row order is the order of the help. A
// setter gets the value as text and, for a Number, also as n; it runs only after Take has accepted
// the value, so it need not check again.
const CommandLineOption kOptions[] = {
    {.name = "--seed", .kind = Kind::Number, .valueName = "N", .max = std::numeric_limits<std::uint32_t>::max(),
     .needs = "a whole number", .words = [] { return std::vector<std::string_view>{"random"}; },
     .set =
         [](CommandLine& c, const std::string& text, std::uint64_t n) {
             // For random, n arrives as 0 and only randomSeed tells the two cases apart. All three
             // fields are written each time, so in "--seed random --seed 7" nothing of the first
             // option is left.
             c.randomSeed = text == "random";
             c.seedGiven = !c.randomSeed;
             c.randSeed = static_cast<std::uint32_t>(n);
         },
     .help = "starting seed of RAND (0 to 4294967295; default 0: every run\n"
             "draws the same sequence), or random: a fresh seed from the\n"
             "system, printed on stderr and kept in the session record"},
    {.name = "--session-record", .kind = Kind::Text, .valueName = "FILE", .needs = "a file name or none",
     .set = [](CommandLine& c, const std::string& text, std::uint64_t) { c.sessionRecord = text; },
     .help = "append the session record to FILE (default: qelvoscript-\n"
             "sessions.jsonl beside the first script run); none: no record"},
    {.name = "--timeline", .kind = Kind::Text, .valueName = "FILE", .needs = "a file name",
     .set = [](CommandLine& c, const std::string& text, std::uint64_t) { c.timeline = text; },
     .help = "append the session's timeline to FILE: one tab-separated line\n"
             "per screen change, sound, READ, WAIT and box (with --simulate\n"
             "or --pilot: a file of that name in the output folder)"},
    {.name = "--audio-device", .kind = Kind::Text, .valueName = "NAME", .needs = "a device name",
     .set = [](CommandLine& c, const std::string& text, std::uint64_t) { c.audio.device = text; },
     .help = "audio output device (default: the system's default)"},
    {.name = "--audio-rate", .kind = Kind::Number, .valueName = "HZ", .min = 8000, .max = 384000,
     .needs = "a rate in Hz",
     .set = [](CommandLine& c, const std::string&, std::uint64_t n) { c.audio.rate = static_cast<int>(n); },
     .help = "device sample rate, 8000 to 384000 (default 44100)"},
    {.name = "--audio-buffer", .kind = Kind::Number, .valueName = "FRAMES", .min = 16, .max = 32768,
     .needs = "a number of frames",
     .set = [](CommandLine& c, const std::string&, std::uint64_t n) { c.audio.bufferFrames = static_cast<int>(n); },
     .help = "device buffer, 16 to 32768 frames (default 256)"},
    {.name = "--attenuator", .kind = Kind::Word, .valueName = "MODE",
     .words = [] { return std::vector<std::string_view>{"software", "none"}; },
     .set =
         [](CommandLine& c, const std::string& text, std::uint64_t) {
             // Take lets only the two listed words through, so whatever is not none is software
             // here. A third word in the list would need its own case, or it would silently mean
             // software.
             c.audio.attenuator = text == "none" ? AudioOptions::Attenuator::None : AudioOptions::Attenuator::Software;
         },
     .help = "software or none (default software)"},
    {.name = "--vsync", .kind = Kind::Word, .valueName = "MODE",
     .words = [] { return std::vector<std::string_view>{"auto", "on", "off"}; },
     .set =
         [](CommandLine& c, const std::string& text, std::uint64_t) {
             // The last branch stands for auto alone, because Take has already refused other
             // words.
             c.vsync = text == "on" ? CommandLine::Vsync::On : text == "off" ? CommandLine::Vsync::Off : CommandLine::Vsync::Auto;
         },
     .help = "show each change of the stage as one whole frame on the\n"
             "display's refresh: auto (where the X server offers Present),\n"
             "on (status 2 where it does not) or off (default auto)"},
    // The names are the host's driver table's, which the host checks: a new driver is a row
    // there and nothing here.
    {.name = "--audio-driver", .kind = Kind::Text, .valueName = "NAME", .needs = "a driver name",
     .set =
         [](CommandLine& c, const std::string& text, std::uint64_t) {
             // The text is kept even when it is auto; driverNamed is what tells a driver asked for
             // by name from the automatic choice.
             c.audio.driver = text;
             c.audio.driverNamed = text != "auto";
         },
     .help = "the sound driver (default auto: the first that answers,\n"
             "in the order --list-audio-devices shows them)"},
    {.name = "--jack-server", .kind = Kind::Text, .valueName = "NAME", .needs = "a server name",
     .set = [](CommandLine& c, const std::string& text, std::uint64_t) { c.audio.jackServer = text; },
     .help = "the JACK server to play to (default: JACK_DEFAULT_SERVER,\n"
             "else the one named default)"},
    {.name = "--list-audio-devices",
     .set = [](CommandLine& c, const std::string&, std::uint64_t) { Ask(c, CommandLine::Action::ListAudioDevices); },
     .help = "print the outputs that can be opened, with their driver"},
    {.name = "--record-audio", .kind = Kind::Text, .valueName = "FILE", .needs = "a file name",
     .set = [](CommandLine& c, const std::string& text, std::uint64_t) { c.audio.recordFile = text; },
     .help = "write the final mix into FILE as a float WAV file"},
    {.name = "--max-sound-mb", .kind = Kind::Number, .valueName = "MB", .min = 1, .max = 1048576,
     .needs = "a number of megabytes",
     .set = [](CommandLine& c, const std::string&, std::uint64_t n) { c.audio.maxSoundMegabytes = static_cast<std::size_t>(n); },
     .help = "refuse sounds larger than MB once decoded (default 1024)"},
    {.name = "--check",
     .set = [](CommandLine& c, const std::string&, std::uint64_t) { Ask(c, CommandLine::Action::Check); },
     .help = "check the script and the scripts it reaches without running them:\n"
             "findings as file:line: message; status 0 none, 1 findings,\n"
             "2 the script cannot be read"},
    {.name = "--simulate", .set = [](CommandLine& c, const std::string&, std::uint64_t) { c.simulate = true; },
     .help = "dry run: a simulated subject answers on a virtual clock,\n"
             "headless and silent; files go to an output folder and a\n"
             "report goes to stderr (exit 0: ran to its end, 1: ended by\n"
             "an error or a limit)"},
    {.name = "--pilot", .set = [](CommandLine& c, const std::string&, std::uint64_t) { c.pilot = true; },
     .help = "pilot run: the real window, sound and clock, with the simulated\n"
             "subject of --simulate answering; files go to an output folder"},
    {.name = "--pilot-speed", .kind = Kind::Number, .valueName = "N", .min = 1, .max = 1000,
     .needs = "a whole number",
     .set = [](CommandLine& c, const std::string&, std::uint64_t n) { c.pilotSpeed = static_cast<int>(n); },
     .help = "with --pilot: every wait takes 1/N of its time (1 to 1000)", .goesWith = "--pilot"},
    {.name = "--subject", .kind = Kind::Text, .valueName = "SETTINGS",
     // One line per argument: an ask= argument keeps its blanks and commas.
     .set = [](CommandLine& c, const std::string& text,
               std::uint64_t) { c.subject += (c.subject.empty() ? "" : "\n") + text; },
     .help = "with --simulate or --pilot: rt=MEDIAN,SPREAD keys=SET keys\n"
             "clicks mixed ask=TEXT (blank- or ;-separated; default\n"
             "rt=0.6,0.4 mixed keys=12; \"ask=Anna M, S2\" alone keeps its blanks)",
     .goesWith = "--simulate|--pilot"},
    {.name = "--simulate-out", .kind = Kind::Text, .valueName = "DIR", .needs = "a folder",
     .set = [](CommandLine& c, const std::string& text, std::uint64_t) { c.simulateOut = text; },
     .help = "with --simulate or --pilot: the output folder (new or empty)",
     .goesWith = "--simulate|--pilot"},
    {.name = "--max-commands", .kind = Kind::Number, .valueName = "N", .min = 1, .max = kNoMax,
     .needs = "a whole number", .set = [](CommandLine& c, const std::string&, std::uint64_t n) { c.maxCommands = n; },
     .help = "with --simulate: stop after N commands (default 1000000), or at 24 hours of virtual time", .goesWith = "--simulate"},
    {.name = "--picture-cache", .kind = Kind::Number, .valueName = "MB", .max = 1u << 20,
     .needs = "a number of megabytes",
     .set = [](CommandLine& c, const std::string&, std::uint64_t n) { c.pictureCacheMB = n; },
     .help = "memory for decoded pictures, 0 to 1048576 (default 512)"},
    {.name = "--verbose",
     .set =
         [](CommandLine& c, const std::string&, std::uint64_t) {
             c.verbose = true;
             c.audio.libraryNotes = true;
         },
     .help = "show the window's and the sound libraries' own messages"},
    {.name = "--no-sync-results", .set = [](CommandLine& c, const std::string&, std::uint64_t) { c.syncResults = false; },
     .help = "do not wait for the disk after each SAVE record"},
    {.name = "--version",
     .set = [](CommandLine& c, const std::string&, std::uint64_t) { Ask(c, CommandLine::Action::Version); },
     .help = "show the version and the source revision"},
    {.name = "--help", .set = [](CommandLine& c, const std::string&, std::uint64_t) { c.action = CommandLine::Action::Help; },
     .help = "show this text"},
    {.name = "-h", .set = [](CommandLine& c, const std::string&, std::uint64_t) { c.action = CommandLine::Action::Help; }},
};

// Matches the whole name and its case, with no abbreviations: "--sim" is unknown. The pointer
// leads into the static table and stays valid, which lets the parser collect such pointers for
// Stray.
const CommandLineOption* OptionNamed(const std::string& name) {
    for (const CommandLineOption& o : kOptions)
        if (name == o.name) return &o;
    return nullptr;
}

// "a, b or c"
std::string OneOf(const std::vector<std::string_view>& words, const char* last) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // `last` stands between the final two words and brings its own blanks: auto, on, off with
        // " or " give "auto, on or off". A single word comes out alone, and two are joined by
        // `last` with no comma.
        if (i > 0) text += i + 1 == words.size() ? last : ", ";
        text += words[i];
    }
    return text;
}

// Checks `value` and stores it; an empty message when it was taken.
std::string Take(const CommandLineOption& o, const std::string& value, CommandLine& result) {
    const std::string name(o.name);
    std::uint64_t n = 0;
    switch (o.kind) {
        case Kind::Flag:
            break;
        case Kind::Number: {
            // A number may also take a word of its own (--seed random).
            const std::vector<std::string_view> words = o.words ? o.words() : std::vector<std::string_view>{};
            // A word skips the range check and leaves n at 0, so the setter has to recognise it by
            // its text.
            if (std::find(words.begin(), words.end(), value) != words.end()) break;
            // A rate of 5 gives: --audio-rate needs a rate in Hz from 8000 to 384000, not "5". For
            // --max-commands, which has no upper limit, the middle part reads "of at least 1".
            if (!ReadUnsigned(value, o.min, o.max, n))
                return name + " needs " + std::string(o.needs) +
                       (o.max == kNoMax ? " of at least " + std::to_string(o.min)
                                        : " from " + std::to_string(o.min) + " to " + std::to_string(o.max)) +
                       (words.empty() ? "" : " or " + OneOf(words, " or ")) + ", not \"" + value + "\"";
            break;
        }
        case Kind::Text:
            // A Text row without `needs` accepts an empty value, as --subject does; a row with it
            // refuses one, so "--timeline=" is an error.
            if (!o.needs.empty() && value.empty()) return name + " needs " + std::string(o.needs);
            break;
        case Kind::Word: {
            // A Word row must have its `words` set, since the function is called here without a
            // test, unlike for a Number.
            const std::vector<std::string_view> words = o.words();
            if (std::find(words.begin(), words.end(), value) == words.end())
                return name + " needs " + OneOf(words, " or ") + ", not \"" + value + "\"";
            break;
        }
    }
    // Reached only with an accepted value; a refused one has returned above and left `result`
    // untouched.
    o.set(result, value, n);
    return {};
}

// Options given without an option they go with: "--a, --b and --c go with --simulate".
std::string Stray(const std::vector<const CommandLineOption*>& given) {
    auto isGiven = [&](std::string_view name) {
        return std::any_of(given.begin(), given.end(), [&](const CommandLineOption* o) { return o->name == name; });
    };
    for (const CommandLineOption* o : given) {
        if (o->goesWith.empty()) continue;
        // "--simulate|--pilot": either will do.
        std::vector<std::string_view> hosts;
        // Splits at each bar: in "--simulate|--pilot" the bar is at 10, so the first host is
        // "--simulate", the rest becomes "--pilot", and with no further bar that is the last host.
        // A text without a bar gives one host.
        for (std::string_view rest = o->goesWith;;) {
            const std::size_t bar = rest.find('|');
            hosts.push_back(rest.substr(0, bar));
            if (bar == std::string_view::npos) break;
            rest.remove_prefix(bar + 1);
        }
        if (std::any_of(hosts.begin(), hosts.end(), isGiven)) continue;
        // The message names every option with the same `goesWith` text, not just the one given:
        // --subject alone yields "--subject and --simulate-out go with --simulate or --pilot". The
        // texts are compared as they stand, so rows meant to share a message must list their hosts
        // in the same order.
        std::vector<std::string_view> partners;
        for (const CommandLineOption& p : kOptions)
            if (p.goesWith == o->goesWith) partners.push_back(p.name);
        return OneOf(partners, " and ") + (partners.size() == 1 ? " goes" : " go") + " with " + OneOf(hosts, " or ");
    }
    return {};
}

}  // namespace

// A view of the static table, not a copy. It includes rows without help, such as -h.
std::span<const CommandLineOption> CommandLineOptions() { return kOptions; }

// Options and script names may be mixed freely until "--". Faults count even beside --help:
// "--help --nonsense" returns the error, since the action is only a field of the result and does
// not stop the loop.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    result.arguments = arguments;
    bool haveScript = false;
    bool optionsEnded = false;
    std::vector<const CommandLineOption*> given;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // A lone "-" and an empty argument are names, not options, and after "--" everything is a
        // name, which is how a script whose name begins with a dash can be given.
        const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (!isOption) {
            // Further names are ignored, as they always were.
            if (!haveScript) result.scriptName = arg;
            haveScript = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        // Only the first equals sign divides, so "--subject=rt=0.6,0.4" keeps "rt=0.6,0.4" as its
        // value. An option with a single dash is not split: "-h=1" is looked up whole and is
        // unknown. inlineValue is needed because "--subject=" has a value, an empty one, and must
        // not take the next argument.
        if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const CommandLineOption* option = OptionNamed(name);
        if (!option) return Error("unknown option " + name);
        if (option->kind == Kind::Flag) {
            if (inlineValue) return Error("option " + name + " takes no value");
        } else if (!inlineValue) {
            if (i + 1 >= arguments.size()) return Error("option " + name + " needs a value");
            // The next argument is taken as it stands, even with a leading dash: in "--seed
            // --check" the value is "--check", which is then refused as a number. Advancing i
            // keeps the loop from reading it again as an option or a script name.
            value = arguments[++i];
        }
        if (std::string refused = Take(*option, value, result); !refused.empty()) return Error(std::move(refused));
        given.push_back(option);
    }
    // The tests from here on look at the final action, so "--check --version" needs no script.
    if (result.action == CommandLine::Action::Check && !haveScript) return Error("--check needs a script file");
    // Either one alone: a check that silently did not dry-run would be taken for both.
    if (result.action == CommandLine::Action::Check && result.simulate)
        return Error("--check and --simulate go one at a time");
    if (result.pilot && (result.simulate || result.action == CommandLine::Action::Check))
        return Error("--pilot goes alone: not with --simulate or --check");
    // Only a real run needs the script; with --help or --version the action is no longer Run and
    // the test is passed over.
    if (result.pilot && result.action == CommandLine::Action::Run && result.scriptName.empty())
        return Error("--pilot needs a script file");
    // Comes before the test for the script of --simulate, so "--simulate --pilot-speed 2" is told
    // that --pilot-speed goes with --pilot, not that a script is lacking.
    if (std::string stray = Stray(given); !stray.empty()) return Error(std::move(stray));
    if (result.simulate && result.action == CommandLine::Action::Run && result.scriptName.empty())
        return Error("--simulate needs a script file");
    return result;
}

std::string CommandLineHelp(const std::string& programName) {
    std::string options;
    for (const CommandLineOption& o : kOptions) {
        // A row without help works but is not listed; this keeps -h from appearing beside --help.
        if (o.help.empty()) continue;
        std::string head("  ");
        head.append(o.name);
        if (!o.valueName.empty()) head.append(" ").append(o.valueName);
        // Pads to column 25 but leaves at least two blanks before the text. "  --audio-buffer
        // FRAMES" has 23 characters and just fits; a longer head would push its first line to the
        // right of the continuation lines, which are always indented by 25.
        head.resize(std::max<std::size_t>(head.size() + 2, 25), ' ');
        options += head;
        // A line break inside a help text starts a new line under the text column, so the table
        // rows carry no indentation of their own.
        for (const char c : o.help) {
            if (c == '\n')
                options.append("\n").append(25, ' ');
            else
                options += c;
        }
        options += '\n';
    }
    return "Usage: " + programName +
           " [options] [script.lst]\n"
           "       " + programName + " --check [--audio-rate HZ] script.lst\n"
           "Runs the script at once; without one, runs default.lst from the current folder if it\n"
           "exists, else shows the script selection window.\n"
           "\n"
           "Options:\n" + options +
           "\n"
           "Exit status:\n"
           "  0        the run came to its end (end of script or HALT), or the window was closed\n"
           "           when no run was going on\n"
           "  1        a run was ended by Abort in an error box or by an error\n"
           "  2        the command line was wrong\n"
           "  3        a run was stopped by the halt key (_) or by closing the window\n"
           "  128 + N  ended by signal N (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP)\n";
}

std::string VersionText() { return std::string("qelvoscript ") + ProgramVersion() + " (revision " + SourceRevision() + ")"; }

// Begins with VersionText, so the version and revision read the same in both places.
std::string AboutText() {
    return VersionText() +
           "\nCopyright 2026 the qelvoscript developers.\n"
           "Licensed under the GNU General Public License, version 2 or (at your option) any later\n"
           "version (GPL-2.0-or-later). This program comes with NO WARRANTY.";
}

}  // namespace qelvo
