// The cost the timeline adds to a command: one report copied into the ring, on the run's
// thread, while the writer thread writes the lines behind it. The goal is a few hundred
// nanoseconds at most, far below a command's own cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "adapters/console/Timeline.h"

namespace {

namespace fs = std::filesystem;

class SteadyClock : public qelvo::Clock {
public:
    std::uint32_t Milliseconds() override { return static_cast<std::uint32_t>(Microseconds() / 1000); }
    std::int64_t Microseconds() override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    qelvo::LocalDateTime Now() override { return {}; }
};

// A picture's report, as PICTURE makes it, with the writer thread at work.
void BM_TimelineReport(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "qelvo-bench-timeline-XXXXXX").string();
    const fs::path folder = mkdtemp(pattern.data());
    SteadyClock clock;
    const std::string name = "/home/lab/pictures/stimulus-0042.bmp";
    {
        qelvo::console::Timeline timeline(folder / "t.tsv", clock, 0, 0, nullptr, "bench", {});
        // In bursts the ring holds, with time for the writer between them, as a session gives
        // it: a report into a full ring (a cheaper path) is not what is measured.
        std::size_t inBurst = 0;
        for (auto _ : state) {
            timeline.Happened(qelvo::RunEvent::PictureShown, name, 2, -1);
            if (++inBurst == qelvo::console::Timeline::kDefaultCapacity / 2) {
                state.PauseTiming();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                inBurst = 0;
                state.ResumeTiming();
            }
        }
        state.counters["dropped"] = static_cast<double>(timeline.dropped());
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_TimelineReport);

// The same report with no timeline: the fan-out's call into a monitor that watches nothing.
void BM_NoTimelineReport(benchmark::State& state) {
    qelvo::RunMonitor& none = qelvo::NoRunMonitor();
    const std::string name = "/home/lab/pictures/stimulus-0042.bmp";
    for (auto _ : state) none.Happened(qelvo::RunEvent::PictureShown, name, 2, -1);
}
BENCHMARK(BM_NoTimelineReport);

}  // namespace
