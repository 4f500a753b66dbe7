#include "adapters/qt/InputArrivals.h"

// The X side of InputArrivals, apart from Qt's headers: Xlib's macros (KeyPress, ...)
// would clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "adapters/qt/QtClock.h"

namespace qelvo::qt {

namespace {

// A lost server must not end the process from this thread: Qt's own connection reports it.
void KeepRunningOnLostServer(Display*, void*) {}

}  // namespace

struct InputArrivals::XConnection {
    Display* display = nullptr;
    int xiOpcode = 0;
    ~XConnection() {
        if (display) XCloseDisplay(display);
    }
};

InputArrivals::InputArrivals() = default;

std::unique_ptr<InputArrivals> InputArrivals::StartOnX() {
    auto x = std::make_unique<XConnection>();
    x->display = XOpenDisplay(nullptr);
    if (!x->display) return nullptr;
    XSetIOErrorExitHandler(x->display, KeepRunningOnLostServer, nullptr);
    int event = 0, error = 0;
    if (!XQueryExtension(x->display, "XInputExtension", &x->xiOpcode, &event, &error)) return nullptr;
    // Raw events reach every client that asks from XInput 2.1 on (before, only a grabbing one).
    int major = 2, minor = 2;
    if (XIQueryVersion(x->display, &major, &minor) != Success || (major == 2 && minor < 1)) return nullptr;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(x->display, DefaultRootWindow(x->display), &mask, 1);
    XSync(x->display, False);

    std::unique_ptr<InputArrivals> arrivals(new InputArrivals());
    arrivals->wakeFd_ = eventfd(0, EFD_CLOEXEC);
    if (arrivals->wakeFd_ < 0) return nullptr;
    arrivals->x_ = std::move(x);
    arrivals->thread_ = std::thread([a = arrivals.get()] { a->Watch(); });
    // The thread only stamps and stores; where the system allows it, it runs before the
    // ordinary threads of a loaded machine, so that its stamps are not late by a time slice.
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(arrivals->thread_.native_handle(), SCHED_FIFO, &priority);
    return arrivals;
}

InputArrivals::~InputArrivals() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    x_.reset();
    if (wakeFd_ >= 0) close(wakeFd_);
}

void InputArrivals::Watch() {
    Display* display = x_->display;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
        // Everything read in one go reached the process when the socket became readable.
        const std::int64_t arrived = MonotonicMicroseconds();
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != x_->xiOpcode || !XGetEventData(display, cookie))
                continue;
            const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
            Kind kind = Kind::Key;
            bool known = true;
            switch (cookie->evtype) {
                case XI_RawKeyPress: kind = Kind::Key; break;
                case XI_RawButtonPress: kind = Kind::ButtonDown; break;
                case XI_RawButtonRelease: kind = Kind::ButtonUp; break;
                default: known = false;
            }
            if (known) Record(kind, static_cast<unsigned>(raw->detail), static_cast<std::uint32_t>(raw->time), arrived);
            XFreeEventData(display, cookie);
        }
        fds[0].revents = fds[1].revents = 0;
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;  // the server is gone
    }
}

}  // namespace qelvo::qt
