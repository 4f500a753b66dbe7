#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/ScriptError.h"
#include "mixer/AudioPorts.h"
#include "mixer/MemoryOutput.h"
#include "mixer/WavFiles.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;
using test::MemoryOutput;

std::string Constant16(std::int16_t value, std::size_t frames) {
    return test::WavBytes({1, 44100, 16}, test::Pcm16Bytes(std::vector<std::int16_t>(frames, value)));
}

float FirstLeft(MemoryOutput& out) { return out.Render(1)[0]; }

TEST(SoundPlayerCache, AFileReplacedBehindTheSameNameSizeAndTimePlaysItsNewSound) {
    const struct {
        const char* how;
        void (*replace)(const fs::path& file, const fs::path& other);
    } cases[] = {
        {"renamed over", [](const fs::path& file, const fs::path& other) { fs::rename(other, file); }},
        {"rewritten in place",
         [](const fs::path& file, const fs::path& other) {
             fs::copy_file(other, file, fs::copy_options::overwrite_existing);
             fs::remove(other);
         }},
    };
    for (const auto& c : cases) {
        test::ScratchFolder folder;
        const auto file = folder.Write("stim.wav", Constant16(1000, 64));
        const auto other = folder.Write("other.wav", Constant16(3000, 64));
        const auto stamp = fs::last_write_time(file);
        fs::last_write_time(other, stamp);
        MemoryOutput out;
        MixerSoundPlayer player(out);
        player.Play(file, false);
        ASSERT_EQ(FirstLeft(out), 1000 / 32768.0f) << c.how;
        c.replace(file, other);
        fs::last_write_time(file, stamp);  // same name, same size, same modification time
        player.Play(file, false);
        EXPECT_EQ(FirstLeft(out), 3000 / 32768.0f) << c.how;
    }
}

// A device clock the test sets: every command queued takes the current value as its due frame.
struct SetClock : Mixer::FrameClock {
    std::uint32_t due = 0;
    std::uint32_t DueFrame() override { return due; }
};

// The second play of a sound comes from the cache: it begins again with the sound's first
// sample, at its own frame, and not where the first play had got to or at the first's frame.
TEST(SoundPlayerCache, TwoPlaysOfOneCachedSoundStartEachAtItsOwnFrame) {
    for (const bool preloaded : {false, true}) {
        test::ScratchFolder folder;
        std::vector<std::int16_t> ramp;
        for (int k = 0; k < 400; ++k) ramp.push_back(static_cast<std::int16_t>(100 * (k + 1)));
        const auto file = folder.Write("ramp.wav", test::WavBytes({1, 44100, 16}, test::Pcm16Bytes(ramp)));
        MemoryOutput out;
        SetClock clock;
        out.mixer.SetFrameClock(&clock);
        MixerSoundPlayer player(out);
        if (preloaded) player.Preload(file);
        std::vector<float> sent;
        auto render = [&](std::uint32_t first) {
            std::vector<float> block(128);
            out.mixer.Render(block.data(), 64, first);
            for (std::size_t i = 0; i < 64; ++i) sent.push_back(block[2 * i]);
        };
        clock.due = 1010;
        player.Play(file, false);
        render(1000);
        clock.due = 1100;
        player.Play(file, false);
        render(1064);
        for (std::uint32_t f = 0; f < 128; ++f) {
            const std::uint32_t frame = 1000 + f;
            const std::uint32_t start = frame < 1100 ? 1010 : 1100;
            const float want = frame < 1010 ? 0.0f : ramp[frame - start] / 32768.0f;
            ASSERT_EQ(sent[f], want) << (preloaded ? "preloaded, " : "") << "frame " << frame;
        }
    }
}

TEST(SoundPlayerCache, APreloadedSoundPlaysWhatItsFileHolds) {
    test::ScratchFolder folder;
    const auto noise = test::Noise16(3000);
    const auto file = folder.Write("n.wav", test::WavBytes({1, 22050, 16}, test::Pcm16Bytes(noise)));
    MemoryOutput direct, preloaded;
    MixerSoundPlayer a(direct), b(preloaded);
    b.Preload(file);
    b.Preload(file);  // once is enough; twice changes nothing
    a.Play(file, false);
    b.Play(file, false);
    EXPECT_EQ(direct.Render(6000), preloaded.Render(6000));  // converted from 22050 Hz the same way
}

TEST(SoundPlayerCache, APreloadThatFailsIsReportedByThePlayAndAMissingFileIsLeftToIt) {
    test::ScratchFolder folder;
    const auto bad = folder.Write("bad.wav", "RIFF....WAVEjunk");
    MemoryOutput out;
    MixerSoundPlayer player(out);
    player.Preload(bad);
    player.Preload(folder.path() / "missing.wav");
    EXPECT_TRUE(out.notes.empty());  // a preload says nothing
    player.Play(bad, false);
    ASSERT_EQ(out.notes.size(), 1u);
    EXPECT_NE(out.notes[0].find("bad.wav"), std::string::npos) << out.notes[0];
    EXPECT_EQ(out.Render(2), std::vector<float>(4, 0.0f));
}

TEST(SoundPlayerCache, APreloadWhileAnotherSoundPlaysLeavesItPlaying) {
    test::ScratchFolder folder;
    const auto a = folder.Write("a.wav", Constant16(1000, 44100));
    const auto b = folder.Write("b.wav", Constant16(2000, 4410));
    MemoryOutput out;
    MixerSoundPlayer player(out);
    player.Play(a, false);
    player.Preload(b);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(FirstLeft(out), 1000 / 32768.0f);
}

// The play takes a preload still queued behind others off the queue and decodes it at once,
// rather than waiting for the sounds queued before it.
TEST(SoundPlayerCache, APlayTakesOverItsQueuedPreloadAndTheRestStillDecode) {
    test::ScratchFolder folder;
    // Long sounds at another rate queued first; the one played was named last.
    std::vector<fs::path> earlier;
    for (int i = 0; i < 3; ++i)
        earlier.push_back(folder.Write("long" + std::to_string(i) + ".wav",
                                       test::WavBytes({2, 48000, 16}, test::Pcm16Bytes(test::Noise16(2 * 96000, i)))));
    const auto wanted = folder.Write("wanted.wav", Constant16(2500, 64));
    MemoryOutput out;
    MixerSoundPlayer player(out);
    for (const auto& f : earlier) player.Preload(f);
    player.Preload(wanted);
    player.Play(wanted, false);
    EXPECT_EQ(FirstLeft(out), 2500 / 32768.0f);
    // What is left of the queue is still decoded, in the background, and plays the same.
    player.Play(earlier.back(), false);
    MemoryOutput direct;
    MixerSoundPlayer plain(direct);
    plain.Play(earlier.back(), false);
    EXPECT_EQ(out.Render(512), direct.Render(512));
}

TEST(SoundSizeLimit, ASoundLargerThanTheLimitOnceDecodedIsRefusedNamingTheFile) {
    test::ScratchFolder folder;
    // 10 s of 8-bit mono at 8 kHz: 80 kB on disk, but 1.76 MB as float stereo-less mono at
    // 44.1 kHz (10 s x 44100 x 4 bytes).
    const std::string data(80000, '\x80');
    const auto file = folder.Write("long.wav", test::WavBytes({1, 8000, 8}, data));
    MemoryOutput out;
    out.maxBytes = 1024 * 1024;
    MixerSoundPlayer player(out);
    MixerSoundDevice slots(out, 4);
    player.Play(file, false);
    ASSERT_EQ(out.notes.size(), 1u);
    EXPECT_NE(out.notes[0].find("long.wav"), std::string::npos) << out.notes[0];
    EXPECT_NE(out.notes[0].find("--max-sound-mb"), std::string::npos) << out.notes[0];
    EXPECT_THROW(slots.LoadWave(file), ScriptError);
    out.live = false;  // without a device the same file is refused the same way
    EXPECT_THROW(slots.LoadWave(file), ScriptError);
    // A whole 4 GB file (sparse: it takes no disk) would be 8 GB as float: refused at the
    // default limit from its header, before any of it is read.
    const std::uintmax_t bytes = 4000000000u;
    const auto huge = folder.Write("huge.wav", test::WavBytes({2, 44100, 16}, "", static_cast<long long>(bytes)));
    fs::resize_file(huge, fs::file_size(huge) + bytes);
    try {
        (void)LoadWaveFile(huge, 44100, std::size_t{1024} * 1024 * 1024);
        ADD_FAILURE() << "a 4 GB sound was loaded";
    } catch (const ScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("huge.wav is too large"), std::string::npos) << e.what();
    }
    // Under the limit: plays.
    MemoryOutput roomy;
    roomy.maxBytes = 2 * 1024 * 1024;
    MixerSoundPlayer other(roomy);
    other.Play(file, false);
    EXPECT_TRUE(roomy.notes.empty());
}

}  // namespace
}  // namespace qelvo
