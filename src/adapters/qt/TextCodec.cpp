/*
 * Decodes bytes for display, trying UTF-8 before Windows-1252, and encodes typed text back to
 * single bytes.
 */
#include "adapters/qt/TextCodec.h"

#include <QList>

namespace qelvo::qt {

bool IsValidUtf8(std::string_view s) { return DecodeUtf8(s).has_value(); }

QString DecodeWindows1252(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (char ch : bytes) {
        // Plain char may be signed: without the cast, byte 0xE9 could become -23.
        const auto c = static_cast<unsigned char>(ch);
        out.append(QChar(Windows1252High(c)));
    }
    return out;
}

QString DecodeText(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return DecodeWindows1252(bytes);
}

QString DecodeMultiline(std::string_view bytes) {
    QString t = DecodeText(bytes);
    // Pairs go first; otherwise "a\r\nb" would end as "a\n\nb".
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

std::string EncodeTyped(const QString& text) {
    std::string out;
    // UCS-4 joins a surrogate pair into one character, so it yields one byte, not two.
    for (char32_t c : text.toUcs4()) out.push_back(static_cast<char>(Windows1252Byte(c)));
    return out;
}

}  // namespace qelvo::qt
