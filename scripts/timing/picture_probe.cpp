// Times pictures from the command to the screen: sends one real X key press through XTest
// to end the READ before each PICTURE, then reads the pixel at the centre of the screen
// back from the X server until it shows the colour that picture has. Prints, per showing,
// the milliseconds from the key press to the pixel.
//   picture_probe SHOWINGS  (the pictures alternate red and blue, starting with red)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

unsigned long PixelAt(Display* display, Window root, int x, int y) {
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    const int showings = argc > 1 ? std::atoi(argv[1]) : 20;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "picture_probe: cannot open the display\n");
        return 1;
    }
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "picture_probe: no XTest extension\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const int x = DisplayWidth(display, DefaultScreen(display)) / 2;
    const int y = DisplayHeight(display, DefaultScreen(display)) / 2;
    const KeyCode key = XKeysymToKeycode(display, XK_a);
    for (int i = 0; i < showings; ++i) {
        const unsigned long want = i % 2 == 0 ? 0xFF0000 : 0x0000FF;
        // Time for the last command to end and the next READ to begin.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        XSync(display, False);
        const auto sent = Clock::now();
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
        bool seen = false;
        while (Clock::now() - sent < std::chrono::seconds(5)) {
            if (PixelAt(display, root, x, y) == want) {
                seen = true;
                break;
            }
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        if (seen)
            std::printf("%.3f\n", ms);
        else
            std::printf("timeout\n");
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
