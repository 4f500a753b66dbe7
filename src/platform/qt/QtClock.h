#pragma once
#include "platform/Clock.h"

namespace qelvo::qt {

// Milliseconds of the monotonic system clock (since boot, as 32 bits that wrap) and local time.
class QtClock : public Clock {
public:
    std::uint32_t Milliseconds() override;
    std::int64_t Microseconds() override;
    LocalDateTime Now() override;
};

}  // namespace qelvo::qt
