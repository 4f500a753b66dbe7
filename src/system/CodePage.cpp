/*
 * Converts text between UTF-8, Unicode code points and Windows-1252 bytes. The 32-entry table,
 * indexed by byte minus 0x80, serves both directions: one reads it by index, the other searches
 * it. Typed text is first decoded as a whole, then mapped one character to one byte, so a single
 * malformed sequence leaves the entire input unconverted.
 */
#include "system/CodePage.h"

#include <array>
#include <cstddef>

namespace qelvo {

namespace {

constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char16_t Windows1252High(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : static_cast<char16_t>(byte);
}

// Outside 0x80..0x9F the code equals the byte, so only that gap needs the search: U+20AC sits at
// index 0 and gives 0x80. U+0080 is not in the table and gives '?', while U+0081 maps to itself.
unsigned char Windows1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == c) return static_cast<unsigned char>(0x80 + i);
    return '?';
}

std::optional<std::u32string> DecodeUtf8(std::string_view s) {
    std::u32string out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        char32_t min;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return std::nullopt;
        }
        // The lead byte and its continuation bytes must all be there: E2 82 at the end leaves 2
        // bytes with extra 2, and is refused before s[i + k] could run past the end.
        if (n - i <= static_cast<std::size_t>(extra)) return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are not UTF-8.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string TypedAsWindows1252(std::string_view text) {
    const std::optional<std::u32string> characters = DecodeUtf8(text);
    if (!characters) return std::string(text);
    std::string out;
    for (char32_t c : *characters) out.push_back(static_cast<char>(Windows1252Byte(c)));
    return out;
}

}  // namespace qelvo
