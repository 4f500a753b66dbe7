#include "system/RandomSeed.h"

#include <random>

namespace qelvo {

// The system's own source (getrandom or /dev/urandom here, the system generator on
// Windows), never the time of day: two subjects started in the same second must not
// share a sequence.
std::uint32_t DrawRandomSeed() {
    std::random_device device;
    return static_cast<std::uint32_t>(device());
}

std::string RandomHex(int bytes) {
    std::random_device device;
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        const unsigned v = device() & 0xffu;
        out += hex[v >> 4];
        out += hex[v & 15];
    }
    return out;
}

}  // namespace qelvo
