#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/SoundOnset.h"

namespace qelvo {

// One voice that plays a WAV file; each new sound stops the one before.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // wait = false: start and return at once. wait = true: return when the sound has ended,
    // without handling window messages meanwhile. Returns the start, to ask its onset of.
    virtual SoundStart Play(const std::filesystem::path& file, bool wait) = 0;
    virtual void Stop() = 0;
    // Reads and converts the file ahead of its first play, so that playing it starts at once.
    // Errors are left for Play to report; a player without such work does nothing.
    virtual void Preload(const std::filesystem::path& file) { (void)file; }
    // Tells the experimenter that a sound name matched no file, so nothing played.
    virtual void NotFound(const std::string& name) {
        std::fprintf(stderr, "qelvoscript: sound file not found: %s\n", name.c_str());
    }
};

}  // namespace qelvo
