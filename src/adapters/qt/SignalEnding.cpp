#include "adapters/qt/SignalEnding.h"

#include <QApplication>
#include <QDialog>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "engine/ScriptSelect.h"
#include "platform/ScriptError.h"
#include "system/SignalEnd.h"
#include "adapters/qt/MainWindow.h"

namespace qelvo::qt {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A signal handler can reach nothing but what is static: the pipe's write end, set once
// before the handlers are installed and cleared after they are removed.
volatile sig_atomic_t signalPipe = -1;
// Set with the pipe's byte: a command can see it without a system call.
volatile sig_atomic_t signalWaiting = 0;
extern "C" void OnSignal(int number) {
    const int saved = errno;
    // A second one: the first is still on its way (a command that does not come back to the
    // event loop) or the session's end hangs. It ends the process now, between two records.
    if (!FirstEndingSignal(number, kSignals)) {
        errno = saved;
        return;
    }
    signalWaiting = 1;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (signalPipe >= 0) {
        [[maybe_unused]] const ssize_t n = write(signalPipe, &byte, 1);
    }
    errno = saved;
}

}  // namespace

void SignalWatch::Dispatched(const std::string&, const std::string&) {
    if (signalWaiting && ending_) ending_->Arrived();
}

SignalEnding::SignalEnding(TformQelvoscript1& form, MainWindow& window, SignalWatch& watch)
    : form_(form), watch_(watch), window_(window) {
    watch_.Attach(this);
    ForgetEndingSignals();
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("qelvoscript: signals are not handled: pipe");
        return;
    }
    signalPipe = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalEnding::Arrived);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Restarted system calls keep a write to a result file whole.
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) sigaction(s, &action, nullptr);
}

SignalEnding::~SignalEnding() {
    watch_.Attach(nullptr);
    if (!notifier_) return;
    for (int s : kSignals) std::signal(s, SIG_DFL);
    signalPipe = -1;
    notifier_.reset();
    close(pipe_[0]);
    close(pipe_[1]);
}

void SignalEnding::Arrived() {
    unsigned char byte = 0;
    signalWaiting = 0;
    if (read(pipe_[0], &byte, 1) != 1) return;
    InterpreterState& s = form_.state;
    if (s.sessionEnd == InterpreterState::SessionEnd::None) {
        s.NoteSessionEnd(InterpreterState::SessionEnd::Signal);
        s.nEndSignal = byte;
    }
    try {
        form_.EventLog("halt by signal " + std::to_string(byte) + " ");
        form_.DumpEventLog();
    } catch (const ScriptError& e) {
        std::fprintf(stderr, "qelvoscript: %s\n", e.what());
    }
    std::fprintf(stderr, "qelvoscript: ended by signal %d\n", static_cast<int>(byte));
    // A dialog waits in its own event loop: it is answered as by its Escape key, and so is
    // any dialog the rest of the current line opens; the run, whose running flag the close
    // below clears, then stops after that line.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) dialog->reject();
    qApp->installEventFilter(this);
    window_.close();
}

bool SignalEnding::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show)
        if (auto* dialog = qobject_cast<QDialog*>(watched))
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

}  // namespace qelvo::qt
