/*
 * Finds when a key press or mouse button event arrived, in microseconds of the steady clock.
 * Record stores arrivals in a ring, and Find matches a Qt event to one by kind, key code or
 * button, and server time. When the X server's clock is known to be monotonic, its timestamp also
 * caps the answer, or supplies one when the ring has no match.
 */
#include "platform/qt/InputArrivals.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>

namespace qelvo::qt {

std::unique_ptr<InputArrivals> InputArrivals::Start() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
    return StartOnX();
}

void InputArrivals::Record(Kind kind, unsigned detail, std::uint32_t serverTime, std::int64_t arrivalUs) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // next_ is the slot to write, so a full ring loses its oldest arrival.
    ring_[next_] = {kind, detail, serverTime, arrivalUs, true};
    next_ = (next_ + 1) % ring_.size();
}

std::optional<std::int64_t> InputArrivals::Find(Kind kind, unsigned detail, std::uint32_t serverTime) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Searches from the newest entry back. Slots fill in order, so the first unused one ends the
    // search.
    for (std::size_t i = 1; i <= ring_.size(); ++i) {
        const Arrival& a = ring_[(next_ + ring_.size() - i) % ring_.size()];
        if (!a.used) break;
        if (a.kind == kind && a.detail == detail && a.serverTime == serverTime) return a.arrivalUs;
    }
    return std::nullopt;
}

// Gives the last microsecond of the latest millisecond, at or before nearUs, whose low 32 bits
// equal serverTime. For nearUs 5000700 and serverTime 4990, ago is 10 and the result 4990999.
std::int64_t InputArrivals::EndOfServerMillisecond(std::uint32_t serverTime, std::int64_t nearUs) {
    const std::int64_t nearMs = nearUs / 1000;
    const std::uint32_t ago = static_cast<std::uint32_t>(nearMs) - serverTime;  // wraps as the server's time does
    return (nearMs - ago + 1) * 1000 - 1;
}

std::optional<std::int64_t> InputArrivals::Find(const QEvent& event) const {
    std::uint32_t serverTime = 0;
    // FindStamp sets serverTime even when the ring has no match; 0 means the event carried none.
    std::optional<std::int64_t> stamp = FindStamp(event, serverTime);
    if (!serverClockIsMonotonic_ || serverTime == 0) return stamp;
    using namespace std::chrono;
    const std::int64_t now = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    const std::int64_t bound = EndOfServerMillisecond(serverTime, stamp ? *stamp : now);
    return stamp ? std::min(*stamp, bound) : bound;
}

std::optional<std::int64_t> InputArrivals::FindStamp(const QEvent& event, std::uint32_t& serverTime) const {
    switch (event.type()) {
        case QEvent::KeyPress: {
            const auto& key = static_cast<const QKeyEvent&>(event);
            // Only what came from the X server has its key code and time.
            if (key.nativeScanCode() == 0) return std::nullopt;
            serverTime = static_cast<std::uint32_t>(key.timestamp());
            return Find(Kind::Key, key.nativeScanCode(), serverTime);
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            const auto& mouse = static_cast<const QMouseEvent&>(event);
            unsigned button = 0;
            switch (mouse.button()) {
                case Qt::LeftButton: button = 1; break;
                case Qt::MiddleButton: button = 2; break;
                case Qt::RightButton: button = 3; break;
                default: return std::nullopt;
            }
            // A double click is looked up as an ordinary press.
            const Kind kind = event.type() == QEvent::MouseButtonRelease ? Kind::ButtonUp : Kind::ButtonDown;
            serverTime = static_cast<std::uint32_t>(mouse.timestamp());
            return Find(kind, button, serverTime);
        }
        default: return std::nullopt;
    }
}

}  // namespace qelvo::qt
