#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qelvo {

// The size a picture file's header claims, read from its fixed place, before anything is
// decoded: a small file may claim a size that no memory holds.
struct ClaimedSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// For BMP, PNG, GIF and JPEG headers (the first bytes of the file: kPictureHeaderBytes
// reach past the segments a JPEG has before its frame header); nothing for other formats or
// a header cut short.
inline constexpr std::size_t kPictureHeaderBytes = 64 * 1024;
std::optional<ClaimedSize> ClaimedPictureSize(const unsigned char* bytes, std::size_t count);

// The picture decoder refuses a picture that would take more than this once decoded
// (4 bytes a pixel): the toolkit's default allocation limit, which the window keeps.
inline constexpr int kPictureLimitMegabytes = 128;

// Why a picture of this size is refused under a limit in megabytes ("it claims W x H
// pixels, more than the 128 MB a picture may take"); empty when it is not.
std::string PictureSizeRefusal(ClaimedSize size, int limitMegabytes);

}  // namespace qelvo
