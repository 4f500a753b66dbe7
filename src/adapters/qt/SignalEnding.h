#pragma once
#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <string>

#include "platform/RunMonitor.h"

namespace qelvo {
class TformQelvoscript1;
}

namespace qelvo::qt {

class MainWindow;
class SignalEnding;

// Takes a signal between two commands. A script that never waits (a loop without WAIT or
// READ) never lets the event loop read the signal's pipe; without this the signal would only
// be noted, and a second one would end the process with the event log's held entries unwritten.
class SignalWatch : public RunMonitor {
public:
    void Dispatched(const std::string& word1, const std::string& command) override;
    void Attach(SignalEnding* ending) { ending_ = ending; }

private:
    SignalEnding* ending_ = nullptr;
};

// SIGINT, SIGTERM and SIGHUP end the session as closing the main window does: the signal
// handler only writes the signal's number into a pipe, and the event loop (or whichever
// wait is pumping it) reads it there, notes the ending, writes the event log out, closes
// any open dialog and closes the window. A second signal, while the first is still on its
// way (one command that takes long), ends the process at once between two records
// (FirstEndingSignal). Between two commands the signal is taken by the SignalWatch, so a busy
// script ends at its next command.
class SignalEnding : public QObject {
    Q_OBJECT
public:
    SignalEnding(TformQelvoscript1& form, MainWindow& window, SignalWatch& watch);
    ~SignalEnding() override;
    SignalEnding(const SignalEnding&) = delete;
    SignalEnding& operator=(const SignalEnding&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SignalWatch;
    void Arrived();
    TformQelvoscript1& form_;
    SignalWatch& watch_;
    MainWindow& window_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qelvo::qt
