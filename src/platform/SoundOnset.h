#pragma once
#include <cstdint>

namespace qelvo {

// When a sound that was started reached the output, as the sound device tells it.
struct SoundOnset {
    enum class Kind : std::uint8_t {
        Unknown,    // the device cannot tell (none, lost, closed), or the start was never played
        Pending,    // not yet: the device has not reached the start's frame
        Measured,   // the device's own frame clock: the frame its first sample entered the output
        Estimated,  // from the device's buffer: the device keeps no frame clock
    };
    Kind kind = Kind::Unknown;
    // The onset, counted from the moment the answer was given (usually negative: it has
    // passed). Only Measured and Estimated.
    std::int64_t fromNowMicros = 0;
    // Measured only: the device frame of the first sample, and the output latency the device
    // reports for the way from there to the sound card (-1: not reported). The latency is not
    // in fromNowMicros: it is what the server says of its hardware, not what was measured.
    std::int64_t frame = -1;
    int latencyFrames = -1;
    std::int64_t latencyMicros = -1;
};

// Tells the onsets of the starts it handed out. Any thread may ask, also after the device
// closed (the answer is then Unknown); asking never waits.
class SoundOnsets {
public:
    virtual ~SoundOnsets() = default;
    virtual SoundOnset Onset(std::uint64_t start) = 0;
};

// One start of a sound (a PLAY, a slot's play or loop), to ask its onset of; a default one
// stands for a start nobody can tell of.
struct SoundStart {
    SoundOnsets* source = nullptr;
    std::uint64_t id = 0;

    bool Known() const { return source && id != 0; }
    SoundOnset Onset() const { return Known() ? source->Onset(id) : SoundOnset{}; }
};

}  // namespace qelvo
