/*
 * Reads the width and height a BMP, PNG, GIF or JPEG declares from its leading bytes, without
 * decoding any pixels, and words a refusal when that size would take too much memory. Formats are
 * told apart by their magic bytes, and each fixed-offset read follows a length check. An empty
 * refusal means the size is accepted.
 */
#include "system/PictureHeader.h"

#include <cstring>

namespace qelvo {

namespace {

// Does no bounds check: the caller makes sure that at + count stays within the data. Little-endian
// bytes are taken from the last back, so 2C 01 gives 0x012C, 300.
std::uint32_t Bytes(const unsigned char* b, std::size_t at, int count, bool bigEndian) {
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 8) | b[at + static_cast<std::size_t>(bigEndian ? i : count - 1 - i)];
    return v;
}

}  // namespace

std::optional<ClaimedSize> ClaimedPictureSize(const unsigned char* b, std::size_t n) {
    auto starts = [&](const char* magic, std::size_t len) { return n >= len && std::memcmp(b, magic, len) == 0; };
    if (n >= 26 && starts("BM", 2)) {
        const auto w = static_cast<std::int32_t>(Bytes(b, 18, 4, false));
        const auto h = static_cast<std::int32_t>(Bytes(b, 22, 4, false));
        if (w < 0) return std::nullopt;
        // A negative height is a picture stored top row first.
        const std::uint32_t rows = h < 0 ? 0u - static_cast<std::uint32_t>(h) : static_cast<std::uint32_t>(h);
        return ClaimedSize{static_cast<std::uint32_t>(w), rows};
    }
    if (n >= 24 && starts("\x89PNG\r\n\x1a\n", 8) && std::memcmp(b + 12, "IHDR", 4) == 0)
        return ClaimedSize{Bytes(b, 16, 4, true), Bytes(b, 20, 4, true)};
    if (n >= 10 && (starts("GIF87a", 6) || starts("GIF89a", 6)))
        return ClaimedSize{Bytes(b, 6, 2, false), Bytes(b, 8, 2, false)};
    if (starts("\xFF\xD8", 2)) {
        // The segments before the frame header (JFIF, Exif, tables) are stepped over by
        // their lengths; the frame header gives height, then width.
        std::size_t i = 2;
        // Four bytes cover the marker and the length after it, so both can be read below without
        // another check.
        while (i + 4 <= n) {
            if (b[i] != 0xFF) return std::nullopt;
            const unsigned char marker = b[i + 1];
            if (marker == 0xFF) {  // fill byte
                ++i;
                continue;
            }
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
                i += 2;
                continue;
            }
            // C4, C8 and CC lie inside the frame range but do not start a frame, so they are
            // stepped over like other segments.
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame) {
                if (i + 9 > n) return std::nullopt;
                return ClaimedSize{Bytes(b, i + 7, 2, true), Bytes(b, i + 5, 2, true)};
            }
            if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // image data before any frame
            // The stored length counts its own two bytes but not the marker: a length of 16 moves
            // on by 18. Even a length of 0 advances by 2, so the loop ends.
            i += 2 + Bytes(b, i + 2, 2, true);
        }
    }
    return std::nullopt;
}

std::string PictureSizeRefusal(ClaimedSize size, int limitMegabytes) {
    // Counts four bytes a pixel, in double because the product can exceed 32 bits. 5000 x 5000
    // comes to about 95.4 MB: refused at a limit of 95, accepted at 96. A limit of 0 or less turns
    // the check off.
    const double megabytes = static_cast<double>(size.width) * size.height * 4.0 / (1024.0 * 1024.0);
    if (limitMegabytes <= 0 || megabytes <= limitMegabytes) return {};
    return "it claims " + std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels, more than the " +
           std::to_string(limitMegabytes) + " MB a picture may take";
}

}  // namespace qelvo
