#include "adapters/qt/QtApplication.h"

#include <QFont>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

#include "adapters/qt/InputArrivals.h"
#include "adapters/qt/QtClock.h"

namespace qelvo::qt {

void RegisterFontSubstitutes() {
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
}

QtApplication::QtApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The name, not the display name: a display name would be appended to every window caption.
    setApplicationName(QStringLiteral("Qelvo Scripting"));
    RegisterFontSubstitutes();
}

bool QtApplication::HasDisplay() {
    const QString name = platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

QtApplication::ScreenDescription QtApplication::DescribeScreen(const QWidget* widget) {
    ScreenDescription d;
    const QScreen* screen = widget && widget->screen() ? widget->screen() : primaryScreen();
    if (!screen) return d;
    d.width = screen->size().width();
    d.height = screen->size().height();
    d.refreshHz = screen->refreshRate();
    return d;
}

void QtApplication::TimeInputWith(const InputArrivals* arrivals, QtClock* clock, std::chrono::microseconds wait) {
    arrivals_ = arrivals && clock ? arrivals : nullptr;
    clock_ = clock;
    wait_ = wait;
    serverSlackUs_ = InputArrivals::ServerClockSlackUs();
    lastMissed_.reset();
}

std::optional<std::int64_t> QtApplication::ArrivalOf(const QEvent& event) {
    const std::optional<InputArrivals::Input> input = InputArrivals::InputOf(event);
    if (!input) return std::nullopt;  // made in the program: timed as it is handled
    const auto same = [&](const InputArrivals::Input& other) {
        return other.kind == input->kind && other.detail == input->detail && other.serverTime == input->serverTime;
    };
    // A key held down repeats without raw events; and an event passed on to a parent
    // widget comes here again: neither waits (again) for what will not come.
    const bool repeat = event.type() == QEvent::KeyPress && static_cast<const QKeyEvent&>(event).isAutoRepeat();
    const bool waited = lastMissed_ && same(*lastMissed_);
    if (auto found = arrivals_->Find(*input, repeat || waited ? std::chrono::microseconds(0) : wait_))
        return InputArrivals::NoLaterThanServerTime(*found, input->serverTime, serverSlackUs_);
    lastMissed_ = input;
    // Later than its arrival by at most half a millisecond, and never by the time the main
    // thread took to come to it.
    return InputArrivals::ArrivalFromServerTime(input->serverTime, clock_->Microseconds());
}

bool QtApplication::notify(QObject* receiver, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: break;
        default: return QApplication::notify(receiver, event);
    }
    if (!arrivals_) return QApplication::notify(receiver, event);
    // Every input event sets its own arrival, known or not, so that one handled inside
    // another's handler (a nested event loop) is never timed by the outer one.
    struct Restore {
        QtClock* clock;
        std::optional<std::int64_t> previous;
        ~Restore() { clock->SetEventArrival(previous); }
    } restore{clock_, clock_->SetEventArrival(ArrivalOf(*event))};
    return QApplication::notify(receiver, event);
}

}  // namespace qelvo::qt
