#include "adapters/qt/QtApplication.h"

#include <QFont>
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

void QtApplication::TimeInputWith(const InputArrivals* arrivals, QtClock* clock) {
    arrivals_ = arrivals && clock ? arrivals : nullptr;
    clock_ = clock;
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
    } restore{clock_, clock_->SetEventArrival(arrivals_->Find(*event))};
    return QApplication::notify(receiver, event);
}

}  // namespace qelvo::qt
