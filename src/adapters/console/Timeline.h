#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Clock.h"
#include "platform/RunMonitor.h"

namespace qelvo::console {

// The timeline of a session (--timeline FILE.tsv): one tab-separated line per event, under a
// header row, appended to the file. The run's thread only copies each event into a bounded
// ring; a thread of the timeline's own formats and writes the lines. A full ring drops the
// event and counts it (never waits); a file that cannot be written is said once, and the run
// goes on without it.
class Timeline : public RunMonitor {
public:
    static constexpr std::size_t kDefaultCapacity = 4096;  // events in the ring
    static constexpr std::size_t kWhatBytes = 200;         // of `what`; a longer one is cut, ending "..."
    static constexpr std::string_view kHeader =
        "monotonic_us\twall_time\tkind\twhat\tonset_us\tonset\tmsc";

    // Why the file cannot be a timeline at all (a pipe, a folder, a device), or nothing. A
    // pipe's reader could hold a session up, so it is refused before the run, as result files are.
    static std::optional<std::string> Refusal(const std::filesystem::path& path);

    struct Options {
        std::size_t capacity = kDefaultCapacity;
        // The dry run's: a full ring waits for the writer instead of dropping. On a virtual
        // clock a wait costs nobody anything, and its timeline is then complete.
        bool waitWhenFull = false;
        // Nothing is written before Finish: a test's way to fill the ring.
        bool writeFromFinish = false;
    };

    // The wall-clock time of a moment is `wallMicrosAtZero` (microseconds since 1970, UTC)
    // plus the clock's Microseconds() then. `zoneOffsetSeconds`: the offset from UTC to write
    // every time with; none: the system's zone at each moment. Warnings go to `warnings`,
    // each begun with "PROGRAM: ".
    Timeline(std::filesystem::path path, Clock& clock, std::int64_t wallMicrosAtZero,
             std::optional<int> zoneOffsetSeconds, std::FILE* warnings, std::string program, Options options);
    ~Timeline() override;
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // The run starts: its script.
    void Start(std::string_view script);
    // The run ended (`how`, in words): the last line, then the file is written out and closed.
    // Only the first call counts; the destructor makes it when no host did.
    void Finish(std::string_view how);
    // Events the full ring dropped so far.
    std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

    void ResponseBegan(bool timeLimited) override;
    void ResponseBeganFrom(bool timeLimited, SoundStart sound, std::int64_t start) override;
    void FrameShown(const FrameReport& frame) override;
    void Happened(RunEvent event, std::string_view what, int box, std::int64_t at) override;
    void SoundBegan(std::string_view what, int box, SoundStart start, std::int64_t at) override;

    // How long the writer holds a sound's line (and those after it) for the device to tell the
    // sound's onset; after that the line is written with the call's time. A device tells it
    // within a period or two.
    static constexpr std::int64_t kOnsetPatienceMicros = 500'000;

    // The line of one event as the file holds it (without its line end): for the tests and
    // for the writer thread.
    enum class Kind : std::uint8_t {
        RunStart, RunEnd, ReadStart, Response, ReadTimeout, WaitStart, WaitEnd, DialogOpen, DialogClose,
        SoundStart, SoundStop, ScreenChange, Frame,
    };
    enum class Onset : std::uint8_t { None, Measured, Estimated, Handed };
    struct Event {
        std::int64_t micros = 0;   // on the clock's Microseconds()
        std::int64_t onset = 0;    // the same clock; only with an Onset
        Kind kind = Kind::RunStart;
        Onset onsetKind = Onset::None;
        RunEvent source = RunEvent::PictureShown;  // for a screen change: picture, layout or text
        bool cut = false;          // `what` was longer than kWhatBytes
        std::uint16_t length = 0;  // of `what`
        int box = 0;
        std::array<char, kWhatBytes> what{};
        // A sound's start whose onset the device may tell (a sound-start, or STIM's read-start),
        // until the writer has asked; then its frame and output latency, when measured.
        SoundStart sound;
        std::int64_t frame = -1;
        int latencyFrames = -1;
        std::int64_t latencyMicros = -1;
        std::uint64_t msc = 0;  // a frame's refresh counter; only with hasMsc
        bool hasMsc = false;
    };
    // Asks the device for the onset of the event's sound and puts it in; false while it is not
    // known yet and `now` is within the patience. Called by the writer before Line.
    bool ResolveOnset(Event& e, std::int64_t now) const;

private:
    void Push(Kind kind, RunEvent source, std::string_view what, int box, Onset onsetKind, std::int64_t onset,
              SoundStart sound = {}, std::optional<std::uint64_t> msc = std::nullopt);
    void Write();  // the writer thread
    std::string Line(const Event& e) const;
    void Fail(const std::string& reason);

    std::filesystem::path path_;
    Clock& clock_;
    std::int64_t wallAtZero_;
    std::optional<int> zoneOffset_;
    std::FILE* warnings_;
    std::string program_;
    bool headerDue_ = false;  // the file is new or empty: the header goes first
    bool failed_ = false;     // the writer thread's: said once, nothing more is written

    Options options_;
    std::unique_ptr<Event[]> ring_;
    std::size_t capacity_;
    std::atomic<std::uint64_t> head_{0};  // written by the run's thread
    std::atomic<std::uint64_t> tail_{0};  // written by the writer thread
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<bool> roomWanted_{false};  // a waiting ring (waitWhenFull) asks the writer to come now

    std::mutex mutex_;  // for stop_ only; the run's thread never takes it for an event
    std::condition_variable wake_;
    bool stop_ = false;
    bool finished_ = false;
    std::thread writer_;
};

}  // namespace qelvo::console
