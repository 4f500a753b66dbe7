/*
 * Gives access to the items of a split command by position from 1, and works out from them the
 * command a guard leads to and the file a command names. A position outside the items reads as an
 * empty string, which the functions below rely on.
 */
#include "engine/CommandFiles.h"
#include "engine/CommandTable.h"
#include "engine/TextTools.h"

namespace qelvo {

CommandItems::CommandItems(std::vector<std::string> items, std::vector<bool> built)
    : items_(std::move(items)), built_(std::move(built)) {
    // A short or absent flag list counts as not built, so both vectors can be indexed alike.
    built_.resize(items_.size(), false);
    for (std::size_t k = 0; k < built_.size(); ++k) {
        if (built_[k]) {
            firstBuilt_ = static_cast<int>(k) + 1;
            break;
        }
    }
}

CommandItems CommandItems::Of(const std::string& command) { return CommandItems(Items(command)); }

const std::string& CommandItems::Item(int n) const {
    static const std::string none;
    return n >= 1 && n <= Count() ? items_[static_cast<std::size_t>(n - 1)] : none;
}

bool CommandItems::Built(int n) const { return n >= 1 && n <= Count() && built_[static_cast<std::size_t>(n - 1)]; }

CommandItems CommandItems::From(int n) const {
    if (n < 1 || n > Count()) return {};
    const auto at = static_cast<std::ptrdiff_t>(n - 1);
    return CommandItems(std::vector<std::string>(items_.begin() + at, items_.end()),
                        std::vector<bool>(built_.begin() + at, built_.end()));
}

CommandItems GuardedCommand(const CommandRow& row, const CommandItems& items) {
    int k = row.spec.guarded;
    if (k == 0) return {};
    // With guarded at 4, a plain THEN as item 4 moves the command to item 5; a built item reading
    // THEN is itself the command.
    if (!items.Built(k) && UpperCase(items.Item(k)) == "THEN") ++k;
    // An empty item is no command: nothing runs.
    if (items.Item(k).empty() && !items.Built(k)) return {};
    return items.From(k);
}

std::string NamedFile(const FileItems& file, const CommandItems& items) {
    if (file.kind == FileKind::None) return {};
    const std::string& name = items.Item(file.name);
    const std::string& with = file.with == 0 ? items.Item(0) : items.Item(file.with);
    return JoinedFileName(file.join, name, with);
}

}  // namespace qelvo
