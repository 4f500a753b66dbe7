#include "adapters/qt/InputArrivals.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <time.h>

namespace qelvo::qt {

std::unique_ptr<InputArrivals> InputArrivals::Start() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
    return StartOnX();
}

void InputArrivals::Record(Kind kind, unsigned detail, std::uint32_t serverTime, std::int64_t arrivalUs) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ring_[next_] = {kind, detail, serverTime, arrivalUs, true};
        next_ = (next_ + 1) % ring_.size();
    }
    recorded_.notify_all();
}

std::optional<std::int64_t> InputArrivals::FindLocked(const Input& input) const {
    for (std::size_t i = 1; i <= ring_.size(); ++i) {
        const Arrival& a = ring_[(next_ + ring_.size() - i) % ring_.size()];
        if (!a.used) break;
        if (a.kind == input.kind && a.detail == input.detail && a.serverTime == input.serverTime) return a.arrivalUs;
    }
    return std::nullopt;
}

std::optional<std::int64_t> InputArrivals::Find(const Input& input, std::chrono::microseconds wait) const {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<std::int64_t> found = FindLocked(input);
    if (found || wait.count() <= 0) return found;
    ++waits_;
    recorded_.wait_for(lock, wait, [&] {
        found = FindLocked(input);
        return found.has_value();
    });
    return found;
}

std::optional<InputArrivals::Input> InputArrivals::InputOf(const QEvent& event) {
    switch (event.type()) {
        case QEvent::KeyPress: {
            const auto& key = static_cast<const QKeyEvent&>(event);
            // Only what came from the X server has its key code and time.
            if (key.nativeScanCode() == 0) return std::nullopt;
            return Input{Kind::Key, key.nativeScanCode(), static_cast<std::uint32_t>(key.timestamp())};
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            const auto& mouse = static_cast<const QMouseEvent&>(event);
            if (mouse.source() != Qt::MouseEventNotSynthesized) return std::nullopt;
            unsigned button = 0;
            switch (mouse.button()) {
                case Qt::LeftButton: button = 1; break;
                case Qt::MiddleButton: button = 2; break;
                case Qt::RightButton: button = 3; break;
                default: return std::nullopt;
            }
            const Kind kind = event.type() == QEvent::MouseButtonRelease ? Kind::ButtonUp : Kind::ButtonDown;
            return Input{kind, button, static_cast<std::uint32_t>(mouse.timestamp())};
        }
        default: return std::nullopt;
    }
}

std::optional<std::int64_t> InputArrivals::Find(const QEvent& event) const {
    const std::optional<Input> input = InputOf(event);
    if (!input) return std::nullopt;
    return Find(*input);
}

std::optional<std::int64_t> InputArrivals::ArrivalFromServerTime(std::uint32_t serverTime, std::int64_t nowUs) {
    // How long before now the server made the event, in whole milliseconds of the 32-bit count.
    constexpr std::int64_t kMostBeforeMs = 10'000;
    if (nowUs < 0) return std::nullopt;
    const std::int64_t nowMs = nowUs / 1000;
    const std::uint32_t before = static_cast<std::uint32_t>(nowMs) - serverTime;  // wraps as the server's count does
    if (before > kMostBeforeMs) return std::nullopt;  // also a time later than now, which wraps to a large number
    const std::int64_t made = (nowMs - before) * 1000 + 500;
    return made < nowUs ? made : nowUs;
}

std::int64_t InputArrivals::NoLaterThanServerTime(std::int64_t arrivalUs, std::uint32_t serverTime,
                                                  std::int64_t slackUs) {
    // A server holds an event back by milliseconds at most; later, its time is another clock's.
    constexpr std::int64_t kMostHeldUs = 100'000;
    if (arrivalUs < 0) return arrivalUs;
    const std::int64_t arrivalMs = arrivalUs / 1000;
    // Whole milliseconds from the server's time to the arrival's, wrapping as the server's count
    // does; a server time later than the arrival wraps to a large number and changes nothing.
    const std::uint32_t after = static_cast<std::uint32_t>(arrivalMs) - serverTime;
    const std::int64_t latest = (arrivalMs - static_cast<std::int64_t>(after) + 1) * 1000 + slackUs;
    if (arrivalUs <= latest || arrivalUs - latest > kMostHeldUs) return arrivalUs;
    return latest;
}

std::int64_t InputArrivals::ServerClockSlackUs() {
#if defined(CLOCK_MONOTONIC_COARSE)
    timespec tick{};
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &tick) == 0 && tick.tv_sec == 0 && tick.tv_nsec <= 1'000'000)
        return (tick.tv_nsec + 999) / 1000;
#endif
    return 0;
}

}  // namespace qelvo::qt
