/*
 * Asks the system once about a path and turns the answer into a kind and an identity built from
 * device, inode, size and two times. The Windows and POSIX branches fill the same fields in the
 * same units, so the callers need no platform cases. The file and folder look-ups filter that one
 * result by kind, and the settling test compares an identity's times with a wall clock reading
 * taken by the caller.
 */
#include "system/FileIdentity.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace qelvo {

namespace {

PathStatus Status(const std::filesystem::path& file) {
    PathStatus status;
#if defined(_WIN32)
    // The volume's serial number and the file index are what the device and inode are elsewhere.
    const HANDLE h = ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Every failure to open ends as None, a refused access as much as a missing path. The backup
    // flag above is what lets a folder be opened at all.
    if (h == INVALID_HANDLE_VALUE) return status;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    const bool ok = ::GetFileInformationByHandle(h, &info) &&
                    ::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
    ::CloseHandle(h);
    // The path opened, so it exists, but without its details it is neither file nor folder: Other
    // keeps it apart from None, and the identity stays all zeros.
    if (!ok) {
        status.kind = PathStatus::Kind::Other;
        return status;
    }
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.kind = folder ? PathStatus::Kind::Folder : PathStatus::Kind::File;
    // File times count 100 ns from 1601.
    constexpr std::int64_t kTicksTo1970 = 116444736000000000;
    FileIdentity& id = status.id;
    id.device = info.dwVolumeSerialNumber;
    id.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // Ticks are moved to the 1970 epoch before scaling to nanoseconds: 116444736010000000 is
    // 10,000,000 ticks past it, which gives 1,000,000,000 ns, one second.
    id.modifiedNs = (basic.LastWriteTime.QuadPart - kTicksTo1970) * 100;
    id.changedNs = (basic.ChangeTime.QuadPart - kTicksTo1970) * 100;
    return status;
#else
    struct stat st {};
    // stat follows links, so a link whose target is gone is None, as is a path that cannot be
    // reached for lack of permission.
    if (::stat(file.c_str(), &st) != 0) return status;
    status.kind = S_ISREG(st.st_mode)   ? PathStatus::Kind::File
                  : S_ISDIR(st.st_mode) ? PathStatus::Kind::Folder
                                        : PathStatus::Kind::Other;
    FileIdentity& id = status.id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    id.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return status;
#endif
}

}  // namespace

PathStatus StatusOf(const std::filesystem::path& path) { return Status(path); }

std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& file) {
    const PathStatus status = Status(file);
    if (status.kind != PathStatus::Kind::File) return std::nullopt;
    return status.id;
}

std::optional<FileIdentity> IdentifyFolder(const std::filesystem::path& folder) {
    const PathStatus status = Status(folder);
    if (status.kind != PathStatus::Kind::Folder) return std::nullopt;
    return status.id;
}

std::int64_t WallClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The later of the two times counts, because a program can set the modification time back. The
// comparison is strict: for a read at 10 s, a change at exactly 8 s is not settled, and neither is
// one stamped after the read.
bool SettledWhenRead(const FileIdentity& id, std::int64_t readAtNs) {
    // Any write sets the change time too, to the clock of that moment give or take a tick.
    return std::max(id.modifiedNs, id.changedNs) < readAtNs - kFileTimeStepNs;
}

// Mixes the same five fields that equality compares, so equal identities hash alike. Multiplying
// after each field makes their order matter, and the unsigned product simply wraps.
std::size_t FileIdentityHash::operator()(const FileIdentity& id) const noexcept {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint64_t v : {id.device, id.inode, id.size, static_cast<std::uint64_t>(id.modifiedNs),
                            static_cast<std::uint64_t>(id.changedNs)}) {
        h ^= v;
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

}  // namespace qelvo
