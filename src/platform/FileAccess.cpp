#include "platform/FileAccess.h"

#include <system_error>

#include "system/FileNames.h"

namespace qelvo {

namespace fs = std::filesystem;

bool FileAccess::Exists(const std::string& name) { return ScriptFileExists(name); }

fs::path FileAccess::ForReading(const std::string& name) { return ResolveScriptPath(name); }

fs::path FileAccess::ForAppending(const std::string& name) {
    fs::path path = ResolveScriptPath(name);
    ForgetLookUps();  // the file is about to be made or grow
    return path;
}

void FileAccess::Remove(const std::string& name) {
    std::error_code ec;
    fs::remove(ResolveScriptPath(name), ec);
    ForgetLookUps();
}

void FileAccess::Rename(const std::string& oldName, const std::string& newName) {
    const fs::path from = ResolveScriptPath(oldName);
    const fs::path to = ResolveScriptPath(newName);
    ForgetLookUps();
    std::error_code ec;
    // A rename here would replace whatever the new name already names (a link, a
    // pipe); the only thing renamed onto is nothing.
    if (to.empty() || fs::exists(fs::symlink_status(to, ec))) return;
    fs::rename(from, to, ec);
}

FileAccess& DirectFileAccess() {
    static FileAccess direct;  // stateless
    return direct;
}

}  // namespace qelvo
