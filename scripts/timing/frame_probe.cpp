// Watches the screen for changes of what two points show, as fast as the X server answers:
// each poll reads one whole row of the screen in a single request (so both points come from
// the same moment) and prints, whenever the pair changes, the CLOCK_MONOTONIC microseconds
// of the first poll that saw it and the two colours.
//   frame_probe SECONDS Y X1 X2   (the row and the two columns; prints "us rrggbb rrggbb")
// Ends after SECONDS, or at once when the display goes away.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: frame_probe SECONDS Y X1 X2\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const int y = std::atoi(argv[2]), x1 = std::atoi(argv[3]), x2 = std::atoi(argv[4]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "frame_probe: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int width = DisplayWidth(display, screen);
    // The row through shared memory where the server offers it: a poll then costs no copy
    // of the pixels through the socket.
    XShmSegmentInfo info{};
    XImage* image = nullptr;
    if (XShmQueryExtension(display)) {
        image = XShmCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                                ZPixmap, nullptr, &info, static_cast<unsigned>(width), 1);
        if (image) {
            info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * 1, IPC_CREAT | 0600);
            info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
            info.readOnly = False;
            XShmAttach(display, &info);
            XSync(display, False);
            shmctl(info.shmid, IPC_RMID, nullptr);
        }
    }
    unsigned long last1 = 1UL << 31, last2 = 1UL << 31;
    const long long end = Now() + static_cast<long long>(seconds * 1e6);
    while (Now() < end) {
        unsigned long p1, p2;
        if (image) {
            if (!XShmGetImage(display, root, image, 0, y, AllPlanes)) break;
            p1 = XGetPixel(image, x1, 0) & 0xFFFFFF;
            p2 = XGetPixel(image, x2, 0) & 0xFFFFFF;
        } else {
            XImage* row = XGetImage(display, root, 0, y, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
            if (!row) break;
            p1 = XGetPixel(row, x1, 0) & 0xFFFFFF;
            p2 = XGetPixel(row, x2, 0) & 0xFFFFFF;
            XDestroyImage(row);
        }
        const long long seen = Now();
        if (p1 != last1 || p2 != last2) {
            std::printf("%lld %06lx %06lx\n", seen, p1, p2);
            std::fflush(stdout);
            last1 = p1;
            last2 = p2;
        }
    }
    if (image) {
        XShmDetach(display, &info);
        XDestroyImage(image);
        shmdt(info.shmaddr);
    }
    XCloseDisplay(display);
    return 0;
}
