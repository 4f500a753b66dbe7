#include "adapters/qt/PngCheck.h"

#include <cstdint>

namespace qelvo::qt {

std::string PngDamage(std::string_view data) {
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    if (data.substr(0, kSignature.size()) != kSignature) return {};
    std::size_t pos = kSignature.size();
    // length, type, data, CRC; a header cut short is left to the decoder, which refuses it.
    while (data.size() - pos >= 12) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[pos + i])); };
        const std::uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        if (length > data.size() - pos - 12)
            return "a chunk declares " + std::to_string(length) + " bytes, more than the file holds";
        if (data.substr(pos + 4, 4) == "IEND") break;
        pos += 12 + length;
    }
    return {};
}

}  // namespace qelvo::qt
