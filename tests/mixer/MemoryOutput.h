#pragma once
// An output the test renders itself, so that samples can be checked without a device.
#include <string>
#include <vector>

#include "mixer/AudioPorts.h"
#include "mixer/Mixer.h"

namespace qelvo::test {

class MemoryOutput : public AudioOutput {
public:
    explicit MemoryOutput(int rate = 44100, int voices = 64) : mixer(rate, voices) {}
    bool Open() override { return live; }
    Mixer* LiveMixer() override { return live ? &mixer : nullptr; }
    int Rate() override { return mixer.Rate(); }
    std::chrono::microseconds BufferTime() override { return std::chrono::microseconds(0); }
    void Close() override {
        live = false;
        mixer.Reset();
    }
    void Note(const std::string& line) override { notes.push_back(line); }
    std::size_t MaxSoundBytes() override { return maxBytes; }

    // Renders `frames` frames and returns them interleaved.
    std::vector<float> Render(std::size_t frames) {
        std::vector<float> out(2 * frames, -9.0f);
        mixer.Render(out.data(), frames);
        return out;
    }

    Mixer mixer;
    bool live = true;
    std::size_t maxBytes = kNoSoundLimit;
    std::vector<std::string> notes;
};

}  // namespace qelvo::test
