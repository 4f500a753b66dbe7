// What finding a frame's changed area costs the program before it presents the frame: two
// 1920 x 1080 frames compared row by row, alike, with layout 2's two boxes changed (half the
// screen, the frames measurement's change), and wholly different (a picture over the stage).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "adapters/qt/ChangedArea.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

void Compare(benchmark::State& state) {
    const int changedRows = static_cast<int>(state.range(0));  // from the top quarter down
    std::vector<std::uint32_t> a(static_cast<std::size_t>(kWidth) * kHeight, 0xff808080), b = a;
    const int top = changedRows == kHeight ? 0 : kHeight / 4;
    for (int y = top; y < top + changedRows; ++y)
        for (int x = 0; x < kWidth; ++x) b[static_cast<std::size_t>(y) * kWidth + x] = 0xff00ff00;
    for (auto _ : state) {
        auto rects = qelvo::qt::ChangedArea(reinterpret_cast<const std::uint8_t*>(a.data()),
                                            reinterpret_cast<const std::uint8_t*>(b.data()), kWidth, kHeight,
                                            kWidth * 4);
        benchmark::DoNotOptimize(rects);
    }
}
BENCHMARK(Compare)->Arg(0)->Arg(kHeight / 2)->Arg(kHeight)->Unit(benchmark::kMicrosecond);

}  // namespace
