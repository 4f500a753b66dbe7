// The measuring side of scripts/measure-timing, one long-lived process so that its own
// times are exact. It learns when the program begins each READ by watching the program's
// folder: the script writes ready.txt (SAVE) right before every READ, and the close of that
// file wakes this process through inotify, within some tens of microseconds.
//
//   xtest_responses keys   TRIALS SEED FOLDER whole|any
//   xtest_responses clicks TRIALS SEED FOLDER whole|any X Y
//     For each trial: wait for ready.txt, wait a random interval (whole milliseconds, or any
//     microsecond), then send a key press (or a click on X, Y, timed at the release, which is
//     when the program takes a click) through XTest. Prints, one line per trial, the time
//     from seeing ready.txt to sending, in milliseconds with microseconds, and how late the
//     X server made the event: its server time (whole milliseconds of the same monotonic
//     clock, as Linux X servers keep it) minus the send time; -1 to 0 means on time.
//     The send is stamped just before the request is written: the write wakes the X
//     server, which may take this process's core and deliver the event before the write
//     returns, and a stamp taken after it would hide that time from the error.
//     Where the system allows it, this process runs at a real-time priority, so that its
//     own sends stay on time on a loaded machine (the X server runs as it is, and the
//     program as it sets itself).
//   xtest_responses watch  TRIALS FOLDER
//     For each trial, prints the milliseconds from the close of ready.txt to that of done.txt.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <sched.h>
#include <X11/keysym.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct FolderWatch {
    int fd = -1;
    explicit FolderWatch(const char* folder) {
        fd = inotify_init1(IN_CLOEXEC);
        if (fd < 0 || inotify_add_watch(fd, folder, IN_CLOSE_WRITE) < 0) {
            std::perror("xtest_responses: inotify");
            std::exit(1);
        }
    }
    // Blocks until `name` is closed after writing; returns when this process woke for it.
    // Closes read together with it wait for the next call, stamped with the same wake.
    Clock::time_point Await(const char* name) {
        alignas(inotify_event) char buf[4096];
        for (;;) {
            while (!pending.empty()) {
                const auto [file, woke] = pending.front();
                pending.pop_front();
                if (file == name) return woke;
            }
            const ssize_t n = read(fd, buf, sizeof buf);
            const Clock::time_point woke = Clock::now();
            if (n <= 0) {
                std::perror("xtest_responses: read");
                std::exit(1);
            }
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0) pending.emplace_back(e->name, woke);
                p += sizeof(inotify_event) + e->len;
            }
        }
    }
    std::deque<std::pair<std::string, Clock::time_point>> pending;
};

// Sleeps to shortly before `t`, then spins to it: the send times are exact to microseconds.
void WaitUntil(Clock::time_point t) {
    std::this_thread::sleep_until(t - std::chrono::milliseconds(2));
    while (Clock::now() < t) {
    }
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The server time of the next raw event of this type (the server echoes our own fake input).
long ServerTimeOf(Display* display, int opcode, int type) {
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    const auto give_up = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < give_up) {
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.xcookie.type == GenericEvent && e.xcookie.extension == opcode && XGetEventData(display, &e.xcookie)) {
                const bool match = e.xcookie.evtype == type;
                const long t = static_cast<long>(static_cast<const XIRawEvent*>(e.xcookie.data)->time);
                XFreeEventData(display, &e.xcookie);
                if (match) return t;
            }
        }
        poll(&fd, 1, 50);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: xtest_responses keys|clicks|watch TRIALS ...\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int trials = std::atoi(argv[2]);
    if (mode == "watch") {
        FolderWatch watch(argv[3]);
        for (int i = 0; i < trials; ++i) {
            const auto ready = watch.Await("ready.txt");
            const auto done = watch.Await("done.txt");
            std::printf("%.3f\n", Ms(done - ready));
            std::fflush(stdout);
        }
        return 0;
    }
    if (argc < 6 || (mode == "clicks" && argc < 8)) {
        std::fprintf(stderr, "xtest_responses: missing arguments\n");
        return 2;
    }
    const unsigned seed = static_cast<unsigned>(std::atoi(argv[3]));
    FolderWatch watch(argv[4]);
    const bool whole = std::string(argv[5]) == "whole";
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    if (sched_setscheduler(0, SCHED_FIFO, &priority) != 0) std::fprintf(stderr, "xtest_responses: ordinary priority\n");
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xtest_responses: cannot open the display\n");
        return 1;
    }
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "xtest_responses: no XTest extension\n");
        return 1;
    }
    int opcode = 0, xiEvent = 0, xiError = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &xiEvent, &xiError)) {
        std::fprintf(stderr, "xtest_responses: no XInput extension\n");
        return 1;
    }
    int xiMajor = 2, xiMinor = 2;
    XIQueryVersion(display, &xiMajor, &xiMinor);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);
    const KeyCode key = XKeysymToKeycode(display, XK_a);
    if (mode == "clicks") {
        XTestFakeMotionEvent(display, -1, std::atoi(argv[6]), std::atoi(argv[7]), CurrentTime);
        XSync(display, False);
    }
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> wholeMs(200, 600);
    std::uniform_int_distribution<int> anyUs(200000, 600000);
    for (int i = 0; i < trials; ++i) {
        const auto ready = watch.Await("ready.txt");
        const auto at = ready + (whole ? std::chrono::microseconds(wholeMs(random) * 1000)
                                       : std::chrono::microseconds(anyUs(random)));
        Clock::time_point sent;
        if (mode == "keys") {
            WaitUntil(at);
            sent = Clock::now();
            XTestFakeKeyEvent(display, key, True, CurrentTime);
            XFlush(display);
            XTestFakeKeyEvent(display, key, False, CurrentTime);
            XFlush(display);
        } else {
            WaitUntil(at - std::chrono::milliseconds(40));
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XFlush(display);
            WaitUntil(at);
            sent = Clock::now();
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XFlush(display);
        }
        const long server = ServerTimeOf(display, opcode, mode == "keys" ? XI_RawKeyPress : XI_RawButtonRelease);
        const double sentMs = Ms(sent.time_since_epoch());
        // Whole server milliseconds against the send time's: wraps as the 32-bit server time does.
        const auto wholeSent = static_cast<long long>(sentMs);
        const double late =
            server < 0 ? 0.0
                       : static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(server) -
                                                                       static_cast<std::uint32_t>(wholeSent))) -
                             (sentMs - static_cast<double>(wholeSent));
        std::printf("%.3f %.3f\n", Ms(sent - ready), late);
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
