#pragma once
#include <filesystem>

#include "platform/SoundOnset.h"

namespace qelvo {

using SoundBufferHandle = int;  // 0 is no buffer

// The mixing device of the sound slots: static buffers with volume and pan.
class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Opens the device; false when there is none (the program still runs).
    virtual bool Create() = 0;
    // Reads a WAV file into a new buffer (volume 0, pan 0, stopped at its start).
    // Throws ScriptError naming the file when it cannot be read.
    virtual SoundBufferHandle LoadWave(const std::filesystem::path& file) = 0;
    virtual void Stop(SoundBufferHandle buffer) = 0;
    virtual void Rewind(SoundBufferHandle buffer) = 0;
    // Returns the start, to ask its onset of.
    virtual SoundStart Play(SoundBufferHandle buffer, bool looping) = 0;
    // Volume in hundredths of a decibel, -10000..0; pan -10000 (left) .. 10000 (right).
    virtual int GetVolume(SoundBufferHandle buffer) = 0;
    virtual void SetVolume(SoundBufferHandle buffer, int volume) = 0;
    virtual void SetPan(SoundBufferHandle buffer, int pan) = 0;
    virtual void Release(SoundBufferHandle buffer) = 0;
    virtual void ReleaseDevice() = 0;
    // The device that was opened went away while the program ran (a sound server that quit).
    virtual bool Lost() { return false; }
};

}  // namespace qelvo
