#include "system/FileNames.h"

#include <algorithm>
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

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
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
fs::path MatchFrom(const std::vector<fs::path>& parts, std::size_t i, const fs::path& base, bool& resolved) {
    if (i == parts.size()) {
        resolved = Exists(base);
        return base;
    }
    const fs::path& part = parts[i];
    const fs::path exact = base / part;
    const bool fixed = part == "." || part == ".." || part.has_root_directory() || part.has_root_name();
    fs::path fallback;
    bool haveFallback = false;
    if (fixed || Exists(exact)) {
        fallback = MatchFrom(parts, i + 1, exact, resolved);
        if (resolved || fixed) return fallback;
        haveFallback = true;
    }
    // A folder may be there in other cases too (Data and DATA): try each for the rest.
    constexpr std::size_t kMostTried = 8;
    const std::vector<std::string> matches = CaseBlindMatches(base, part.string());
    for (std::size_t k = 0; k < matches.size() && k < kMostTried; ++k) {
        fs::path attempt = MatchFrom(parts, i + 1, base / matches[k], resolved);
        if (resolved) return attempt;
        if (!haveFallback) {
            fallback = std::move(attempt);
            haveFallback = true;
        }
    }
    resolved = false;
    if (haveFallback) return fallback;
    fs::path rest = exact;
    for (std::size_t k = i + 1; k < parts.size(); ++k) rest /= parts[k];
    return rest;
}

}  // namespace

fs::path ResolveScriptPath(const std::string& name) {
    if (name.empty()) return fs::path();
    const fs::path exact(name);
    if (Exists(exact)) return exact;
    // Windows scripts separate folders with backslashes.
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const fs::path converted(slashed);
    if (Exists(converted)) return converted;
    const std::vector<fs::path> parts(converted.begin(), converted.end());
    bool resolved = false;
    return MatchFrom(parts, 0, fs::path(), resolved);
}

bool ScriptFileExists(const std::string& name) {
    // A name that ends in a separator is a folder's, whatever the system makes of it.
    if (name.empty() || name.back() == '/' || name.back() == '\\') return false;
    std::error_code ec;
    return fs::is_regular_file(ResolveScriptPath(name), ec);
}

}  // namespace qelvo
