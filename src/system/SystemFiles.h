#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileAccess.h"

namespace qelvo {

// The file port's plain answer: a name is resolved on this system (ResolveScriptPath, with
// the open command's look-ups) and the system does the work (AppendToFile for an append).
// Holds no state. A port that puts something in front of the system derives from it.
class SystemFiles : public FileAccess {
public:
    bool Exists(const std::string& name) override;
    std::filesystem::path ForReading(const std::string& name) override;
    ReadResult Read(const std::filesystem::path& path, std::size_t maxBytes = kWhole) override;
    AppendResult Append(const std::string& name, const std::vector<std::string_view>& pieces,
                        const AppendOptions& options) override;
    bool Remove(const std::string& name) override;
    bool Rename(const std::string& oldName, const std::string& newName) override;
};

// The one SystemFiles the program uses.
FileAccess& DirectFileAccess();

// Renames `from` to `to` on this system unless something, even a dangling link, is at `to`.
bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace qelvo
