/*
 * Renders the mixer into memory and compares the resulting floats with values worked out by hand.
 * Sounds reach it either as waves given straight to Attach or as WAV files that MixerSoundDevice
 * and MixerSoundPlayer load from a scratch folder. Calls such as Play, Stop, Rewind and SetGains
 * take effect in the next Render and in the order they were made, so each check of the output
 * follows a render. Levels exact in binary are compared for equality, decibel gains with a float
 * tolerance. Clearing the live flag of MemoryOutput plays the case of a machine without a device.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "platform/ScriptError.h"
#include "mixer/AudioPorts.h"
#include "mixer/Mixer.h"
#include "mixer/MemoryOutput.h"
#include "mixer/WavFiles.h"

namespace qelvo {
namespace {

using test::MemoryOutput;

// Wraps ready float samples so that a test can attach them without a WAV file. The single channel
// is heard on both sides, so left and right differ only by gains.
std::shared_ptr<const Wave> MonoWave(std::vector<float> samples, int rate = 44100) {
    auto w = std::make_shared<Wave>();
    w->channels = 1;
    w->rate = rate;
    w->samples = std::move(samples);
    return w;
}

// Distinct values, so that any gap, repeat or shift shows.
std::vector<float> Ramp(std::size_t n) {
    // Dividing by 1024, a power of two, keeps each value exact in a float, so the tests may
    // compare with equality. Up to 1024 samples the ramp also stays within full scale and is not
    // clipped.
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i + 1) / 1024.0f;
    return v;
}

// Keeps the even indices, since a frame is a left sample followed by a right one.
std::vector<float> Left(const std::vector<float>& interleaved) {
    std::vector<float> l;
    for (std::size_t i = 0; i < interleaved.size(); i += 2) l.push_back(interleaved[i]);
    return l;
}

// Renders in blocks of the given sizes, in turn, until `frames` frames are done.
std::vector<float> RenderInBlocks(MemoryOutput& out, std::size_t frames, const std::vector<std::size_t>& blocks) {
    // The vector counts samples, two per frame, hence the doubling and halving below. At least one
    // block size must be above zero, or the loop would not end.
    std::vector<float> all;
    for (std::size_t k = 0; all.size() < 2 * frames; ++k) {
        // The last block is cut to what remains. With 1000 frames and sizes 37, 1, 99, 100, 3 (240
        // a round), four rounds give 960, then 37 and 1 give 998, and the 99 is cut to 2.
        const auto part = out.Render(std::min(blocks[k % blocks.size()], frames - all.size() / 2));
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(Mixer, ASlotAtFullLevelRendersSixteenBitSamplesBitExact) {
    test::ScratchFolder folder;
    const auto noise = test::Noise16(3000);
    std::vector<std::int16_t> stereo = test::Noise16(2 * 3000, 11);
    const auto mono = folder.Write("mono.wav", test::WavBytes({1, 44100, 16}, test::Pcm16Bytes(noise)));
    const auto both = folder.Write("stereo.wav", test::WavBytes({2, 44100, 16}, test::Pcm16Bytes(stereo)));

    MemoryOutput out;
    SoftwareAttenuator attenuator(out.mixer);  // both stages at 0xF000: 0 dB
    MixerSoundDevice device(out, 8);
    for (const auto& [file, channels] : {std::pair{mono, 1}, std::pair{both, 2}}) {
        const SoundBufferHandle b = device.LoadWave(file);
        device.SetPan(b, 0);
        device.SetVolume(b, 0);
        device.Play(b, false);
        // 3000 frames in blocks of 256 make eleven full blocks and one of 184, so the sample
        // position must carry over between renders.
        const auto rendered = RenderInBlocks(out, 3000, {256});
        for (std::size_t i = 0; i < 3000; ++i) {
            // A 16-bit value divided by 32768 fits a float exactly, so any gain other than exactly
            // 1 on the way would break the equality. A mono file must give the same value on both
            // sides.
            const float l = channels == 1 ? noise[i] / 32768.0f : stereo[2 * i] / 32768.0f;
            const float r = channels == 1 ? noise[i] / 32768.0f : stereo[2 * i + 1] / 32768.0f;
            ASSERT_EQ(rendered[2 * i], l) << channels << " channels, frame " << i;
            ASSERT_EQ(rendered[2 * i + 1], r) << channels << " channels, frame " << i;
            // The 16-bit value comes back exactly.
            ASSERT_EQ(std::lround(rendered[2 * i] * 32768.0f), std::lround(l * 32768.0f));
        }
        device.Release(b);
    }
}

TEST(Mixer, VolumeAndPanFollowTheDecibelLaw) {
    // Volumes are in hundredths of a decibel, so the gain is 10 to the power volume / 2000: -600
    // gives 10^-0.3, about 0.501.
    const double minus6 = std::pow(10.0, -0.3);
    const struct {
        // Volume lowers both sides; a positive pan lowers the left by that much more and a
        // negative pan the right. For -600 and 600 the left gets -1200, about 0.251, and the right
        // -600, about 0.501.
        int volume, pan;
        double left, right;
    } cases[] = {
        {0, 0, 1, 1},
        {-600, 0, minus6, minus6},
        {-2000, 0, 0.1, 0.1},
        {-6000, 0, 0.001, 0.001},
        {-10000, 0, 0, 0},
        {0, -10000, 1, 0},
        {0, -600, 1, minus6},
        {0, 600, minus6, 1},
        {0, 10000, 0, 1},
        {-600, 600, minus6 * minus6, minus6},
        {-5000, 5000, 0, std::pow(10.0, -2.5)},  // 100 dB on the left is silence
    };
    for (const auto& c : cases) {
        MemoryOutput out;
        MixerSoundDevice device(out, 4);
        test::ScratchFolder folder;
        // 16384 / 32768 is 0.5, so the expected output is half the gain.
        const auto b = device.LoadWave(folder.Write("half.wav", test::WavBytes({1, 44100, 16},
                                                                           test::Pcm16Bytes({16384, 16384, 16384}))));
        device.SetVolume(b, c.volume);
        device.SetPan(b, c.pan);
        device.Play(b, true);
        const auto r = out.Render(4);
        EXPECT_FLOAT_EQ(r[0], static_cast<float>(0.5 * c.left)) << c.volume << " " << c.pan;
        EXPECT_FLOAT_EQ(r[1], static_cast<float>(0.5 * c.right)) << c.volume << " " << c.pan;
        // The volume reads back as it was set, without the pan mixed in.
        EXPECT_EQ(device.GetVolume(b), c.volume);
    }
}

TEST(Mixer, ValuesOutsideTheScalesAreRefused) {
    MemoryOutput out;
    MixerSoundDevice device(out, 4);
    test::ScratchFolder folder;
    const auto b = device.LoadWave(folder.Write("x.wav", test::WavBytes({1, 44100, 16}, test::Pcm16Bytes({16384}))));
    // Both start away from zero, so that a refused value can be told from one that was clamped or
    // reset the setting.
    device.SetVolume(b, -600);
    device.SetPan(b, -600);
    // Refused means ignored, not clamped: 1 must leave -600 in force rather than become 0.
    for (int v : {1, 600, -10001, -2000000}) device.SetVolume(b, v);
    for (int p : {10001, -10001}) device.SetPan(b, p);
    EXPECT_EQ(device.GetVolume(b), -600);
    device.Play(b, false);
    const auto r = out.Render(1);
    EXPECT_FLOAT_EQ(r[0], static_cast<float>(0.5 * std::pow(10.0, -0.3)));
    // Volume and pan add up to -1200 on the right, a gain of 10^-0.6 or about 0.251, while the
    // left has the volume alone.
    EXPECT_FLOAT_EQ(r[1], static_cast<float>(0.5 * std::pow(10.0, -0.6)));
}

TEST(Mixer, ALoopWrapsWithoutAGapInAnyBlockSize) {
    // The sizes put the 100-frame wrap inside a block, at the edge of one, and ten passes into a
    // single block of 1000.
    for (const std::vector<std::size_t>& blocks : {std::vector<std::size_t>{256}, {37, 1, 99, 100, 3}, {1000}}) {
        MemoryOutput out;
        const auto ramp = Ramp(100);
        out.mixer.Attach(1, MonoWave(ramp));
        out.mixer.Play(1, true);
        const auto rendered = Left(RenderInBlocks(out, 1000, blocks));
        // Frame 100 must be sample 0 again: a silent or repeated frame at the seam would shift all
        // that follows.
        for (std::size_t k = 0; k < 1000; ++k) ASSERT_EQ(rendered[k], ramp[k % 100]) << "frame " << k;
    }
}

TEST(Mixer, PlayOnceEndsInSilenceAndFinishesItsTicket) {
    MemoryOutput out;
    out.mixer.Attach(1, MonoWave(Ramp(300)));
    const auto ticket = out.mixer.Play(1, false);
    // Play only queues the command, so its ticket cannot be finished before a render has taken it
    // up.
    EXPECT_FALSE(out.mixer.Finished(1, ticket));  // not applied yet
    out.Render(256);
    EXPECT_FALSE(out.mixer.Finished(1, ticket));
    const auto tail = Left(out.Render(256));
    // The first 256 frames leave 44 of the 300, so the last sample falls on index 43 and silence
    // starts at 44.
    EXPECT_EQ(tail[43], Ramp(300)[299]);
    for (std::size_t i = 44; i < 256; ++i) ASSERT_EQ(tail[i], 0.0f);
    EXPECT_TRUE(out.mixer.Finished(1, ticket));
    // Played again from its end: nothing is left to play.
    const auto atEnd = out.mixer.Play(1, false);
    // A finished voice stays at its end until it is rewound, so this play has no frame to give,
    // yet its ticket must still finish or a waiting caller would hang.
    EXPECT_EQ(out.Render(1), std::vector<float>(2, 0.0f));
    EXPECT_TRUE(out.mixer.Finished(1, atEnd));
    // A sound that ends exactly with a buffer is finished in that buffer.
    out.mixer.Rewind(1);
    const auto whole = out.mixer.Play(1, false);
    out.Render(300);
    EXPECT_TRUE(out.mixer.Finished(1, whole));
}

TEST(Mixer, StopKeepsThePositionAndRewindStartsAgain) {
    MemoryOutput out;
    const auto ramp = Ramp(500);
    out.mixer.Attach(1, MonoWave(ramp));
    out.mixer.Play(1, false);
    out.Render(30);
    out.mixer.Stop(1);
    // Ten silent frames pass while the voice is stopped, and they must not move its position from
    // 30.
    EXPECT_EQ(Left(out.Render(10)), std::vector<float>(10, 0.0f));
    out.mixer.Play(1, false);
    // This render also uses up frame 30, so without the rewind below the loop would go on from
    // frame 31.
    EXPECT_EQ(Left(out.Render(1))[0], ramp[30]);
    // What /PLAY and /LOOP do: stop, rewind, play.
    out.mixer.Stop(1);
    out.mixer.Rewind(1);
    out.mixer.Play(1, true);
    EXPECT_EQ(Left(out.Render(2)), (std::vector<float>{ramp[0], ramp[1]}));
}

TEST(Mixer, VoicesAddUpAndTheOutputStageAttenuatesEachChannel) {
    MemoryOutput out;
    out.mixer.Attach(0, MonoWave({0.25f, 0.25f}));
    out.mixer.Attach(5, MonoWave({0.125f, 0.125f}));
    // Voice 0 keeps its starting gain of 1. On the right voice 5 gives 0.125 * 0.5 = 0.0625, so
    // the sum 0.3125 doubles to 0.625; on the left 0.375 is halved to 0.1875.
    out.mixer.SetGains(5, 1.0f, 0.5f);
    out.mixer.Play(0, false);
    out.mixer.Play(5, false);
    out.mixer.SetOutputGains(0.5f, 2.0f);
    const auto r = out.Render(2);
    EXPECT_EQ(r[0], (0.25f + 0.125f) * 0.5f);
    EXPECT_EQ(r[1], (0.25f + 0.0625f) * 2.0f);
    // Never past full scale, however many voices.
    for (int v = 10; v < 20; ++v) {
        // Voices 0 and 5 have played out by now. Ten voices at 0.9 sum to 9, still 4.5 after the
        // left output gain of 0.5, so the result must be clipped to 1.
        out.mixer.Attach(v, MonoWave({0.9f}));
        out.mixer.Play(v, false);
    }
    const auto loud = out.Render(1);
    EXPECT_EQ(loud[0], 1.0f);
}

TEST(Mixer, APlayStartsInTheVeryNextBuffer) {
    MemoryOutput out;
    MixerSoundDevice device(out, 4);
    test::ScratchFolder folder;
    const auto b = device.LoadWave(folder.Write("x.wav", test::WavBytes({1, 44100, 16}, test::Pcm16Bytes({1000, 2000}))));
    // Moves the mixer on by a buffer first, so the play is queued in the middle of a run and not
    // before its start.
    out.Render(256);
    device.Stop(b);
    device.Rewind(b);
    device.Play(b, false);
    EXPECT_EQ(out.Render(256)[0], 1000 / 32768.0f);
}

// With nothing playing the mixer does no mixing, yet every block is silence whatever the
// device's buffer held, and the first play after the quiet starts exactly where it is due.
TEST(Mixer, ASilentMixerGivesSilenceAndStartsTheNextPlayOnTime) {
    Mixer mixer(44100, 4);
    std::vector<float> block(2 * 64, 0.75f);
    // The third argument is the device frame the block begins at. The calls pass 1000, 1064 and
    // 1128, each 64 after the last, as an unbroken device would.
    mixer.Render(block.data(), 64, 1000);
    EXPECT_EQ(block, std::vector<float>(2 * 64, 0.0f));
    mixer.Attach(1, MonoWave(Ramp(8)));
    mixer.SetGains(1, 1.0f, 1.0f);
    mixer.Play(1, false);
    mixer.Render(block.data(), 64, 1064);
    EXPECT_EQ(Left(block)[0], Ramp(8)[0]);
    EXPECT_EQ(Left(block)[7], Ramp(8)[7]);
    // The eight samples fill frames 0 to 7; from frame 8 on the rest of the block must be written
    // as silence, not left as it was.
    EXPECT_EQ(Left(block)[8], 0.0f);
    // Played out: silent again, and the gains of a silent block stay out of it.
    std::fill(block.begin(), block.end(), -2.0f);
    mixer.SetOutputGains(0.5f, 0.5f);
    mixer.Render(block.data(), 64, 1128);
    EXPECT_EQ(block, std::vector<float>(2 * 64, 0.0f));
}

TEST(Mixer, AReleasedBufferIsSilentAndItsHandleIsReused) {
    MemoryOutput out;
    MixerSoundDevice device(out, 2);
    test::ScratchFolder folder;
    const auto file = folder.Write("x.wav", test::WavBytes({1, 44100, 16}, test::Pcm16Bytes({16384, 16384})));
    const auto a = device.LoadWave(file);
    const auto b = device.LoadWave(file);
    EXPECT_NE(a, b);
    // The device was made with two voices and both are taken, so a third load throws instead of
    // taking over a sound in use.
    EXPECT_THROW(device.LoadWave(file), ScriptError);  // only two buffers
    // A lowered volume and a running loop are left on the buffer, so that anything carried over to
    // the next owner of the handle would show.
    device.SetVolume(a, -600);
    device.Play(a, true);
    device.Release(a);
    EXPECT_EQ(out.Render(2), std::vector<float>(4, 0.0f));
    device.Play(a, true);  // a released handle does nothing
    EXPECT_EQ(out.Render(1), std::vector<float>(2, 0.0f));
    const auto c = device.LoadWave(file);
    // With b still held, the released handle is the one free, and the new load gets it.
    EXPECT_EQ(c, a);
    EXPECT_EQ(device.GetVolume(c), 0);  // a new buffer starts at full level
}

TEST(SoundPlayerVoice, EachPlayReplacesTheSoundBefore) {
    test::ScratchFolder folder;
    const auto a = folder.Write("a.wav", test::WavBytes({1, 44100, 16}, test::Pcm16Bytes(std::vector<std::int16_t>(500, 1000))));
    // Only two samples, fewer than the four frames rendered below, so the end shows that the
    // replaced sound does not come back.
    const auto b = folder.Write("b.wav", test::WavBytes({1, 44100, 16}, test::Pcm16Bytes({3000, 4000})));
    const auto bad = folder.Write("bad.wav", "not a sound");
    MemoryOutput out;
    MixerSoundPlayer player(out);
    player.Play(a, false);
    EXPECT_EQ(Left(out.Render(10)), std::vector<float>(10, 1000 / 32768.0f));
    player.Play(b, false);
    EXPECT_EQ(Left(out.Render(4)), (std::vector<float>{3000 / 32768.0f, 4000 / 32768.0f, 0, 0}));
    player.Play(a, false);
    out.Render(1);
    player.Play(bad, false);  // nothing plays, and the sound before stops
    EXPECT_EQ(Left(out.Render(2)), std::vector<float>(2, 0.0f));
    // Only the unreadable file leaves a note; the good plays before it add none.
    ASSERT_EQ(out.notes.size(), 1u);
    EXPECT_NE(out.notes[0].find("bad.wav"), std::string::npos);
    player.Play(a, false);
    out.Render(1);
    player.Stop();
    EXPECT_EQ(Left(out.Render(1)), std::vector<float>(1, 0.0f));
}

TEST(SoundPlayerVoice, AWaitingPlayReturnsOnlyAfterTheLastFrameWasMixed) {
    test::ScratchFolder folder;
    const std::size_t frames = 4410;  // 0.1 s
    const auto file = folder.Write("t.wav", test::WavBytes({1, 44100, 16}, test::Pcm16Bytes(test::Noise16(frames))));
    MemoryOutput out;
    MixerSoundPlayer player(out);
    std::atomic<bool> done{false};
    std::atomic<std::size_t> rendered{0};
    // Takes the part of the device, since a waiting play can finish only while another thread
    // renders. A block of 64 frames every 200 microseconds or so runs well ahead of real time,
    // where it would take about 1.45 ms.
    std::thread audio([&] {
        std::vector<float> buf(2 * 64);
        while (!done) {
            out.mixer.Render(buf.data(), 64);
            rendered += 64;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Read before Play, so that the difference covers the blocks rendered while the call waits.
    // 4410 frames need 69 blocks of 64.
    const std::size_t before = rendered;
    player.Play(file, true);
    const std::size_t after = rendered;
    // Must come before the join, as the audio loop ends only on this flag.
    done = true;
    audio.join();
    EXPECT_GE(after - before, frames);
}

TEST(SoundPlayerVoice, WithoutADeviceAWaitingPlayTakesTheSoundsLength) {
    test::ScratchFolder folder;
    // 1600 samples at 8000 Hz last 200 ms, the least time the waiting play may take.
    const auto file = folder.Write("t.wav", test::WavBytes({1, 8000, 16}, test::Pcm16Bytes(std::vector<std::int16_t>(1600))));
    MemoryOutput out;
    // From here Open returns false and LiveMixer returns null, so the player has no mixer to wait
    // on and must keep the time itself.
    out.live = false;
    MixerSoundPlayer player(out);
    auto t0 = std::chrono::steady_clock::now();
    player.Play(file, true);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
    // A missing device is not reported; notes are kept for sounds that cannot be played.
    EXPECT_TRUE(out.notes.empty());
    // Unreadable, or of a rate the device could not take: returns at once, with a note,
    // whether it was to wait or not, as with a device.
    player.Play(folder.Write("bad.wav", "RIFF"), true);
    // The file was written by the line before and is read again here, this time without waiting.
    player.Play(folder.path() / "bad.wav", false);
    // One channel at 1 Hz: the eight samples would last eight seconds if the wait came before the
    // rate check.
    player.Play(folder.Write("slow.wav", test::WavBytes({1, 1, 16}, test::Pcm16Bytes(std::vector<std::int16_t>(8)))), true);
    ASSERT_EQ(out.notes.size(), 3u);
    EXPECT_NE(out.notes[2].find("sample rate of 1 Hz"), std::string::npos) << out.notes[2];
}

TEST(SoundSlotDevice, WithoutADeviceLoadsStillCheckTheirFiles) {
    test::ScratchFolder folder;
    MemoryOutput out;
    out.live = false;
    MixerSoundDevice device(out, 4);
    EXPECT_FALSE(device.Create());
    // A script must get the same error for a bad file whether or not there is a device, so loading
    // reads and checks the file in both cases.
    EXPECT_THROW(device.LoadWave(folder.Write("bad.wav", "text")), ScriptError);
    EXPECT_THROW(device.LoadWave(folder.path() / "missing.wav"), ScriptError);
    EXPECT_THROW(device.LoadWave(folder.Write("slow.wav", test::WavBytes({1, 1, 16}, test::Pcm16Bytes({1})))),
                 ScriptError);
    const auto b = device.LoadWave(folder.Write("x.wav", test::WavBytes({1, 44100, 16}, test::Pcm16Bytes({1}))));
    // A good file still gets a usable handle, and its volume is remembered though nothing will be
    // heard.
    EXPECT_GT(b, 0);
    device.SetVolume(b, -300);
    EXPECT_EQ(device.GetVolume(b), -300);
    device.Play(b, true);
    device.Release(b);
    device.ReleaseDevice();
}

TEST(SoftwareAttenuator, LevelsStandForTheStageDecibels) {
    const struct {
        std::uint16_t level;
        // The same level means different decibels in the two stages: 0xA000 is a step of 10 in the
        // decade stage but 20 * log10(65535 / 40960), about 4.08, in the unit stage. Levels that
        // are not a step of the stage follow that formula. Level 0 is 50 dB in the decade stage
        // and silence in the unit stage.
        double decade, unit;
    } cases[] = {
        {0xF000, 0, 0},  {0xA000, 10, 20 * std::log10(65535.0 / 0xA000)},
        {0x5000, 20, 20 * std::log10(65535.0 / 0x5000)},
        {0x2000, 30, 20 * std::log10(65535.0 / 0x2000)},
        {0x1000, 40, 20 * std::log10(65535.0 / 0x1000)},
        {0x0000, 50, INFINITY},
        {0xE000, 20 * std::log10(65535.0 / 0xE000), 2},
        {0xD000, 20 * std::log10(65535.0 / 0xD000), 4},
        {0xC000, 20 * std::log10(65535.0 / 0xC000), 6},
        {0xB000, 20 * std::log10(65535.0 / 0xB000), 8},
        {0xFFFF, 0, 0},
        {0x8000, 20 * std::log10(65535.0 / 0x8000), 20 * std::log10(65535.0 / 0x8000)},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DecadeStageDecibels(c.level), c.decade) << std::hex << c.level;
        EXPECT_DOUBLE_EQ(UnitStageDecibels(c.level), c.unit) << std::hex << c.level;
    }
}

TEST(SoftwareAttenuator, TheRequestsOfAScriptAttenuateTheMixPerEar) {
    // Stage levels as LEFT, RIGHT and MONO set them (low word left, high word right).
    const struct {
        const char* request;
        // For LEFT 37 the low words 0x2000 and 0xC000 give 30 + 6 = 36 on the left, as unit steps
        // are 2 dB apart; the high words 0x0000 and 0xF000 give 50 + 0 on the right.
        std::uint32_t decade, unit;
        double left, right;  // dB
    } cases[] = {
        {"nothing set", 0xF000F000, 0xF000F000, 0, 0},
        {"LEFT 37", 0x00002000, 0xF000C000, 36, 50},
        {"RIGHT 0", 0xF0000000, 0xF000F000, 50, 0},
        {"MONO 20 45", 0x10005000, 0xD000F000, 20, 44},
        {"MONO 50 49", 0x10000000, 0xB000F000, 50, 48},
    };
    for (const auto& c : cases) {
        MemoryOutput out;
        SoftwareAttenuator att(out.mixer);
        EXPECT_EQ(att.Count(), 2u);
        EXPECT_EQ(att.Technology(0), 8);
        EXPECT_EQ(att.Technology(1), 32);
        // The first case sets nothing, so it checks the levels a new attenuator starts with.
        if (c.decade != 0xF000F000 || c.unit != 0xF000F000) {
            att.SetVolume(0, c.decade);
            att.SetVolume(1, c.unit);
        }
        EXPECT_EQ(att.GetVolume(0), c.decade);
        EXPECT_EQ(att.GetVolume(1), c.unit);
        // The decibels of the two stages add up for each side, which is the same as multiplying
        // their gains.
        EXPECT_DOUBLE_EQ(att.Decibels().first, c.left) << c.request;
        EXPECT_DOUBLE_EQ(att.Decibels().second, c.right) << c.request;
        // The voice itself plays at gain 1, so what is missing from 0.5 in the output comes from
        // the attenuator alone.
        out.mixer.Attach(1, MonoWave({0.5f}));
        out.mixer.Play(1, false);
        const auto r = out.Render(1);
        // Decibels become a gain by 10^(-dB / 20): 20 dB leaves a tenth, so 0.5 comes out as 0.05.
        EXPECT_FLOAT_EQ(r[0], static_cast<float>(0.5 * std::pow(10.0, -c.left / 20))) << c.request;
        EXPECT_FLOAT_EQ(r[1], static_cast<float>(0.5 * std::pow(10.0, -c.right / 20))) << c.request;
    }
}

}  // namespace
}  // namespace qelvo
