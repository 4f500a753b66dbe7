#pragma once
#include <cstdint>

namespace qelvo {

// The window's message queue, as seen by a running script.
class Pump {
public:
    virtual ~Pump() = default;
    // Handle every pending window message once, then return.
    virtual void ProcessMessages() = 0;
    // Handle pending messages; when there are none, sleep until one arrives or
    // maxWaitMs milliseconds have passed, and handle what arrived. Waits use this
    // so they keep their resolution without spinning a processor.
    virtual void ProcessMessagesOrWait(std::uint32_t maxWaitMs) = 0;
    // The same with the longest sleep in microseconds, for time-outs that must end on
    // time to a fraction of a millisecond. A pump that keeps only milliseconds rounds up.
    virtual void ProcessMessagesOrWaitMicroseconds(std::int64_t maxWaitUs) {
        constexpr std::int64_t kLongest = UINT32_MAX - 1;  // UINT32_MAX would mean "no limit"
        const std::int64_t ms = maxWaitUs <= 0 ? 0 : maxWaitUs / 1000 + (maxWaitUs % 1000 != 0);
        ProcessMessagesOrWait(static_cast<std::uint32_t>(ms < kLongest ? ms : kLongest));
    }
};

}  // namespace qelvo
