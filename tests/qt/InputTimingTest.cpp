/*
 * Checks that a key or button event is timed by its arrival and not by the moment the main thread
 * handles it. Arrivals are recorded in microseconds under a kind, a code and the server's
 * millisecond time; on delivery the application looks the event up and the clock gives the handler
 * that time. Where no arrival turns up, the server's own time can stand in, and an arrival well
 * after that time is moved back. The application is shared by the tests, so those that hook
 * arrivals and a clock into it with TimeInputWith unhook them before these locals go.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <optional>
#include <vector>

#include "adapters/qt/InputArrivals.h"
#include "adapters/qt/QtApplication.h"
#include "adapters/qt/QtClock.h"

namespace qelvo::qt {
namespace {

using Kind = InputArrivals::Kind;

// The code goes in as the native scan code, which the look-up compares together with the
// timestamp. QTest's key helpers are not used because both values must be chosen here.
std::unique_ptr<QKeyEvent> KeyEvent(quint32 keyCode, quint64 serverTime) {
    auto e = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, keyCode, 0, 0, QStringLiteral("a"));
    e->setTimestamp(serverTime);
    return e;
}

// The type decides whether a press or a release is looked up. The position is arbitrary, as
// arrivals are recorded without one.
std::unique_ptr<QMouseEvent> MouseEvent(QEvent::Type type, Qt::MouseButton button, quint64 serverTime) {
    auto e = std::make_unique<QMouseEvent>(type, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier);
    e->setTimestamp(serverTime);
    return e;
}

TEST(InputArrivals, FindsAnEventByItsKeyCodeOrButtonAndServerTime) {
    InputArrivals arrivals;
    // The server time is in milliseconds and the arrival in microseconds, on unrelated scales
    // here: Find returns the recorded number unchanged.
    arrivals.Record(Kind::Key, 38, 1000, 5'000'100);
    arrivals.Record(Kind::ButtonDown, 1, 1200, 5'200'300);
    arrivals.Record(Kind::ButtonUp, 1, 1290, 5'290'700);
    arrivals.Record(Kind::Key, 38, 1400, 5'400'000);

    struct Row {
        const char* what;
        // Not owned: the events belong to the pointers below, which outlive the rows.
        QEvent* event;
        std::optional<std::int64_t> arrival;
    };
    // The events that must not match differ from a recorded one in a single part, so a look-up
    // that ignored code, time or kind would be caught.
    auto first = KeyEvent(38, 1000), second = KeyEvent(38, 1400), otherKey = KeyEvent(39, 1000),
         otherTime = KeyEvent(38, 1001), synthetic = KeyEvent(0, 1000);
    auto press = MouseEvent(QEvent::MouseButtonPress, Qt::LeftButton, 1200),
         release = MouseEvent(QEvent::MouseButtonRelease, Qt::LeftButton, 1290),
         releaseAsPress = MouseEvent(QEvent::MouseButtonPress, Qt::LeftButton, 1290),
         right = MouseEvent(QEvent::MouseButtonPress, Qt::RightButton, 1200);
    QEvent other(QEvent::Show);
    const Row rows[] = {
        {"the first press of a key", first.get(), 5'000'100},
        {"the same key later", second.get(), 5'400'000},
        {"another key at the same time", otherKey.get(), std::nullopt},
        {"the key a millisecond later", otherTime.get(), std::nullopt},
        {"a key with no key code (not from the server)", synthetic.get(), std::nullopt},
        {"a button press", press.get(), 5'200'300},
        {"its release", release.get(), 5'290'700},
        {"a press at the release's time", releaseAsPress.get(), std::nullopt},
        {"another button", right.get(), std::nullopt},
        {"no input event", &other, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(arrivals.Find(*row.event), row.arrival);
    }
}

TEST(InputArrivals, KeepsTheLatestInputsOnly) {
    InputArrivals arrivals;
    arrivals.Record(Kind::Key, 10, 1, 100);
    // This adds 1998 newer entries, t from 2 to 1999, which must push out the first one; the store
    // therefore stays bounded however long a session lasts. The last entry was recorded at 100 +
    // 1999 = 2099.
    for (std::uint32_t t = 2; t < 2000; ++t) arrivals.Record(Kind::Key, 11, t, 100 + t);
    EXPECT_EQ(arrivals.Find(Kind::Key, 10, 1), std::nullopt);
    EXPECT_EQ(arrivals.Find(Kind::Key, 11, 1999), 2099);
}

// A widget that notes the clock's event time as its handlers see it.
class Recorder : public QWidget {
public:
    explicit Recorder(QtClock& clock) : clock_(clock) {}
    std::vector<std::int64_t> seen;
    // Optional work to do in the middle of a key handler, used to deliver a second event from
    // inside the first.
    std::function<void()> inside;

protected:
    void keyPressEvent(QKeyEvent*) override {
        seen.push_back(clock_.EventMicroseconds());
        if (inside) {
            // Moved out before the call because the nested key press enters this same handler and
            // must not run the callback again.
            auto nested = std::move(inside);
            nested();
            // The second reading shows whether the outer event's time was restored after the
            // nested one.
            seen.push_back(clock_.EventMicroseconds());
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override { seen.push_back(clock_.EventMicroseconds()); }

private:
    // A reference, so the clock must outlive the widget; the tests declare it first.
    QtClock& clock_;
};

TEST(InputArrivals, TheApplicationGivesEachHandlerItsEventsArrival) {
    auto* app = qobject_cast<QtApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    QtClock clock;
    InputArrivals arrivals;
    // A quarter of a second back, far enough that a time taken at handling cannot be mistaken for
    // the recorded arrival.
    const std::int64_t past = clock.Microseconds() - 250'000;
    arrivals.Record(Kind::Key, 38, 7000, past);
    arrivals.Record(Kind::ButtonUp, 1, 7100, past + 100'000);
    app->TimeInputWith(&arrivals, &clock);
    Recorder widget(clock);

    // sendEvent delivers before it returns, so the temporary event lives long enough.
    QCoreApplication::sendEvent(&widget, KeyEvent(38, 7000).get());
    QCoreApplication::sendEvent(&widget, MouseEvent(QEvent::MouseButtonRelease, Qt::LeftButton, 7100).get());
    // An event handled inside another's handler is not timed by the outer one, and the
    // outer one's arrival is back once the inner one is done.
    auto inner = KeyEvent(38, 9999);
    widget.inside = [&] { QCoreApplication::sendEvent(&widget, inner.get()); };
    QCoreApplication::sendEvent(&widget, KeyEvent(38, 7000).get());
    app->TimeInputWith(nullptr, nullptr);
    // Read after the last delivery, so it is an upper bound for a time taken during handling.
    const std::int64_t after = clock.Microseconds();

    // Two plain events give one entry each, and the nested case gives three: outer, inner, and
    // outer again.
    ASSERT_EQ(widget.seen.size(), 5u);
    EXPECT_EQ(widget.seen[0], past);
    EXPECT_EQ(widget.seen[1], past + 100'000);
    EXPECT_EQ(widget.seen[2], past);
    EXPECT_GT(widget.seen[3], past + 100'000) << "the unknown inner event is timed as it is handled";
    EXPECT_LE(widget.seen[3], after);
    EXPECT_EQ(widget.seen[4], past);
    // Outside any event the clock gives the present.
    EXPECT_GE(clock.EventMicroseconds(), after);
}

// The input thread may record an arrival only after the main thread has begun to handle
// its event: the look-up waits for it instead of taking the time of handling.
TEST(InputArrivals, AnArrivalRecordedAfterTheLookUpBeganIsWaitedFor) {
    auto* app = qobject_cast<QtApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    QtClock clock;
    InputArrivals arrivals;
    const std::int64_t past = clock.Microseconds() - 250'000;
    // A generous bound: the late source records as soon as it sees the look-up waiting.
    app->TimeInputWith(&arrivals, &clock, std::chrono::seconds(60));
    // Lets the thread finish even if the look-up never waits; without it a failure would hang in
    // join.
    std::atomic<bool> give_up{false};
    std::thread late_source([&] {
        while (arrivals.Waits() == 0 && !give_up) std::this_thread::yield();
        // Both arrivals are recorded once the wait has begun, but the main thread is waiting for
        // the key alone.
        arrivals.Record(Kind::Key, 38, 7000, past);
        arrivals.Record(Kind::ButtonUp, 1, 7100, past + 100'000);
    });
    Recorder widget(clock);
    QCoreApplication::sendEvent(&widget, KeyEvent(38, 7000).get());
    give_up = true;
    // Joined before the next event so that the button's arrival is surely recorded. Otherwise its
    // look-up might wait too, and the count of waits at the end would not be 1.
    late_source.join();
    // Recorded meanwhile: found at once.
    QCoreApplication::sendEvent(&widget, MouseEvent(QEvent::MouseButtonRelease, Qt::LeftButton, 7100).get());
    app->TimeInputWith(nullptr, nullptr);
    ASSERT_EQ(widget.seen.size(), 2u);
    EXPECT_EQ(widget.seen[0], past) << "the arrival recorded during the look-up";
    EXPECT_EQ(widget.seen[1], past + 100'000);
    EXPECT_EQ(arrivals.Waits(), 1u);
}

// When the raw event never comes, the server's own time of the event stands in for it
// (the middle of its millisecond), not the moment the main thread came to handle it.
TEST(InputArrivals, AnArrivalThatNeverComesIsTakenFromTheServersTime) {
    auto* app = qobject_cast<QtApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    QtClock clock;
    InputArrivals arrivals;
    // Nothing records an arrival in this test, so the look-up runs into its bound; 500
    // microseconds keeps that short.
    app->TimeInputWith(&arrivals, &clock, std::chrono::microseconds(500));
    Recorder widget(clock);
    const std::int64_t nowMs = clock.Microseconds() / 1000;
    // Cut to 32 bits like the server's count. 40 ms back is recent enough to be accepted as a time
    // on the same clock.
    const auto serverTime = static_cast<std::uint32_t>(nowMs - 40);
    auto key = KeyEvent(38, serverTime);
    QCoreApplication::sendEvent(&widget, key.get());
    // The same event again (delivered twice) does not wait twice; a repeat never waits.
    QCoreApplication::sendEvent(&widget, key.get());
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0, QStringLiteral("a"), true);
    // Five milliseconds later than the key, so its expected time differs and cannot be a leftover
    // of the earlier answer.
    repeat.setTimestamp(serverTime + 5);
    QCoreApplication::sendEvent(&widget, &repeat);
    app->TimeInputWith(nullptr, nullptr);
    ASSERT_EQ(widget.seen.size(), 3u);
    // With nowMs at 10,000 the server time is 9,960 ms, and its middle is 9,960,500 microseconds.
    EXPECT_EQ(widget.seen[0], (nowMs - 40) * 1000 + 500);
    EXPECT_EQ(widget.seen[1], (nowMs - 40) * 1000 + 500);
    EXPECT_EQ(widget.seen[2], (nowMs - 35) * 1000 + 500);
    // One wait for three deliveries: the second copy and the repeat were answered without another.
    EXPECT_EQ(arrivals.Waits(), 1u);
}

TEST(InputArrivals, TheServersTimeIsTrustedOnlyWhereItCanBeTheSameClock) {
    // The server's count has 32 bits and starts again after this many milliseconds, while the
    // clock runs on.
    constexpr std::int64_t kWrap = std::int64_t{1} << 32;
    struct Row {
        const char* what;
        std::uint32_t serverTime;
        std::int64_t nowUs;
        std::optional<std::int64_t> arrival;
    } rows[] = {
        {"made 3 ms before", 1'000'000 - 3, 1'000'000'250, (1'000'000 - 3) * std::int64_t{1000} + 500},
        {"made in the current millisecond, before its middle", 1'000'000, 1'000'000'250, 1'000'000'250},
        {"made in the current millisecond, after its middle", 1'000'000, 1'000'000'900, 1'000'000'500},
        {"the count wrapped since", 0xFFFFFFFEu, (kWrap + 5) * 1000, (kWrap - 2) * 1000 + 500},
        {"ten seconds before", 1'000'000 - 10'000, 1'000'000'000, (1'000'000 - 10'000) * std::int64_t{1000} + 500},
        {"more than ten seconds before", 1'000'000 - 10'001, 1'000'000'000, std::nullopt},
        {"later than now", 1'000'001, 1'000'000'999, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The result is the middle of the server's millisecond, but not later than now: 999,997 ms
        // gives 999,997,500, whereas 1,000,000 ms seen at 1,000,000,250 gives that moment itself.
        // Across the wrap, a count of 2^32 - 2 seen at 2^32 + 5 is 7 ms old. An age of exactly ten
        // seconds still passes; one more millisecond, or a time ahead of now, gives no arrival.
        EXPECT_EQ(InputArrivals::ArrivalFromServerTime(row.serverTime, row.nowUs), row.arrival);
    }
}

// The server made the event within the millisecond of its time; a raw event that reached the
// input thread after that waited in the server, and that wait is no part of the response.
TEST(InputArrivals, AnArrivalHeldBackInTheServerIsTakenBackToTheEndOfItsMillisecond) {
    auto* app = qobject_cast<QtApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    QtClock clock;
    InputArrivals arrivals;
    // Asked for at run time and added to both the input and the expected value, so the test holds
    // whatever the slack is.
    const std::int64_t slack = InputArrivals::ServerClockSlackUs();
    // 300 ms back, so that the click, 50 ms after the key, also lies in the past.
    const std::int64_t ms = clock.Microseconds() / 1000 - 300;
    const auto serverTime = static_cast<std::uint32_t>(ms);
    // Delivered 2.4 ms after the server's millisecond began (1.4 ms after it ended); a click
    // delivered within it.
    arrivals.Record(Kind::Key, 38, serverTime, ms * 1000 + 2400 + slack);
    arrivals.Record(Kind::ButtonUp, 1, serverTime + 50, (ms + 50) * 1000 + 700);
    app->TimeInputWith(&arrivals, &clock);
    Recorder widget(clock);
    QCoreApplication::sendEvent(&widget, KeyEvent(38, serverTime).get());
    QCoreApplication::sendEvent(&widget, MouseEvent(QEvent::MouseButtonRelease, Qt::LeftButton, serverTime + 50).get());
    app->TimeInputWith(nullptr, nullptr);
    ASSERT_EQ(widget.seen.size(), 2u);
    // With a slack of 0 the key's arrival goes from 2400 to 1000 microseconds after the
    // millisecond began; with a slack of 1000 it goes from 3400 to 2000.
    EXPECT_EQ(widget.seen[0], (ms + 1) * 1000 + slack) << "the end of the server's millisecond";
    EXPECT_EQ(widget.seen[1], (ms + 50) * 1000 + 700) << "an arrival within it is kept";
}

TEST(InputArrivals, AnArrivalIsTakenBackOnlyWhereTheServersTimeCanBeTheSameClock) {
    constexpr std::int64_t kWrap = std::int64_t{1} << 32;
    struct Row {
        const char* what;
        std::int64_t arrivalUs;
        std::uint32_t serverTime;
        // Extra time allowed after the millisecond's end before an arrival counts as held back,
        // for a server clock that moves in coarse steps.
        std::int64_t slackUs;
        std::int64_t result;
    } rows[] = {
        {"within the server's millisecond", 5'000'900, 5'000, 0, 5'000'900},
        {"at its end", 5'001'000, 5'000, 0, 5'001'000},
        {"just after its end", 5'001'001, 5'000, 0, 5'001'000},
        {"3.7 ms after it began", 5'003'700, 5'000, 0, 5'001'000},
        {"after its end, within a coarse clock's tick", 5'001'600, 5'000, 1'000, 5'001'600},
        {"after its end and a coarse clock's tick", 5'002'600, 5'000, 1'000, 5'002'000},
        {"the count wrapped since the server's time", (kWrap + 2) * 1000 + 100, 0xFFFFFFFFu, 0, kWrap * 1000},
        {"held 100 ms", 5'101'000, 5'000, 0, 5'001'000},
        {"later than any server holds an event", 5'101'001, 5'000, 0, 5'101'001},
        {"a server time later than the arrival", 5'000'900, 5'002, 0, 5'000'900},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Server time 5,000 ends at 5,001,000 microseconds, so an arrival at 5,003,700 is cut back
        // to that; a slack of 1,000 moves the limit to 5,002,000. The cut applies up to 100 ms
        // past the end: 5,101,000 is still moved, but 5,101,001 is kept, since such a gap suggests
        // a different clock. A server time later than the arrival changes nothing either. For the
        // last count before the wrap, the end is 2^32 ms exactly.
        EXPECT_EQ(InputArrivals::NoLaterThanServerTime(row.arrivalUs, row.serverTime, row.slackUs), row.result);
    }
}

}  // namespace
}  // namespace qelvo::qt
