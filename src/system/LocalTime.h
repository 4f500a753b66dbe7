#pragma once
#include <cstdint>

#include "platform/Clock.h"

namespace qelvo {

// The calendar date and time of day of a count of milliseconds since 1970-01-01 00:00, counted
// in local time (the zone's offset already added).
LocalDateTime LocalDateTimeFromMilliseconds(std::int64_t localMs);

}  // namespace qelvo
