#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "mixer/SpscRing.h"
#include "mixer/Wave.h"

namespace qelvo {

// Mixes any number of voices, each a whole Wave with a play position, a mode (stopped,
// once, looping) and a gain per output channel, into interleaved stereo float, then
// applies the output gains (the attenuator) per channel.
//
// The interpreter thread changes voices through calls that only queue a command in a
// lock-free ring; Render, on the audio thread, takes the commands from it, so it never
// waits, locks or allocates. When the ring is full (a device that stalls), commands wait
// on the interpreter side, in order, and go in with the next call. Waves are shared with
// the audio thread by pointer and freed on the interpreter thread once Render has applied
// the command that let go of them.
//
// A device that can tell the frame a command reaches the output (a FrameClock) has each
// command stamped when it is queued; Render then applies it at that frame of its block
// instead of at the block's start, so the delay from a call to its sound is a constant
// that does not depend on where in the device's period the call came.
class Mixer {
public:
    using Ticket = std::uint64_t;

    // Frames of a device counter that wraps; differences are taken modulo 2^32.
    class FrameClock {
    public:
        virtual ~FrameClock() = default;
        // The device frame at which a command queued now should take effect.
        virtual std::uint32_t DueFrame() = 0;
    };

    // What a device whose thread may sleep while nothing plays is woken through: told after
    // every command queued. Wake must cost next to nothing while the device does not sleep.
    class Waker {
    public:
        virtual ~Waker() = default;
        virtual void Wake() = 0;
    };

    Mixer(int rate, int voices);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int Rate() const { return rate_; }
    // Only while no thread renders (before a device starts, after it closed).
    void SetRate(int rate) { rate_ = rate; }
    void SetFrameClock(FrameClock* clock) { clock_ = clock; }
    void SetWaker(Waker* waker) { waker_ = waker; }
    int Voices() const { return static_cast<int>(voices_.size()); }

    // Interpreter thread.
    void Attach(int voice, std::shared_ptr<const Wave> wave);  // stopped at its start, gains kept
    void Detach(int voice);
    void Stop(int voice);    // keeps the position
    void Rewind(int voice);
    Ticket Play(int voice, bool looping);  // from the current position
    void SetGains(int voice, float left, float right);
    // True once the play of this ticket is over: it reached its end, or was stopped or replaced.
    bool Finished(int voice, Ticket ticket);

    // Where the play of a ticket began, as Render applied it. Any thread.
    struct Start {
        enum class State : std::uint8_t { Pending, Begun, Never };
        State state = State::Never;
        // Begun: the device frame of its first sample (a timed device's frame, else the
        // frames rendered before it, counted from the first block).
        std::uint32_t frame = 0;
    };
    Start StartOf(Ticket ticket) const;
    // The final stage; safe from any thread.
    void SetOutputGains(float left, float right);
    std::pair<float, float> OutputGains() const;
    // Forgets every voice and command. Only while no thread renders.
    void Reset();

    // Audio thread. The timed form is for a device with a FrameClock: firstFrame is the
    // device frame of out[0].
    void Render(float* out, std::size_t frames);
    void Render(float* out, std::size_t frames, std::uint32_t firstFrame);
    // Audio thread: no voice plays and no command waits, so the next block is silence.
    bool Idle() const { return !queue_.Front() && Silent(); }

private:
    enum class Kind : std::uint8_t { Attach, Detach, Stop, Rewind, Play, Gains };
    struct Command {
        Kind kind;
        bool looping;
        int voice;
        float left, right;
        const Wave* wave;
        std::uint64_t serial;
        bool timed;
        std::uint32_t due;  // device frame, when timed
    };
    enum class Mode : std::uint8_t { Stopped, Once, Looping };
    struct Voice {
        const Wave* wave = nullptr;
        std::size_t position = 0;
        Mode mode = Mode::Stopped;
        float left = 1.0f, right = 1.0f;
        std::uint64_t playSerial = 0;
    };

    void Post(Command c);
    void Flush();
    void Collect();
    void Apply(const Command& c, std::uint32_t frame);
    void Halt(Voice& v, int index);
    void MixVoice(Voice& v, int index, float* out, std::size_t frames);
    void MixSpan(float* out, std::size_t frames);
    bool Silent() const;  // audio side: no voice plays
    void RenderFrom(float* out, std::size_t frames, bool timed, std::uint32_t firstFrame);

    int rate_;
    FrameClock* clock_ = nullptr;
    Waker* waker_ = nullptr;

    // Interpreter side.
    std::uint64_t serial_ = 0;
    std::vector<std::shared_ptr<const Wave>> attached_;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const Wave>>> retired_;
    std::vector<Command> waiting_;  // did not fit in the ring yet
    bool stalled_ = false;          // the device took nothing for a while

    // Shared.
    SpscRing<Command> queue_{8192};
    std::atomic<std::uint64_t> applied_{0};
    std::unique_ptr<std::atomic<std::uint64_t>[]> finished_;
    std::atomic<float> outLeft_{1.0f}, outRight_{1.0f};

    // Where the last plays began, written by the audio thread and read by any: each entry is
    // guarded by its ticket, written last (a reader that sees its ticket before and after
    // reading the frame has the frame of that play).
    struct Begun {
        std::atomic<std::uint64_t> ticket{0};
        std::atomic<std::uint32_t> frame{0};
    };
    static constexpr std::size_t kBegun = 1024;
    std::unique_ptr<Begun[]> begun_ = std::make_unique<Begun[]>(kBegun);

    // Audio side.
    std::vector<Voice> voices_;
    std::uint32_t rendered_ = 0;  // frames of the untimed blocks so far
    int highest_ = -1;  // highest voice that ever held a wave
};

}  // namespace qelvo
