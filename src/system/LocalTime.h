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

}  // namespace qelvo
