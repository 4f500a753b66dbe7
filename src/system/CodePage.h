#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qelvo {

// Windows-1252, the code page scripts come from and the subject's input is stored in.

// The character a byte 0x80..0x9F stands for; the five unassigned codes stand for the C1
// controls of the same number, as on Windows.
char16_t Windows1252High(unsigned char byte);
// The byte the code page gives a character: '?' when it has none.
unsigned char Windows1252Byte(char32_t c);
// The characters of a UTF-8 text; none when the bytes are no valid UTF-8 (overlong forms,
// surrogates and values past U+10FFFF included).
std::optional<std::u32string> DecodeUtf8(std::string_view bytes);
// A text given in UTF-8 (on a command line, say) as the subject typing it would have it stored:
// one byte per character by Windows1252Byte. Bytes that are no UTF-8 are taken as they are.
std::string TypedAsWindows1252(std::string_view text);

}  // namespace qelvo
