#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace qelvo {

// What tells one version of a file from another without reading it: a file replaced,
// renamed over, rewritten in place or touched gets another identity. Caches of decoded
// pictures and sounds and of parsed scripts are keyed by it, so nothing stale is shown.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;  // last modification, nanoseconds since the epoch
    std::int64_t changedNs = 0;   // last status change (rename, link, chmod), where the system has it

    bool operator==(const FileIdentity&) const = default;
};

// What one look-up of a path (links followed) saw of it, and its identity when it is there.
struct PathStatus {
    enum class Kind : std::uint8_t { None, File, Folder, Other };
    Kind kind = Kind::None;
    FileIdentity id;
};
PathStatus StatusOf(const std::filesystem::path& path);

// The identity of a regular file (links followed); nothing when it does not exist or is no regular file.
std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& file);

// The same for a folder: making, removing or renaming an entry in it changes its times.
std::optional<FileIdentity> IdentifyFolder(const std::filesystem::path& folder);

// File times come from a coarse clock (two seconds on FAT): a file changed within that span
// before it was read may change again without any change to its identity. A cache of what a
// file holds trusts the identity alone only for a file whose last change lies this far back.
inline constexpr std::int64_t kFileTimeStepNs = 2'000'000'000;

// The wall clock in nanoseconds since the epoch, the clock of the file times.
std::int64_t WallClockNs();

// True when the file of this identity, read (or listed) at `readAtNs`, cannot have changed
// since without changing its identity.
bool SettledWhenRead(const FileIdentity& id, std::int64_t readAtNs);

struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& id) const noexcept;
};

}  // namespace qelvo
