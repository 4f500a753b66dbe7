#pragma once
#include <QString>
#include <string>
#include <string_view>

#include "system/CodePage.h"

namespace qelvo::qt {

// Scripts are byte texts: UTF-8 when they were written that way, otherwise the
// Windows code page they were written in. These decide how a text is shown.
bool IsValidUtf8(std::string_view bytes);
QString DecodeWindows1252(std::string_view bytes);
// UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString DecodeText(std::string_view bytes);
// As DecodeText, with carriage returns (alone or before a line feed) turned into line feeds.
QString DecodeMultiline(std::string_view bytes);
// The byte the Windows code page gives a typed character: '?' when it has none.
using qelvo::Windows1252Byte;
// Text typed by the subject, back to the core: one byte per character by Windows1252Byte,
// as a key press is, so that a result file holds the subject's input in one encoding
// whatever the script was written in.
std::string EncodeTyped(const QString& text);

}  // namespace qelvo::qt
