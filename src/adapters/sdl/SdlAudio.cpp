#include "adapters/sdl/SdlAudio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qelvo {

namespace {

std::atomic<bool> libraryNotes{false};

// ALSA (under SDL's alsa driver) prints every step of its probing to stderr: eight lines at
// each start on a machine without a sound card. Its messages are shown with --verbose only.
void AlsaNote(const char* file, int line, const char* function, int err, const char* format, ...) {
    if (!libraryNotes.load(std::memory_order_relaxed)) return;
    std::fprintf(stderr, "ALSA lib %s:%d:(%s) ", file, line, function);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    if (err != 0) std::fprintf(stderr, ": %s", std::strerror(err < 0 ? -err : err));
    std::fputc('\n', stderr);
}

// The handler goes into the libasound SDL will use: one library per process, whoever loads it.
void RouteAlsaMessages() {
    static const bool routed = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa) return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        return set && set(AlsaNote) == 0;
    }();
    (void)routed;
}

// SDL's own handlers would swallow SIGINT and SIGTERM; the program handles them itself.
bool InitAudio(bool notes) {
    libraryNotes.store(notes, std::memory_order_relaxed);
    RouteAlsaMessages();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace

// SDL counts the buffer in 16 bits; the command line already keeps both in range.
SdlBackend::SdlBackend(const AudioOptions& options)
    : device_(options.device),
      rate_(std::clamp(options.rate, 8000, 384000)),
      bufferFrames_(std::clamp(options.bufferFrames, 16, 32768)),
      notes_(options.libraryNotes) {}

SdlBackend::~SdlBackend() { Close(); }

namespace {

// Drivers whose callback runs on a thread SDL made for the device, which may sleep. Others
// (PipeWire's, JACK's) call back from their server's real-time thread.
bool DriverThreadMaySleep(const char* driver) {
    if (!driver) return false;
    for (const char* d : {"pulseaudio", "alsa", "dummy", "disk", "dsp"})
        if (std::strcmp(driver, d) == 0) return true;
    return false;
}

// Longest sleep: the device is still asked once a second, so that one SDL lost is seen.
constexpr auto kLongestSleep = std::chrono::seconds(1);

}  // namespace

void SdlBackend::Wake() {
    // The command is in the mixer's queue: the sleeper, checking the queue after saying it
    // sleeps, or this, reading that it sleeps after the command went in, sees the other.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!sleeping_.load(std::memory_order_relaxed)) return;
    {
        std::lock_guard<std::mutex> hold(sleepLock_);
        woken_ = true;
    }
    sleepWake_.notify_one();
}

// The device is opened paused and only unpaused once the render is set.
void SdlBackend::Callback(void* self, Uint8* stream, int bytes) {
    auto* b = static_cast<SdlBackend*>(self);
    b->callbacks_.fetch_add(1, std::memory_order_relaxed);
    // Nothing to play: sleep until a command comes (then render it at once) rather than be
    // asked for silence every buffer. The device's queue runs dry meanwhile, which costs the
    // next sound nothing: it is not queued behind buffers of silence.
    bool drained = false;
    if (b->sleeps_ && b->render_->Idle()) {
        const auto from = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> hold(b->sleepLock_);
        b->sleeping_.store(true, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (b->render_->Idle() && !b->closing_)
            b->sleepWake_.wait_for(hold, kLongestSleep, [b] { return b->woken_ || b->closing_; });
        b->woken_ = false;
        b->sleeping_.store(false, std::memory_order_relaxed);
        // Asleep for longer than a buffer: the device has played all it held.
        drained = std::chrono::steady_clock::now() - from >
                  std::chrono::microseconds(1'000'000LL * b->bufferFrames_ / b->rate_);
    }
    const auto frames = static_cast<std::uint32_t>(static_cast<std::size_t>(bytes) / (2 * sizeof(float)));
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    b->block_.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    b->blockFrame_.store(b->frames_, std::memory_order_relaxed);
    b->blockSteadyNanos_.store(now, std::memory_order_relaxed);
    b->blockQueued_.store(drained ? 0 : b->bufferFrames_, std::memory_order_relaxed);
    b->block_.fetch_add(1, std::memory_order_release);
    b->render_->Render(reinterpret_cast<float*>(stream), frames, b->frames_);
    b->frames_ += frames;
}

std::optional<AudioBackend::FrameOnset> SdlBackend::OnsetOfFrame(std::uint32_t frame) const {
    for (int tries = 0; tries < 1000; ++tries) {
        const std::uint32_t before = block_.load(std::memory_order_acquire);
        const std::uint32_t blockFrame = blockFrame_.load(std::memory_order_relaxed);
        const std::int64_t asked = blockSteadyNanos_.load(std::memory_order_relaxed);
        const int queued = blockQueued_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (before % 2 != 0 || block_.load(std::memory_order_relaxed) != before) continue;
        if (before == 0) return std::nullopt;
        const auto ahead = static_cast<std::int32_t>(frame - blockFrame) + queued;
        FrameOnset onset;
        onset.steadyMicros = (asked + static_cast<std::int64_t>(ahead) * 1'000'000'000 / rate_) / 1000;
        return onset;
    }
    return std::nullopt;
}

namespace {

SDL_AudioSpec Wanted(int rate, int frames, SDL_AudioCallback callback) {
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(frames);
    want.callback = callback;
    return want;
}

}  // namespace

bool SdlBackend::Connect(std::string& why) {
    if (id_ != 0) return true;  // auto connected it already, to see that it answers
    if (!InitAudio(notes_)) {
        why = SDL_GetError();
        return false;
    }
    subsystem_ = true;
    SDL_AudioSpec want = Wanted(rate_, bufferFrames_, Callback);
    want.userdata = this;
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
    sleeps_ = DriverThreadMaySleep(SDL_GetCurrentAudioDriver());
    {
        std::lock_guard<std::mutex> hold(sleepLock_);
        closing_ = false;
    }
    return true;
}

bool SdlBackend::Start(AudioRender& render, std::string&) {
    render_ = &render;
    SDL_PauseAudioDevice(id_, 0);
    started_ = true;
    return true;
}

// SDL marks a device it lost (a sound server that quit, a card pulled out) as stopped; a
// device that plays is never stopped otherwise, since it is only ever paused before it starts.
bool SdlBackend::Lost() const { return started_ && id_ != 0 && SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED; }

void SdlBackend::Close() {
    {
        std::lock_guard<std::mutex> hold(sleepLock_);
        closing_ = true;
    }
    sleepWake_.notify_one();
    if (id_ != 0) SDL_CloseAudioDevice(id_);  // returns once the callback has finished
    id_ = 0;
    started_ = false;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
}

SdlDevices ListSdlDevices(const AudioOptions& options) {
    SdlDevices found;
    if (!InitAudio(options.libraryNotes)) {
        found.why = SDL_GetError();
        return found;
    }
    if (const char* driver = SDL_GetCurrentAudioDriver()) found.driver = driver;
    // A device is listed only once it opened as a run would open it; a name SDL offers may not.
    const SDL_AudioSpec want =
        Wanted(std::clamp(options.rate, 8000, 384000), std::clamp(options.bufferFrames, 16, 32768),
               [](void*, Uint8* stream, int bytes) { std::memset(stream, 0, static_cast<std::size_t>(bytes)); });
    const int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (!name) continue;
        const std::string kept = name;  // the name is SDL's until the next call
        SDL_AudioSpec have{};
        if (const SDL_AudioDeviceID id = SDL_OpenAudioDevice(kept.c_str(), 0, &want, &have, 0)) {
            SDL_CloseAudioDevice(id);
            found.names.push_back(kept);
        } else {
            found.why = "\"" + kept + "\": " + SDL_GetError();
        }
    }
    if (found.names.empty() && found.why.empty()) found.why = "SDL's " + found.driver + " driver offers no output";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return found;
}

}  // namespace qelvo
