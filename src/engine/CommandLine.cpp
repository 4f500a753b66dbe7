#include "engine/CommandLine.h"

#include <limits>

namespace qelvo {

namespace {

// Digits only, within [min, max]; no sign, no blanks, no locale.
bool ReadUnsigned(const std::string& text, std::uint64_t min, std::uint64_t max, std::uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        v = v * 10 + digit;
    }
    if (v < min || v > max) return false;
    value = v;
    return true;
}

CommandLine Error(std::string message) {
    CommandLine c;
    c.action = CommandLine::Action::Error;
    c.message = std::move(message);
    return c;
}

// The options that take no value, and what each sets. An action asked for wins over the
// others given, but for the help, which wins over every other.
struct Flag {
    const char* name;
    void (*set)(CommandLine&);
};

void Ask(CommandLine& c, CommandLine::Action action) {
    if (c.action != CommandLine::Action::Help) c.action = action;
}

constexpr Flag kFlags[] = {
    {"--help", [](CommandLine& c) { c.action = CommandLine::Action::Help; }},
    {"-h", [](CommandLine& c) { c.action = CommandLine::Action::Help; }},
    {"--check", [](CommandLine& c) { Ask(c, CommandLine::Action::Check); }},
    {"--version", [](CommandLine& c) { Ask(c, CommandLine::Action::Version); }},
    {"--list-audio-devices", [](CommandLine& c) { Ask(c, CommandLine::Action::ListAudioDevices); }},
    {"--simulate", [](CommandLine& c) { c.simulate = true; }},
    {"--no-sync-results", [](CommandLine& c) { c.syncResults = false; }},
};

const Flag* FlagNamed(const std::string& name) {
    for (const Flag& f : kFlags)
        if (name == f.name) return &f;
    return nullptr;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    result.arguments = arguments;
    bool haveScript = false;
    bool optionsEnded = false;
    bool simulateOption = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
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
        if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        if (const Flag* flag = FlagNamed(name)) {
            if (inlineValue) return Error("option " + name + " takes no value");
            flag->set(result);
            continue;
        }
        static const char* const withValue[] = {"--seed",         "--audio-device", "--audio-rate",   "--audio-buffer",
                                                "--attenuator",   "--audio-driver", "--record-audio", "--max-sound-mb",
                                                "--subject",      "--simulate-out", "--max-commands", "--picture-cache"};
        bool known = false;
        for (const char* w : withValue) known = known || name == w;
        if (!known) return Error("unknown option " + name);
        if (!inlineValue) {
            if (i + 1 >= arguments.size()) return Error("option " + name + " needs a value");
            value = arguments[++i];
        }
        std::uint64_t n = 0;
        if (name == "--seed") {
            if (!ReadUnsigned(value, 0, std::numeric_limits<std::uint32_t>::max(), n))
                return Error("--seed needs a whole number from 0 to 4294967295, not \"" + value + "\"");
            result.randSeed = static_cast<std::uint32_t>(n);
        } else if (name == "--audio-device") {
            if (value.empty()) return Error("--audio-device needs a device name");
            result.audio.device = value;
        } else if (name == "--audio-rate") {
            if (!ReadUnsigned(value, 8000, 384000, n))
                return Error("--audio-rate needs a rate in Hz from 8000 to 384000, not \"" + value + "\"");
            result.audio.rate = static_cast<int>(n);
        } else if (name == "--audio-buffer") {
            if (!ReadUnsigned(value, 16, 32768, n))
                return Error("--audio-buffer needs a number of frames from 16 to 32768, not \"" + value + "\"");
            result.audio.bufferFrames = static_cast<int>(n);
        } else if (name == "--subject") {
            simulateOption = true;
            // One line per argument: an ask= argument keeps its blanks and commas.
            result.subject += (result.subject.empty() ? "" : "\n") + value;
        } else if (name == "--simulate-out") {
            simulateOption = true;
            if (value.empty()) return Error("--simulate-out needs a folder");
            result.simulateOut = value;
        } else if (name == "--max-commands") {
            simulateOption = true;
            if (!ReadUnsigned(value, 1, std::numeric_limits<std::uint64_t>::max(), n))
                return Error("--max-commands needs a whole number of at least 1, not \"" + value + "\"");
            result.maxCommands = n;
        } else if (name == "--picture-cache") {
            if (!ReadUnsigned(value, 0, 1u << 20, n))
                return Error("--picture-cache needs a number of megabytes from 0 to 1048576, not \"" + value + "\"");
            result.pictureCacheMB = n;
        } else if (name == "--attenuator") {
            if (value == "software") {
                result.audio.attenuator = AudioOptions::Attenuator::Software;
            } else if (value == "none") {
                result.audio.attenuator = AudioOptions::Attenuator::None;
            } else {
                return Error("--attenuator needs software or none, not \"" + value + "\"");
            }
        } else if (name == "--audio-driver") {
            if (value == "auto") {
                result.audio.driver = AudioOptions::Driver::Auto;
            } else if (value == "jack") {
                result.audio.driver = AudioOptions::Driver::Jack;
            } else if (value == "sdl") {
                result.audio.driver = AudioOptions::Driver::Sdl;
            } else {
                return Error("--audio-driver needs auto, jack or sdl, not \"" + value + "\"");
            }
            result.audio.driverNamed = value != "auto";
        } else if (name == "--record-audio") {
            if (value.empty()) return Error("--record-audio needs a file name");
            result.audio.recordFile = value;
        } else if (name == "--max-sound-mb") {
            if (!ReadUnsigned(value, 1, 1048576, n))
                return Error("--max-sound-mb needs a number of megabytes from 1 to 1048576, not \"" + value + "\"");
            result.audio.maxSoundMegabytes = static_cast<std::size_t>(n);
        }
    }
    if (result.action == CommandLine::Action::Check && !haveScript) return Error("--check needs a script file");
    // Either one alone: a check that silently did not dry-run would be taken for both.
    if (result.action == CommandLine::Action::Check && result.simulate)
        return Error("--check and --simulate go one at a time");
    if (!result.simulate && simulateOption)
        return Error("--subject, --simulate-out and --max-commands go with --simulate");
    if (result.simulate && result.action == CommandLine::Action::Run && result.scriptName.empty())
        return Error("--simulate needs a script file");
    return result;
}

std::string CommandLineHelp(const std::string& programName) {
    return "Usage: " + programName +
           " [options] [script.lst]\n"
           "       " + programName + " --check [--audio-rate HZ] script.lst\n"
           "Runs the script at once; without one, runs default.lst from the current folder if it\n"
           "exists, else shows the script selection window.\n"
           "\n"
           "Options:\n"
           "  --seed N               starting seed of RAND (0 to 4294967295; default 0)\n"
           "  --audio-device NAME    audio output device (default: the system's default)\n"
           "  --audio-rate HZ        device sample rate, 8000 to 384000 (default 44100)\n"
           "  --audio-buffer FRAMES  device buffer, 16 to 32768 frames (default 256)\n"
           "  --attenuator MODE      software or none (default software)\n"
           "  --audio-driver NAME    auto, jack or sdl (default auto: JACK when a JACK server\n"
           "                         is running, else SDL)\n"
           "  --list-audio-devices   print the outputs that can be opened, with their driver\n"
           "  --record-audio FILE    write the final mix into FILE as a float WAV file\n"
           "  --max-sound-mb MB      refuse sounds larger than MB once decoded (default 1024)\n"
           "  --check                check the script and the scripts it reaches without running them:\n"
           "                         findings as file:line: message; status 0 none, 1 findings,\n"
           "                         2 the script cannot be read\n"
           "  --simulate             dry run: a simulated subject answers on a virtual clock,\n"
           "                         headless and silent; files go to an output folder and a\n"
           "                         report goes to stderr (exit 0: ran to its end, 1: ended by\n"
           "                         an error or a limit)\n"
           "  --subject SETTINGS     with --simulate: rt=MEDIAN,SPREAD keys=SET keys clicks mixed\n"
           "                         ask=TEXT (blank- or ;-separated; default rt=0.6,0.4 mixed keys=12)\n"
           "  --simulate-out DIR     with --simulate: the output folder (new or empty)\n"
           "  --max-commands N       with --simulate: stop after N commands (default 100000000)\n"
           "  --picture-cache MB     memory for decoded pictures, 0 to 1048576 (default 512)\n"
           "  --no-sync-results      do not wait for the disk after each SAVE record\n"
           "  --version              show the version and the source revision\n"
           "  --help                 show this text\n"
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

}  // namespace qelvo
