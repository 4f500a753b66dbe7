/*
 * Takes the events of a run from the thread that runs it and appends them as lines of text to a
 * file from a second thread. The calls that report an event end in Push, which fills a slot of a
 * ring; Write takes the slots in order, has ResolveOnset settle a sound's onset, formats each with
 * Line and appends the batch. The two threads share the ring through two running counts, head_ and
 * tail_, each advanced by one side, so events must come from one thread at a time. Finish queues
 * the last event before it sets stop_, and then joins the writer.
 */
#include "adapters/console/Timeline.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <system_error>

#include "engine/TextTools.h"
#include "system/AppendFile.h"

namespace qelvo::console {

namespace {

// How often the writer looks into the ring; a line waits at most this long before the system has it.
constexpr auto kWriteInterval = std::chrono::milliseconds(5);

// The switch has no default, so a compiler that checks switches can point out a kind added without
// a name; the last return serves a value outside the enumerators.
std::string_view KindName(Timeline::Kind kind) {
    using K = Timeline::Kind;
    switch (kind) {
        case K::RunStart: return "run-start";
        case K::RunEnd: return "run-end";
        case K::ReadStart: return "read-start";
        case K::Response: return "response";
        case K::ReadTimeout: return "read-timeout";
        case K::WaitStart: return "wait-start";
        case K::WaitEnd: return "wait-end";
        case K::DialogOpen: return "dialog-open";
        case K::DialogClose: return "dialog-close";
        case K::SoundStart: return "sound-start";
        case K::SoundStop: return "sound-stop";
        case K::ScreenChange: return "screen-change";
        case K::Frame: return "frame";
    }
    return "unknown";
}

std::string_view OnsetName(Timeline::Onset onset) {
    using O = Timeline::Onset;
    // None gives an empty text, which leaves the onset column of the line blank.
    switch (onset) {
        case O::None: return "";
        case O::Measured: return "measured";
        case O::Estimated: return "estimated";
        case O::Handed: return "handed";
    }
    return "";
}

// A field holds no tab or line break: they, and the backslash, are written as \t, \n, \r, \\.
void AppendField(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            default: out += c;
        }
    }
}

// 2026-12-25T01:10:00.123456+01:00
std::string IsoTime(std::int64_t utcMicros, const std::optional<int>& zoneOffset) {
    // Division rounds toward zero, so a time before 1970 leaves a negative remainder that has to
    // borrow a second: -1 gives 0 s and -1 µs, which becomes -1 s and 999999 µs.
    std::int64_t seconds = utcMicros / 1'000'000;
    std::int64_t micros = utcMicros % 1'000'000;
    if (micros < 0) {
        micros += 1'000'000;
        seconds -= 1;
    }
    std::tm t{};
    long offset = 0;
    // A given offset is added to the seconds and the sum is broken down as if it were UTC, which
    // yields that zone's clock reading. Without one, localtime_r picks the offset in force at that
    // very moment, so lines on both sides of a clock change can differ in it.
    if (zoneOffset) {
        offset = *zoneOffset;
        const std::time_t shifted = static_cast<std::time_t>(seconds + offset);
        gmtime_r(&shifted, &t);
    } else {
        const std::time_t at = static_cast<std::time_t>(seconds);
        localtime_r(&at, &t);
        offset = t.tm_gmtoff;
    }
    // The sign is printed by itself, so hours and minutes come from the absolute value: -12600 s
    // prints as -03:30.
    const long absOffset = offset < 0 ? -offset : offset;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld%c%02ld:%02ld", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<long long>(micros),
                  offset < 0 ? '-' : '+', absOffset / 3600, absOffset / 60 % 60);
    return buf;
}

}  // namespace

std::optional<std::string> Timeline::Refusal(const std::filesystem::path& path) {
    // Other failures to append are no refusal here; they come up when the writer appends, and end
    // in Fail.
    const AppendResult can = CanAppendTo(path);
    if (can.status == AppendResult::Status::NotRegular) return can.reason;
    return std::nullopt;
}

// The capacity is raised to at least 1, because slots are found by a remainder of it. The writer
// starts in the body, once the members it reads are set.
Timeline::Timeline(std::filesystem::path path, Clock& clock, std::int64_t wallMicrosAtZero,
                   std::optional<int> zoneOffsetSeconds, std::FILE* warnings, std::string program,
                   Options options)
    : path_(std::move(path)),
      clock_(clock),
      wallAtZero_(wallMicrosAtZero),
      zoneOffset_(zoneOffsetSeconds),
      warnings_(warnings),
      program_(std::move(program)),
      options_(options),
      ring_(std::make_unique<Event[]>(options.capacity < 1 ? 1 : options.capacity)),
      capacity_(options.capacity < 1 ? 1 : options.capacity) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_, ec);
    // A size that cannot be read, as for a file that does not exist yet, counts as empty.
    headerDue_ = ec || size == 0;
    if (!options_.writeFromFinish) writer_ = std::thread([this] { Write(); });
}

// Finish also joins the writer; destroying a std::thread that is still joinable would end the
// program.
Timeline::~Timeline() { Finish("the program ended"); }

// The source given here is a filler: Line looks at it for a screen change alone.
void Timeline::Start(std::string_view script) { Push(Kind::RunStart, RunEvent::PictureShown, script, 0, Onset::None, 0); }

void Timeline::Finish(std::string_view how) {
    // The flag is a plain bool, so calls to Finish must not overlap.
    if (finished_) return;
    finished_ = true;
    std::string what(how);
    // A count of drops is said twice: in the file, where the gap is, and on the terminal.
    if (const std::uint64_t lost = dropped(); lost > 0) {
        what += "; " + std::to_string(lost) + " events dropped: the timeline's ring was full";
        if (warnings_)
            std::fprintf(warnings_, "%s: the timeline %s lacks %llu events: its ring was full\n", program_.c_str(),
                         path_.string().c_str(), static_cast<unsigned long long>(lost));
    }
    // With writeFromFinish the writer starts here. It has to run before the wait below, or a full
    // ring would never empty.
    if (!writer_.joinable()) writer_ = std::thread([this] { Write(); });
    // The last line waits for room: nothing runs after it that a wait could hold up.
    while (head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire) >= capacity_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Push(Kind::RunEnd, RunEvent::PictureShown, what, 0, Onset::None, 0);
    {
        // The flag is set after the last event is in the ring, so a writer that sees it also sees
        // that event.
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (writer_.joinable()) writer_.join();
}

void Timeline::ResponseBegan(bool timeLimited) { ResponseBeganFrom(timeLimited, {}, clock_.Microseconds()); }

// STIM's read-start takes its sound's onset where the device measures it: RT counts from there.
void Timeline::ResponseBeganFrom(bool timeLimited, SoundStart sound, std::int64_t start) {
    // The call's own moment goes in as the onset; ResolveOnset replaces it if the sound's onset
    // turns out to be measured.
    Push(Kind::ReadStart, RunEvent::PictureShown, timeLimited ? "time limit" : "no time limit", 0, Onset::Measured,
         start, sound);
}

void Timeline::FrameShown(const FrameReport& frame) {
    std::string_view what = "on time";
    // Declared outside the branch because `what` is a view into it until Push has copied the text.
    std::string late;
    if (!frame.completed()) {
        what = "not seen to complete within two refreshes";
    } else if (frame.late > 0) {
        late = "missed: " + std::to_string(frame.late) + (frame.late == 1 ? " refresh late" : " refreshes late");
        what = late;
    }
    // A frame that did not complete goes in without an onset kind or counter, so both of its cells
    // stay blank.
    Push(Kind::Frame, RunEvent::PictureShown, what, 0, frame.completed() ? Onset::Measured : Onset::None, frame.onset,
         {}, frame.completed() ? std::optional<std::uint64_t>(frame.msc) : std::nullopt);
}

void Timeline::SoundBegan(std::string_view what, int box, SoundStart start, std::int64_t at) {
    // A negative `at` means the caller has no time of its own, and the present one is used.
    const std::int64_t when = at >= 0 ? at : clock_.Microseconds();
    Push(Kind::SoundStart, RunEvent::SoundStarted, what, box, Onset::Handed, when, start);
}

bool Timeline::ResolveOnset(Event& e, std::int64_t now) const {
    if (!e.sound.Known()) return true;
    const SoundOnset onset = e.sound.Onset();
    // Past the patience a pending onset falls through and the line goes out. An event stamped
    // 2,000,000 is held at 2,499,999 but released at 2,500,000.
    if (onset.kind == SoundOnset::Kind::Pending && now - e.micros < kOnsetPatienceMicros) return false;
    // Cleared once the answer is final, so a second call for this event returns true at once.
    e.sound = {};
    const bool measured = onset.kind == SoundOnset::Kind::Measured;
    if (!measured && onset.kind != SoundOnset::Kind::Estimated) return true;  // the call's time stays
    // A read-start keeps its own moment unless RT counts from the sound's (a measured onset).
    if (e.kind == Kind::ReadStart && !measured) return true;
    // The device tells the onset relative to now, so it is put on the clock here: at 5,000,000
    // with -12,000 it becomes 4,988,000.
    e.onset = clock_.Microseconds() + onset.fromNowMicros;
    e.onsetKind = measured ? Onset::Measured : Onset::Estimated;
    e.frame = onset.frame;
    e.latencyFrames = onset.latencyFrames;
    e.latencyMicros = onset.latencyMicros;
    return true;
}

void Timeline::Happened(RunEvent event, std::string_view what, int box, std::int64_t at) {
    const std::int64_t now = clock_.Microseconds();
    const std::int64_t when = at >= 0 ? at : now;
    // Kinds passed with Onset::None give 0 as their onset, which Line never prints.
    switch (event) {
        case RunEvent::PictureShown:
        case RunEvent::LayoutSet:
        case RunEvent::TextShown: Push(Kind::ScreenChange, event, what, box, Onset::Handed, when); return;
        case RunEvent::SoundStarted: Push(Kind::SoundStart, event, what, box, Onset::Handed, when); return;
        case RunEvent::SoundStopped: Push(Kind::SoundStop, event, what, box, Onset::None, 0); return;
        case RunEvent::WaitBegan: Push(Kind::WaitStart, event, what, box, Onset::Measured, when); return;
        case RunEvent::WaitEnded: Push(Kind::WaitEnd, event, what, box, Onset::None, 0); return;
        case RunEvent::DialogOpened: Push(Kind::DialogOpen, event, what, box, Onset::None, 0); return;
        case RunEvent::DialogClosed: Push(Kind::DialogClose, event, what, box, Onset::Measured, when); return;
        case RunEvent::ResponseTaken: Push(Kind::Response, event, what, box, Onset::Measured, when); return;
        case RunEvent::ReadTimedOut: Push(Kind::ReadTimeout, event, what, box, Onset::Measured, when); return;
    }
}

// On the run's thread: a copy into the ring, no allocation, no lock, no wait.
void Timeline::Push(Kind kind, RunEvent source, std::string_view what, int box, Onset onsetKind, std::int64_t onset,
                    SoundStart sound, std::optional<std::uint64_t> msc) {
    // Both counts only grow, and their difference is the number of events waiting. With capacity
    // 4096, head 5000 and tail 904 the ring is full: slot 5000 % 4096 = 904 still holds the oldest
    // unwritten event. The acquire on tail_ makes sure the writer is done with a slot before it is
    // filled again.
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) >= capacity_) {
        // Without a running writer a wait would never end, so the event is dropped even with
        // waitWhenFull.
        if (!options_.waitWhenFull || !writer_.joinable()) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        while (head - tail_.load(std::memory_order_acquire) >= capacity_) {
            // Set again on each round, because the writer clears it whenever it wakes.
            roomWanted_.store(true, std::memory_order_release);
            wake_.notify_one();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    Event& e = ring_[head % capacity_];
    // Slots are reused, so each field is set anew; -1 marks a frame or latency not known.
    e.micros = clock_.Microseconds();
    e.onset = onset;
    e.kind = kind;
    e.onsetKind = onsetKind;
    e.source = source;
    e.box = box;
    e.sound = sound;
    e.frame = -1;
    e.latencyFrames = -1;
    e.latencyMicros = -1;
    e.hasMsc = msc.has_value();
    e.msc = msc.value_or(0);
    // A text of 250 bytes keeps its first 200 and is marked as cut.
    e.cut = what.size() > kWhatBytes;
    e.length = static_cast<std::uint16_t>(e.cut ? kWhatBytes : what.size());
    std::memcpy(e.what.data(), what.data(), e.length);
    // This must come last: the release makes the filled slot visible to the writer.
    head_.store(head + 1, std::memory_order_release);
}

std::string Timeline::Line(const Event& e) const {
    std::string out = std::to_string(e.micros);
    out += '\t';
    out += IsoTime(wallAtZero_ + e.micros, zoneOffset_);
    out += '\t';
    out += KindName(e.kind);
    out += '\t';
    // A view into the slot, valid because tail_ moves past the event only after Line returns.
    const std::string_view what(e.what.data(), e.length);
    if (e.kind == Kind::ScreenChange) {
        if (e.source == RunEvent::PictureShown) {
            out += "picture ";
            AppendField(out, what);
            out += " box " + std::to_string(e.box);
        } else if (e.source == RunEvent::LayoutSet) {
            out += "layout ";
            AppendField(out, what);
        } else {
            out += "text box " + std::to_string(e.box) + ": ";
            AppendField(out, what);
        }
    } else {
        AppendField(out, what);
        // Box 0 stands for no slot, so nothing is added.
        if (e.box > 0) out += " slot " + std::to_string(e.box);
    }
    if (e.cut) out += "...";
    // Where the device measured the onset: its frame, and the output latency it reports on
    // top (not in onset_us).
    if (e.frame >= 0) {
        out += e.kind == Kind::ReadStart ? "; from the sound's onset at frame " : "; frame ";
        out += std::to_string(e.frame);
        if (e.latencyFrames >= 0) {
            out += "; output latency " + std::to_string(e.latencyFrames) + " frames = " +
                   FloatToText(static_cast<double>(e.latencyMicros) / 1000.0, 0, 3) + " ms";
        }
    }
    out += '\t';
    // The tabs are written even around empty cells, so the columns stay under their headings.
    if (e.onsetKind != Onset::None) out += std::to_string(e.onset);
    out += '\t';
    out += OnsetName(e.onsetKind);
    out += '\t';
    if (e.hasMsc) out += std::to_string(e.msc);
    return out;
}

void Timeline::Fail(const std::string& reason) {
    // Write goes on emptying the ring after this, so the run's thread does not find it full for
    // want of a file.
    failed_ = true;
    if (warnings_)
        std::fprintf(warnings_, "%s: the timeline %s cannot be written (%s); the run goes on without it\n",
                     program_.c_str(), path_.string().c_str(), reason.c_str());
}

void Timeline::Write() {
    std::string batch;
    for (;;) {
        bool stopping;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, kWriteInterval,
                           [this] { return stop_ || roomWanted_.load(std::memory_order_acquire); });
            // Read before head_ below: once it is true, that head already counts the last event.
            stopping = stop_;
            roomWanted_.store(false, std::memory_order_relaxed);
        }
        const std::uint64_t head = head_.load(std::memory_order_acquire);
        std::uint64_t tail = tail_.load(std::memory_order_relaxed);
        batch.clear();
        // The header waits for a first event, and stays due until an append succeeds.
        if (headerDue_ && head != tail) {
            batch += kHeader;
            batch += "\n";
        }
        bool held = false;  // a line waits for its sound's onset, and those after it with it
        for (; tail != head; ++tail) {
            Event& e = ring_[tail % capacity_];
            if (!ResolveOnset(e, clock_.Microseconds())) {
                held = true;
                break;
            }
            if (!failed_) {
                batch += Line(e);
                batch += "\n";
            }
            // The slot is freed before the file is touched, so a slow append does not keep the
            // events of this batch in the ring.
            tail_.store(tail + 1, std::memory_order_release);
        }
        if (!failed_ && !batch.empty()) {
            AppendOptions options;
            options.endTornLine = true;
            const AppendResult written = AppendToFile(path_, batch, options);
            if (written.ok())
                headerDue_ = false;
            else
                Fail(written.reason);
        }
        // With stop_ set the wait above returns at once; this pause keeps the loop from spinning
        // while an onset is pending.
        if (stopping && held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The thread ends only with an empty ring, so Finish can wait out the patience for a sound
        // still pending.
        if (stopping && tail_.load(std::memory_order_relaxed) == head_.load(std::memory_order_acquire)) return;
    }
}

}  // namespace qelvo::console
