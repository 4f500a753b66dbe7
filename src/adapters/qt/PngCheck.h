#pragma once
#include <string>
#include <string_view>

namespace qelvo::qt {

// libpng allocates what a chunk's length field declares before it reads the chunk, so a
// few hundred bytes can ask for gigabytes. A chunk that declares more than the file holds
// is damage: the reason, or empty when the data is no PNG or its chunks fit.
std::string PngDamage(std::string_view data);

}  // namespace qelvo::qt
