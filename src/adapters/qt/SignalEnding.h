#pragma once
#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace qelvo {
class TformQelvoscript1;
}

namespace qelvo::qt {

class MainWindow;

// SIGINT, SIGTERM and SIGHUP end the session as closing the main window does: the signal
// handler only writes the signal's number into a pipe, and the event loop (or whichever
// wait is pumping it) reads it there, notes the ending, writes the event log out, closes
// any open dialog and closes the window. A second signal of the same kind, while the
// first is still on its way (a script that never pumps), ends the process at once.
class SignalEnding : public QObject {
    Q_OBJECT
public:
    SignalEnding(TformQelvoscript1& form, MainWindow& window);
    ~SignalEnding() override;
    SignalEnding(const SignalEnding&) = delete;
    SignalEnding& operator=(const SignalEnding&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Arrived();
    TformQelvoscript1& form_;
    MainWindow& window_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qelvo::qt
