#include "adapters/sim/VirtualClock.h"

#include <chrono>
#include <ctime>

#include "system/LocalTime.h"

namespace qelvo::sim {

using namespace std::chrono;

VirtualClock::VirtualClock(LocalDateTime start) {
    const sys_days day = year{start.year} / month{static_cast<unsigned>(start.month)} /
                         std::chrono::day{static_cast<unsigned>(start.day)};
    const auto t =
        day + hours{start.hour} + minutes{start.minute} + seconds{start.second} + milliseconds{start.millisecond};
    startLocalMs_ = duration_cast<milliseconds>(t.time_since_epoch()).count();
}

LocalDateTime VirtualClock::RealNow() {
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(ms < 0 ? ms + 1000 : ms)};
}

// The run keeps the offset from UTC it started with: a virtual session does not cross
// a change to summer time, and the answer stays the same on every machine.
LocalDateTime VirtualClock::Now() {
    return LocalDateTimeFromMilliseconds(startLocalMs_ + micros_ / 1000);
}

}  // namespace qelvo::sim
