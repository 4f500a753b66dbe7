#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "engine/RunStart.h"

namespace qelvo {

class ScriptCache;
class SoundPlayer;
class Window;

// The media files a run can be seen to need before it starts: the pictures and sounds
// named by a literal name in the script and in every script it reaches by a literal
// name (GOTO and CALL with a file item). A name built from variables is unknown until
// the command runs and is left out. Each path is the one the command would open
// (resolved by the file-name helper), listed once, in the order first met; only files
// that exist now are listed.
struct LiteralMedia {
    std::vector<std::filesystem::path> pictures;
    std::vector<std::filesystem::path> sounds;
    std::vector<std::filesystem::path> scripts;  // the scripts walked, the one named first
};

// Reads the script named as a script would name it; shows nothing. The scripts are read
// through `cache` when one is given, so that the run then finds them there instead of
// reading them again. Scripts that cannot be read are passed over: the run reports them
// when it reaches them.
LiteralMedia FindLiteralMedia(const std::string& scriptName, ScriptCache* cache = nullptr);

// The read-ahead a host starts when a run starts: the media the script names by literal
// names go to the window's picture cache and to the player before the first command.
class MediaReadAhead : public RunStart {
public:
    MediaReadAhead(Window& window, SoundPlayer& player) : window_(window), player_(player) {}
    void Starting(const std::string& scriptName, ScriptCache& scripts) override;

private:
    Window& window_;
    SoundPlayer& player_;
};

}  // namespace qelvo
