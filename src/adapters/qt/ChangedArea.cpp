/*
 * Compares two images row by row, gathers differing rows into bands, then joins neighbouring bands
 * until few enough remain. Bands stay in top-to-bottom order and share no row, and both steps rely
 * on that.
 */
#include "adapters/qt/ChangedArea.h"

#include <algorithm>
#include <cstring>

namespace qelvo::qt {

namespace {

// Widened before multiplying, so a large rectangle does not overflow int.
long long Area(const ChangedRect& r) { return static_cast<long long>(r.width) * r.height; }

ChangedRect Union(const ChangedRect& a, const ChangedRect& b) {
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

}  // namespace

std::vector<ChangedRect> ChangedArea(const std::uint8_t* before, const std::uint8_t* after, int width, int height,
                                     std::ptrdiff_t stride, std::size_t most) {
    std::vector<ChangedRect> bands;
    if (width <= 0 || height <= 0) return bands;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* a = before + y * stride;
        const std::uint8_t* b = after + y * stride;
        // Past this line some pixel differs, which is what stops both scans below without a bounds
        // check.
        if (std::memcmp(a, b, row) == 0) continue;
        int first = 0;
        while (std::memcmp(a + first * 4, b + first * 4, 4) == 0) ++first;
        int last = width - 1;
        while (std::memcmp(a + last * 4, b + last * 4, 4) == 0) --last;
        if (!bands.empty() && bands.back().y + bands.back().height == y) {
            ChangedRect& band = bands.back();
            // Taken before band.x moves: a band at 10 of width 5 joined by pixels 4 to 20 gives
            // right 21, x 4, width 17.
            const int right = std::max(band.x + band.width, last + 1);
            band.x = std::min(band.x, first);
            band.width = right - band.x;
            ++band.height;
        } else {
            bands.push_back({first, y, last - first + 1, 1});
        }
    }
    // At 0 the loop would reach a single band and look for a neighbour it lacks.
    most = std::max<std::size_t>(most, 1);
    while (bands.size() > most) {
        std::size_t best = 0;
        // Negative means no pair tried yet; a real cost is never below 0, as bands share no row.
        long long cheapest = -1;
        for (std::size_t i = 0; i + 1 < bands.size(); ++i) {
            const long long added = Area(Union(bands[i], bands[i + 1])) - Area(bands[i]) - Area(bands[i + 1]);
            if (cheapest < 0 || added < cheapest) {
                cheapest = added;
                best = i;
            }
        }
        bands[best] = Union(bands[best], bands[best + 1]);
        bands.erase(bands.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    return bands;
}

}  // namespace qelvo::qt
