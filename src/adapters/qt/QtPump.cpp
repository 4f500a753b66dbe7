#include "adapters/qt/QtPump.h"

#include <QCoreApplication>
#include <algorithm>
#include <climits>

#ifdef __linux__
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

#include "adapters/qt/QtClock.h"

namespace qelvo::qt {

namespace {

// A wait longer than this sleeps in parts; the interpreter asks again for the rest.
constexpr std::int64_t kLongestSleep = std::int64_t{3600} * 1'000'000;

}  // namespace

QtPump::QtPump() {
    deadline_.setTimerType(Qt::PreciseTimer);
    deadline_.setSingleShot(true);
#ifdef __linux__
    // Linux lets an ordinary sleep of t end up to t/1000 late (10 ms for a 10 s READ), and
    // every sleep at least the thread's slack late (50 us by default). A timerfd expires on
    // time; the slack of one nanosecond covers the event loop's own sleeps.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ >= 0) {
        timerNotifier_ = std::make_unique<QSocketNotifier>(timerFd_, QSocketNotifier::Read);
        QObject::connect(timerNotifier_.get(), &QSocketNotifier::activated, [fd = timerFd_] {
            std::uint64_t expirations = 0;
            [[maybe_unused]] const ssize_t n = read(fd, &expirations, sizeof expirations);
        });
    }
#endif
}

QtPump::~QtPump() {
    timerNotifier_.reset();
#ifdef __linux__
    if (timerFd_ >= 0) close(timerFd_);
#endif
}

void QtPump::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtPump::ProcessMessagesOrWait(std::uint32_t maxWaitMs) {
    if (maxWaitMs == 0) {
        ProcessMessages();
        return;
    }
    if (maxWaitMs < static_cast<std::uint32_t>(INT_MAX)) {
        ProcessMessagesOrWaitMicroseconds(static_cast<std::int64_t>(maxWaitMs) * 1000);
        return;
    }
    // A wait without a limit needs no timer: only an event can end it.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtPump::ProcessMessagesOrWaitMicroseconds(std::int64_t maxWaitUs) {
    if (maxWaitUs <= 0) {
        ProcessMessages();
        return;
    }
    const std::int64_t deadline = MonotonicMicroseconds() + std::min(maxWaitUs, kLongestSleep);
    if (maxWaitUs > kSpinMicroseconds) {
        SleepUntil(deadline - kSpinMicroseconds);
        return;  // woken early, by an event or for the last stretch: the caller asks again
    }
    // The last stretch: handle what comes, and return at the deadline, never long after.
    do {
        ProcessMessages();
    } while (MonotonicMicroseconds() < deadline);
}

void QtPump::SleepUntil(std::int64_t wakeUs) {
#ifdef __linux__
    if (timerFd_ >= 0) {
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(wakeUs / 1'000'000);
        when.it_value.tv_nsec = static_cast<long>(wakeUs % 1'000'000) * 1000;
        if (timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &when, nullptr) == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            const itimerspec off{};
            timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &off, nullptr);
            // An expiry that came with another event must not wake the next wait at once.
            std::uint64_t expirations = 0;
            [[maybe_unused]] const ssize_t n = read(timerFd_, &expirations, sizeof expirations);
            return;
        }
    }
#endif
    // Whole milliseconds of a precise Qt timer, rounded down: the spin does the rest.
    const std::int64_t ms = (wakeUs - MonotonicMicroseconds()) / 1000;
    if (ms <= 0) {
        ProcessMessages();
        return;
    }
    deadline_.start(static_cast<int>(std::min<std::int64_t>(ms, INT_MAX)));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    deadline_.stop();
}

}  // namespace qelvo::qt
