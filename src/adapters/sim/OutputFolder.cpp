#include "adapters/sim/OutputFolder.h"

#include <system_error>

#include "system/FileNames.h"

namespace qelvo::sim {

namespace fs = std::filesystem;

OutputFolder::OutputFolder(fs::path out, fs::path home)
    : out_(fs::absolute(out).lexically_normal()),
      home_(fs::absolute(home).lexically_normal()),
      cwd_([] {
          std::error_code ec;
          return fs::current_path(ec);
      }()),
      folderChanges_(CurrentFolderChanges()) {}

fs::path OutputFolder::Real(const std::string& name) const {
    // Within one command a name is resolved once, and its file looked at once.
    const std::uint64_t generation = LookUpsGeneration();
    if (generation != memoGeneration_ || generation == 0) {
        memo_.clear();
        memoGeneration_ = generation;
    }
    if (generation != 0)
        if (const auto found = memo_.find(name); found != memo_.end()) return found->second.first;
    const fs::path resolved = ResolveScriptPath(name);
    if (folderChanges_ != CurrentFolderChanges()) {
        std::error_code ec;
        cwd_ = fs::current_path(ec);
        folderChanges_ = CurrentFolderChanges();
    }
    fs::path p = (resolved.is_absolute() ? resolved : cwd_ / resolved).lexically_normal();
    if (generation != 0) memo_.emplace(name, std::make_pair(p, ScriptFileExists(name)));
    return p;
}

fs::path OutputFolder::Shadow(const fs::path& real) const {
    const fs::path rel = real.lexically_relative(home_);
    fs::path shadow;
    if (!rel.empty() && *rel.begin() != "..")
        shadow = out_ / rel;
    else
        shadow = out_ / "outside" / real.relative_path();
    // A file the run made itself is found again case-blind, as in a real folder. Only the
    // run writes into the output folder, so what it made is known without looking.
    const auto made = made_.find(CaseKey(shadow));
    return made != made_.end() ? made->second : shadow;
}

std::string OutputFolder::CaseKey(const fs::path& shadow) {
    std::string key = shadow.generic_string();
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

void OutputFolder::Remember(const fs::path& shadow) { made_.emplace(CaseKey(shadow), shadow); }

bool OutputFolder::ShadowExists(const fs::path& shadow) const {
    if (!made_.count(CaseKey(shadow))) return false;
    std::error_code ec;
    return fs::is_regular_file(shadow, ec);
}

bool OutputFolder::RealVisible(const fs::path& real) const {
    if (deleted_.count(real)) return false;
    if (LookUpsGeneration() != 0 && LookUpsGeneration() == memoGeneration_)
        for (const auto& [name, answer] : memo_)
            if (answer.first == real) return answer.second;
    std::error_code ec;
    return fs::is_regular_file(real, ec);
}

void OutputFolder::CopyUp(const fs::path& real, const fs::path& shadow) {
    std::error_code ec;
    if (ShadowExists(shadow)) return;
    Remember(shadow);
    // A folder the real run could not write into stays missing, so the write fails alike.
    if (fs::is_directory(real.parent_path(), ec)) fs::create_directories(shadow.parent_path(), ec);
    if (RealVisible(real)) fs::copy_file(real, shadow, ec);
}

void OutputFolder::Note(const std::string& name, const fs::path& shadow, const std::string& what) {
    const auto [at, added] = touchedIndex_.emplace(shadow, touched_.size());
    if (!added) {
        touched_[at->second].what = what;
        return;
    }
    touched_.push_back({name, shadow, what});
}

bool OutputFolder::Exists(const std::string& name) {
    if (name.empty()) return false;
    const fs::path real = Real(name);
    return ShadowExists(Shadow(real)) || RealVisible(real);
}

fs::path OutputFolder::ForReading(const std::string& name) {
    const fs::path real = Real(name);
    const fs::path shadow = Shadow(real);
    return ShadowExists(shadow) ? shadow : ResolveScriptPath(name);
}

AppendResult OutputFolder::Append(const std::string& name, const std::vector<std::string_view>& pieces,
                                  const AppendOptions& options) {
    const fs::path real = Real(name);
    const fs::path shadow = Shadow(real);
    CopyUp(real, shadow);
    ForgetLookUps();  // the shadow is about to be made or grow
    Remember(shadow);
    deleted_.insert(real);  // from now on the shadow is the file
    Note(name, shadow, "written");
    return AppendToFile(shadow, pieces, options);
}

bool OutputFolder::Remove(const std::string& name) {
    const fs::path real = Real(name);
    const fs::path shadow = Shadow(real);
    // Deleting a file that is not there changes nothing, and the report says nothing of it.
    const bool there = ShadowExists(shadow) || RealVisible(real);
    std::error_code ec;
    fs::remove(shadow, ec);
    ForgetLookUps();
    deleted_.insert(real);
    if (there) Note(name, shadow, "deleted");
    return there;
}

bool OutputFolder::Rename(const std::string& oldName, const std::string& newName) {
    const fs::path from = Real(oldName), to = Real(newName);
    if (newName.empty()) return false;
    const fs::path shadowFrom = Shadow(from), shadowTo = Shadow(to);
    ForgetLookUps();
    std::error_code ec;
    // As the real rename: nothing at the new name is ever replaced.
    if (fs::exists(fs::symlink_status(shadowTo, ec)) || (!deleted_.count(to) && fs::exists(fs::symlink_status(to, ec))))
        return false;
    CopyUp(from, shadowFrom);
    if (!ShadowExists(shadowFrom)) return false;
    if (fs::is_directory(to.parent_path(), ec) || fs::is_directory(shadowTo.parent_path(), ec))
        fs::create_directories(shadowTo.parent_path(), ec);
    if (!RenameWithoutReplacing(shadowFrom, shadowTo)) return false;
    Remember(shadowTo);
    deleted_.insert(from);
    deleted_.insert(to);
    Note(oldName, shadowFrom, "renamed to " + newName);
    Note(newName, shadowTo, "written");
    return true;
}

}  // namespace qelvo::sim
