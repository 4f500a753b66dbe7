#include <filesystem>
#include <string>
#include <system_error>

#include "engine/ScriptSelect.h"
#include "system/FileNames.h"

namespace qelvo {

namespace fs = std::filesystem;

namespace {

// A name for the shell: the path it resolves to when something of that name
// exists here, else the name as written (a program found on the search path).
std::string ShellName(const std::string& name) {
    if (name.empty()) return name;
    std::error_code ec;
    const fs::path resolved = ResolveScriptPath(name);
    return fs::exists(resolved, ec) ? resolved.string() : name;
}

}  // namespace

void TformQelvoscript1::DeleteParser(const std::string& name) {
    if (!ports.files.Exists(name)) return;
    ports.files.Remove(name);  // a failed delete is silent
}

void TformQelvoscript1::RenameFileParser(const std::string& oldName, const std::string& newName) {
    if (ports.files.Exists(newName)) {
        MessageOK("file " + oldName + " cannot be renamed because " + newName + " already exists");
        return;
    }
    if (!ports.files.Exists(oldName)) return;
    ports.files.Rename(oldName, newName);  // a failed rename is silent
}

void TformQelvoscript1::StartExecutable(const std::string& file, const std::string& parameters,
                                        const std::string& directory) {
    // The three texts go to the shell whole; it neither waits nor reports.
    ports.shell.Execute(ShellName(file), parameters, ShellName(directory));
}

}  // namespace qelvo
