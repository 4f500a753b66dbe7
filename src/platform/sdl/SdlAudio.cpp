#include "platform/sdl/SdlAudio.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "platform/NullAudio.h"
#include "platform/sdl/AudioPorts.h"
#include "platform/sdl/Mixer.h"

namespace qelvo {

namespace {

// Sound slots are capped by the interpreter; released handles are reused.
constexpr int kSlotBuffers = 4000;

void RenderCallback(void* mixer, Uint8* stream, int bytes) {
    static_cast<Mixer*>(mixer)->Render(reinterpret_cast<float*>(stream),
                                        static_cast<std::size_t>(bytes) / (2 * sizeof(float)));
}

// SDL counts the buffer in 16 bits; the command line already keeps both in range.
AudioOptions Sane(AudioOptions o) {
    o.rate = std::clamp(o.rate, 8000, 384000);
    o.bufferFrames = std::clamp(o.bufferFrames, 16, 32768);
    return o;
}

}  // namespace

struct SdlAudio::Impl final : AudioOutput {
    explicit Impl(const AudioOptions& o)
        : options(Sane(o)), mixer(options.rate, kSlotBuffers + 1), player(*this), device(*this, kSlotBuffers) {
        if (options.attenuator == AudioOptions::Attenuator::Software)
            aux = std::make_unique<SoftwareAttenuator>(mixer);
        else
            aux = std::make_unique<NullAuxDevices>();
    }
    ~Impl() override { Close(); }

    bool Open() override {
        if (tried) return id != 0;
        tried = true;
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // else SIGTERM and SIGINT become events nobody reads
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            NoDevice();
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = options.rate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(options.bufferFrames);
        want.callback = RenderCallback;
        want.userdata = &mixer;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware takes, so the mixer's
        // rate and format stay what was asked for. A named device that cannot be opened is
        // not swapped for another: the experimenter chose it.
        id = SDL_OpenAudioDevice(options.device.empty() ? nullptr : options.device.c_str(), 0, &want, &have, 0);
        if (id == 0) {
            NoDevice();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        bufferFrames = have.samples != 0 ? have.samples : options.bufferFrames;
        SDL_PauseAudioDevice(id, 0);
        return true;
    }

    Mixer* LiveMixer() override { return Open() ? &mixer : nullptr; }
    int Rate() override { return mixer.Rate(); }

    std::chrono::microseconds BufferTime() override {
        return std::chrono::microseconds(static_cast<long long>(bufferFrames) * 1000000 / options.rate);
    }

    void Close() override {
        if (id == 0) return;
        SDL_CloseAudioDevice(id);  // returns once the callback has finished
        id = 0;
        mixer.Reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void Note(const std::string& line) override { std::fprintf(stderr, "qelvoscript: %s\n", line.c_str()); }

    void NoDevice() {
        std::string what = options.device.empty() ? "no sound device" : "sound device \"" + options.device + "\" not available";
        Note(what + " (" + SDL_GetError() + "): sounds play silently");
    }

    AudioOptions options;
    Mixer mixer;
    MixerSoundPlayer player;
    MixerSoundDevice device;
    std::unique_ptr<AuxDevices> aux;
    SDL_AudioDeviceID id = 0;
    bool tried = false;
    int bufferFrames = 256;
};

SdlAudio::SdlAudio(const AudioOptions& options) : impl_(std::make_unique<Impl>(options)) {}
SdlAudio::~SdlAudio() = default;
SoundPlayer& SdlAudio::Player() { return impl_->player; }
AuxDevices& SdlAudio::Aux() { return *impl_->aux; }
SoundDevice& SdlAudio::Device() { return impl_->device; }

}  // namespace qelvo
