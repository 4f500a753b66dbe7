/*
 * Checks that ChangedArea, given two images of equal size, returns rectangles that enclose the
 * differing pixels and number no more than a given limit. The first test paints boxes into the
 * second image and compares the exact bands; the second changes scattered pixels and checks
 * coverage, bounds and count. Rows carry padding, so pixel widths and the stride must be kept
 * apart.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "adapters/qt/ChangedArea.h"

namespace qelvo::qt {

// Found by the test library where a rectangle is printed.
void PrintTo(const ChangedRect& r, std::ostream* out);
void PrintTo(const ChangedRect& r, std::ostream* out) {
    *out << "{" << r.x << "," << r.y << " " << r.width << "x" << r.height << "}";
}

namespace {

constexpr int kWidth = 40, kHeight = 30;
// Rows with three pixels of padding, which differ between the two images and must not count.
constexpr int kStridePixels = kWidth + 3;

struct Box {
    int x, y, width, height;
};

struct Case {
    std::string name;
    std::vector<Box> changed;  // filled with another colour in the second image
    std::size_t most;
    std::vector<ChangedRect> expected;  // empty with `most` below the bands: only covered is checked
};

// Columns 40 to 42 of each row take the padding value and the rest the fill, so two images that
// differ in padding alone hold equal pictures.
std::vector<std::uint32_t> Image(std::uint32_t fill, std::uint32_t padding) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kStridePixels) * kHeight, fill);
    for (int y = 0; y < kHeight; ++y)
        for (int x = kWidth; x < kStridePixels; ++x) pixels[static_cast<std::size_t>(y * kStridePixels + x)] = padding;
    return pixels;
}

// Right and bottom edges are exclusive: {5, 7, 1, 1} holds the pixel 5,7 and nothing else.
bool Inside(const ChangedRect& r, int x, int y) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; }

TEST(ChangedAreaTest, BandsCoverWhatDiffers) {
    // Unchanged rows separate bands, and a band is as wide as its outermost changes. Boxes on rows
    // 2 to 6 and 7 to 9 leave no gap and give one band from x 5 to 22, width 18, height 8. In the
    // last case bands lie on rows 0, 2 and 20; with room for two, the first pair, one row apart,
    // becomes {0, 0, 2, 3}.
    const std::vector<Case> cases = {
        {"identical", {}, 16, {}},
        {"one pixel", {{5, 7, 1, 1}}, 16, {{5, 7, 1, 1}}},
        {"one box", {{3, 4, 8, 6}}, 16, {{3, 4, 8, 6}}},
        {"two boxes side by side on the same rows", {{2, 10, 4, 5}, {30, 10, 6, 5}}, 16, {{2, 10, 34, 5}}},
        {"two boxes on different rows", {{2, 1, 4, 3}, {20, 10, 6, 3}}, 16, {{2, 1, 4, 3}, {20, 10, 6, 3}}},
        {"two boxes whose rows touch", {{5, 2, 4, 5}, {20, 7, 3, 3}}, 16, {{5, 2, 18, 8}}},
        {"the last pixel of the last row", {{kWidth - 1, kHeight - 1, 1, 1}}, 16, {{kWidth - 1, kHeight - 1, 1, 1}}},
        {"the first pixel", {{0, 0, 1, 1}}, 16, {{0, 0, 1, 1}}},
        {"the first and last pixel of a row", {{0, 3, 1, 1}, {kWidth - 1, 3, 1, 1}}, 16, {{0, 3, kWidth, 1}}},
        {"the whole image", {{0, 0, kWidth, kHeight}}, 16, {{0, 0, kWidth, kHeight}}},
        {"three bands with room for two: the closest two merged",
         {{0, 0, 2, 1}, {0, 2, 2, 1}, {30, 20, 2, 1}}, 2, {{0, 0, 2, 3}, {30, 20, 2, 1}}},
    };
    // The two colours differ in a single bit, so even the smallest change must count.
    const std::uint32_t before = 0xff102030, after = 0xff102031;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> a = Image(before, 0x11111111), b = Image(before, 0x22222222);
        for (const Box& box : c.changed)
            for (int y = box.y; y < box.y + box.height; ++y)
                for (int x = box.x; x < box.x + box.width; ++x) b[static_cast<std::size_t>(y * kStridePixels + x)] = after;
        // The stride is passed in bytes: 43 pixels of 4 bytes make 172.
        const auto rects = ChangedArea(reinterpret_cast<const std::uint8_t*>(a.data()),
                                       reinterpret_cast<const std::uint8_t*>(b.data()), kWidth, kHeight,
                                       kStridePixels * 4, c.most);
        EXPECT_EQ(rects, c.expected);
    }
}

// Every other row changed, more bands than allowed: fewer bands, each pixel that differs still
// inside one, none outside the image.
TEST(ChangedAreaTest, MergedBandsStillCoverEveryChange) {
    for (const std::size_t most : {std::size_t{1}, std::size_t{4}, std::size_t{16}}) {
        SCOPED_TRACE(most);
        std::vector<std::uint32_t> a = Image(0, 0), b = Image(0, 0);
        // Changes one pixel in each of the 15 even rows, at a column that moves with the row: y 2
        // gives x 14, y 6 gives 42 % 40 = 2. Limits 1 and 4 force merging; 16 leaves room for each
        // row.
        for (int y = 0; y < kHeight; y += 2) b[static_cast<std::size_t>(y * kStridePixels + (y * 7) % kWidth)] = 1;
        const auto rects = ChangedArea(reinterpret_cast<const std::uint8_t*>(a.data()),
                                       reinterpret_cast<const std::uint8_t*>(b.data()), kWidth, kHeight,
                                       kStridePixels * 4, most);
        EXPECT_LE(rects.size(), most);
        EXPECT_FALSE(rects.empty());
        for (const ChangedRect& r : rects) {
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            EXPECT_LE(r.x + r.width, kWidth);
            EXPECT_LE(r.y + r.height, kHeight);
        }
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * kStridePixels + x);
                // A band may also take in pixels that did not change, so only differing ones are
                // looked up.
                if (a[i] == b[i]) continue;
                bool covered = false;
                for (const ChangedRect& r : rects) covered = covered || Inside(r, x, y);
                EXPECT_TRUE(covered) << "pixel " << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace qelvo::qt
