#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "system/FileIdentity.h"

#include "platform/AuxDevices.h"
#include "platform/SoundDevice.h"
#include "platform/SoundPlayer.h"
#include "mixer/Mixer.h"

namespace qelvo {

// Where the ports send their sound: a mixer that a device renders, or nothing.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Opens the output once; later calls return the first answer. False: no device.
    virtual bool Open() = 0;
    // The mixer a device is rendering, or null when there is none (not open, failed, closed).
    virtual Mixer* LiveMixer() = 0;
    // The rate the device renders at, or would if there were one.
    virtual int Rate() = 0;
    // The device's buffer, the delay between mixing a frame and hearing it.
    virtual std::chrono::microseconds BufferTime() = 0;
    virtual void Close() = 0;
    // Reports what the program cannot show elsewhere (a sound that cannot be played).
    virtual void Note(const std::string& line) = 0;
    // The device went away while it played.
    virtual bool Lost() { return false; }
    // A sound larger than this once decoded is refused.
    virtual std::size_t MaxSoundBytes() { return static_cast<std::size_t>(1024) * 1024 * 1024; }
    // What tells the onsets of the mixer's tickets; null: nothing can.
    virtual SoundOnsets* Onsets() { return nullptr; }
};

// Gain of an attenuation in hundredths of a decibel; 10000 and more is silence.
float GainOfHundredths(int attenuation);
// Channel gains of a buffer. A negative pan attenuates the right channel by |pan|/100 dB
// and leaves the left whole; a positive pan the mirror; the volume attenuates both.
std::pair<float, float> BufferGains(int volume, int pan);
// Attenuation in decibels that a level of one attenuator stage stands for.
double DecadeStageDecibels(std::uint16_t level);
double UnitStageDecibels(std::uint16_t level);

constexpr int kPlayerVoice = 0;

// The one voice of PLAY, STIM and INSTRUCT: each sound replaces the one before.
class MixerSoundPlayer : public SoundPlayer {
public:
    explicit MixerSoundPlayer(AudioOutput& output);
    ~MixerSoundPlayer() override;
    SoundStart Play(const std::filesystem::path& file, bool wait) override;
    void Stop() override;
    // Decodes the file on a thread of its own; a play of it waits for that instead of
    // decoding again.
    void Preload(const std::filesystem::path& file) override;
    // The decoded sound of this version of the file at this rate, from the cache (waiting for
    // a preload under way) or decoded now. Throws ScriptError as LoadWaveFile does.
    std::shared_ptr<const Wave> Decoded(const std::filesystem::path& file, int rate);

private:
    using Decoding = std::shared_future<std::shared_ptr<const Wave>>;
    struct Cached {
        FileIdentity identity;
        int rate = 0;
        Decoding wave;
    };
    struct Job {
        std::filesystem::path file;
        FileIdentity identity;
        int rate;
        std::size_t maxBytes;
        std::promise<std::shared_ptr<const Wave>> result;
    };
    // Under lock_: the entry of this version of the file, moved to the front; or null.
    Cached* Find(const FileIdentity& identity, int rate);
    void Trim();
    void Work();
    static void Run(Job& job);

    AudioOutput& output_;
    // Stimuli are replayed trial after trial; converting a file's rate again each time would
    // delay its start, so decoded files are kept, the least recently played going first. The
    // key is the file's identity: a file replaced, renamed over or rewritten is decoded anew.
    std::mutex lock_;
    std::list<Cached> cache_;
    static constexpr std::size_t kCacheBytes = static_cast<std::size_t>(512) * 1024 * 1024;
    std::deque<Job> jobs_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::thread worker_;
};

// The buffers of the sound slots, on voices 1 and up of the mixer.
class MixerSoundDevice : public SoundDevice {
public:
    // With a player, slots take their sounds from its cache, so a preloaded file loads at once.
    MixerSoundDevice(AudioOutput& output, int buffers, MixerSoundPlayer* decoder = nullptr);
    bool Create() override;
    SoundBufferHandle LoadWave(const std::filesystem::path& file) override;
    void Stop(SoundBufferHandle buffer) override;
    void Rewind(SoundBufferHandle buffer) override;
    SoundStart Play(SoundBufferHandle buffer, bool looping) override;
    int GetVolume(SoundBufferHandle buffer) override;
    void SetVolume(SoundBufferHandle buffer, int volume) override;
    void SetPan(SoundBufferHandle buffer, int pan) override;
    void Release(SoundBufferHandle buffer) override;
    void ReleaseDevice() override;
    bool Lost() override { return output_.Lost(); }

private:
    struct Buffer {
        bool used = false;
        int volume = 0, pan = 0;
    };
    bool Valid(SoundBufferHandle b) const;
    void SendGains(SoundBufferHandle b);

    AudioOutput& output_;
    MixerSoundPlayer* decoder_;
    std::vector<Buffer> buffers_;  // index = handle = mixer voice; 0 unused
    std::vector<SoundBufferHandle> free_;
};

// The two attenuator stages in software: device 0 reports technology 8 (decade), device 1
// technology 32 (unit). Their levels stand for decibels (see the stage tables) and the sum
// per channel attenuates the final mix.
class SoftwareAttenuator : public AuxDevices {
public:
    explicit SoftwareAttenuator(Mixer& mixer);
    unsigned Count() override { return 2; }
    std::uint16_t Technology(unsigned id) override;
    std::uint32_t GetVolume(unsigned id) override;
    void SetVolume(unsigned id, std::uint32_t level) override;
    // Attenuation per channel, in decibels.
    std::pair<double, double> Decibels() const;

private:
    Mixer& mixer_;
    std::uint32_t levels_[2];
};

}  // namespace qelvo
