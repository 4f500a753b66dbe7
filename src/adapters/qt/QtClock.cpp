#include "adapters/qt/QtClock.h"

#include <chrono>
#include <time.h>
#include <utility>

#include "system/LocalTime.h"

namespace qelvo::qt {

std::uint32_t QtClock::Milliseconds() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::int64_t MonotonicMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t QtClock::Microseconds() { return MonotonicMicroseconds(); }

LocalDateTime QtClock::Now() {
    using namespace std::chrono;
    // The wall clock is read through the vDSO; only the zone lookup could reach the disk.
    const std::int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::time_t second = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    if (second != offsetSecond_) {
        // tzset looks at TZ and the zone file again (one stat): a new zone shows within a second.
        tzset();
        std::tm local{};
        if (localtime_r(&second, &local)) utcOffset_ = local.tm_gmtoff;
        offsetSecond_ = second;
    }
    return LocalDateTimeFromMilliseconds(ms + static_cast<std::int64_t>(utcOffset_) * 1000);
}

std::int64_t QtClock::EventMicroseconds() { return eventArrival_ ? *eventArrival_ : Microseconds(); }

std::optional<std::int64_t> QtClock::SetEventArrival(std::optional<std::int64_t> arrival) {
    return std::exchange(eventArrival_, arrival);
}

}  // namespace qelvo::qt
