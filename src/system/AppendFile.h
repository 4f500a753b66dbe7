#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo {

struct AppendOptions {
    // When the file's last byte is no line end (a record torn by a crash or a kill), a
    // CR LF goes first (only an LF after a lone CR), so that the torn tail never runs
    // into the new bytes.
    bool endTornLine = true;
    // Hands the bytes to the disk before returning, not only to the system.
    bool sync = false;
};

struct AppendResult {
    enum class Status {
        Written,
        NotRegular,   // a folder, FIFO, device or socket: refused, and never waited on
        OpenFailed,   // missing folder, no permission, ...
        WriteFailed,  // full disk, size limit, I/O error; bytes written before stay
    };
    Status status = Status::Written;
    std::string reason;  // the system's words, for the message
    bool ok() const { return status == Status::Written; }
};

// Appends bytes to a regular file in one write, creating the file when it is missing.
// Opening never blocks: a FIFO without a reader is refused at once like any file that is
// not a regular one.
AppendResult AppendToFile(const std::filesystem::path& path, std::string_view bytes,
                          const AppendOptions& options = {});
// The same for bytes held in pieces, which are written in order as if joined.
AppendResult AppendToFile(const std::filesystem::path& path, const std::vector<std::string_view>& pieces,
                          const AppendOptions& options = {});

}  // namespace qelvo
