#pragma once
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "platform/Pump.h"

namespace qelvo::qt {

// The running script's view of the Qt event loop.
class QtPump : public Pump {
public:
    QtPump();
    ~QtPump() override;
    QtPump(const QtPump&) = delete;
    QtPump& operator=(const QtPump&) = delete;
    // One pass over the pending events.
    void ProcessMessages() override;
    // Sleeps in the event loop until an event comes or the deadline passes.
    void ProcessMessagesOrWait(std::uint32_t maxWaitMs) override;
    // Sleeps until an event comes or shortly before the deadline, woken by a timer that
    // the kernel does not let slacken, and finishes the last stretch in a short spin
    // that still handles events: a time-out ends within a few tens of microseconds.
    void ProcessMessagesOrWaitMicroseconds(std::int64_t maxWaitUs) override;

    // The last stretch of a wait that is spun rather than slept.
    static constexpr std::int64_t kSpinMicroseconds = 200;

private:
    void SleepUntil(std::int64_t wakeUs);
    int timerFd_ = -1;
    std::unique_ptr<QSocketNotifier> timerNotifier_;
    QTimer deadline_;  // where the system has no such timer
};

}  // namespace qelvo::qt
