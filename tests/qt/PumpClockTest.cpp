#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <cstdlib>
#include <ctime>
#include <string>

#include "adapters/qt/QtClock.h"
#include "adapters/qt/QtPump.h"

namespace qelvo::qt {
namespace {

TEST(QtPump, OnePassHandlesWhatIsQueued) {
    QtPump pump;
    int handled = 0;
    QMetaObject::invokeMethod(qApp, [&] { ++handled; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(qApp, [&] { ++handled; }, Qt::QueuedConnection);
    pump.ProcessMessages();
    EXPECT_EQ(handled, 2);
}

TEST(QtPump, AWaitEndsWhenAnEventArrivesAndAtItsDeadline) {
    QtPump pump;
    QtClock clock;
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    // Woken by the event long before the 10 s limit.
    for (int i = 0; i < 100 && !fired; ++i) pump.ProcessMessagesOrWait(10000);
    EXPECT_TRUE(fired);

    // Nothing arrives: the wait returns by itself once the deadline has passed.
    const std::uint32_t start = clock.Milliseconds();
    std::uint32_t passes = 0;
    while (clock.Milliseconds() - start < 30 && passes < 1000) {
        pump.ProcessMessagesOrWait(30 - (clock.Milliseconds() - start));
        ++passes;
    }
    EXPECT_GE(clock.Milliseconds() - start, 30u);
    EXPECT_LT(passes, 1000u) << "the wait spun instead of sleeping";
}

// The wait in microseconds, driven as the interpreter drives it: it never ends before its
// deadline, sleeps instead of spinning, and an event still ends it early.
TEST(QtPump, AMicrosecondWaitEndsAtItsDeadlineAfterOneSleep) {
    QtPump pump;
    QtClock clock;
    const std::int64_t start = clock.Microseconds();
    const std::int64_t limit = 30'500;
    int calls = 0;
    for (std::int64_t now = start; now - start < limit; now = clock.Microseconds()) {
        pump.ProcessMessagesOrWaitMicroseconds(limit - (now - start));
        ++calls;
    }
    EXPECT_GE(clock.Microseconds() - start, limit);
    EXPECT_LT(calls, 50) << "the wait spun instead of sleeping";

    bool fired = false;
    QTimer::singleShot(5, [&] { fired = true; });
    const std::int64_t before = clock.Microseconds();
    for (int i = 0; i < 100 && !fired; ++i) pump.ProcessMessagesOrWaitMicroseconds(10'000'000);
    EXPECT_TRUE(fired);
    EXPECT_LT(clock.Microseconds() - before, 5'000'000) << "the event did not end the wait";
}

// The time of day comes from the zone offset kept by the clock; in a zone half an hour
// off the hour it still agrees with UTC plus that offset.
TEST(QtClock, LocalTimeFollowsTheZone) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "XST-5:30", 1);
    tzset();
    QtClock clock;
    const std::time_t t0 = std::time(nullptr);
    const LocalDateTime now = clock.Now();
    const std::time_t t1 = std::time(nullptr);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    bool matched = false;
    for (std::time_t t = t0; t <= t1; ++t) {
        const std::time_t shifted = t + 5 * 3600 + 30 * 60;
        std::tm utc{};
        gmtime_r(&shifted, &utc);
        matched = matched || (utc.tm_year + 1900 == now.year && utc.tm_mon + 1 == now.month &&
                              utc.tm_mday == now.day && utc.tm_hour == now.hour && utc.tm_min == now.minute &&
                              utc.tm_sec == now.second);
    }
    EXPECT_TRUE(matched) << now.hour << ":" << now.minute << ":" << now.second;
}

TEST(QtClock, CountsMillisecondsForwardAndGivesTheLocalDate) {
    QtClock clock;
    const std::uint32_t a = clock.Milliseconds();
    QDateTime before = QDateTime::currentDateTime();
    const LocalDateTime now = clock.Now();
    QDateTime after = QDateTime::currentDateTime();
    const std::uint32_t b = clock.Milliseconds();
    EXPECT_LE(b - a, 1000u);
    const QDateTime got(QDate(now.year, now.month, now.day), QTime(now.hour, now.minute, now.second, now.millisecond));
    EXPECT_GE(got, before.addMSecs(-1));
    EXPECT_LE(got, after.addMSecs(1));
}

}  // namespace
}  // namespace qelvo::qt
