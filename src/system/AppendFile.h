#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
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

// Appends bytes to a regular file in one write, creating the file when it is missing.
// Opening never blocks: a FIFO without a reader is refused at once like any file that is
// not a regular one. A write that fails part-way (a full disk, a size limit) leaves no
// torn tail: the file is cut back to its length before the append.
AppendResult AppendToFile(const std::filesystem::path& path, std::string_view bytes,
                          const AppendOptions& options = {});
// The questions an append asks of the system before it writes, asked without opening or
// writing anything: Written when an append could go ahead, else the refusal that the append
// would meet (the same status and words). A write that fails later (a full disk) is not foreseen.
AppendResult CanAppendTo(const std::filesystem::path& path);
// Whether entries can be made in and removed from the folder that holds `path` (a delete or
// rename there would not be refused by the folder's permissions or a read-only file system).
bool FolderTakesChanges(const std::filesystem::path& path);
// The same for bytes held in pieces, which are written in order as if joined.
AppendResult AppendToFile(const std::filesystem::path& path, const std::vector<std::string_view>& pieces,
                          const AppendOptions& options = {});

}  // namespace qelvo
