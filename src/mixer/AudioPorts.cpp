#include "mixer/AudioPorts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/ScriptError.h"
#include "system/FileNames.h"

namespace qelvo {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kVolumeMin = -10000, kVolumeMax = 0;
constexpr int kPanMin = -10000, kPanMax = 10000;
constexpr std::uint32_t kFullLevels = 0xF000F000;  // 0 dB on both channels of a stage

float GainOfDecibels(double db) {
    if (db <= 0.0) return 1.0f;
    if (std::isinf(db)) return 0.0f;
    return static_cast<float>(std::pow(10.0, -db / 20.0));
}

double OtherLevelDecibels(std::uint16_t level) {
    if (level == 0) return std::numeric_limits<double>::infinity();
    return -20.0 * std::log10(level / 65535.0);
}

void SleepFor(std::chrono::duration<double> d) {
    if (d.count() > 0) std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(d));
}

}  // namespace

float GainOfHundredths(int attenuation) {
    if (attenuation <= 0) return 1.0f;
    if (attenuation >= 10000) return 0.0f;
    return static_cast<float>(std::pow(10.0, -attenuation / 2000.0));
}

std::pair<float, float> BufferGains(int volume, int pan) {
    const int left = -volume + std::max(pan, 0);
    const int right = -volume + std::max(-pan, 0);
    return {GainOfHundredths(left), GainOfHundredths(right)};
}

// The platform this replaces gave no decibels for the stages; these are the steps its
// level tables were made for: the decade stage in 10 dB steps, the unit stage in 2 dB steps.
double DecadeStageDecibels(std::uint16_t level) {
    switch (level) {
    case 0xF000: return 0;
    case 0xA000: return 10;
    case 0x5000: return 20;
    case 0x2000: return 30;
    case 0x1000: return 40;
    case 0x0000: return 50;
    default: return OtherLevelDecibels(level);
    }
}

double UnitStageDecibels(std::uint16_t level) {
    switch (level) {
    case 0xF000: return 0;
    case 0xE000: return 2;
    case 0xD000: return 4;
    case 0xC000: return 6;
    case 0xB000: return 8;
    default: return OtherLevelDecibels(level);
    }
}

MixerSoundPlayer::MixerSoundPlayer(AudioOutput& output) : output_(output) {}

MixerSoundPlayer::~MixerSoundPlayer() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

MixerSoundPlayer::Cached* MixerSoundPlayer::Find(const FileIdentity& identity, int rate) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->identity == identity && it->rate == rate) {
            cache_.splice(cache_.begin(), cache_, it);
            return &cache_.front();
        }
    }
    return nullptr;
}

// Drops the least recently played decoded sounds beyond the budget; one still being
// decoded, or the one just added, stays.
void MixerSoundPlayer::Trim() {
    std::size_t bytes = 0;
    for (auto it = cache_.begin(); it != cache_.end();) {
        std::size_t size = 0;
        const bool ready = it->wave.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        if (ready) {
            try {
                if (const auto& w = it->wave.get()) size = w->samples.size() * sizeof(float);
            } catch (...) {
                // A file that failed costs nothing to keep.
            }
        }
        if (it != cache_.begin() && ready && bytes + size > kCacheBytes) {
            it = cache_.erase(it);
            continue;
        }
        bytes += size;
        ++it;
    }
}

void MixerSoundPlayer::Work() {
    for (;;) {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [this] { return quit_ || !jobs_.empty(); });
        if (quit_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        hold.unlock();
        Run(job);
        hold.lock();
        Trim();
    }
}

void MixerSoundPlayer::Run(Job& job) {
    try {
        job.result.set_value(std::make_shared<const Wave>(LoadWaveFile(job.file, job.rate, job.maxBytes)));
    } catch (...) {
        job.result.set_exception(std::current_exception());
    }
}

void MixerSoundPlayer::Preload(const fs::path& file) {
    Mixer* mixer = output_.LiveMixer();
    if (!mixer) return;  // without a device nothing is decoded for playing
    const auto identity = IdentifyFile(file);
    if (!identity) return;  // the play reports it
    std::lock_guard<std::mutex> hold(lock_);
    if (Find(*identity, mixer->Rate())) return;
    Job job{file, *identity, mixer->Rate(), output_.MaxSoundBytes(), {}};
    cache_.push_front({*identity, mixer->Rate(), job.result.get_future().share()});
    jobs_.push_back(std::move(job));
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    wake_.notify_one();
}

std::shared_ptr<const Wave> MixerSoundPlayer::Decoded(const fs::path& file, int rate) {
    const auto identity = IdentifyResolvedFile(file);  // the command that checked the file saw it
    if (!identity) return std::make_shared<const Wave>(LoadWaveFile(file, rate, output_.MaxSoundBytes()));  // throws
    Decoding decoding;
    std::optional<Job> queued;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (Cached* c = Find(*identity, rate)) decoding = c->wave;
        // A preload still waiting behind others is done here and now: the play must not
        // wait for the decoding of sounds named later in the script.
        const auto it = std::find_if(jobs_.begin(), jobs_.end(),
                                     [&](const Job& j) { return j.identity == *identity && j.rate == rate; });
        if (decoding.valid() && it != jobs_.end()) {
            queued.emplace(std::move(*it));
            jobs_.erase(it);
        }
    }
    if (queued) Run(*queued);
    if (decoding.valid()) return decoding.get();  // waits for a preload under way; rethrows its error
    std::promise<std::shared_ptr<const Wave>> result;
    try {
        result.set_value(std::make_shared<const Wave>(LoadWaveFile(file, rate, output_.MaxSoundBytes())));
    } catch (...) {
        result.set_exception(std::current_exception());
    }
    decoding = result.get_future().share();
    {
        std::lock_guard<std::mutex> hold(lock_);
        cache_.push_front({*identity, rate, decoding});
        Trim();
    }
    return decoding.get();
}

SoundStart MixerSoundPlayer::Play(const fs::path& file, bool wait) {
    Mixer* mixer = output_.LiveMixer();
    if (!mixer) {
        // No device: silent, but the file is still checked and a waiting play takes its time.
        double seconds = 0;
        try {
            seconds = WaveFileSeconds(file, output_.Rate(), output_.MaxSoundBytes());
        } catch (const ScriptError& e) {
            output_.Note(std::string("cannot play: ") + e.what());
            return {};
        }
        if (wait) SleepFor(std::chrono::duration<double>(seconds));
        return {};
    }
    std::shared_ptr<const Wave> wave;
    try {
        wave = Decoded(file, mixer->Rate());
    } catch (const ScriptError& e) {
        // As with a name that matches no file: nothing plays, and the sound before stops.
        output_.Note(std::string("cannot play: ") + e.what());
        mixer->Stop(kPlayerVoice);
        return {};
    }
    mixer->Attach(kPlayerVoice, wave);
    const Mixer::Ticket ticket = mixer->Play(kPlayerVoice, false);
    const SoundStart start{output_.Onsets(), ticket};
    if (!wait) return start;
    // A stalled device must not hang the script: give up well after the sound's length.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(wave->Seconds() + 2.0));
    while (!mixer->Finished(kPlayerVoice, ticket) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The last frames were mixed; they are heard one buffer later.
    SleepFor(output_.BufferTime());
    return start;
}

void MixerSoundPlayer::Stop() {
    if (Mixer* mixer = output_.LiveMixer()) mixer->Stop(kPlayerVoice);
}

MixerSoundDevice::MixerSoundDevice(AudioOutput& output, int buffers, MixerSoundPlayer* decoder)
    : output_(output), decoder_(decoder), buffers_(static_cast<std::size_t>(buffers) + 1) {
    for (int h = buffers; h >= 1; --h) free_.push_back(h);
}

bool MixerSoundDevice::Create() { return output_.Open(); }

bool MixerSoundDevice::Valid(SoundBufferHandle b) const {
    return b > 0 && static_cast<std::size_t>(b) < buffers_.size() && buffers_[static_cast<std::size_t>(b)].used;
}

void MixerSoundDevice::SendGains(SoundBufferHandle b) {
    Mixer* mixer = output_.LiveMixer();
    if (!mixer) return;
    const Buffer& buf = buffers_[static_cast<std::size_t>(b)];
    const auto [left, right] = BufferGains(buf.volume, buf.pan);
    mixer->SetGains(b, left, right);
}

SoundBufferHandle MixerSoundDevice::LoadWave(const fs::path& file) {
    Mixer* mixer = output_.LiveMixer();
    // Without a device the file is still read whole, so that its errors show, the rate
    // it could not be converted from included.
    if (!mixer) (void)WaveFileSeconds(file, output_.Rate(), output_.MaxSoundBytes());
    std::shared_ptr<const Wave> wave = mixer && decoder_
                                           ? decoder_->Decoded(file, mixer->Rate())
                                           : std::make_shared<const Wave>(LoadWaveFile(file, mixer ? mixer->Rate() : 0,
                                                                                        output_.MaxSoundBytes()));
    if (free_.empty()) throw ScriptError("Cannot load sound file " + file.string() + ": no sound buffer is free");
    const SoundBufferHandle b = free_.back();
    free_.pop_back();
    buffers_[static_cast<std::size_t>(b)] = Buffer{true, 0, 0};
    if (mixer) {
        mixer->Attach(b, std::move(wave));
        SendGains(b);
    }
    return b;
}

void MixerSoundDevice::Stop(SoundBufferHandle b) {
    if (Mixer* mixer = output_.LiveMixer(); mixer && Valid(b)) mixer->Stop(b);
}

void MixerSoundDevice::Rewind(SoundBufferHandle b) {
    if (Mixer* mixer = output_.LiveMixer(); mixer && Valid(b)) mixer->Rewind(b);
}

SoundStart MixerSoundDevice::Play(SoundBufferHandle b, bool looping) {
    if (Mixer* mixer = output_.LiveMixer(); mixer && Valid(b)) return {output_.Onsets(), mixer->Play(b, looping)};
    return {};
}

int MixerSoundDevice::GetVolume(SoundBufferHandle b) {
    return Valid(b) ? buffers_[static_cast<std::size_t>(b)].volume : 0;
}

// Values outside the ranges are refused and leave the buffer as it was, as the platform
// this replaces did.
void MixerSoundDevice::SetVolume(SoundBufferHandle b, int volume) {
    if (!Valid(b) || volume < kVolumeMin || volume > kVolumeMax) return;
    buffers_[static_cast<std::size_t>(b)].volume = volume;
    SendGains(b);
}

void MixerSoundDevice::SetPan(SoundBufferHandle b, int pan) {
    if (!Valid(b) || pan < kPanMin || pan > kPanMax) return;
    buffers_[static_cast<std::size_t>(b)].pan = pan;
    SendGains(b);
}

void MixerSoundDevice::Release(SoundBufferHandle b) {
    if (!Valid(b)) return;
    if (Mixer* mixer = output_.LiveMixer()) mixer->Detach(b);
    buffers_[static_cast<std::size_t>(b)] = Buffer{};
    free_.push_back(b);
}

void MixerSoundDevice::ReleaseDevice() { output_.Close(); }

// The hardware stages kept their levels after the program ended; these start at 0 dB in
// every program run, so a script that never sets the attenuator plays at full level.
SoftwareAttenuator::SoftwareAttenuator(Mixer& mixer) : mixer_(mixer), levels_{kFullLevels, kFullLevels} {
    mixer_.SetOutputGains(1.0f, 1.0f);
}

std::uint16_t SoftwareAttenuator::Technology(unsigned id) {
    switch (id) {
    case 0: return 8;
    case 1: return 32;
    default: return 0;
    }
}

std::uint32_t SoftwareAttenuator::GetVolume(unsigned id) { return id < 2 ? levels_[id] : 0; }

void SoftwareAttenuator::SetVolume(unsigned id, std::uint32_t level) {
    if (id >= 2) return;
    levels_[id] = level;
    const auto [left, right] = Decibels();
    mixer_.SetOutputGains(GainOfDecibels(left), GainOfDecibels(right));
}

std::pair<double, double> SoftwareAttenuator::Decibels() const {
    const auto low = [](std::uint32_t l) { return static_cast<std::uint16_t>(l & 0xFFFF); };
    const auto high = [](std::uint32_t l) { return static_cast<std::uint16_t>(l >> 16); };
    return {DecadeStageDecibels(low(levels_[0])) + UnitStageDecibels(low(levels_[1])),
            DecadeStageDecibels(high(levels_[0])) + UnitStageDecibels(high(levels_[1]))};
}

}  // namespace qelvo
