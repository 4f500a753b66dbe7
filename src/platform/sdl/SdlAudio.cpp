#include "platform/sdl/SdlAudio.h"

#include "platform/NullAudio.h"

namespace qelvo {

// Placeholder until the mixer lands: silent ports.
struct SdlAudio::Impl {
    NullSoundPlayer player;
    NullAuxDevices aux;
    NullSoundDevice device;
};

SdlAudio::SdlAudio(const AudioOptions&) : impl_(std::make_unique<Impl>()) {}
SdlAudio::~SdlAudio() = default;
SoundPlayer& SdlAudio::Player() { return impl_->player; }
AuxDevices& SdlAudio::Aux() { return impl_->aux; }
SoundDevice& SdlAudio::Device() { return impl_->device; }

}  // namespace qelvo
