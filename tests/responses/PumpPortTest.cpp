#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Pump.h"

namespace qelvo {
namespace {

// A pump that keeps only milliseconds, as a simple adapter would.
class MillisecondPump : public Pump {
public:
    void ProcessMessages() override {}
    void ProcessMessagesOrWait(std::uint32_t maxWaitMs) override { waits.push_back(maxWaitMs); }
    std::vector<std::uint32_t> waits;
};

// A wait in microseconds on such a pump is rounded up, so it never wakes before its
// deadline and spins; it never becomes the "no limit" of UINT32_MAX.
TEST(PumpPort, MicrosecondWaitsRoundUpToWholeMilliseconds) {
    const struct {
        std::int64_t us;
        std::uint32_t ms;
    } rows[] = {
        {0, 0}, {-5, 0}, {1, 1}, {999, 1}, {1000, 1}, {1001, 2}, {10'000'000, 10000},
        {std::int64_t{UINT32_MAX} * 1000, UINT32_MAX - 1}, {INT64_MAX, UINT32_MAX - 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.us);
        MillisecondPump pump;
        pump.ProcessMessagesOrWaitMicroseconds(row.us);
        ASSERT_EQ(pump.waits.size(), 1u);
        EXPECT_EQ(pump.waits[0], row.ms);
    }
}

}  // namespace
}  // namespace qelvo
