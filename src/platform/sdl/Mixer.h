#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/sdl/Wave.h"

namespace qelvo {

// Mixes any number of voices, each a whole Wave with a play position, a mode (stopped,
// once, looping) and a gain per output channel, into interleaved stereo float, then
// applies the output gains (the attenuator) per channel.
//
// The interpreter thread changes voices through calls that only queue a command under a
// mutex held for a push_back; Render, on the audio thread, takes the queue with try_lock
// and an O(1) swap, so it never waits and never allocates. Waves are shared with the audio
// thread by pointer and freed on the interpreter thread once Render has applied the
// command that let go of them.
class Mixer {
public:
    using Ticket = std::uint64_t;

    Mixer(int rate, int voices);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int Rate() const { return rate_; }
    int Voices() const { return static_cast<int>(voices_.size()); }

    // Interpreter thread.
    void Attach(int voice, std::shared_ptr<const Wave> wave);  // stopped at its start, gains kept
    void Detach(int voice);
    void Stop(int voice);    // keeps the position
    void Rewind(int voice);
    Ticket Play(int voice, bool looping);  // from the current position
    void SetGains(int voice, float left, float right);
    // True once the play of this ticket is over: it reached its end, or was stopped or replaced.
    bool Finished(int voice, Ticket ticket) const;
    // The final stage; safe from any thread.
    void SetOutputGains(float left, float right);
    std::pair<float, float> OutputGains() const;
    // Forgets every voice and command. Only while no thread renders.
    void Reset();

    // Audio thread.
    void Render(float* out, std::size_t frames);

private:
    enum class Kind : std::uint8_t { Attach, Detach, Stop, Rewind, Play, Gains };
    struct Command {
        Kind kind;
        bool looping;
        int voice;
        float left, right;
        const Wave* wave;
        std::uint64_t serial;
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
    void Collect();
    void Apply(const Command& c);
    void Halt(Voice& v, int index);
    void MixVoice(Voice& v, int index, float* out, std::size_t frames);

    const int rate_;

    // Interpreter side.
    std::uint64_t serial_ = 0;
    std::vector<std::shared_ptr<const Wave>> attached_;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const Wave>>> retired_;

    // Shared.
    std::mutex queueLock_;
    std::vector<Command> queue_;
    std::atomic<std::uint64_t> applied_{0};
    std::unique_ptr<std::atomic<std::uint64_t>[]> finished_;
    std::atomic<float> outLeft_{1.0f}, outRight_{1.0f};

    // Audio side.
    std::vector<Command> applying_;
    std::vector<Voice> voices_;
    int highest_ = -1;  // highest voice that ever held a wave
};

}  // namespace qelvo
