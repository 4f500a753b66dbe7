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
};

}  // namespace qelvo
