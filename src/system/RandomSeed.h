#pragma once
#include <cstdint>
#include <string>

namespace qelvo {

// A fresh seed from the system's entropy source: two drawn in the same second differ.
std::uint32_t DrawRandomSeed();

// `bytes` random bytes from the same source, as lower-case hex digits.
std::string RandomHex(int bytes);

}  // namespace qelvo
