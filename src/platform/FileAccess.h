#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo {

// Stands between an append and the system's write calls, so that a test can count the
// writes or cut one short as a full disk does.
class WriteFilter {
public:
    struct Fault {
        std::size_t written = 0;  // the bytes that reach the file before the call fails
        std::string reason;
    };
    virtual ~WriteFilter() = default;
    // Called before each write call with the number of bytes it hands to the system.
    virtual std::optional<Fault> BeforeWrite(std::size_t bytes) = 0;
    // Called before the bytes are handed to the disk (the sync option).
    virtual void BeforeSync() {}
};

struct AppendOptions {
    // When the file's last byte is no line end (a record torn by a crash or a kill), a
    // CR LF goes first (only an LF after a lone CR), so that the torn tail never runs
    // into the new bytes.
    bool endTornLine = true;
    // Hands the bytes to the disk before returning, not only to the system.
    bool sync = false;
    WriteFilter* filter = nullptr;  // none: the system's writes as they are
};

struct AppendResult {
    enum class Status {
        Written,
        NotRegular,   // a folder, FIFO, device or socket: refused, and never waited on
        OpenFailed,   // missing folder, no permission, ...
        WriteFailed,  // full disk, size limit, I/O error
    };
    Status status = Status::Written;
    std::string reason;  // the system's words, for the message
    // After a failed write: the bytes of this append that stay in the file. A write that
    // fails part-way is cut back to where the append began, so this is 0 unless even
    // that failed.
    std::uint64_t left = 0;
    bool ok() const { return status == Status::Written; }
};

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
// run) or a test that makes the Nth write fail puts another answer behind it. The plain
// answer, names resolved on this system and the system doing the work, is `SystemFiles`
// (src/system/SystemFiles.h).
class FileAccess {
public:
    static constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

    virtual ~FileAccess() = default;
    // True when the name names an existing regular file, as reads see it.
    virtual bool Exists(const std::string& name) = 0;
    // The path that a read of the name opens (pictures and sounds are decoded from it).
    virtual std::filesystem::path ForReading(const std::string& name) = 0;
    // Reads a file at a path that ForReading gave: whole, or no more than its first
    // maxBytes (then `more` tells whether it went on).
    virtual ReadResult Read(const std::filesystem::path& path, std::size_t maxBytes = kWhole) = 0;
    // Appends the pieces, in order, to the named file: in one write, creating the file when
    // it is missing, refusing anything that is no regular file, and leaving no torn tail when
    // a write fails part-way.
    virtual AppendResult Append(const std::string& name, const std::vector<std::string_view>& pieces,
                                const AppendOptions& options) = 0;
    // Deletes the file; returns whether it did. A failure is silent.
    virtual bool Remove(const std::string& name) = 0;
    // Renames the file; never replaces anything at the new name (not even a dangling
    // link); returns whether it did. A failure is silent.
    virtual bool Rename(const std::string& oldName, const std::string& newName) = 0;
};

}  // namespace qelvo
