#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AudioOptions.h"

namespace qelvo {

// What the command line asks for.
struct CommandLine {
    enum class Action { Run, Help, Check, Version, ListAudioDevices, Error };
    Action action = Action::Run;
    std::string scriptName;      // the first argument that is no option; empty when none (never for Check)
    std::uint32_t randSeed = 0;  // RAND's starting seed
    bool seedGiven = false;      // --seed N
    bool randomSeed = false;     // --seed random: the program draws randSeed at start
    // --session-record: empty for the default place (beside the first script run), "none"
    // for no record, else the file the record lines are appended to.
    std::string sessionRecord;
    AudioOptions audio;
    // --timeline: the file the session's timeline is appended to; empty: none.
    std::string timeline;
    // --simulate: a dry run with a simulated subject on a virtual clock (see adapters/sim).
    bool simulate = false;
    // --pilot: the real window, sound and clock with the simulated subject answering.
    bool pilot = false;
    int pilotSpeed = 1;          // --pilot-speed: waits take 1/N of their time
    std::string subject;         // --subject settings: one line per --subject, in the order given
    std::string simulateOut;     // --simulate-out; empty: a new folder under the temporary folder
    std::uint64_t maxCommands = 1'000'000;
    std::uint64_t pictureCacheMB = 512;  // memory for decoded pictures; 0 keeps none
    // --vsync: the stage's changes shown as whole frames on the display's refresh: where the
    // display can (auto), always (on: a display that cannot is an error) or never (off).
    enum class Vsync { Auto, On, Off };
    Vsync vsync = Vsync::Auto;
    bool syncResults = true;     // --no-sync-results: SAVE does not wait for the disk
    bool verbose = false;        // --verbose: the libraries' own notes reach stderr
    std::string message;         // Error: what was wrong
    std::vector<std::string> arguments;  // as given, for the session record
};

// One option of the command line: its name, the value it takes, where that value goes and
// its lines in --help. The table of them drives the parsing, the error messages and --help
// (and so the manual page, made from --help).
struct CommandLineOption {
    enum class Kind {
        Flag,    // no value
        Number,  // digits only, within [min, max]; or one of `words()`, when it has them
        Text,    // any text; with `needs`, not empty
        Word,    // one of `words()`
    };
    std::string_view name{};       // "--seed"
    Kind kind = Kind::Flag;
    std::string_view valueName{};  // in --help, after the name: "N"; empty for a flag
    std::uint64_t min = 0, max = 0;
    // What a refused value is told it needs: "a rate in Hz" (a Number's bounds follow),
    // "a device name" (a Text refused when empty); a Word's list is made from its words.
    std::string_view needs{};
    std::vector<std::string_view> (*words)() = nullptr;
    // Stores the value: the text as given, and a Number's value.
    void (*set)(CommandLine& line, const std::string& text, std::uint64_t number) = nullptr;
    // Its lines in --help; each '\n' starts a line under the first. Empty: an alias not listed.
    std::string_view help{};
    // An option that means something only with another, e.g. "--simulate", or with one of
    // several, "--simulate|--pilot"; without it the command line is wrong.
    std::string_view goesWith{};
};

// Every option, in the order --help lists them.
std::span<const CommandLineOption> CommandLineOptions();

// Reads the arguments after the program's name. Options take their value as the next
// argument or after '='; "--" ends the options.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text of --help.
std::string CommandLineHelp(const std::string& programName);

// The text of --version: the program's version and the source revision it was built from,
// e.g. "qelvoscript 0.1 (revision v0.1-12-g3f2a9c1)"; the revision is "unknown" without git.
std::string VersionText();

// VersionText, the copyright and the licence: what --version prints and the window's "about".
std::string AboutText();

// Set by the build (a generated source), so that every build names its own revision.
const char* ProgramVersion();
const char* SourceRevision();

}  // namespace qelvo
