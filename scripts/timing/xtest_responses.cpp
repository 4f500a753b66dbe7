// Sends pairs of real X key presses through the XTest extension at known intervals and
// writes the intervals (in milliseconds, one per line) to stdout. The script under test
// answers each pair with two READs; the RT of the second READ is the program's measure
// of the same interval. One long-lived process, so the sending times are exact.
//   xtest_responses PAIRS SEED
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

void Tap(Display* display, KeyCode key) {
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 200;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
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
    const KeyCode key = XKeysymToKeycode(display, XK_a);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> interval(150, 650);
    for (int i = 0; i < pairs; ++i) {
        // Time for the previous record to be saved and the next READ to begin.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        XSync(display, False);
        const auto first = Clock::now();
        Tap(display, key);
        std::this_thread::sleep_until(first + std::chrono::milliseconds(interval(random)));
        const auto second = Clock::now();
        Tap(display, key);
        const double ms = std::chrono::duration<double, std::milli>(second - first).count();
        std::printf("%.3f\n", ms);
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
