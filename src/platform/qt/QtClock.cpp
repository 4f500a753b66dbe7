/*
 * Supplies the steady clock for measuring intervals and the local wall clock for dates.
 */
#include "platform/qt/QtClock.h"

#include <QDateTime>
#include <chrono>

namespace qelvo::qt {

std::uint32_t QtClock::Milliseconds() {
    using namespace std::chrono;
    // The cast wraps after about 49.7 days; unsigned differences stay right across one wrap.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::int64_t QtClock::Microseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

LocalDateTime QtClock::Now() {
    // Read once, so date and time cannot straddle midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
}

}  // namespace qelvo::qt
