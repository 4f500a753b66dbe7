#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/FileAccess.h"
#include "system/FileIdentity.h"

namespace qelvo::sim {

// Keeps a dry run's writes out of the experiment's folders. Every file the run appends
// to, deletes or renames lives in the output folder, at the same place relative to the
// script's folder (files outside it go below "outside/" by their full path); a file is
// copied in before its first append, so the copy ends as the real one would. Reads look
// in the output folder first, then in the real folders; a deleted file stays hidden.
class OutputFolder : public FileAccess {
public:
    // out: the output folder (it exists); home: the folder the experiment's script is in.
    OutputFolder(std::filesystem::path out, std::filesystem::path home);

    bool Exists(const std::string& name) override;
    std::filesystem::path ForReading(const std::string& name) override;
    AppendResult Append(const std::string& name, const std::vector<std::string_view>& pieces,
                        const AppendOptions& options) override;
    bool Remove(const std::string& name) override;
    bool Rename(const std::string& oldName, const std::string& newName) override;

    struct Touched {
        std::string name;              // as the script wrote it, the first time
        std::filesystem::path shadow;  // its place in the output folder
        std::string what;              // "written", "deleted", "renamed to X"
    };
    // Every file the run changed, in the order first met.
    const std::vector<Touched>& touched() const { return touched_; }
    const std::filesystem::path& out() const { return out_; }

private:
    std::filesystem::path Real(const std::string& name) const;
    std::filesystem::path Found(const std::filesystem::path& path) const;
    std::filesystem::path Shadow(const std::filesystem::path& real) const;
    bool ShadowExists(const std::filesystem::path& shadow) const;
    bool RealVisible(const std::filesystem::path& real) const;
    // Makes the shadow ready to take a write: its folder (when the real one exists) and
    // the real file's contents (when there is one).
    void CopyUp(const std::filesystem::path& real, const std::filesystem::path& shadow);
    void Note(const std::string& name, const std::filesystem::path& shadow, const std::string& what);

    std::filesystem::path out_, home_;
    // The real paths of the names the open command resolved, and whether each is a file.
    mutable std::map<std::string, std::pair<std::filesystem::path, bool>> memo_;
    mutable std::uint64_t memoGeneration_ = 0;
    // The current folder, for names relative to it: kept over the run's commands, since the
    // program changes it only through the file-name helper, which counts the changes.
    mutable std::filesystem::path cwd_;
    mutable std::uint64_t folderChanges_ = 0;
    // Folders' found names, by the name they were reached by, with the identity they had.
    mutable std::map<std::string, std::pair<FileIdentity, std::filesystem::path>> folders_;
    std::set<std::filesystem::path> deleted_;  // real files that the run deleted or renamed away
    std::vector<Touched> touched_;
    std::map<std::filesystem::path, std::size_t> touchedIndex_;
    // Every file the run made in the output folder, by its path in lower case (A to Z).
    std::map<std::string, std::filesystem::path> made_;
    static std::string CaseKey(const std::filesystem::path& shadow);
    void Remember(const std::filesystem::path& shadow);
};

}  // namespace qelvo::sim
