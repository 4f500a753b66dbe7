#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelvo::qt {

struct ChangedRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ChangedRect&) const = default;
};

// Where two images of 32-bit pixels, of the same size and row stride in bytes, differ: bands
// of consecutive rows that differ, top to bottom, each as wide as the union of its rows' first
// and last differing pixels. Beyond `most` bands, neighbours are merged (the pair whose merge
// adds the least area first), so that every differing pixel stays covered. Empty when the two
// are alike.
std::vector<ChangedRect> ChangedArea(const std::uint8_t* before, const std::uint8_t* after, int width, int height,
                                     std::ptrdiff_t stride, std::size_t most = 16);

}  // namespace qelvo::qt
