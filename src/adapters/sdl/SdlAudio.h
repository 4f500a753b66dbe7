#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AudioOptions.h"
#include "mixer/AudioBackend.h"
#include "mixer/AudioSystem.h"

namespace qelvo {

// An SDL2 output device (any of SDL's drivers: pulseaudio, alsa, pipewire, disk, dummy...).
class SdlBackend final : public AudioBackend, public Mixer::Waker {
public:
    explicit SdlBackend(const AudioOptions& options);
    ~SdlBackend() override;
    std::string Driver() const override { return "sdl"; }
    bool Connect(std::string& why) override;
    int Rate() const override { return rate_; }
    int BufferFrames() const override { return bufferFrames_; }
    bool Start(AudioRender& render, std::string& why) override;
    void Close() override;
    bool Lost() const override;
    // Estimated: SDL tells no frame clock and, for a device it calls back, no queue; a block is
    // taken to be heard one device buffer after SDL asked for it, or at once when SDL's thread
    // had slept longer than a buffer before (the device had played all it held).
    std::optional<FrameOnset> OnsetOfFrame(std::uint32_t frame) const override;
    // While nothing plays, SDL's thread sleeps in the callback (where SDL runs a thread of its
    // own for the device) instead of asking for silence each buffer; a command wakes it.
    Mixer::Waker* Waker() override { return sleeps_ ? this : nullptr; }
    void Wake() override;
    // Blocks SDL asked for so far; for the tests.
    std::uint64_t Callbacks() const { return callbacks_.load(std::memory_order_relaxed); }

private:
    static void Callback(void* self, unsigned char* stream, int bytes);

    std::string device_;
    int rate_, bufferFrames_;
    bool notes_;
    AudioRender* render_ = nullptr;
    // Frames rendered so far, the audio thread's; and when the last block was asked for, for
    // any thread (block_ is odd while it is being written).
    std::uint32_t frames_ = 0;
    std::atomic<std::uint32_t> block_{0};
    std::atomic<std::uint32_t> blockFrame_{0};
    std::atomic<std::int64_t> blockSteadyNanos_{0};
    std::atomic<int> blockQueued_{0};  // frames the device held before the block: a buffer, or none after a sleep
    std::atomic<std::uint64_t> callbacks_{0};
    // The sleep while idle: only for SDL drivers that call back from a thread of SDL's own (a
    // driver's real-time thread must never be held).
    bool sleeps_ = false;
    std::atomic<bool> sleeping_{false};
    std::mutex sleepLock_;
    std::condition_variable sleepWake_;
    bool woken_ = false, closing_ = false;  // under sleepLock_
    unsigned id_ = 0;
    bool subsystem_ = false;
    bool started_ = false;
};

// The output devices SDL's driver (SDL_AUDIODRIVER, or the first that starts) opens now, by
// name; why: what did not open, or why none did.
struct SdlDevices {
    std::string driver;
    std::vector<std::string> names;
    std::string why;
};
SdlDevices ListSdlDevices(const AudioOptions& options);

// The audio side over SDL alone.
class SdlAudio : public AudioSystem {
public:
    explicit SdlAudio(const AudioOptions& options) : AudioSystem(options, std::make_unique<SdlBackend>(options)) {}
};

}  // namespace qelvo
