#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileAccess.h"

namespace qelvo {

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

// Appends to one file again and again for its only writer, which needs the bytes in the
// system, not on the disk (the dry run's copies of result files): the first append opens the
// file as AppendToFile does and keeps it open, each later one is one write. Each append is
// AppendToFile's: a torn last line ended first, one write a record, a write that fails
// part-way taken back (the file is then opened afresh by the next). An append that is to
// reach the disk (the sync option) is the plain one. Where files cannot be kept open so
// (Windows), every append is the plain one.
class HeldAppendFile {
public:
    explicit HeldAppendFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~HeldAppendFile();
    HeldAppendFile(const HeldAppendFile&) = delete;
    HeldAppendFile& operator=(const HeldAppendFile&) = delete;
    AppendResult Append(const std::vector<std::string_view>& pieces, const AppendOptions& options);
    // Closes the file; the next append opens it again.
    void Close();

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;  // the file's length, as this writer made it
    char last_ = '\n';        // its last byte
    bool canRead_ = true;
};

// Ends the process at once with `status`, but never in the middle of a record: an append that
// is under way writes its record whole and closes its file first, and no append begins after
// this. Safe in a signal handler (it only reads and sets atomic counters, and ends the process
// with _exit). Returns only while an append is under way, which then ends the process.
void EndBetweenAppends(int status);

}  // namespace qelvo
