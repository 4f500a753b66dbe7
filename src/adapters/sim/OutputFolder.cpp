#include "adapters/sim/OutputFolder.h"

#include <system_error>

#include "system/AppendFile.h"
#include "system/FileIdentity.h"
#include "system/FileNames.h"
#include "system/SystemFiles.h"

namespace qelvo::sim {

namespace fs = std::filesystem;

namespace {

// The file that the system opens for the path: links and ".." resolved as it resolves them,
// so that "linkdir/../x" is the x beside the link's target, not beside the link.
fs::path AsTheSystemFindsIt(const fs::path& path) {
    std::error_code ec;
    const fs::path full = fs::absolute(path, ec);
    fs::path found = fs::weakly_canonical(full, ec);
    return ec ? full.lexically_normal() : found;
}

}  // namespace

OutputFolder::OutputFolder(fs::path out, fs::path home)
    : out_(fs::absolute(out).lexically_normal()),
      home_(AsTheSystemFindsIt(home)),
      cwd_([] {
          std::error_code ec;
          return fs::current_path(ec);
      }()),
      folderChanges_(CurrentFolderChanges()) {}

// What AsTheSystemFindsIt gives, without walking every folder of the path again for each
// file of a run: the found name of a folder is kept by the folder's identity (a link put
// elsewhere, a folder moved or renamed changes it), once that has not changed for a while.
fs::path OutputFolder::FoundPath(const fs::path& path) const {
    const fs::path full = path.is_absolute() ? path : fs::absolute(path);
    const fs::path parent = full.parent_path(), name = full.filename();
    std::error_code ec;
    if (name.empty() || name == "." || name == ".." || fs::is_symlink(fs::symlink_status(full, ec)))
        return AsTheSystemFindsIt(full);
    const std::optional<FileIdentity> id = IdentifyFolder(parent);
    if (!id) return AsTheSystemFindsIt(full);
    const std::string key = parent.string();
    if (const auto kept = folders_.find(key); kept != folders_.end() && kept->second.first == *id)
        return kept->second.second / name;
    const std::int64_t foundAt = WallClockNs();
    fs::path folder = AsTheSystemFindsIt(parent);
    if (SettledWhenRead(*id, foundAt)) {
        if (folders_.size() >= 256) folders_.clear();
        folders_[key] = {*id, folder};
    }
    return folder / name;
}

const OutputFolder::Found& OutputFolder::Real(const std::string& name) {
    // Within the run's commands the program changes its folder only through the file-name
    // helper, which counts the changes; outside them (a host, a test) anything may have.
    if (folderChanges_ != CurrentFolderChanges() || !InCommand()) {
        folderChanges_ = CurrentFolderChanges();
        std::error_code ec;
        if (fs::path now = fs::current_path(ec); now != cwd_) {
            cwd_ = std::move(now);
            found_.clear();
            realFiles_.clear();
            foundReachesOut_ = false;
        }
    }
    if (const auto kept = found_.find(name); kept != found_.end()) return kept->second;
    // A run that makes up a new name on every trial keeps no more than this.
    constexpr std::size_t kMostNames = 1 << 16;
    if (found_.size() >= kMostNames) {
        found_.clear();
        realFiles_.clear();
    }
    Found found;
    found.resolved = ResolveScriptPath(name);
    found.file = ScriptFileExists(name);
    found.real = FoundPath(found.resolved.is_absolute() || cwd_.empty() ? found.resolved : cwd_ / found.resolved);
    const fs::path inOut = found.real.lexically_relative(out_);
    if (!inOut.empty() && *inOut.begin() != "..") foundReachesOut_ = true;
    realFiles_[found.real.string()] = found.file;
    return found_.emplace(name, std::move(found)).first->second;
}

void OutputFolder::OutputChanged() {
    if (!foundReachesOut_) return;
    found_.clear();
    realFiles_.clear();
    foundReachesOut_ = false;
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

void OutputFolder::Forget(const fs::path& shadow) {
    made_.erase(CaseKey(shadow));
    held_.erase(shadow);  // closed before the file is removed or renamed
}

HeldAppendFile& OutputFolder::Held(const fs::path& shadow) {
    auto found = held_.find(shadow);
    if (found != held_.end()) return *found->second;
    // A run that writes to a new file on every trial keeps no more than this many open.
    constexpr std::size_t kMostOpen = 16;
    if (held_.size() >= kMostOpen) held_.clear();
    return *held_.emplace(shadow, std::make_unique<HeldAppendFile>(shadow)).first->second;
}

bool OutputFolder::ShadowExists(const fs::path& shadow) const { return made_.count(CaseKey(shadow)) != 0; }

bool OutputFolder::RealVisible(const fs::path& real) const {
    if (deleted_.count(real)) return false;
    if (const auto kept = realFiles_.find(real.string()); kept != realFiles_.end()) return kept->second;
    std::error_code ec;
    return fs::is_regular_file(real, ec);
}

void OutputFolder::CopyUp(const fs::path& real, const fs::path& shadow) {
    std::error_code ec;
    if (ShadowExists(shadow)) return;
    // A folder the real run could not write into stays missing, so the write fails alike.
    if (fs::is_directory(real.parent_path(), ec)) fs::create_directories(shadow.parent_path(), ec);
    if (RealVisible(real) && fs::copy_file(real, shadow, ec)) Remember(shadow);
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
    const fs::path& real = Real(name).real;
    return ShadowExists(Shadow(real)) || RealVisible(real);
}

fs::path OutputFolder::ForReading(const std::string& name) {
    const Found& found = Real(name);
    const fs::path shadow = Shadow(found.real);
    return ShadowExists(shadow) ? shadow : found.resolved;
}

AppendResult OutputFolder::Append(const std::string& name, const std::vector<std::string_view>& pieces,
                                  const AppendOptions& options) {
    const fs::path real = Real(name).real;
    // The real file system is asked what the real run's append would ask it, so that a
    // folder, a pipe, a device, a folder without write permission or a read-only file system
    // ends the run here as it would there. Once the run has made the file its own (written,
    // deleted or renamed onto it), the real run could write it too: nothing more is asked.
    if (!deleted_.count(real)) {
        AppendResult refused = CanAppendTo(real);
        if (!refused.ok()) return refused;
    }
    const fs::path shadow = Shadow(real);
    const bool made = ShadowExists(shadow);
    CopyUp(real, shadow);
    ForgetLookUps();  // the shadow is about to be made or grow
    deleted_.insert(real);  // from now on the shadow is the file
    Note(name, shadow, "written");
    // The output folder is thrown away after the run: handing its bytes to the disk would
    // only make a runaway loop of SAVEs slower.
    AppendOptions here = options;
    here.sync = false;
    AppendResult result = Held(shadow).Append(pieces, here);
    // Opened, the shadow is there, whether the write then went through or not.
    if (result.status != AppendResult::Status::OpenFailed && result.status != AppendResult::Status::NotRegular)
        Remember(shadow);
    if (!made) OutputChanged();
    return result;
}

bool OutputFolder::Remove(const std::string& name) {
    const fs::path real = Real(name).real;
    const fs::path shadow = Shadow(real);
    // Deleting a file that is not there changes nothing, and the report says nothing of it.
    const bool there = ShadowExists(shadow) || RealVisible(real);
    // As the real delete, which the real folder's permissions could refuse.
    if (!ShadowExists(shadow) && RealVisible(real) && !FolderTakesChanges(real)) return false;
    std::error_code ec;
    if (ShadowExists(shadow)) {
        fs::remove(shadow, ec);
        Forget(shadow);
        OutputChanged();
    }
    ForgetLookUps();
    deleted_.insert(real);
    if (there) Note(name, shadow, "deleted");
    return there;
}

bool OutputFolder::Rename(const std::string& oldName, const std::string& newName) {
    const fs::path from = Real(oldName).real, to = Real(newName).real;
    if (newName.empty()) return false;
    const fs::path shadowFrom = Shadow(from), shadowTo = Shadow(to);
    ForgetLookUps();
    std::error_code ec;
    // As the real rename: nothing at the new name is ever replaced.
    if (fs::exists(fs::symlink_status(shadowTo, ec)) || (!deleted_.count(to) && fs::exists(fs::symlink_status(to, ec))))
        return false;
    // The real folders' permissions, as the real rename meets them.
    if (!ShadowExists(shadowFrom) && RealVisible(from) && !FolderTakesChanges(from)) return false;
    if (fs::is_directory(to.parent_path(), ec) && !FolderTakesChanges(to)) return false;
    CopyUp(from, shadowFrom);
    if (!ShadowExists(shadowFrom)) return false;
    if (fs::is_directory(to.parent_path(), ec) || fs::is_directory(shadowTo.parent_path(), ec))
        fs::create_directories(shadowTo.parent_path(), ec);
    if (!RenameWithoutReplacing(shadowFrom, shadowTo)) return false;
    Forget(shadowFrom);
    Remember(shadowTo);
    OutputChanged();
    deleted_.insert(from);
    deleted_.insert(to);
    Note(oldName, shadowFrom, "renamed to " + newName);
    Note(newName, shadowTo, "written");
    return true;
}

}  // namespace qelvo::sim
