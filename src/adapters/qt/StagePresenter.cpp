#include "adapters/qt/StagePresenter.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/present.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "adapters/qt/ChangedArea.h"
#include "adapters/qt/QtClock.h"

namespace qelvo::qt {

namespace {

template <typename T>
struct Reply {
    T* p = nullptr;
    explicit Reply(T* reply) : p(reply) {}
    ~Reply() { std::free(p); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

}  // namespace

StageSurface::StageSurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Clicks go to the boxes beneath, keys to the window: the surface is only seen.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void StageSurface::paintEvent(QPaintEvent*) { emit Exposed(); }

std::unique_ptr<StagePresenter> StagePresenter::Open(std::uint32_t window, std::string& whyNot) {
    std::unique_ptr<StagePresenter> p(new StagePresenter());
    p->c_ = xcb_connect(nullptr, nullptr);
    if (!p->c_ || xcb_connection_has_error(p->c_)) {
        whyNot = "the X display cannot be opened";
        return nullptr;
    }
    xcb_connection_t* c = p->c_;
    const xcb_query_extension_reply_t* present = xcb_get_extension_data(c, &xcb_present_id);
    if (!present || !present->present) {
        whyNot = "the X server offers no Present extension";
        return nullptr;
    }
    Reply<xcb_present_query_version_reply_t> version(
        xcb_present_query_version_reply(c, xcb_present_query_version(c, 1, 0), nullptr));
    if (!version) {
        whyNot = "the X server's Present extension does not answer";
        return nullptr;
    }
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry) {
        whyNot = "the stage's X window cannot be found";
        return nullptr;
    }
    p->depth_ = geometry->depth;
    if (p->depth_ != 24 && p->depth_ != 32) {
        whyNot = "the stage's X window has depth " + std::to_string(p->depth_) + " (only 24 and 32 are presented)";
        return nullptr;
    }
    p->window_ = window;
    // The server must not clear the window to a background between two frames.
    const std::uint32_t none = XCB_BACK_PIXMAP_NONE;
    xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXMAP, &none);
    // Told here too when the window loses what it shows: the next frame is then presented whole.
    const std::uint32_t exposures = XCB_EVENT_MASK_EXPOSURE;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &exposures);
    p->eventId_ = xcb_generate_id(c);
    xcb_present_select_input(c, p->eventId_, window,
                             XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY | XCB_PRESENT_EVENT_MASK_IDLE_NOTIFY);
    p->events_ = xcb_register_for_special_xge(c, &xcb_present_id, p->eventId_, nullptr);
    p->gc_ = xcb_generate_id(c);
    xcb_create_gc(c, p->gc_, window, 0, nullptr);
    // A display on another machine cannot share memory: its frames are uploaded.
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (shm && shm->present) {
        Reply<xcb_shm_query_version_reply_t> v(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
        p->shm_ = static_cast<bool>(v);
    }
    // Regions for presenting only what changed; without them every frame is presented whole.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        Reply<xcb_xfixes_query_version_reply_t> v(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 2, 0), nullptr));
        if (v && v->major_version >= 2) {
            p->region_ = xcb_generate_id(c);
            xcb_xfixes_create_region(c, p->region_, 0, nullptr);
        }
    }
    p->ReadRate();
    xcb_flush(c);
    if (xcb_connection_has_error(c)) {
        whyNot = "the X server refused the stage's window";
        return nullptr;
    }
    return p;
}

StagePresenter::~StagePresenter() {
    if (!c_) return;
    if (Working()) {
        FreeBuffers();
        if (gc_) xcb_free_gc(c_, gc_);
        if (region_) xcb_xfixes_destroy_region(c_, region_);
        xcb_flush(c_);
    }
    if (events_) xcb_unregister_for_special_event(c_, events_);
    xcb_disconnect(c_);
}

bool StagePresenter::Working() const { return c_ && xcb_connection_has_error(c_) == 0; }

// The rate of the mode of the CRTC the window lies on.
void StagePresenter::ReadRate() {
    xcb_connection_t* c = c_;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present) return;
    Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr));
    if (!version || (version->major_version == 1 && version->minor_version < 3)) return;
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, window_), nullptr));
    if (!g) return;
    Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window_, g->root, static_cast<std::int16_t>(g->width / 2),
                                     static_cast<std::int16_t>(g->height / 2)),
        nullptr));
    Reply<xcb_randr_get_screen_resources_current_reply_t> res(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, g->root), nullptr));
    if (!res || !at) return;
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.p);
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(res.p);
    const int nModes = xcb_randr_get_screen_resources_current_modes_length(res.p);
    for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(res.p); ++i) {
        Reply<xcb_randr_get_crtc_info_reply_t> crtc(
            xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, crtcs[i], res->config_timestamp), nullptr));
        if (!crtc || crtc->mode == XCB_NONE) continue;
        if (at->dst_x < crtc->x || at->dst_y < crtc->y || at->dst_x >= crtc->x + crtc->width ||
            at->dst_y >= crtc->y + crtc->height)
            continue;
        for (int m = 0; m < nModes; ++m) {
            const xcb_randr_mode_info_t& mode = modes[m];
            if (mode.id != crtc->mode) continue;
            const double total = static_cast<double>(mode.htotal) * mode.vtotal;
            if (mode.dot_clock == 0 || total <= 0) return;
            double hz = mode.dot_clock / total;
            if (mode.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) hz /= 2;
            if (mode.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) hz *= 2;
            if (hz < 10 || hz > 1000) return;
            interval_ = 1e6 / hz;
            rateFromMode_ = true;
            return;
        }
    }
}

bool StagePresenter::MakeBuffer(Buffer& b, int width, int height) {
    xcb_connection_t* c = c_;
    const QImage::Format format = depth_ == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    b.pixmap = xcb_generate_id(c);
    if (shm_) {
        b.shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (b.shmId >= 0) {
            b.memory = shmat(b.shmId, nullptr, 0);
            if (b.memory == reinterpret_cast<void*>(-1)) b.memory = nullptr;
        }
        if (b.memory) {
            b.segment = xcb_generate_id(c);
            xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, b.segment, static_cast<std::uint32_t>(b.shmId), 0));
            // The segment goes with the last of the two that let it go.
            shmctl(b.shmId, IPC_RMID, nullptr);
            if (error) {
                std::free(error);
                shmdt(b.memory);
                b.memory = nullptr;
                b.segment = 0;
                shm_ = false;  // a server that refuses one segment refuses them all
            } else {
                xcb_shm_create_pixmap(c, b.pixmap, window_, static_cast<std::uint16_t>(width),
                                      static_cast<std::uint16_t>(height), depth_, b.segment, 0);
                b.image = QImage(static_cast<uchar*>(b.memory), width, height, width * 4, format);
                return true;
            }
        } else if (b.shmId >= 0) {
            shmctl(b.shmId, IPC_RMID, nullptr);
        }
        b.shmId = -1;
    }
    xcb_create_pixmap(c, depth_, b.pixmap, window_, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    b.image = QImage(width, height, format);
    return !b.image.isNull();
}

void StagePresenter::FreeBuffer(Buffer& b) {
    if (b.pixmap) xcb_free_pixmap(c_, b.pixmap);
    if (b.segment) xcb_shm_detach(c_, b.segment);
    b.image = QImage();
    if (b.memory) shmdt(b.memory);
    b = Buffer{};
}

void StagePresenter::FreeBuffers() {
    for (Buffer& b : buffers_) FreeBuffer(b);
    buffers_.clear();
    drawing_ = shown_ = -1;
    matches_ = false;
}

QImage* StagePresenter::Canvas(int width, int height) {
    if (!Working() || width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
    if (width != width_ || height != height_) {
        // The server keeps a pixmap it still shows until it is done with it.
        FreeBuffers();
        width_ = width;
        height_ = height;
    }
    Pump(0, 0, nullptr);  // idle notices that came meanwhile
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        if (!buffers_[i].busy && static_cast<int>(i) != shown_) {
            drawing_ = static_cast<int>(i);
            return &buffers_[i].image;
        }
    }
    // Three are enough for a frame on the screen, one the server has not let go and one to draw.
    if (buffers_.size() < 3) {
        buffers_.emplace_back();
        if (!MakeBuffer(buffers_.back(), width, height)) {
            buffers_.pop_back();
            return nullptr;
        }
        drawing_ = static_cast<int>(buffers_.size() - 1);
        return &buffers_.back().image;
    }
    // All held: wait a refresh for one to come free, then take the oldest anyway.
    Pump(MonotonicMicroseconds() + static_cast<std::int64_t>(interval_), 0, nullptr);
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        if (static_cast<int>(i) != shown_) {
            drawing_ = static_cast<int>(i);
            return &buffers_[i].image;
        }
    }
    return nullptr;
}

FrameReport StagePresenter::PresentCanvas() {
    FrameReport report;
    if (drawing_ < 0 || !Working()) return report;
    Buffer& b = buffers_[static_cast<std::size_t>(drawing_)];
    xcb_connection_t* c = c_;
    if (!b.segment) {
        // Uploaded in bands that fit one request.
        const std::uint32_t longest = xcb_get_maximum_request_length(c) * 4;
        const int stride = b.image.bytesPerLine();
        const int rows = std::max(1, static_cast<int>((longest - 64) / static_cast<std::uint32_t>(stride)));
        for (int y = 0; y < height_; y += rows) {
            const int n = std::min(rows, height_ - y);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, b.pixmap, gc_, static_cast<std::uint16_t>(width_),
                          static_cast<std::uint16_t>(n), 0, static_cast<std::int16_t>(y), 0, depth_,
                          static_cast<std::uint32_t>(stride * n), b.image.constScanLine(y));
        }
    }
    Pump(0, 0, nullptr);  // an expose that came since the canvas was given out
    const std::uint32_t update = UpdateRegion(b);
    const std::uint32_t serial = ++serial_;
    // The server's counter now, told at once (a notice for a count already passed), so that
    // the refresh the frame is meant for is known by the server's own reckoning.
    nowMsc_.reset();
    xcb_present_notify_msc(c, window_, serial, 0, 0, 0);
    // Target 0 with divisor 1: the next refresh, whatever its counter.
    xcb_present_pixmap(c, window_, b.pixmap, serial, XCB_NONE, update, 0, 0, XCB_NONE, XCB_NONE, XCB_NONE,
                       XCB_PRESENT_OPTION_NONE, 0, 1, 0, 0, nullptr);
    xcb_flush(c);
    b.busy = true;
    const int presented = drawing_;
    drawing_ = -1;
    // What the window shows once the frame completes, unless an expose comes meanwhile.
    matches_ = true;
    sentAt_ = MonotonicMicroseconds();
    // Two refreshes, and the few milliseconds the server takes to tell of one.
    const std::int64_t deadline = sentAt_ + static_cast<std::int64_t>(2 * interval_) + 3000;
    if (Pump(deadline, serial, &report)) {
        shown_ = presented;
        ++counts_.presented;
        if (report.late > 0) ++counts_.late;
        if (update != XCB_NONE) ++counts_.inPart;
        // Replaced unseen: the window may show the frame before it.
        if (!report.completed()) matches_ = false;
    } else {
        ++counts_.unconfirmed;
        matches_ = false;
        report = FrameReport{};
        shown_ = presented;
    }
    return report;
}

std::uint32_t StagePresenter::UpdateRegion(const Buffer& next) {
    if (!region_ || !matches_ || shown_ < 0) return XCB_NONE;
    const QImage& now = buffers_[static_cast<std::size_t>(shown_)].image;
    if (now.size() != next.image.size() || now.bytesPerLine() != next.image.bytesPerLine()) return XCB_NONE;
    // Both are whole compositions of the stage: outside what differs, the new frame is what the
    // window shows already.
    const std::vector<ChangedRect> changed =
        ChangedArea(now.constBits(), next.image.constBits(), width_, height_, now.bytesPerLine());
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(changed.size());
    for (const ChangedRect& r : changed)
        rects.push_back({static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y),
                         static_cast<std::uint16_t>(r.width), static_cast<std::uint16_t>(r.height)});
    if (rects.size() == 1 && rects[0].width == width_ && rects[0].height == height_) return XCB_NONE;
    // Nothing differs: the frame is still presented, as a command waits for its onset, over one pixel.
    if (rects.empty()) rects.push_back({0, 0, 1, 1});
    xcb_xfixes_set_region(c_, region_, static_cast<std::uint32_t>(rects.size()), rects.data());
    return region_;
}

void StagePresenter::Repair() {
    if (shown_ < 0 || !Working()) return;
    // Copied at once, but what else the window lost meanwhile is not known: the next frame goes whole.
    matches_ = false;
    xcb_copy_area(c_, buffers_[static_cast<std::size_t>(shown_)].pixmap, window_, gc_, 0, 0, 0, 0,
                  static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_));
    xcb_flush(c_);
}

void StagePresenter::Handle(const void* event, std::uint32_t awaited, FrameReport* report, bool* done) {
    const auto* ge = static_cast<const xcb_present_generic_event_t*>(event);
    if (ge->evtype == XCB_PRESENT_EVENT_COMPLETE_NOTIFY) {
        const auto* e = static_cast<const xcb_present_complete_notify_event_t*>(event);
        if (e->kind == XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC) {
            if (e->serial == awaited) nowMsc_ = e->msc;
            return;
        }
        if (e->kind != XCB_PRESENT_COMPLETE_KIND_PIXMAP) return;
        const auto ust = static_cast<std::int64_t>(e->ust);
        // The interval as the counter shows it, where no mode tells it.
        if (!rateFromMode_ && lastUst_ >= 0 && e->msc > lastMsc_ && ust > lastUst_) {
            const double measured = static_cast<double>(ust - lastUst_) / static_cast<double>(e->msc - lastMsc_);
            if (measured > 1000 && measured < 100'000) {
                interval_ = measured_ ? 0.8 * interval_ + 0.2 * measured : measured;
                measured_ = true;
            }
        }
        lastMsc_ = e->msc;
        lastUst_ = ust;
        if (e->serial != awaited || !report) return;
        *done = true;
        report->onset = ust;
        report->msc = e->msc;
        // Meant for the refresh after the counter the server told when it took the frame.
        report->late = nowMsc_ && e->msc > *nowMsc_ + 1 ? e->msc - (*nowMsc_ + 1) : 0;
        if (e->mode == XCB_PRESENT_COMPLETE_MODE_SKIP) report->onset = -1;  // replaced unseen
    } else if (ge->evtype == XCB_PRESENT_EVENT_IDLE_NOTIFY) {
        const auto* e = static_cast<const xcb_present_idle_notify_event_t*>(event);
        for (Buffer& b : buffers_)
            if (b.pixmap == e->pixmap) b.busy = false;
    }
}

bool StagePresenter::Pump(std::int64_t deadline, std::uint32_t awaited, FrameReport* report) {
    bool done = false;
    for (;;) {
        // Of the other events of this connection only the window's exposes matter (the only
        // ones selected); errors are of no use.
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            if ((e->response_type & 0x7f) == XCB_EXPOSE) matches_ = false;
            std::free(e);
        }
        while (xcb_generic_event_t* e = xcb_poll_for_special_event(c_, events_)) {
            Handle(e, awaited, report, &done);
            std::free(e);
        }
        if (done || !Working()) return done;
        const std::int64_t left = deadline - MonotonicMicroseconds();
        if (left <= 0) return false;
        pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
        // Whole milliseconds, rounded up: the events come at most a tick late.
        poll(&fd, 1, static_cast<int>((left + 999) / 1000));
    }
}

}  // namespace qelvo::qt
