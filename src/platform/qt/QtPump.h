#pragma once
#include <QTimer>

#include "platform/Pump.h"

namespace qelvo::qt {

// The running script's view of the Qt event loop.
class QtPump : public Pump {
public:
    QtPump();
    // One pass over the pending events.
    void ProcessMessages() override;
    // Sleeps in the event loop until an event comes or the deadline's precise timer fires.
    void ProcessMessagesOrWait(std::uint32_t maxWaitMs) override;

private:
    QTimer deadline_;
};

}  // namespace qelvo::qt
