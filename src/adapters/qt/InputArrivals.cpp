#include "adapters/qt/InputArrivals.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace qelvo::qt {

std::unique_ptr<InputArrivals> InputArrivals::Start() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
    return StartOnX();
}

void InputArrivals::Record(Kind kind, unsigned detail, std::uint32_t serverTime, std::int64_t arrivalUs) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ring_[next_] = {kind, detail, serverTime, arrivalUs, true};
    next_ = (next_ + 1) % ring_.size();
}

std::optional<std::int64_t> InputArrivals::Find(Kind kind, unsigned detail, std::uint32_t serverTime) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 1; i <= ring_.size(); ++i) {
        const Arrival& a = ring_[(next_ + ring_.size() - i) % ring_.size()];
        if (!a.used) break;
        if (a.kind == kind && a.detail == detail && a.serverTime == serverTime) return a.arrivalUs;
    }
    return std::nullopt;
}

std::optional<std::int64_t> InputArrivals::Find(const QEvent& event) const {
    switch (event.type()) {
        case QEvent::KeyPress: {
            const auto& key = static_cast<const QKeyEvent&>(event);
            // Only what came from the X server has its key code and time.
            if (key.nativeScanCode() == 0) return std::nullopt;
            return Find(Kind::Key, key.nativeScanCode(), static_cast<std::uint32_t>(key.timestamp()));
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
            const Kind kind = event.type() == QEvent::MouseButtonRelease ? Kind::ButtonUp : Kind::ButtonDown;
            return Find(kind, button, static_cast<std::uint32_t>(mouse.timestamp()));
        }
        default: return std::nullopt;
    }
}

}  // namespace qelvo::qt
