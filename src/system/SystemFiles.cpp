#include "system/SystemFiles.h"

#if defined(__linux__)
#include <fcntl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>
#include <system_error>

#include "system/AppendFile.h"
#include "system/FileNames.h"

namespace qelvo {

namespace fs = std::filesystem;

bool SystemFiles::Exists(const std::string& name) { return ScriptFileExists(name); }

fs::path SystemFiles::ForReading(const std::string& name) { return ResolveScriptPath(name); }

ReadResult SystemFiles::Read(const fs::path& path, std::size_t maxBytes) {
    ReadResult result;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.status = ReadResult::Status::OpenFailed;
        result.reason = std::strerror(errno);
        return result;
    }
    std::string& bytes = result.bytes;
    try {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(path, ec);
        if (!ec && size > 0) {
            // One more than asked for tells whether the file goes on.
            const std::uintmax_t want = maxBytes == kWhole ? size : std::min<std::uintmax_t>(size, maxBytes + 1ull);
            bytes.resize(static_cast<std::size_t>(want));
            in.read(bytes.data(), static_cast<std::streamsize>(want));
            bytes.resize(static_cast<std::size_t>(in.gcount()));
        }
        // Files whose size the system does not know (or that grew meanwhile) are read on.
        char chunk[1 << 16];
        while (in && (maxBytes == kWhole || bytes.size() <= maxBytes)) {
            in.read(chunk, sizeof chunk);
            bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        }
    } catch (const std::bad_alloc&) {
        result.status = ReadResult::Status::TooLarge;
        return result;
    } catch (const std::length_error&) {
        result.status = ReadResult::Status::TooLarge;
        return result;
    }
    if (in.bad()) {
        result.status = ReadResult::Status::ReadFailed;
        result.reason = "the system could not read it to its end";
        return result;
    }
    if (maxBytes != kWhole && bytes.size() > maxBytes) {
        bytes.resize(maxBytes);
        result.more = true;
    }
    return result;
}

AppendResult SystemFiles::Append(const std::string& name, const std::vector<std::string_view>& pieces,
                                const AppendOptions& options) {
    const fs::path path = ResolveScriptPath(name);
    ForgetLookUps();  // the file is made or grows
    return AppendToFile(path, pieces, options);
}

bool SystemFiles::Remove(const std::string& name) {
    std::error_code ec;
    const fs::path path = ResolveScriptPath(name);
    ForgetLookUps();
    return fs::remove(path, ec);
}

bool SystemFiles::Rename(const std::string& oldName, const std::string& newName) {
    if (newName.empty()) return false;
    const fs::path from = ResolveScriptPath(oldName), to = ResolveScriptPath(newName);
    ForgetLookUps();
    return RenameWithoutReplacing(from, to);
}

bool RenameWithoutReplacing(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // A plain rename would replace whatever the new name already names (a link, a pipe);
    // the only thing renamed onto is nothing.
    if (to.empty() || fs::exists(fs::symlink_status(to, ec))) return false;
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    // The system's own no-replace rename leaves no moment in which something could be put
    // at the new name between the look and the rename.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;  // else the file system cannot: as below
#endif
    fs::rename(from, to, ec);
    return !ec;
}

FileAccess& DirectFileAccess() {
    static SystemFiles direct;  // stateless
    return direct;
}

}  // namespace qelvo
