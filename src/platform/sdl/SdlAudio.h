#pragma once
#include <memory>
#include <string>

#include "platform/AudioOptions.h"
#include "platform/AuxDevices.h"
#include "platform/SoundDevice.h"
#include "platform/SoundPlayer.h"

namespace qelvo {

// The audio side of the program: one output device shared by the player voice and
// the sound slots, and the attenuator stages chosen by the options.
class SdlAudio {
public:
    explicit SdlAudio(const AudioOptions& options);
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    SoundPlayer& Player();
    AuxDevices& Aux();
    SoundDevice& Device();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qelvo
