#pragma once
#include <filesystem>
#include <string>

namespace qelvo {

// Where the files a script names (scripts, pictures, sounds, result files, the event
// log) are read, appended to, deleted and renamed. The commands ask here at the one
// place each resolves a name; by default a name is simply resolved on this system
// (ResolveScriptPath). A host that must leave the
// experiment's folders untouched (the dry run) puts another answer behind it.
class FileAccess {
public:
    virtual ~FileAccess() = default;
    // True when the name names an existing regular file, as reads see it.
    virtual bool Exists(const std::string& name);
    // The path that a read of the name opens.
    virtual std::filesystem::path ForReading(const std::string& name);
    // The path that an append to the name opens; it holds what the file holds now.
    virtual std::filesystem::path ForAppending(const std::string& name);
    // Deletes the file; a failure is silent.
    virtual void Remove(const std::string& name);
    // Renames the file; never replaces anything at the new name; a failure is silent.
    virtual void Rename(const std::string& oldName, const std::string& newName);
};

// The plain answer: names resolved on this system. Holds no state.
FileAccess& DirectFileAccess();

}  // namespace qelvo
