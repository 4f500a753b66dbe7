#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace qelvo {

class ScriptCache;

// The media files a run can be seen to need before it starts: the pictures and sounds
// named by a literal name in the script and in every script it reaches by a literal
// name (GOTO and CALL with a file item). A name built from variables is unknown until
// the command runs and is left out. Each path is the one the command would open
// (resolved by the file-name helper), listed once, in the order first met; only files
// that exist now are listed.
struct LiteralMedia {
    std::vector<std::filesystem::path> pictures;
    std::vector<std::filesystem::path> sounds;
};

// Reads the script named as a script would name it; shows nothing. The scripts are read
// through `cache` when one is given, so that the run then finds them there instead of
// reading them again. Scripts that cannot be read are passed over: the run reports them
// when it reaches them.
LiteralMedia FindLiteralMedia(const std::string& scriptName, ScriptCache* cache = nullptr);

}  // namespace qelvo
