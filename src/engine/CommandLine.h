#pragma once
#include <cstdint>
#include <string>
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
    // --simulate: a dry run with a simulated subject on a virtual clock (see adapters/sim).
    bool simulate = false;
    std::string subject;         // --subject settings: one line per --subject, in the order given
    std::string simulateOut;     // --simulate-out; empty: a new folder under the temporary folder
    std::uint64_t maxCommands = 100'000'000;
    std::uint64_t pictureCacheMB = 512;  // memory for decoded pictures; 0 keeps none
    bool syncResults = true;     // --no-sync-results: SAVE does not wait for the disk
    std::string message;         // Error: what was wrong
    std::vector<std::string> arguments;  // as given, for the session record
};

// Reads the arguments after the program's name. Options take their value as the next
// argument or after '='; "--" ends the options.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text of --help.
std::string CommandLineHelp(const std::string& programName);

// The text of --version: the program's version and the source revision it was built from,
// e.g. "qelvoscript 0.1 (revision v0.1-12-g3f2a9c1)"; the revision is "unknown" without git.
std::string VersionText();

// Set by the build (a generated source), so that every build names its own revision.
const char* ProgramVersion();
const char* SourceRevision();

}  // namespace qelvo
