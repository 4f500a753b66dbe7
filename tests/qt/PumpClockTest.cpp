#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include "platform/qt/QtClock.h"
#include "platform/qt/QtPump.h"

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
