#pragma once
#include <cstdint>
#include <ctime>
#include <optional>

#include "platform/Clock.h"

namespace qelvo::qt {

// Microseconds of the monotonic clock (CLOCK_MONOTONIC on Linux): the clock of every time the
// program takes, the X server's frame times and the input thread's stamps included.
std::int64_t MonotonicMicroseconds();

// Milliseconds and microseconds of the monotonic system clock (the milliseconds as 32 bits
// that wrap), local time, and the arrival of the input event being handled.
class QtClock : public Clock {
public:
    std::uint32_t Milliseconds() override;
    std::int64_t Microseconds() override;
    // Local time without a system call in the common case: the zone's offset from UTC is
    // kept and looked up again once a second, so a change of zone or daylight saving time
    // shows within a second.
    LocalDateTime Now() override;
    std::int64_t EventMicroseconds() override;

    // Set while an input event is handled (by the application object); returns the
    // arrival it replaces, to be put back when the event has been handled.
    std::optional<std::int64_t> SetEventArrival(std::optional<std::int64_t> arrival);

private:
    std::optional<std::int64_t> eventArrival_;
    std::time_t offsetSecond_ = -1;  // the second (UTC) whose zone offset is kept
    long utcOffset_ = 0;             // seconds east of UTC
};

}  // namespace qelvo::qt
