#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "system/AppendFile.h"

namespace qelvo {

struct ReadResult {
    enum class Status {
        Read,
        OpenFailed,  // missing, no permission, ...
        ReadFailed,  // an I/O error part-way: what was read is no whole file
        TooLarge,    // the bytes could not be held in memory
    };
    Status status = Status::Read;
    std::string bytes;
    bool more = false;   // the file holds more than the bytes asked for
    std::string reason;  // the system's words, for the message
    bool ok() const { return status == Status::Read; }
};

// Where the files a script names (scripts, pictures, sounds, result files, the event
// log) are read, appended to, deleted and renamed. Every such operation of the core goes
// through here, so that a host that must leave the experiment's folders untouched (the dry
// run) or a test that makes the Nth write fail puts another answer behind it. By default a
// name is simply resolved on this system (ResolveScriptPath) and the system does the work.
class FileAccess {
public:
    static constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

    virtual ~FileAccess() = default;
    // True when the name names an existing regular file, as reads see it.
    virtual bool Exists(const std::string& name);
    // The path that a read of the name opens (pictures and sounds are decoded from it).
    virtual std::filesystem::path ForReading(const std::string& name);
    // Reads a file at a path that ForReading gave: whole, or no more than its first
    // maxBytes (then `more` tells whether it went on).
    virtual ReadResult Read(const std::filesystem::path& path, std::size_t maxBytes = kWhole);
    // Appends the pieces, in order, to the named file as AppendToFile does.
    virtual AppendResult Append(const std::string& name, const std::vector<std::string_view>& pieces,
                                const AppendOptions& options);
    // Deletes the file; returns whether it did. A failure is silent.
    virtual bool Remove(const std::string& name);
    // Renames the file; never replaces anything at the new name (not even a dangling
    // link); returns whether it did. A failure is silent.
    virtual bool Rename(const std::string& oldName, const std::string& newName);
};

// The plain answer: names resolved on this system. Holds no state.
FileAccess& DirectFileAccess();

// Renames `from` to `to` on this system unless something, even a dangling link, is at `to`.
bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace qelvo
