#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "system/FileIdentity.h"

namespace qelvo {

// Turns a file name written in a script (possibly with backslashes and in the
// wrong letter case, as scripts written on Windows are) into a path on this system:
// the name with backslashes as folder separators if it exists; else the name exactly as
// written (a backslash in a file's own name); else, per path component, a case-blind
// match. When nothing exists, the best candidate (backslashes converted) is returned, so
// that callers creating a file get a sane name.
std::filesystem::path ResolveScriptPath(const std::string& name);

// True when the name resolves to an existing regular file.
bool ScriptFileExists(const std::string& name);

// Makes the folder current (false when it cannot), and counts the change, so that a caller
// may keep the current folder's name: the program changes its folder only through here.
bool ChangeCurrentFolder(const std::filesystem::path& folder);
// How many times ChangeCurrentFolder has run.
std::uint64_t CurrentFolderChanges();

// The look-ups of one command. While one is open on a thread, a name resolved there is not
// looked up on the disk again, nor the file it names (its identity is kept with it), until
// the command ends or changes a file (ForgetLookUps): a PLAY or a PICTURE that checks its
// file, resolves it and identifies it for a cache asks the system once. Each command opens
// its own, nested or not, and starts with nothing kept.
class CommandLookUps {
public:
    CommandLookUps();
    ~CommandLookUps();
    CommandLookUps(const CommandLookUps&) = delete;
    CommandLookUps& operator=(const CommandLookUps&) = delete;
};
// A file is written, deleted or renamed: what the open command looked up may be stale, and
// is looked up again from now on until the command ends.
void ForgetLookUps();
// Counts on a thread the changes to what its look-ups keep (0 while no command is open):
// what a caller keeps of a look-up is good while this is unchanged and not 0.
std::uint64_t LookUpsGeneration();
// True while a command is open on this thread (its look-ups kept or, after a change, not).
bool InCommand();
// The identity of the regular file at this path: from the open command's look-ups when the
// path is a name it resolved, else looked up now.
std::optional<FileIdentity> IdentifyResolvedFile(const std::filesystem::path& file);

}  // namespace qelvo
