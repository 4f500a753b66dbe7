#pragma once
#include <cstdint>

namespace qelvo {

struct LocalDateTime {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The calendar date and time of day of a count of milliseconds since 1970-01-01 00:00, counted
// in local time (the zone's offset already added).
LocalDateTime LocalDateTimeFromMilliseconds(std::int64_t localMs);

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
