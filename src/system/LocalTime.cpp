/*
 * Splits a millisecond count into a calendar date and a time of day with the chrono calendar
 * types, applying no zone offset of its own.
 */
#include "system/LocalTime.h"

#include <chrono>

namespace qelvo {

LocalDateTime LocalDateTimeFromMilliseconds(std::int64_t localMs) {
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds{localMs}};
    // Rounding down keeps the remainder non-negative before 1970: -1 becomes 1969-12-31
    // 23:59:59.999.
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(hms.hours().count()),
            static_cast<int>(hms.minutes().count()),
            static_cast<int>(hms.seconds().count()),
            static_cast<int>(hms.subseconds().count())};
}

}  // namespace qelvo
