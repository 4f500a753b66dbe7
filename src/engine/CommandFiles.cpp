#include "engine/CommandFiles.h"

namespace qelvo {

std::string PictureFileName(const std::string& name, std::string folder) {
    // On this system the slash ends a folder too, so "/pics/" and "C:\pics\" both give one separator.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder + name;
}

std::string JoinedFileName(FileJoin join, const std::string& name, const std::string& with) {
    switch (join) {
        case FileJoin::PictureFolder: return PictureFileName(name, with);
        case FileJoin::Prefix: return with + name;  // the player's prefix, as written: no separator is added
        case FileJoin::Alone: break;
    }
    return name;
}

}  // namespace qelvo
