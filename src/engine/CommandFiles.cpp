#include "engine/CommandFiles.h"

#include "engine/TextTools.h"

namespace qelvo {

std::string PictureFileName(const std::string& name, std::string folder) {
    // On this system the slash ends a folder too, so "/pics/" and "C:\pics\" both give one separator.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder + name;
}

bool IsSlotSubcommand(const std::string& upperItem) {
    return IsInList(upperItem, " /PLAY /STOP /LOOP /LEFT /RIGHT /CENTER /INCREASE /DECREASE /DB ");
}

std::vector<std::size_t> SlotNameItems(const std::vector<std::string>& items, std::size_t word) {
    std::vector<std::size_t> names;
    for (std::size_t k = word + 1; k < items.size(); ++k) {
        const std::string upper = UpperCase(items[k]);
        if (upper == "/DB")
            ++k;  // its value, whatever it holds, is never a slot name
        else if (!IsSlotSubcommand(upper))
            names.push_back(k);
    }
    return names;
}

}  // namespace qelvo
