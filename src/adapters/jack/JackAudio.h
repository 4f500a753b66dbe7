#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioOptions.h"
#include "mixer/AudioBackend.h"

namespace qelvo {

struct JackLibrary;

// A JACK client (also PipeWire's JACK server) with two output ports, left and right,
// connected to the system's playback ports or to the ports named by the device option.
// The mix is made in the process callback; the rate and period are the server's. Commands
// are stamped with the server's smoothed clock, so each starts at its exact frame one period
// after it was given.
class JackBackend final : public AudioBackend, public Mixer::FrameClock {
public:
    // Through the libjack the loader finds, to the server the options name.
    explicit JackBackend(const AudioOptions& options);
    // Through the library given, called driver in messages; server empty: libjack's default.
    // serverWords: what messages call the server; empty: "JACK server named ...".
    // watchCallbacks: for a library that never says its server went away (PipeWire's), the
    // device counts as lost while its process callback has not run for two seconds.
    JackBackend(const AudioOptions& options, const JackLibrary& lib, std::string driver, std::string server,
                std::string serverWords, bool watchCallbacks = false);
    ~JackBackend() override;
    std::string Driver() const override { return driver_; }
    // Never starts a server: one must be running.
    bool Connect(std::string& why) override;
    int Rate() const override { return rate_; }
    int BufferFrames() const override { return period_; }
    bool Start(AudioRender& render, std::string& why) override;
    void Close() override;
    bool Lost() const override;
    Mixer::FrameClock* FrameClock() override { return this; }
    std::uint32_t DueFrame() override;
    // By the server's frame clock (its time of the cycle that rendered the frame), turned from
    // the server's clock (jackd counts CLOCK_MONOTONIC_RAW, PipeWire CLOCK_MONOTONIC) into the
    // steady clock as the two read in that cycle; with the output latency our left port reports.
    std::optional<FrameOnset> OnsetOfFrame(std::uint32_t frame) const override;

    // Server overruns and underruns seen since Start.
    std::uint64_t Xruns() const { return xruns_.load(std::memory_order_relaxed); }
    // Our ports' full names, once connected.
    std::vector<std::string> PortNames() const;

private:
    struct Callbacks;
    int Process(std::uint32_t frames);
    void NoteLatency();

    const JackLibrary& lib_;
    std::string driver_, server_, serverWords_;
    std::string device_;
    void* client_ = nullptr;  // jack_client_t*
    void* ports_[2] = {nullptr, nullptr};
    std::vector<std::string> targets_;  // where our two ports go
    AudioRender* render_ = nullptr;
    int rate_ = 0;
    std::atomic<int> period_{0};
    bool active_ = false;
    bool watchCallbacks_;
    std::atomic<bool> lost_{false};
    std::atomic<std::int64_t> lastProcess_{0};  // steady clock, nanoseconds
    std::atomic<std::uint64_t> xruns_{0};
    // The server's times of the last cycles, written by the process callback, read by any
    // thread: a frame's time comes from the cycle that rendered it, not from a later one, whose
    // estimate of the period has moved on. Each entry's seq is 2n+2 once cycle n is in it
    // whole, odd while it is being written.
    struct Cycle {
        std::atomic<std::uint64_t> seq{0};
        std::atomic<std::uint32_t> frame{0}, clockFrame{0}, frames{0};
        std::atomic<std::int64_t> micros{0}, nextMicros{0};  // on the server's clock
        std::atomic<std::int64_t> steadyOffsetNanos{0};      // the steady clock less the server's
    };
    static constexpr std::size_t kCycles = 1024;
    struct CycleTimes {
        std::uint32_t frame = 0, clockFrame = 0, frames = 0;  // the server's frame, the clock's
        std::int64_t micros = 0, nextMicros = 0, steadyOffsetNanos = 0;
        double MicrosPerFrame() const { return static_cast<double>(nextMicros - micros) / frames; }
    };
    // Cycle n as the callback wrote it; false when it is being written or was overwritten.
    bool ReadCycle(std::uint64_t n, CycleTimes& out) const;
    // A moment of the server's clock in frames of it (wrapping), the unit of stamps and blocks.
    std::uint32_t ClockFrame(std::int64_t serverMicros) const;
    std::unique_ptr<Cycle[]> cycles_ = std::make_unique<Cycle[]>(kCycles);
    std::atomic<std::uint64_t> cycleCount_{0};
    std::atomic<int> latencyFrames_{-1};
    // Interleaved block the mixer fills; big enough for any period, so the callback never allocates.
    static constexpr std::size_t kBlock = 4096;
    std::unique_ptr<float[]> block_;
};

// Whether libjack's own messages reach stderr (--verbose); they are dropped otherwise.
void ShowJackLibraryNotes(bool shown);

// The JACK server libjack reaches: the one named, else JACK_DEFAULT_SERVER's, else "default".
std::string NameOfJackServer(const std::string& named);

// Whether a JACK server answers, without starting one.
bool JackServerRunning();

// The audio input ports of the running JACK server (where sound can be sent), by full name.
std::vector<std::string> ListJackPlaybackPorts();
// The same through the library given, from the server named (empty: libjack's default);
// none, with the reason, when no server answers or it has no such port.
std::vector<std::string> ListJackPlaybackPorts(const JackLibrary& lib, const std::string& server,
                                               const std::string& serverWords, std::string& why);

}  // namespace qelvo
