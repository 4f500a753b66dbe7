#include "adapters/sdl/SdlAudio.h"

#include <SDL.h>

#include <algorithm>

namespace qelvo {

namespace {

void RenderCallback(void* render, Uint8* stream, int bytes) {
    // The device is opened paused and only unpaused once the render is set.
    static_cast<AudioRender*>(*static_cast<AudioRender**>(render))
        ->Render(reinterpret_cast<float*>(stream), static_cast<std::size_t>(bytes) / (2 * sizeof(float)));
}

// SDL's own handlers would swallow SIGINT and SIGTERM; the program handles them itself.
bool InitAudio() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace

// SDL counts the buffer in 16 bits; the command line already keeps both in range.
SdlBackend::SdlBackend(const AudioOptions& options)
    : device_(options.device),
      rate_(std::clamp(options.rate, 8000, 384000)),
      bufferFrames_(std::clamp(options.bufferFrames, 16, 32768)) {}

SdlBackend::~SdlBackend() { Close(); }

bool SdlBackend::Connect(std::string& why) {
    if (!InitAudio()) {
        why = SDL_GetError();
        return false;
    }
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = rate_;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(bufferFrames_);
    want.callback = RenderCallback;
    want.userdata = &render_;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes, so the mixer's
    // rate and format stay what was asked for. A named device that cannot be opened is
    // not swapped for another: the experimenter chose it.
    id_ = SDL_OpenAudioDevice(device_.empty() ? nullptr : device_.c_str(), 0, &want, &have, 0);
    if (id_ == 0) {
        why = SDL_GetError();
        Close();
        return false;
    }
    if (have.samples != 0) bufferFrames_ = have.samples;
    return true;
}

bool SdlBackend::Start(AudioRender& render, std::string&) {
    render_ = &render;
    SDL_PauseAudioDevice(id_, 0);
    return true;
}

void SdlBackend::Close() {
    if (id_ != 0) SDL_CloseAudioDevice(id_);  // returns once the callback has finished
    id_ = 0;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
}

std::vector<std::string> ListSdlDevices() {
    std::vector<std::string> names;
    if (!InitAudio()) return names;
    const int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

}  // namespace qelvo
