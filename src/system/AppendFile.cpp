#include "system/AppendFile.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <windows.h>

#include <algorithm>
#else
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstring>
#endif

namespace qelvo {

namespace {

using Status = AppendResult::Status;

// Appends under way, and the status to end with once none is (-1: none asked for). Lock-free,
// so that a signal handler may read and set them.
std::atomic<int> appendsUnderWay{0};
std::atomic<int> endStatus{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Counts one append as under way for its lifetime. An end asked for before it began ends the
// process before anything is opened; one asked for meanwhile, as soon as it is done.
class UnderWay {
public:
    UnderWay() {
        appendsUnderWay.fetch_add(1);
        EndIfAsked();
    }
    ~UnderWay() {
        if (appendsUnderWay.fetch_sub(1) == 1) EndIfAsked();
    }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;

private:
    static void EndIfAsked() {
        if (const int status = endStatus.load(); status >= 0) _exit(status);
    }
};

AppendResult Failure(Status status, std::string reason) { return {status, std::move(reason)}; }

// What goes before new bytes so that they start on a line of their own.
std::string_view LineEndAfter(char last) {
    if (last == '\n') return {};
    return last == '\r' ? std::string_view("\n") : std::string_view("\r\n");
}

}  // namespace

#if defined(_WIN32)

AppendResult AppendToFile(const std::filesystem::path& path, const std::vector<std::string_view>& pieces,
                          const AppendOptions& options) {
    const UnderWay underWay;
    auto lastError = [] { return std::system_category().message(static_cast<int>(GetLastError())); };
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return Failure(Status::NotRegular, "it is a folder");
    // Append-only access: every write lands at the end, whoever else appends.
    constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    bool canRead = true;
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA, share, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        canRead = false;
        h = CreateFileW(path.c_str(), FILE_APPEND_DATA, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) return Failure(Status::OpenFailed, lastError());
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{h};
    // Device names such as CON or COM1 open as devices, not as files.
    if (GetFileType(h) != FILE_TYPE_DISK) return Failure(Status::NotRegular, "it is a device, not a file");
    std::string_view end;
    LARGE_INTEGER size{};
    if (options.endTornLine && canRead && GetFileSizeEx(h, &size) && size.QuadPart > 0) {
        LARGE_INTEGER at{};
        at.QuadPart = size.QuadPart - 1;
        char last = '\n';
        DWORD got = 0;
        if (SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && ReadFile(h, &last, 1, &got, nullptr) && got == 1)
            end = LineEndAfter(last);
    }
    // Where the append begins, to cut a failed write back to.
    LARGE_INTEGER begin{};
    const bool sized = GetFileSizeEx(h, &begin) != 0;
    // Joined, so that the record is one write as on other systems.
    std::string all(end);
    for (const std::string_view piece : pieces) all += piece;
    std::uint64_t wrote = 0;
    auto fail = [&](std::string reason) {
        AppendResult result = Failure(Status::WriteFailed, std::move(reason));
        if (wrote == 0) return result;
        // Append-only access cannot shorten the file: a second handle does.
        bool cut = false;
        if (sized) {
            const HANDLE w = CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
            if (w != INVALID_HANDLE_VALUE) {
                cut = SetFilePointerEx(w, begin, nullptr, FILE_BEGIN) && SetEndOfFile(w);
                CloseHandle(w);
            }
        }
        if (!cut) {
            result.left = wrote;
            result.reason += "; the " + std::to_string(wrote) + " bytes written before could not be taken back";
        }
        return result;
    };
    std::string_view out = all;
    while (!out.empty()) {
        DWORD chunk = out.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(out.size());
        std::optional<WriteFilter::Fault> fault;
        if (options.filter != nullptr) fault = options.filter->BeforeWrite(chunk);
        if (fault) chunk = static_cast<DWORD>(std::min<std::size_t>(chunk, fault->written));
        DWORD written = 0;
        if (chunk > 0 && !WriteFile(h, out.data(), chunk, &written, nullptr)) return fail(lastError());
        wrote += written;
        if (fault) return fail(fault->reason);
        if (written == 0) return fail("nothing could be written");
        out.remove_prefix(written);
    }
    if (options.sync && options.filter != nullptr) options.filter->BeforeSync();
    if (options.sync && !FlushFileBuffers(h)) return Failure(Status::WriteFailed, lastError());
    closer.h = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) return Failure(Status::WriteFailed, lastError());
    return {};
}


AppendResult CanAppendTo(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(st)) return Failure(Status::NotRegular, "it is a folder");
    if (std::filesystem::exists(st)) {
        if (!std::filesystem::is_regular_file(st)) return Failure(Status::NotRegular, "it is a device, not a file");
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            return Failure(Status::OpenFailed, std::system_category().message(ERROR_ACCESS_DENIED));
        return {};
    }
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    if (!std::filesystem::is_directory(folder, ec))
        return Failure(Status::OpenFailed, std::system_category().message(ERROR_PATH_NOT_FOUND));
    return {};
}

bool FolderTakesChanges(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    return std::filesystem::is_directory(folder, ec);
}

// Kept open nowhere here: each append is the plain one.
HeldAppendFile::~HeldAppendFile() = default;
void HeldAppendFile::Close() {}
AppendResult HeldAppendFile::Append(const std::vector<std::string_view>& pieces, const AppendOptions& options) {
    return AppendToFile(path_, pieces, options);
}

#else

namespace {

std::string Reason(int error) { return std::strerror(error); }

bool IsRegular(const struct stat& st) { return S_ISREG(st.st_mode); }

std::string NotRegularReason(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (S_ISFIFO(st.st_mode)) return "it is a pipe, not a file";
    if (S_ISSOCK(st.st_mode)) return "it is a socket, not a file";
    return "it is a device, not a file";
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

std::filesystem::path FolderOf(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

AppendResult CanAppendTo(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!IsRegular(st)) return Failure(Status::NotRegular, NotRegularReason(st));
        // The effective user's rights, as the open would meet them; also a read-only file system.
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return Failure(Status::OpenFailed, Reason(errno));
        return {};
    }
    if (errno != ENOENT) return Failure(Status::OpenFailed, Reason(errno));
    // A new file: its folder must be there and take a new entry.
    const std::filesystem::path folder = FolderOf(path);
    if (::stat(folder.c_str(), &st) != 0) return Failure(Status::OpenFailed, Reason(errno));
    if (!S_ISDIR(st.st_mode)) return Failure(Status::OpenFailed, Reason(ENOTDIR));
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return Failure(Status::OpenFailed, Reason(errno));
    return {};
}

bool FolderTakesChanges(const std::filesystem::path& path) {
    return ::faccessat(AT_FDCWD, FolderOf(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

namespace {

// A new file's name is on the disk only once its folder is.
void SyncFolderOf(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}


// Opens the file to append to as AppendToFile does: nothing that is no regular file is opened
// or waited on. `st` is then the open file's status.
AppendResult OpenToAppend(const std::filesystem::path& path, Descriptor& file, struct stat& st, bool& canRead,
                          bool& existed) {
    // Looked at before opening, so that no device is opened at all (opening some has effects);
    // the type is checked again on the open descriptor, which no rename can change.
    existed = ::stat(path.c_str(), &st) == 0;
    if (existed && !IsRegular(st)) return Failure(Status::NotRegular, NotRegularReason(st));
    // Non-blocking: a FIFO put in its place meanwhile fails (or opens) at once instead of
    // waiting for a reader.
    const int flags = O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    canRead = true;
    int fd = ::open(path.c_str(), O_RDWR | flags, 0666);
    if (fd < 0 && errno == EACCES) {
        canRead = false;
        fd = ::open(path.c_str(), O_WRONLY | flags, 0666);
    }
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO || error == EISDIR) return Failure(Status::NotRegular, "it is no regular file");
        return Failure(Status::OpenFailed, Reason(error));
    }
    file.reset(fd);
    if (::fstat(fd, &st) != 0) return Failure(Status::OpenFailed, Reason(errno));
    if (!IsRegular(st)) return Failure(Status::NotRegular, NotRegularReason(st));
    return {};
}

// Writes the line end and the pieces to the open file in one write. A short one (a size limit,
// a full disk) is followed by one more for the rest, to learn why; when that fails, what the
// append wrote goes again. `begin` is where the bytes start when the caller knows (it is the
// file's only writer); else the file is asked after the first write. `wrote` gets the bytes
// that went in.
AppendResult WriteRecord(int fd, std::string_view lineEnd, const std::vector<std::string_view>& pieces,
                         const AppendOptions& options, off_t begin, std::uint64_t& wrote) {
    std::vector<iovec> out;
    out.reserve(pieces.size() + 1);
    auto add = [&](std::string_view piece) {
        if (!piece.empty()) out.push_back({const_cast<char*>(piece.data()), piece.size()});
    };
    add(lineEnd);
    for (const std::string_view piece : pieces) add(piece);
    wrote = 0;
    auto fail = [&](std::string reason) {
        AppendResult result = Failure(Status::WriteFailed, std::move(reason));
        if (wrote > 0 && (begin < 0 || ::ftruncate(fd, begin) != 0)) {
            result.left = wrote;
            result.reason += "; the " + std::to_string(wrote) + " bytes written before could not be taken back";
        } else {
            wrote = 0;
        }
        return result;
    };
    for (std::size_t first = 0; first < out.size();) {
        const int count = static_cast<int>(std::min<std::size_t>(out.size() - first, IOV_MAX));
        std::optional<WriteFilter::Fault> fault;
        if (options.filter != nullptr) {
            std::size_t bytes = 0;
            for (int i = 0; i < count; ++i) bytes += out[first + static_cast<std::size_t>(i)].iov_len;
            fault = options.filter->BeforeWrite(bytes);
        }
        ssize_t n = 0;
        if (!fault) {
            n = ::writev(fd, &out[first], count);
        } else if (fault->written > 0) {
            // As far as the fault lets it, then the failure.
            std::vector<iovec> part(out.begin() + static_cast<std::ptrdiff_t>(first),
                                    out.begin() + static_cast<std::ptrdiff_t>(first) + count);
            std::size_t room = fault->written;
            int parts = 0;
            for (iovec& v : part) {
                if (room == 0) break;
                v.iov_len = std::min(v.iov_len, room);
                room -= v.iov_len;
                ++parts;
            }
            n = ::writev(fd, part.data(), parts);
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(Reason(errno));
        if (n > 0 && begin < 0) {
            const off_t at = ::lseek(fd, 0, SEEK_CUR);  // O_APPEND: just past these bytes
            if (at >= n) begin = at - n;
        }
        wrote += static_cast<std::uint64_t>(n);
        if (fault) return fail(fault->reason);
        if (n == 0) return fail("nothing could be written");
        while (n > 0) {
            iovec& v = out[first];
            const std::size_t taken = std::min(static_cast<std::size_t>(n), v.iov_len);
            v.iov_base = static_cast<char*>(v.iov_base) + taken;
            v.iov_len -= taken;
            n -= static_cast<ssize_t>(taken);
            if (v.iov_len == 0) ++first;
        }
    }
    return {};
}

// The byte that ends the file after the pieces (`last` when they are all empty).
char LastByte(const std::vector<std::string_view>& pieces, char last) {
    for (const std::string_view piece : pieces)
        if (!piece.empty()) last = piece.back();
    return last;
}

}  // namespace

AppendResult AppendToFile(const std::filesystem::path& path, const std::vector<std::string_view>& pieces,
                          const AppendOptions& options) {
    const UnderWay underWay;  // declared first: the file is closed before the process may end
    Descriptor file(-1);
    struct stat st {};
    bool canRead = true, existed = false;
    if (AppendResult opened = OpenToAppend(path, file, st, canRead, existed); !opened.ok()) return opened;
    std::string_view lineEnd;
    if (options.endTornLine && canRead && st.st_size > 0) {
        char last = '\n';
        if (::pread(file.get(), &last, 1, st.st_size - 1) == 1) lineEnd = LineEndAfter(last);
    }
    std::uint64_t wrote = 0;
    if (AppendResult written = WriteRecord(file.get(), lineEnd, pieces, options, -1, wrote); !written.ok())
        return written;
    if (options.sync) {
        if (options.filter != nullptr) options.filter->BeforeSync();
        if (::fsync(file.get()) != 0) return Failure(Status::WriteFailed, Reason(errno));
        if (!existed) SyncFolderOf(path);
    }
    if (::close(file.release()) != 0) return Failure(Status::WriteFailed, Reason(errno));
    return {};
}

HeldAppendFile::~HeldAppendFile() { Close(); }

void HeldAppendFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

AppendResult HeldAppendFile::Append(const std::vector<std::string_view>& pieces, const AppendOptions& options) {
    if (options.sync) {  // to the disk: the plain append, which syncs the folder too
        Close();
        return AppendToFile(path_, pieces, options);
    }
    const UnderWay underWay;
    if (fd_ < 0) {
        Descriptor file(-1);
        struct stat st {};
        bool existed = false;
        if (AppendResult opened = OpenToAppend(path_, file, st, canRead_, existed); !opened.ok()) return opened;
        size_ = static_cast<std::uint64_t>(st.st_size);
        last_ = '\n';
        if (size_ > 0 && canRead_ && ::pread(file.get(), &last_, 1, st.st_size - 1) != 1) last_ = '\n';
        fd_ = file.release();
    }
    const std::string_view lineEnd =
        options.endTornLine && canRead_ && size_ > 0 ? LineEndAfter(last_) : std::string_view();
    std::uint64_t wrote = 0;
    AppendResult written = WriteRecord(fd_, lineEnd, pieces, options, static_cast<off_t>(size_), wrote);
    if (!written.ok()) {
        Close();  // the next append looks at the file afresh
        return written;
    }
    size_ += wrote;
    if (wrote > 0) last_ = LastByte(pieces, lineEnd.empty() ? last_ : lineEnd.back());
    return written;
}

#endif

void EndBetweenAppends(int status) {
    endStatus.store(status);
    if (appendsUnderWay.load() == 0) _exit(status);
}

AppendResult AppendToFile(const std::filesystem::path& path, std::string_view bytes, const AppendOptions& options) {
    return AppendToFile(path, std::vector<std::string_view>{bytes}, options);
}

}  // namespace qelvo
