#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FileAccess.h"
#include "system/SystemFiles.h"
#include "system/AppendFile.h"
#include "system/FileIdentity.h"

namespace qelvo::sim {

// Keeps a dry run's writes out of the experiment's folders. Every file the run appends
// to, deletes or renames lives in the output folder, at the same place relative to the
// script's folder (files outside it go below "outside/" by their full path); a file is
// copied in before its first append, so the copy ends as the real one would. Reads look
// in the output folder first, then in the real folders; a deleted file stays hidden.
class OutputFolder : public SystemFiles {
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
    // What the run found of a name in the real folders.
    struct Found {
        std::filesystem::path resolved;  // as a real read opens it (ResolveScriptPath)
        std::filesystem::path real;      // the file the system finds for it, links and ".." resolved
        bool file = false;               // a regular file is there
    };
    const Found& Real(const std::string& name);
    std::filesystem::path FoundPath(const std::filesystem::path& path) const;
    std::filesystem::path Shadow(const std::filesystem::path& real) const;
    bool ShadowExists(const std::filesystem::path& shadow) const;
    bool RealVisible(const std::filesystem::path& real) const;
    // Makes the shadow ready to take a write: its folder (when the real one exists) and
    // the real file's contents (when there is one).
    void CopyUp(const std::filesystem::path& real, const std::filesystem::path& shadow);
    void Note(const std::string& name, const std::filesystem::path& shadow, const std::string& what);
    // The run made, removed or renamed a file in the output folder.
    void OutputChanged();

    std::filesystem::path out_, home_;
    // What each name led to, for the whole run: a dry run writes only into the output
    // folder, so the real folders change under it only through a change of the current
    // folder (which the file-name helper counts) or, where a name leads into the output
    // folder itself, a change there. The experiment's folders are taken to stay as they
    // are while the dry run runs, as they do in a real session.
    std::unordered_map<std::string, Found> found_;
    // The same answers by the real path, for whether a file is there.
    std::unordered_map<std::string, bool> realFiles_;
    bool foundReachesOut_ = false;  // a kept name leads into the output folder
    // The current folder, for names relative to it.
    std::filesystem::path cwd_;
    std::uint64_t folderChanges_ = 0;
    // Folders' found names, by the name they were reached by, with the identity they had.
    mutable std::map<std::string, std::pair<FileIdentity, std::filesystem::path>> folders_;
    std::set<std::filesystem::path> deleted_;  // real files that the run deleted or renamed away
    std::vector<Touched> touched_;
    std::map<std::filesystem::path, std::size_t> touchedIndex_;
    // Every file of the run's in the output folder, by its path in lower case (A to Z): only
    // the run writes there, so what is there is known without looking.
    std::map<std::string, std::filesystem::path> made_;
    // The files the run appends to, kept open between its appends (only the run writes there).
    std::map<std::filesystem::path, std::unique_ptr<HeldAppendFile>> held_;
    HeldAppendFile& Held(const std::filesystem::path& shadow);
    static std::string CaseKey(const std::filesystem::path& shadow);
    void Remember(const std::filesystem::path& shadow);
    void Forget(const std::filesystem::path& shadow);
};

}  // namespace qelvo::sim
