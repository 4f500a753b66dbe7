/*
 * Ties one backend, one mixer and an optional recorder together behind the player, slot and
 * attenuator interfaces. The output opens on the first call that needs a mixer, and that single
 * attempt ends with a running device, a clock that paces a recording, or silence. From then on the
 * backend's thread pulls blocks through Render, which mixes them and hands them to the recorder,
 * while playing calls reach the same mixer through LiveMixer. Render takes no lock around the
 * recorder, so it must be in place before the backend starts and may go only after the backend has
 * closed.
 */
#include "mixer/AudioSystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/AuxDevices.h"
#include "mixer/AudioPorts.h"
#include "mixer/MixRecorder.h"
#include "mixer/Mixer.h"

namespace qelvo {

namespace {

// Sound slots are capped by the interpreter; released handles are reused.
constexpr int kSlotBuffers = 4000;

// Keeps later divisions by the rate away from zero: a rate of 0 becomes 8000, and a buffer of 10
// frames becomes 16.
AudioOptions Sane(AudioOptions o) {
    o.rate = std::clamp(o.rate, 8000, 384000);
    o.bufferFrames = std::clamp(o.bufferFrames, 16, 32768);
    return o;
}

// With no sound card but a record asked for, the mix is still made, at the pace a device
// would take it, so that the record holds what the subject would have heard.
class ClockBackend final : public AudioBackend {
public:
    ClockBackend(int rate, int frames) : rate_(rate), frames_(frames) {}
    ~ClockBackend() override { Close(); }
    std::string Driver() const override { return "none"; }
    bool Connect(std::string&) override { return true; }
    int Rate() const override { return rate_; }
    int BufferFrames() const override { return frames_; }
    // The thread keeps a reference to render, which must therefore outlive it; Close joins the
    // thread.
    bool Start(AudioRender& render, std::string&) override {
        thread_ = std::thread([this, &render] {
            std::vector<float> block(2 * static_cast<std::size_t>(frames_));
            // Whole nanoseconds: 256 frames at 48000 Hz give 5333333 ns.
            const auto period = std::chrono::nanoseconds(1000000000LL * frames_ / rate_);
            auto next = std::chrono::steady_clock::now();
            while (!stop_.load(std::memory_order_acquire)) {
                render.Render(block.data(), block.size() / 2);
                // Counted from the previous deadline, not from now, so the time spent rendering
                // does not add up; after a late block the next ones follow without sleep until the
                // schedule is met again.
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
        return true;
    }
    void Close() override {
        // The flag is read once per block, so the join can last for the rest of the current
        // period. Calling this again, as the destructor does, finds nothing to join.
        stop_.store(true, std::memory_order_release);
        if (thread_.joinable()) thread_.join();
    }

private:
    int rate_, frames_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

struct AudioSystem::Impl final : AudioOutput, AudioRender, SoundOnsets {
    // The one voice beyond the slots is voice 0, the player's; slot handles 1 to 4000 are voice
    // numbers themselves.
    Impl(const AudioOptions& o, std::unique_ptr<AudioBackend> b)
        : options(Sane(o)),
          backend(std::move(b)),
          mixer(options.rate, kSlotBuffers + 1),
          player(*this),
          device(*this, kSlotBuffers, &player) {
        if (options.attenuator == AudioOptions::Attenuator::Software)
            aux = std::make_unique<SoftwareAttenuator>(mixer);
        else
            aux = std::make_unique<NullAuxDevices>();
    }
    // The device thread uses the mixer and recorder, so it has to end before the members are
    // destroyed.
    ~Impl() override { Close(); }

    // False with fatal set means that a chosen device or the record file failed; false with only a
    // note means that the script goes on silently.
    bool Open() override {
        // After Close this answers false, so a closed output is never opened again.
        if (tried) return live;
        tried = true;
        std::string why;
        bool connected = backend && backend->Connect(why);
        if (!backend) why = "no sound driver";
        if (connected) {
            // A sound server has its own rate; sounds are converted to it, not to the option's.
            if (backend->Rate() != options.rate)
                Note("the " + backend->Driver() + " output runs at " + std::to_string(backend->Rate()) +
                     " Hz, not " + std::to_string(options.rate) + " Hz: sounds are converted to its rate");
            // Must come before the recorder is created and any sound is decoded, since both take
            // their rate from the mixer.
            mixer.SetRate(backend->Rate());
            bufferFrames = backend->BufferFrames();
        } else if (options.driverNamed || !options.device.empty()) {
            // The experimenter chose this device or driver; nothing else is put in its place.
            fatal = DeviceName() + " cannot be opened (" + why + ")";
            return false;
        }
        if (!options.recordFile.empty()) {
            std::string recordWhy;
            recorder = MixRecorder::Create(options.recordFile, mixer.Rate(), recordWhy);
            if (!recorder) {
                fatal = recordWhy;
                // Close() skips a backend while live is false, so a connected one has to be
                // released here.
                if (connected) backend->Close();
                return false;
            }
            if (!connected) {
                Note(NoDeviceText(why) + ", the mix is recorded only");
                // Nothing connected, so the mixer still has the rate from the options and the
                // clock runs at that.
                backend = std::make_unique<ClockBackend>(mixer.Rate(), options.bufferFrames);
                connected = backend->Connect(why);
                bufferFrames = options.bufferFrames;
            }
        }
        if (!connected) {
            Note(NoDeviceText(why) + ": sounds play silently");
            return false;
        }
        // Set before Start, so that the first block already finds them.
        mixer.SetFrameClock(backend->FrameClock());
        mixer.SetWaker(backend->Waker());
        if (!backend->Start(*this, why)) {
            mixer.SetFrameClock(nullptr);
            mixer.SetWaker(nullptr);
            if (options.driverNamed || !options.device.empty()) {
                fatal = DeviceName() + " cannot be started (" + why + ")";
            } else {
                Note(NoDeviceText(why) + ": sounds play silently");
            }
            backend->Close();
            return false;
        }
        live = true;
        // Publishes the final backend and rate to threads that ask for onsets. It stays true after
        // Close, which keeps late questions answerable.
        started.store(true, std::memory_order_release);
        return true;
    }

    std::string DeviceName() const {
        const std::string driver = backend ? backend->Driver() : std::string("sound");
        return options.device.empty() ? "the " + driver + " sound output"
                                      : "the " + driver + " sound device \"" + options.device + "\"";
    }

    std::string NoDeviceText(const std::string& why) const {
        return options.device.empty() ? "no sound device (" + why + ")"
                                      : "sound device \"" + options.device + "\" not available (" + why + ")";
    }

    // The first call opens the output. A lost device yields null from then on, but is reported
    // once.
    Mixer* LiveMixer() override {
        if (!Open()) return nullptr;
        if (backend->Lost()) {
            if (!lostNoted) {
                lostNoted = true;
                Note("the " + backend->Driver() + " sound server went away: sounds play silently from now on");
            }
            return nullptr;
        }
        return &mixer;
    }
    // Testing live first also covers a null backend, since live is set only after one has started.
    bool Lost() override { return live && backend->Lost(); }
    int Rate() override { return mixer.Rate(); }
    std::size_t MaxSoundBytes() override { return options.maxSoundMegabytes * 1024 * 1024; }

    std::chrono::microseconds BufferTime() override {
        // Widened before multiplying: 32768 frames times 1000000 would overflow 32 bits. 256
        // frames at 48000 Hz give 5333 microseconds.
        return std::chrono::microseconds(static_cast<long long>(bufferFrames) * 1000000 / mixer.Rate());
    }

    // The backend object is kept, because Onset still asks it for frame times.
    void Close() override {
        if (live) {
            backend->Close();  // returns once the callback has finished
            live = false;
            mixer.Reset();
        }
        // Not tied to live: a recorder also exists when the device connected but failed to start.
        if (recorder) {
            const std::string report = recorder->Finish();
            if (!report.empty()) Note(report);
            recorder.reset();
        }
    }

    void Note(const std::string& line) override { std::fprintf(stderr, "qelvoscript: %s\n", line.c_str()); }

    SoundOnsets* Onsets() override { return this; }

    // Any thread: the mixer's record of where the play began, and the device's time of that
    // frame; nothing here locks or waits. Both outlast the device's closing, so a sound played
    // just before the program ends keeps its onset; a play still waiting then never began.
    SoundOnset Onset(std::uint64_t ticket) override {
        SoundOnset onset;
        // A device that went away renders nothing more: its plays stay pending, and the asker's
        // patience decides.
        if (!started.load(std::memory_order_acquire)) return onset;  // never opened: no plays
        const Mixer::Start begun = mixer.StartOf(ticket);
        if (begun.state == Mixer::Start::State::Pending) onset.kind = SoundOnset::Kind::Pending;
        if (begun.state != Mixer::Start::State::Begun) return onset;
        const std::optional<AudioBackend::FrameOnset> at = backend->OnsetOfFrame(begun.frame);
        // The play began but its time is unknown, so the default answer goes back.
        if (!at) return onset;
        const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        onset.kind = at->measured ? SoundOnset::Kind::Measured : SoundOnset::Kind::Estimated;
        // Negative once the onset has passed: 2000 microseconds ago gives -2000.
        onset.fromNowMicros = at->steadyMicros - now;
        if (at->measured) {
            onset.frame = at->serverFrame ? *at->serverFrame : begun.frame;
            onset.latencyFrames = at->latencyFrames;
            // 480 frames at 48000 Hz give 10000 microseconds; -1 leaves the field at its default.
            if (at->latencyFrames >= 0)
                onset.latencyMicros = static_cast<std::int64_t>(at->latencyFrames) * 1'000'000 / mixer.Rate();
        }
        return onset;
    }

    // Runs on the backend's thread. The recorder gets the block after mixing, so it holds the same
    // samples as the device.
    void Render(float* out, std::size_t frames) override {
        mixer.Render(out, frames);
        if (recorder) recorder->Push(out, frames);
    }
    void Render(float* out, std::size_t frames, std::uint32_t firstFrame) override {
        mixer.Render(out, frames, firstFrame);
        if (recorder) recorder->Push(out, frames);
    }
    // A record takes the mix at the device's pace, silence included.
    bool Idle() override { return !recorder && mixer.Idle(); }

    AudioOptions options;
    std::unique_ptr<AudioBackend> backend;
    // Declared before the player, device and attenuator, so it is built before them and destroyed
    // after them.
    Mixer mixer;
    MixerSoundPlayer player;
    MixerSoundDevice device;
    std::unique_ptr<AuxDevices> aux;
    std::unique_ptr<MixRecorder> recorder;
    std::string fatal;
    bool tried = false, live = false, lostNoted = false;
    std::atomic<bool> started{false};  // the device was started, for the threads that ask for onsets
    // Keeps this value when nothing connects and no record is asked for.
    int bufferFrames = 256;
};

AudioSystem::AudioSystem(const AudioOptions& options, std::unique_ptr<AudioBackend> backend)
    : impl_(std::make_unique<Impl>(options, std::move(backend))) {}
AudioSystem::~AudioSystem() = default;
bool AudioSystem::Open() { return impl_->Open(); }
const std::string& AudioSystem::Fatal() const { return impl_->fatal; }
// Does not open the output. Before opening, or after closing, the driver reads "none" while rate
// and buffer still hold their last values; 256 frames at 48000 Hz give about 5.33 ms.
AudioSystem::Description AudioSystem::Describe() const {
    const Impl& i = *impl_;
    Description d;
    d.driver = i.backend && i.live ? i.backend->Driver() : std::string("none");
    d.open = i.live;
    d.rate = i.mixer.Rate();
    d.bufferFrames = i.bufferFrames;
    d.latencyMs = d.rate > 0 ? 1000.0 * d.bufferFrames / d.rate : 0;
    return d;
}

SoundPlayer& AudioSystem::Player() { return impl_->player; }
AuxDevices& AudioSystem::Aux() { return *impl_->aux; }
SoundDevice& AudioSystem::Device() { return impl_->device; }

}  // namespace qelvo
