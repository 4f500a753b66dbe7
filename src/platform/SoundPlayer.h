#pragma once
#include <filesystem>

namespace qelvo {

// One voice that plays a WAV file; each new sound stops the one before.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // wait = false: start and return at once. wait = true: return when the sound has ended,
    // without handling window messages meanwhile.
    virtual void Play(const std::filesystem::path& file, bool wait) = 0;
    virtual void Stop() = 0;
};

}  // namespace qelvo
