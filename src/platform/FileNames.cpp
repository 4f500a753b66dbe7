#include "platform/FileNames.h"

#include <algorithm>
#include <system_error>
#include <vector>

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

// Names in the folder that equal the wanted one but for the case of A to Z, in byte
// order, so the choice does not depend on the order in which the folder lists them.
std::vector<std::string> CaseBlindMatches(const fs::path& folder, const std::string& wanted) {
    std::vector<std::string> found;
    std::error_code ec;
    const std::string want = Lower(wanted);
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name != wanted && Lower(name) == want) found.push_back(std::move(name));
    }
    std::sort(found.begin(), found.end());
    return found;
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
