#include "platform/qt/QtPump.h"

#include <QCoreApplication>
#include <climits>

namespace qelvo::qt {

QtPump::QtPump() {
    deadline_.setTimerType(Qt::PreciseTimer);
    deadline_.setSingleShot(true);
}

void QtPump::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtPump::ProcessMessagesOrWait(std::uint32_t maxWaitMs) {
    if (maxWaitMs == 0) {
        ProcessMessages();
        return;
    }
    // A wait without a limit needs no timer: only an event can end it.
    if (maxWaitMs < static_cast<std::uint32_t>(INT_MAX)) deadline_.start(static_cast<int>(maxWaitMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    deadline_.stop();
}

}  // namespace qelvo::qt
