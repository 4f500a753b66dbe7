#pragma once
#include <filesystem>
#include <string>

namespace qelvo {

// Turns a file name written in a script (possibly with backslashes and in the
// wrong letter case, as scripts written on Windows are) into a path on this system:
// the exact name if it exists; else with backslashes as folder separators; else,
// per path component, a case-blind match. When nothing exists, the best candidate
// (backslashes converted) is returned, so that callers creating a file get a sane name.
std::filesystem::path ResolveScriptPath(const std::string& name);

// True when the name resolves to an existing regular file.
bool ScriptFileExists(const std::string& name);

}  // namespace qelvo
