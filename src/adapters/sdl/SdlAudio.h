#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioOptions.h"
#include "mixer/AudioBackend.h"
#include "mixer/AudioSystem.h"

namespace qelvo {

// An SDL2 output device (any of SDL's drivers: pulseaudio, alsa, pipewire, disk, dummy...).
class SdlBackend final : public AudioBackend {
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

private:
    std::string device_;
    int rate_, bufferFrames_;
    bool notes_;
    AudioRender* render_ = nullptr;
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
