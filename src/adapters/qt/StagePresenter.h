#pragma once
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/RunMonitor.h"

struct xcb_connection_t;
struct xcb_special_event;

namespace qelvo::qt {

// The native child window that covers the stage and shows only what is presented to it.
// The toolkit never paints it, and input passes through it to the boxes beneath, which
// the toolkit still lays out and paints (unseen) in the window below.
class StageSurface : public QWidget {
    Q_OBJECT
public:
    explicit StageSurface(QWidget* parent);
    QPaintEngine* paintEngine() const override { return nullptr; }
signals:
    // The window system lost what the surface showed (it was covered or newly mapped).
    void Exposed();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Puts frames on a window through the X server's Present extension, on a connection of its
// own: each frame is drawn into a pixmap the server shares with the program (MIT-SHM, else
// uploaded), presented on the window's next refresh, and waited for until the server says
// it was shown (PresentCompleteNotify: the refresh's time, UST, on CLOCK_MONOTONIC, and its
// counter, MSC). A pixmap is drawn into again only after the server has let it go
// (PresentIdleNotify). Where the window is known to show the frame before, the server copies
// only where the new one differs from it (an XFixes update region): the copy the server makes
// after the refresh's time grows with the area copied.
class StagePresenter {
public:
    // A presenter for the X window `window`; nothing, and why in `whyNot`, where the X
    // server cannot present to it (no X display, no Present extension, an odd depth).
    static std::unique_ptr<StagePresenter> Open(std::uint32_t window, std::string& whyNot);
    ~StagePresenter();
    StagePresenter(const StagePresenter&) = delete;
    StagePresenter& operator=(const StagePresenter&) = delete;

    // The image to draw the next frame into, of the given size (contents undefined). Null
    // when the connection to the server is gone.
    QImage* Canvas(int width, int height);
    // Presents the canvas on the next refresh and waits until it was shown, or for two
    // refresh intervals at most.
    FrameReport PresentCanvas();
    // Copies the frame on the screen onto the window again (after an expose).
    void Repair();

    // The refresh interval in microseconds: RandR's mode where the screen has one, else
    // measured from the counter of the frames shown (until then 60 Hz is assumed).
    double RefreshMicroseconds() const { return interval_; }
    bool RateFromMode() const { return rateFromMode_; }
    bool RateMeasured() const { return measured_; }
    // False once the connection to the X server broke: nothing is presented any more.
    bool Working() const;

    struct Counts {
        std::uint64_t presented = 0;   // frames shown
        std::uint64_t late = 0;        // of them, shown after the refresh they were meant for
        std::uint64_t unconfirmed = 0; // not seen to complete within two refreshes
        std::uint64_t inPart = 0;      // presented only where they differed from the frame before
    };
    const Counts& counts() const { return counts_; }

private:
    struct Buffer {
        std::uint32_t pixmap = 0;
        std::uint32_t segment = 0;  // the MIT-SHM segment; 0: uploaded instead
        int shmId = -1;
        void* memory = nullptr;
        QImage image;
        bool busy = false;  // held by the server until its idle notice
    };
    StagePresenter() = default;
    bool MakeBuffer(Buffer& b, int width, int height);
    void FreeBuffer(Buffer& b);
    void FreeBuffers();
    // Reads the Present events that came; with a deadline (CLOCK_MONOTONIC us), waits for
    // the completion of `awaited` until then. True when it came.
    bool Pump(std::int64_t deadline, std::uint32_t awaited, FrameReport* report);
    void Handle(const void* event, std::uint32_t awaited, FrameReport* report, bool* done);
    void ReadRate();
    // The update region for presenting `next`: where it differs from the frame the window shows,
    // or none (the whole window) where what the window shows is not known to be that frame.
    std::uint32_t UpdateRegion(const Buffer& next);

    xcb_connection_t* c_ = nullptr;
    xcb_special_event* events_ = nullptr;
    std::uint32_t window_ = 0;
    std::uint32_t eventId_ = 0;
    std::uint32_t gc_ = 0;
    std::uint8_t depth_ = 24;
    bool shm_ = false;
    int width_ = 0, height_ = 0;
    std::vector<Buffer> buffers_;
    int drawing_ = -1;  // the buffer Canvas gave out
    int shown_ = -1;    // the buffer on the screen
    // The window shows exactly the shown buffer: its frame completed, and no expose, repair or
    // new size came since.
    bool matches_ = false;
    std::uint32_t region_ = 0;  // the XFixes region of the next frame's update; 0: no XFixes
    std::uint32_t serial_ = 0;
    std::optional<std::uint64_t> nowMsc_;  // the server's counter when the awaited frame was sent
    std::int64_t sentAt_ = 0;
    // The last completion seen: for the measured interval.
    std::uint64_t lastMsc_ = 0;
    std::int64_t lastUst_ = -1;
    double interval_ = 1e6 / 60;
    bool rateFromMode_ = false;
    bool measured_ = false;
    Counts counts_;
};

}  // namespace qelvo::qt
