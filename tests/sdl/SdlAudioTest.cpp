#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ScriptError.h"
#include "adapters/sdl/SdlAudio.h"
#include "mixer/WavFiles.h"

namespace qelvo {
namespace {

// Sets SDL's environment for one test and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::vector<float> ReadFloats(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> f(bytes.size() / sizeof(float));
    std::memcpy(f.data(), bytes.data(), f.size() * sizeof(float));
    return f;
}

TEST(SdlAudio, APlayedToneReachesTheDiskDriversOutputUnchanged) {
    test::ScratchFolder folder;
    const auto tone = test::Noise16(2205);
    const auto file = folder.Write("tone.wav", test::WavBytes({1, 44100, 16}, test::Pcm16Bytes(tone)));
    const auto raw = folder.path() / "out.raw";
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv output("SDL_DISKAUDIOFILE", raw.string());
        ScopedEnv delay("SDL_DISKAUDIODELAY", "0");
        SdlAudio audio(AudioOptions{});
        ASSERT_TRUE(audio.Device().Create());
        audio.Player().Play(file, true);
    }  // closing the device flushes the file
    const auto out = ReadFloats(raw);
    std::size_t first = 0;
    while (first < out.size() && out[first] == 0.0f) ++first;
    ASSERT_LT(first, out.size()) << "only silence reached the output";
    ASSERT_EQ(first % 2, 0u);  // the tone starts on a frame, on the left channel
    ASSERT_GE(out.size(), first + 2 * tone.size());
    ASSERT_NE(tone[0], 0);  // so the first non-zero sample is the tone's first
    for (std::size_t i = 0; i < tone.size(); ++i) {
        ASSERT_EQ(out[first + 2 * i], tone[i] / 32768.0f) << "frame " << i;
        ASSERT_EQ(out[first + 2 * i + 1], tone[i] / 32768.0f) << "frame " << i;
    }
}

TEST(SdlAudio, TheDummyDriverPlaysSlotsAndWaitsForTheVoice) {
    test::ScratchFolder folder;
    const auto file = folder.Write("t.wav", test::WavBytes({1, 44100, 16}, test::Pcm16Bytes(test::Noise16(441))));
    SdlAudio audio(AudioOptions{});
    ASSERT_TRUE(audio.Device().Create());
    const SoundBufferHandle b = audio.Device().LoadWave(file);
    audio.Device().SetVolume(b, -600);
    audio.Device().Play(b, true);
    EXPECT_EQ(audio.Device().GetVolume(b), -600);
    audio.Player().Play(file, true);
    EXPECT_THROW(audio.Device().LoadWave(folder.Write("bad.wav", "text")), ScriptError);
    audio.Device().Release(b);
    audio.Device().ReleaseDevice();
    audio.Player().Play(file, false);  // after the device is gone: silent, no crash
}

// While nothing plays, SDL's thread (the dummy driver's, asked for a buffer every 5.8 ms) sleeps
// instead of taking silence; a play wakes it at once, so its sound still starts within about a
// buffer (a lost wake would leave it for the longest sleep, a second); while it plays the device
// is asked as before; and a device closed while it sleeps closes.
TEST(SdlAudio, WhileNothingPlaysTheDevicesThreadSleepsAndAPlayWakesIt) {
    using Steady = std::chrono::steady_clock;
    test::ScratchFolder folder;
    const auto file = folder.Write("t.wav", test::WavBytes({1, 44100, 16}, test::Pcm16Bytes(test::Noise16(8820))));
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    AudioOptions options;
    auto backend = std::make_unique<SdlBackend>(options);
    const SdlBackend* sdl = backend.get();
    AudioSystem audio(options, std::move(backend));
    ASSERT_TRUE(audio.Device().Create());
    for (int round = 0; round < 2; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::uint64_t idle = sdl->Callbacks();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_LE(sdl->Callbacks() - idle, 1u) << "asked for silence while nothing played, round " << round;

        const auto called = Steady::now();
        const SoundStart start = audio.Player().Play(file, false);
        SoundOnset onset = start.Onset();
        for (int i = 0; i < 3000 && onset.kind == SoundOnset::Kind::Pending; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            onset = start.Onset();
        }
        ASSERT_EQ(onset.kind, SoundOnset::Kind::Estimated) << "round " << round;
        const auto at = Steady::now() + std::chrono::microseconds(onset.fromNowMicros);
        EXPECT_LT(at - called, std::chrono::milliseconds(500)) << "the play did not wake the device, round " << round;
        const std::uint64_t playing = sdl->Callbacks();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the sound lasts 200 ms
        EXPECT_GE(sdl->Callbacks() - playing, 5u) << "not asked while the sound played, round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    audio.Device().ReleaseDevice();  // while it sleeps: returns, the test does not hang
}

TEST(SdlAudio, WithoutADeviceTheProgramRunsSilently) {
    test::ScratchFolder folder;
    const auto file = folder.Write("t.wav", test::WavBytes({1, 8000, 16}, test::Pcm16Bytes(std::vector<std::int16_t>(800))));
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    SdlAudio audio(AudioOptions{});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(audio.Device().Create());
    EXPECT_FALSE(audio.Device().Create());  // asked once, answered once
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("qelvoscript: no sound device ("), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    EXPECT_THROW(audio.Device().LoadWave(folder.path() / "missing.wav"), ScriptError);
    EXPECT_GT(audio.Device().LoadWave(file), 0);
    const auto t0 = std::chrono::steady_clock::now();
    audio.Player().Play(file, true);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
}

TEST(SdlAudio, TheAttenuatorOptionChoosesTheStages) {
    AudioOptions software;
    SdlAudio withStages(software);
    EXPECT_EQ(withStages.Aux().Count(), 2u);
    EXPECT_EQ(withStages.Aux().GetVolume(0), 0xF000F000u);
    EXPECT_EQ(withStages.Aux().GetVolume(1), 0xF000F000u);
    AudioOptions none;
    none.attenuator = AudioOptions::Attenuator::None;
    SdlAudio without(none);
    EXPECT_EQ(without.Aux().Count(), 0u);
}

}  // namespace
}  // namespace qelvo
