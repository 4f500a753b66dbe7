/*
 * Identifies a file by its metadata, without reading its content, and mixes the identity's five
 * fields into one hash. Anything but a regular file whose metadata can be read gives nullopt, so a
 * caller gets no half-filled identity.
 */
#include "platform/FileIdentity.h"

#include <system_error>

#if defined(_WIN32)
#include <chrono>
#else
#include <sys/stat.h>
#endif

namespace qelvo {

std::optional<FileIdentity> IdentifyFile(const std::filesystem::path& file) {
#if defined(_WIN32)
    // No inode or change time here: size and modification time are what the system offers.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    FileIdentity id;
    id.size = std::filesystem::file_size(file, ec);
    if (ec) return std::nullopt;
    const auto written = std::filesystem::last_write_time(file, ec);
    if (ec) return std::nullopt;
    id.modifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count();
    return id;
#else
    struct stat st {};
    // stat follows symbolic links, so a link takes its target's identity.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    // Widening before the multiplication keeps the product in 64 bits; 2 s and 5 ns give
    // 2000000005.
    id.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    id.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return id;
#endif
}

std::size_t FileIdentityHash::operator()(const FileIdentity& id) const noexcept {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint64_t v : {id.device, id.inode, id.size, static_cast<std::uint64_t>(id.modifiedNs),
                            static_cast<std::uint64_t>(id.changedNs)}) {
        // Multiplying after each XOR makes the order of the fields count; overflow just wraps, as
        // the type is unsigned.
        h ^= v;
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

}  // namespace qelvo
