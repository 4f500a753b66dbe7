#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/AudioOptions.h"

namespace qelvo {

// What the command line asks for.
struct CommandLine {
    enum class Action { Run, Help, ListAudioDevices, Error };
    Action action = Action::Run;
    std::string scriptName;      // the first argument that is no option; empty when none
    std::uint32_t randSeed = 0;  // RAND's starting seed
    AudioOptions audio;
    std::string message;         // Error: what was wrong
};

// Reads the arguments after the program's name. Options take their value as the next
// argument or after '='; "--" ends the options.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text of --help.
std::string CommandLineHelp(const std::string& programName);

}  // namespace qelvo
