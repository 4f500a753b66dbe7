/*
 * Checks that a count of milliseconds from the start of 1970 is split into calendar date and time
 * of day with no time zone shift.
 */
#include <gtest/gtest.h>

#include <array>

#include "system/LocalTime.h"

namespace qelvo {
namespace {

TEST(LocalDateTime, MillisecondsBecomeTheCalendarDateAndTimeOfDay) {
    const struct {
        std::int64_t ms;
        LocalDateTime expected;
    } cases[] = {
        {0, {1970, 1, 1, 0, 0, 0, 0}},
        {-1, {1969, 12, 31, 23, 59, 59, 999}},  // before the epoch the day still starts at midnight
        {951'825'599'999, {2000, 2, 29, 11, 59, 59, 999}},
        {4'102'444'800'000, {2100, 1, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const LocalDateTime t = LocalDateTimeFromMilliseconds(c.ms);
        // Both sides become arrays of seven ints, which compare and print as a whole, so a failure
        // shows all the fields at once.
        EXPECT_EQ((std::array<int, 7>{t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond}),
                  (std::array<int, 7>{c.expected.year, c.expected.month, c.expected.day, c.expected.hour,
                                      c.expected.minute, c.expected.second, c.expected.millisecond}))
            << c.ms;
    }
}

}  // namespace
}  // namespace qelvo
