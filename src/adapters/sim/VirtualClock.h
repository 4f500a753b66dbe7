#pragma once
#include <cstdint>

#include "platform/Clock.h"

namespace qelvo::sim {

// A clock that moves only when the dry run moves it. The millisecond counter starts
// at 0; the time of day starts where the caller says (the real time when the run
// began) and runs on with the counter.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(LocalDateTime start);
    // The local time of day now, to start a run from.
    static LocalDateTime RealNow();

    std::uint32_t Milliseconds() override { return static_cast<std::uint32_t>(micros_ / 1000); }
    std::int64_t Microseconds() override { return micros_; }
    LocalDateTime Now() override;

    void AdvanceMicroseconds(std::int64_t delta) {
        if (delta > 0) micros_ += delta;
    }
    void AdvanceMilliseconds(std::int64_t delta) { AdvanceMicroseconds(delta * 1000); }
    // Moves to the given reading; never backwards.
    void AdvanceTo(std::int64_t micros) {
        if (micros > micros_) micros_ = micros;
    }

private:
    std::int64_t micros_ = 0;
    std::int64_t startLocalMs_ = 0;  // the start as milliseconds since 1970-01-01 00:00 local
};

}  // namespace qelvo::sim
