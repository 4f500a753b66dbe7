#include "system/FileNames.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "system/FileIdentity.h"

namespace qelvo {

namespace fs = std::filesystem;

namespace {

bool Exists(const fs::path& p) { return StatusOf(p).kind != PathStatus::Kind::None; }

// The names the open command resolved, on this thread.
struct LookUps {
    struct Answer {
        fs::path path;
        PathStatus status;  // of the path
    };
    int open = 0;
    bool stale = false;  // a file changed since the command began
    std::uint64_t generation = 0;
    std::unordered_map<std::string, Answer> byName;
    std::unordered_map<std::string, PathStatus> byPath;

    bool Active() const { return open > 0 && !stale; }
    void Clear() {
        if (!byName.empty()) byName.clear();
        if (!byPath.empty()) byPath.clear();
        ++generation;
    }
};

LookUps& ThreadLookUps() {
    thread_local LookUps lookUps;
    return lookUps;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Names in a folder that equal a wanted one but for the case of A to Z, in byte order, so
// the choice does not depend on the order in which the folder lists them.
//
// A script written on Windows names its files in any case, and a run names the same ones
// again on every trial: listing the folder each time would cost a PICTURE or PLAY time in
// proportion to the folder's size. So the names of the latest folders are kept, by the
// folder's identity, which any entry made, removed or renamed in it changes. As with the
// caches of file contents, a folder is kept only when its times lie well before its listing:
// a change within one tick of the file system's clock could leave them as they were.
class FolderListings {
public:
    std::vector<std::string> Matches(const fs::path& folder, const std::string& wanted) {
        const std::optional<FileIdentity> id = IdentifyFolder(folder);
        if (!id) return {};
        std::lock_guard lock(mutex_);
        for (Listing& kept : listings_)
            if (kept.id == *id) {
                kept.lastUse = ++uses_;
                return kept.MatchesOf(wanted);
            }
        const std::int64_t listedAtNs = WallClockNs();
        Listing fresh = List(folder, *id);
        std::vector<std::string> found = fresh.MatchesOf(wanted);
        if (fresh.complete && fresh.names <= kMostNames && SettledWhenRead(*id, listedAtNs)) Keep(std::move(fresh));
        return found;
    }

private:
    static constexpr std::size_t kMostFolders = 32;
    // Names kept in all: a folder with more is listed each time, as it was before.
    static constexpr std::size_t kMostNames = 200'000;

    struct Listing {
        FileIdentity id;
        bool complete = true;  // the folder could be read to its end
        std::size_t names = 0;
        std::uint64_t lastUse = 0;
        std::unordered_map<std::string, std::vector<std::string>> byLowerName;  // names in byte order

        std::vector<std::string> MatchesOf(const std::string& wanted) const {
            std::vector<std::string> found;
            if (const auto it = byLowerName.find(Lower(wanted)); it != byLowerName.end())
                for (const std::string& name : it->second)
                    if (name != wanted) found.push_back(name);
            return found;
        }
    };

    static Listing List(const fs::path& folder, const FileIdentity& id) {
        Listing listing;
        listing.id = id;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            listing.byLowerName[Lower(name)].push_back(std::move(name));
            ++listing.names;
        }
        listing.complete = !ec;
        for (auto& [lower, names] : listing.byLowerName) std::sort(names.begin(), names.end());
        return listing;
    }

    // The folder's older listing goes, then the least recently used until the new one fits.
    void Keep(Listing&& fresh) {
        std::erase_if(listings_,
                      [&](const Listing& l) { return l.id.device == fresh.id.device && l.id.inode == fresh.id.inode; });
        auto keptNames = [this] {
            std::size_t n = 0;
            for (const Listing& l : listings_) n += l.names;
            return n;
        };
        while (!listings_.empty() && (listings_.size() >= kMostFolders || keptNames() + fresh.names > kMostNames))
            listings_.erase(std::min_element(listings_.begin(), listings_.end(),
                                             [](const Listing& a, const Listing& b) { return a.lastUse < b.lastUse; }));
        fresh.lastUse = ++uses_;
        listings_.push_back(std::move(fresh));
    }

    std::mutex mutex_;
    std::uint64_t uses_ = 0;
    std::vector<Listing> listings_;
};

std::vector<std::string> CaseBlindMatches(const fs::path& folder, const std::string& wanted) {
    static FolderListings listings;
    return listings.Matches(folder.empty() ? fs::path(".") : folder, wanted);
}

// Resolves parts[i..] below base: the exact component when it exists, else each
// case-blind match in turn until the whole rest resolves. When nothing does, the
// first choice is kept and the remaining parts stay as written.
// `missing` is a path already seen not to exist; `last` gets what was seen of the path returned.
fs::path MatchFrom(const std::vector<fs::path>& parts, std::size_t i, const fs::path& base, bool& resolved,
                   const fs::path& missing, PathStatus& last) {
    if (i == parts.size()) {
        last = base == missing ? PathStatus{} : StatusOf(base);
        resolved = last.kind != PathStatus::Kind::None;
        return base;
    }
    const fs::path& part = parts[i];
    const fs::path exact = base / part;
    const bool fixed = part == "." || part == ".." || part.has_root_directory() || part.has_root_name();
    fs::path fallback;
    bool haveFallback = false;
    if (fixed || (exact != missing && Exists(exact))) {
        fallback = MatchFrom(parts, i + 1, exact, resolved, missing, last);
        if (resolved || fixed) return fallback;
        haveFallback = true;
    }
    // A folder may be there in other cases too (Data and DATA): try each for the rest.
    constexpr std::size_t kMostTried = 8;
    const std::vector<std::string> matches = CaseBlindMatches(base, part.string());
    for (std::size_t k = 0; k < matches.size() && k < kMostTried; ++k) {
        fs::path attempt = MatchFrom(parts, i + 1, base / matches[k], resolved, missing, last);
        if (resolved) return attempt;
        if (!haveFallback) {
            fallback = std::move(attempt);
            haveFallback = true;
        }
    }
    resolved = false;
    last = PathStatus{};
    if (haveFallback) return fallback;
    fs::path rest = exact;
    for (std::size_t k = i + 1; k < parts.size(); ++k) rest /= parts[k];
    return rest;
}

LookUps::Answer Resolve(const std::string& name) {
#if defined(_WIN32)
    // The system takes both separators and any letter case itself: names stay as written.
    if (PathStatus status = StatusOf(fs::path(name)); status.kind != PathStatus::Kind::None) return {fs::path(name), status};
#endif
    // Windows scripts separate folders with backslashes; a backslash in a file's own name is rare
    // enough to be tried second.
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const fs::path converted(slashed);
    if (PathStatus status = StatusOf(converted); status.kind != PathStatus::Kind::None) return {converted, status};
    if (slashed != name) {
        const fs::path exact(name);
        if (PathStatus status = StatusOf(exact); status.kind != PathStatus::Kind::None) return {exact, status};
    }
    const std::vector<fs::path> parts(converted.begin(), converted.end());
    bool resolved = false;
    PathStatus last;
    fs::path path = MatchFrom(parts, 0, fs::path(), resolved, converted, last);
    return {std::move(path), resolved ? last : PathStatus{}};
}

const LookUps::Answer& Looked(const std::string& name) {
    LookUps& lookUps = ThreadLookUps();
    thread_local LookUps::Answer fresh;
    if (!lookUps.Active()) {
        fresh = Resolve(name);
        return fresh;
    }
    if (const auto found = lookUps.byName.find(name); found != lookUps.byName.end()) return found->second;
    LookUps::Answer& answer = lookUps.byName.emplace(name, Resolve(name)).first->second;
    lookUps.byPath[answer.path.lexically_normal().string()] = answer.status;
    return answer;
}

}  // namespace

fs::path ResolveScriptPath(const std::string& name) {
    if (name.empty()) return fs::path();
    return Looked(name).path;
}

bool ScriptFileExists(const std::string& name) {
    // A name that ends in a separator is a folder's, whatever the system makes of it.
    if (name.empty() || name.back() == '/' || name.back() == '\\') return false;
    return Looked(name).status.kind == PathStatus::Kind::File;
}

namespace {
std::atomic<std::uint64_t> folderChanges{0};
}  // namespace

bool ChangeCurrentFolder(const fs::path& folder) {
    std::error_code ec;
    fs::current_path(folder, ec);
    ++folderChanges;
    return !ec;
}

std::uint64_t CurrentFolderChanges() { return folderChanges.load(); }

CommandLookUps::CommandLookUps() {
    LookUps& lookUps = ThreadLookUps();
    ++lookUps.open;
    lookUps.stale = false;
    lookUps.Clear();
}

CommandLookUps::~CommandLookUps() {
    LookUps& lookUps = ThreadLookUps();
    --lookUps.open;
    lookUps.stale = false;
    lookUps.Clear();
}

void ForgetLookUps() {
    LookUps& lookUps = ThreadLookUps();
    if (lookUps.open == 0) return;
    lookUps.stale = true;
    lookUps.Clear();
}

std::uint64_t LookUpsGeneration() {
    const LookUps& lookUps = ThreadLookUps();
    return lookUps.Active() ? lookUps.generation : 0;
}

bool InCommand() { return ThreadLookUps().open > 0; }

std::optional<FileIdentity> IdentifyResolvedFile(const fs::path& file) {
    const LookUps& lookUps = ThreadLookUps();
    if (lookUps.Active())
        if (const auto found = lookUps.byPath.find(file.lexically_normal().string()); found != lookUps.byPath.end()) {
            if (found->second.kind != PathStatus::Kind::File) return std::nullopt;
            return found->second.id;
        }
    return IdentifyFile(file);
}

}  // namespace qelvo
