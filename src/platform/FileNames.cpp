#include "platform/FileNames.h"

#include <system_error>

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

// Walks the components, taking a case-blind match where the exact one is missing.
fs::path MatchCaseBlind(const fs::path& p) {
    fs::path result;
    for (const fs::path& part : p) {
        const fs::path exact = result / part;
        if (part == "." || part == ".." || part == p.root_name() || part == p.root_directory() || Exists(exact)) {
            result = exact;
            continue;
        }
        std::error_code ec;
        const fs::path dir = result.empty() ? fs::path(".") : result;
        const std::string want = Lower(part.string());
        bool found = false;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (Lower(it->path().filename().string()) == want) {
                result /= it->path().filename();
                found = true;
                break;
            }
        }
        if (!found) result = exact;
    }
    return result;
}

}  // namespace

fs::path ResolveScriptPath(const std::string& name) {
    if (name.empty()) return fs::path();
    const fs::path exact(name);
    if (Exists(exact)) return exact;
    // Windows scripts separate folders with backslashes.
    std::string slashed = name;
    for (char& c : slashed)
        if (c == '\\') c = '/';
    const fs::path converted(slashed);
    if (Exists(converted)) return converted;
    return MatchCaseBlind(converted);
}

bool ScriptFileExists(const std::string& name) {
    if (name.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(ResolveScriptPath(name), ec);
}

}  // namespace qelvo
