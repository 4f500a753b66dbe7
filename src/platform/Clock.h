#pragma once
#include <cstdint>

namespace qelvo {

// A calendar date and time of day, local.
struct LocalDateTime {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The millisecond counter and the wall clock.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; unsigned 32-bit, wraps. Only differences count.
    virtual std::uint32_t Milliseconds() = 0;
    // Microseconds of the same monotonic clock, as a 64-bit count that does not wrap.
    // Response times are measured with it and rounded to milliseconds only when stored.
    virtual std::int64_t Microseconds() = 0;
    virtual LocalDateTime Now() = 0;
    // When the input event being handled reached the program, on the clock of
    // Microseconds(). An adapter that cannot tell (no event, or its arrival is unknown)
    // gives the present moment. Responses are timed with it.
    virtual std::int64_t EventMicroseconds() { return Microseconds(); }
};

}  // namespace qelvo
