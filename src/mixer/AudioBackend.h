#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "mixer/Mixer.h"

namespace qelvo {

// What a device calls, from its own thread, for every block it plays.
class AudioRender {
public:
    virtual ~AudioRender() = default;
    // Interleaved stereo float. firstFrame: the frame of out[0] on the device's frame clock
    // (the clock its FrameClock stamps commands on), for a timed device.
    virtual void Render(float* out, std::size_t frames) = 0;
    virtual void Render(float* out, std::size_t frames, std::uint32_t firstFrame) = 0;
    // Nothing plays, nothing is asked and nothing is recorded: the next block would be silence.
    // The device's thread may then sleep until woken (its Waker) instead of asking each period.
    virtual bool Idle() { return false; }
};

// One way to a sound card: SDL, JACK, or a clock of its own when there is none. The shared
// audio side (mixer, player, slots, attenuator, record) is the same over all of them.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual std::string Driver() const = 0;
    // Reaches the device without starting it; false with the reason.
    virtual bool Connect(std::string& why) = 0;
    // Known after Connect.
    virtual int Rate() const = 0;
    virtual int BufferFrames() const = 0;
    // Starts calling render from the device's thread.
    virtual bool Start(AudioRender& render, std::string& why) = 0;
    // Returns once no callback runs any more.
    virtual void Close() = 0;
    // The device went away while it played (a sound server that quit).
    virtual bool Lost() const { return false; }
    // The device's frame clock, for starts at the exact frame; null when it has none.
    virtual Mixer::FrameClock* FrameClock() { return nullptr; }
    // How the mixer wakes a device thread that sleeps while idle; null when it never sleeps.
    virtual Mixer::Waker* Waker() { return nullptr; }

    // When a frame the device rendered reaches the output, on the steady clock (CLOCK_MONOTONIC
    // on Linux), in microseconds. Measured: by the device's own frame clock; else estimated
    // from its buffer. Any thread, also after Close; never waits. None: the device cannot tell.
    struct FrameOnset {
        bool measured = false;
        std::int64_t steadyMicros = 0;
        int latencyFrames = -1;  // the output latency the device reports; -1: none
        // The device's own number of the frame, where it counts otherwise than the stamps the
        // mixer is given (JACK: stamps count its clock's time, the server counts its cycles).
        std::optional<std::uint32_t> serverFrame;
    };
    virtual std::optional<FrameOnset> OnsetOfFrame(std::uint32_t frame) const {
        (void)frame;
        return std::nullopt;
    }
};

}  // namespace qelvo
