#pragma once
#include <QApplication>
#include <chrono>
#include <cstdint>
#include <optional>

#include "adapters/qt/InputArrivals.h"

namespace qelvo::qt {

class QtClock;

// The application object: its title, faces for the fonts the scripts' window was designed
// with, and the arrival times of the input it delivers.
class QtApplication : public QApplication {
    Q_OBJECT
public:
    QtApplication(int& argc, char** argv);
    // From now on, while a key or mouse button event is delivered, the clock gives that
    // event's arrival as found by `arrivals`; null for neither. Both outlive their use here.
    // An arrival not yet recorded is waited for up to `wait`; one that still does not come
    // is taken from the server's time of the event, or else is the time it is handled. An
    // arrival later than the server's time allows is taken back to the latest it allows.
    void TimeInputWith(const InputArrivals* arrivals, QtClock* clock,
                       std::chrono::microseconds wait = kArrivalWait);
    static constexpr std::chrono::microseconds kArrivalWait{3000};
    bool notify(QObject* receiver, QEvent* event) override;
    // False on a platform without a screen (offscreen, minimal): nobody can see a window
    // or answer a box there.
    static bool HasDisplay();
    // The screen the widget is on (the primary one without a widget): size in pixels and
    // refresh rate in Hz (0 when unknown).
    struct ScreenDescription {
        int width = 0, height = 0;
        double refreshHz = 0;
    };
    static ScreenDescription DescribeScreen(const QWidget* widget);

private:
    std::optional<std::int64_t> ArrivalOf(const QEvent& event);

    const InputArrivals* arrivals_ = nullptr;
    QtClock* clock_ = nullptr;
    std::chrono::microseconds wait_ = kArrivalWait;
    std::int64_t serverSlackUs_ = 0;
    std::optional<InputArrivals::Input> lastMissed_;
};

// Maps Courier New, MS Sans Serif and Comic Sans MS to installed metric-compatible faces.
void RegisterFontSubstitutes();

}  // namespace qelvo::qt
