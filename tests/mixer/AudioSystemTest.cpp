/*
 * Runs an AudioSystem from opening to release on a fake device that renders when the test asks, so
 * block sizes and frame numbers are the test's choice. Rig builds the two together, and Open has
 * to come before any rendering because Start is what hands the fake its renderer. Sounds are short
 * WAV files in a scratch folder; what the device was sent, or the noise itself, is compared with
 * the record file read back through libsndfile. A record is read after the release, the
 * destruction of the system or Finish, when it is complete. Messages are caught from stderr around
 * the calls that print them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "mixer/AudioSystem.h"
#include "mixer/MixRecorder.h"
#include "mixer/WavFiles.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;

// A device the test drives: it renders only when the test says so.
class FakeBackend final : public AudioBackend {
public:
    // When false, Connect refuses with "unplugged", the reason a test later looks for in Fatal().
    bool connects = true;
    // Differs from 44100, the rate the record gets when no device connects, so a test can tell
    // which of the two was used.
    int rate = 48000;
    // Flipped in the middle of a run to make the device disappear.
    bool lost = false;
    // Borrowed from the system, not owned. It stays null until Start, so Render must not be called
    // earlier, and a null here proves that the device was not started.
    AudioRender* render = nullptr;
    bool closed = false;

    std::string Driver() const override { return "fake"; }
    bool Connect(std::string& why) override {
        if (!connects) why = "unplugged";
        return connects;
    }
    int Rate() const override { return rate; }
    int BufferFrames() const override { return 64; }
    bool Start(AudioRender& r, std::string&) override {
        render = &r;
        return true;
    }
    void Close() override { closed = true; }
    bool Lost() const override { return lost; }

    // Samples are interleaved left and right, so 64 frames come back as 128 floats. This form
    // passes no frame number, as a device without a clock would.
    std::vector<float> Render(std::size_t frames) {
        std::vector<float> out(2 * frames);
        render->Render(out.data(), frames);
        return out;
    }
    // As a timed device renders: firstFrame is the device frame of the block's first frame.
    std::vector<float> Render(std::size_t frames, std::uint32_t firstFrame) {
        std::vector<float> out(2 * frames);
        render->Render(out.data(), frames, firstFrame);
        return out;
    }

    // A device with a frame clock: commands are due at `due`.
    struct Clock : Mixer::FrameClock {
        std::uint32_t due = 0;
        std::uint32_t DueFrame() override { return due; }
    } clock;
    // Set before Open in the tests that use it. It switches the clock and the onsets together: an
    // untimed device hands over no clock and knows no onset.
    bool timed = false;
    Mixer::FrameClock* FrameClock() override { return timed ? &clock : nullptr; }
    // Frame F of the stamps is at steady time F * 10 us, the device's own frame F + 5.
    std::optional<FrameOnset> OnsetOfFrame(std::uint32_t frame) const override {
        if (!timed) return std::nullopt;
        FrameOnset o;
        o.measured = true;
        // Widened before multiplying, since a 32-bit frame number times 10 could wrap. Frame 2030
        // gives 20,300 us.
        o.steadyMicros = static_cast<std::int64_t>(frame) * 10;
        o.latencyFrames = 96;
        // The shift by 5 keeps the two counts apart: a caller that reported the stamp instead of
        // the device's own frame would say 2030, not 2035.
        o.serverFrame = frame + 5;
        return o;
    }
};

// Keeps its zeros and empty samples when the file cannot be opened, so the caller's checks on rate
// or size fail instead of the reader.
struct Recorded {
    int rate = 0, channels = 0, format = 0;
    std::vector<float> samples;
};

Recorded ReadRecord(const fs::path& file) {
    Recorded r;
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f) return r;
    r.rate = info.samplerate;
    r.channels = info.channels;
    r.format = info.format;
    // The buffer is sized in samples, frames times channels, while sf_readf_float counts in
    // frames; 100 stereo frames need 200 floats.
    r.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, r.samples.data(), info.frames);
    sf_close(f);
    return r;
}

struct Rig {
    explicit Rig(AudioOptions o = {}) : options(std::move(o)) {
        auto b = std::make_unique<FakeBackend>();
        // Taken before the move, because the system owns the backend from then on. The pointer
        // must not be used once audio has been reset.
        backend = b.get();
        audio = std::make_unique<AudioSystem>(options, std::move(b));
    }
    AudioOptions options;
    FakeBackend* backend;
    std::unique_ptr<AudioSystem> audio;
};

TEST(SoundRecord, HoldsExactlyTheSamplesSentToTheDeviceAfterTheAttenuatorAtTheDevicesRate) {
    test::ScratchFolder folder;
    // 5000 stereo frames at the device's own rate, more than the 4789 rendered below, so the
    // player's sound lasts through the last block.
    const auto tone = folder.Write("n.wav", test::WavBytes({2, 48000, 16}, test::Pcm16Bytes(test::Noise16(2 * 5000))));
    AudioOptions options;
    options.recordFile = (folder.path() / "mix.wav").string();
    Rig rig(options);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(rig.audio->Open());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("runs at 48000 Hz, not 44100 Hz"), std::string::npos) << said;  // the device's rate wins
    EXPECT_TRUE(rig.audio->Fatal().empty());
    // Set before anything is rendered, so a record taken ahead of the attenuator would differ from
    // what the device received.
    rig.audio->Aux().SetVolume(0, 0xA000F000);  // right ear 10 dB down
    rig.audio->Player().Play(tone, false);
    const SoundBufferHandle slot = rig.audio->Device().LoadWave(tone);
    rig.audio->Device().SetPan(slot, -3000);
    rig.audio->Device().Play(slot, true);
    std::vector<float> sent;
    // Uneven sizes, from a single frame to 4096, show that the record joins blocks without a gap
    // or a repeat whatever their length.
    for (std::size_t block : {64, 1, 500, 64, 4096, 64}) {
        const auto part = rig.backend->Render(block);
        sent.insert(sent.end(), part.begin(), part.end());
    }
    rig.audio->Device().ReleaseDevice();  // the program's end: the record is finished and closed
    const Recorded r = ReadRecord(folder.path() / "mix.wav");
    EXPECT_EQ(r.rate, 48000);
    EXPECT_EQ(r.channels, 2);
    EXPECT_EQ(r.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(r.samples.size(), sent.size());
    // No tolerance: the record holds the same floats the device got, not a rounded copy.
    EXPECT_TRUE(r.samples == sent);
    // Two silent streams would also be equal, so at least one sample has to be above or below zero
    // at the peak.
    EXPECT_NE(*std::max_element(sent.begin(), sent.end()), 0.0f);
}

// A device that tells the frame a command reaches it has its clock handed to the mixer: a
// play is heard from its due frame inside the block, not from the block's start.
TEST(DeviceClock, ATimedDeviceHearsAPlayFromTheFrameItIsDue) {
    test::ScratchFolder folder;
    const auto tone = folder.Write("t.wav", test::WavBytes({1, 48000, 16}, test::Pcm16Bytes(test::Noise16(500))));
    Rig rig;
    rig.backend->timed = true;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(rig.audio->Open());
    testing::internal::GetCapturedStderr();
    // Set before the play, since the command takes its due frame when it is given.
    rig.backend->clock.due = 2030;
    rig.audio->Player().Play(tone, false);
    // The block covers frames 2000 to 2063, so a play due at 2030 starts at index 30.
    const auto block = rig.backend->Render(64, 2000);
    int onset = -1;
    for (int f = 0; f < 64 && onset < 0; ++f)
        if (block[2 * static_cast<std::size_t>(f)] != 0.0f) onset = f;
    // Stays -1 if the left ear is silent throughout. The exact 30 also relies on the noise not
    // beginning with a zero sample.
    EXPECT_EQ(onset, 30);
}

// A start's onset: pending until the device renders it, then the device's time and number of
// the frame it began at, with the latency apart (in microseconds at the device's rate); still
// told once the device closed, while a play that was still waiting then never began.
TEST(DeviceClock, AStartsOnsetIsTheDevicesTimeOfItsFrameAndOutlastsTheDevice) {
    using Steady = std::chrono::steady_clock;
    test::ScratchFolder folder;
    const auto tone = folder.Write("t.wav", test::WavBytes({1, 48000, 16}, test::Pcm16Bytes(test::Noise16(500))));
    Rig rig;
    rig.backend->timed = true;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(rig.audio->Open());
    testing::internal::GetCapturedStderr();
    rig.backend->clock.due = 2030;
    const SoundStart start = rig.audio->Player().Play(tone, false);
    ASSERT_TRUE(start.Known());
    // No block has been rendered since the play, so there is no frame to report yet.
    EXPECT_EQ(start.Onset().kind, SoundOnset::Kind::Pending);
    rig.backend->Render(64, 2000);
    // Onset() counts from a moment of its own between the two clock readings, so the exact answer
    // is unknown but bounded: the later reading gives the lower limit and the earlier one the
    // upper.
    const auto told = [&] {
        const auto before = std::chrono::duration_cast<std::chrono::microseconds>(Steady::now().time_since_epoch());
        const SoundOnset o = start.Onset();
        const auto after = std::chrono::duration_cast<std::chrono::microseconds>(Steady::now().time_since_epoch());
        EXPECT_EQ(o.kind, SoundOnset::Kind::Measured);
        // The play began at stamp 2030, which is the device's own frame 2035.
        EXPECT_EQ(o.frame, 2035);
        EXPECT_EQ(o.latencyFrames, 96);
        // 96 frames at 48000 Hz are 2000 us. The latency is told apart and is not part of
        // fromNowMicros, whose limits use the bare 20,300.
        EXPECT_EQ(o.latencyMicros, 2000);
        EXPECT_GE(o.fromNowMicros, 20'300 - after.count());
        EXPECT_LE(o.fromNowMicros, 20'300 - before.count());
    };
    told();
    rig.backend->clock.due = 5000;
    // Due at 5000, while the last block rendered ended at 2063, so this play is still waiting when
    // the device is released.
    const SoundStart waiting = rig.audio->Device().Play(rig.audio->Device().LoadWave(tone), false);
    rig.audio->Device().ReleaseDevice();
    told();
    EXPECT_EQ(waiting.Onset().kind, SoundOnset::Kind::Unknown);
}

TEST(SoundRecord, WithoutADeviceTheMixIsMadeAtTheDevicesPaceAndRecorded) {
    test::ScratchFolder folder;
    const auto noise = test::Noise16(4410);
    const auto tone = folder.Write("t.wav", test::WavBytes({1, 44100, 16}, test::Pcm16Bytes(noise)));
    AudioOptions options;
    options.recordFile = (folder.path() / "mix.wav").string();
    Rig rig(options);
    rig.backend->connects = false;
    testing::internal::CaptureStderr();
    // Succeeds although the device refused, because the record is a use for the mix; without a
    // record file the same refusal makes Open return false.
    EXPECT_TRUE(rig.audio->Open());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("recorded only"), std::string::npos) << said;
    const auto t0 = std::chrono::steady_clock::now();
    rig.audio->Player().Play(tone, true);
    // 4410 frames at 44100 Hz last 100 ms; the limit of 90 leaves some room for timing.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(90));  // took the sound's time
    // Destroying the system finishes the record, which must happen before it is read.
    rig.audio.reset();
    const Recorded r = ReadRecord(folder.path() / "mix.wav");
    EXPECT_EQ(r.rate, 44100);
    // The mix may have run for a while before the play, so leading silence of any length is
    // skipped. This needs a first noise sample that is not zero.
    std::size_t first = 0;
    while (first < r.samples.size() && r.samples[first] == 0.0f) ++first;
    ASSERT_GE(r.samples.size(), first + 2 * noise.size());
    // The mono sound fills both ears, hence two samples per frame, of which the left is compared.
    // At an unchanged rate nothing is resampled, so each value is exactly the 16-bit one divided
    // by 32768.
    for (std::size_t i = 0; i < noise.size(); ++i) ASSERT_EQ(r.samples[first + 2 * i], noise[i] / 32768.0f) << i;
}

// The backend would connect here, so a renderer that is still null shows that Open gave up over
// the file before it started the device. The message has to name both the reason and the path.
TEST(SoundRecord, AFileThatCannotBeWrittenIsRefusedAtStart) {
    test::ScratchFolder folder;
    const fs::path fifo = folder.path() / "pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder.path() / "dir.wav");
    const struct {
        fs::path file;
        const char* says;
    } cases[] = {
        {folder.path() / "no-such-folder" / "mix.wav", "does not exist"},
        {fifo, "not a regular file"},  // opening it would block until someone reads
        {folder.path() / "dir.wav", "not a regular file"},
    };
    for (const auto& c : cases) {
        AudioOptions options;
        options.recordFile = c.file.string();
        Rig rig(options);
        EXPECT_FALSE(rig.audio->Open()) << c.file;
        EXPECT_NE(rig.audio->Fatal().find(c.says), std::string::npos) << rig.audio->Fatal();
        EXPECT_NE(rig.audio->Fatal().find(c.file.string()), std::string::npos) << rig.audio->Fatal();
        EXPECT_EQ(rig.backend->render, nullptr) << "the device was started";
    }
}

TEST(SoundRecord, WhatTheRecordCouldNotTakeIsDroppedNotWaitedForAndSaidAtTheEnd) {
    test::ScratchFolder folder;
    std::string why;
    auto recorder = MixRecorder::Create(folder.path() / "mix.wav", 8000, why);
    ASSERT_TRUE(recorder) << why;
    // More than its buffer holds in one go: as when the disk has fallen behind.
    const std::vector<float> tooMuch(2 * 8000 * 5, 0.25f);
    // Five seconds at 8000 Hz, 40000 frames. A push that does not fit is dropped whole, not cut to
    // the room left, which is why the message counts all 40000.
    recorder->Push(tooMuch.data(), tooMuch.size() / 2);
    const std::vector<float> block(2 * 100, 0.5f);
    // A drop does not end the recording: this smaller block still fits and becomes the file's
    // entire content.
    recorder->Push(block.data(), 100);
    const std::string said = recorder->Finish();
    EXPECT_NE(said.find("lacks 40000 frames"), std::string::npos) << said;
    EXPECT_NE(said.find("mix.wav"), std::string::npos) << said;
    EXPECT_EQ(recorder->Finish(), "");  // once
    const Recorded r = ReadRecord(folder.path() / "mix.wav");
    EXPECT_EQ(r.samples, block);  // what fitted is kept, whole frames only
}

// Naming either a device or a driver makes a failed connection fatal. Open returns false in all
// four cases, so callers have to look at Fatal() to tell a run that must stop from one that goes
// on silently.
TEST(DeviceChoice, OnlyADeviceNobodyAskedForMayFailSilently) {
    const struct {
        const char* device;
        bool driverNamed;
        bool fatal;
    } cases[] = {
        {"", false, false},
        {"", true, true},
        {"Headphones", false, true},
        {"Headphones", true, true},
    };
    for (const auto& c : cases) {
        AudioOptions options;
        options.device = c.device;
        options.driverNamed = c.driverNamed;
        Rig rig(options);
        rig.backend->connects = false;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(rig.audio->Open());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(!rig.audio->Fatal().empty(), c.fatal) << c.device << " " << c.driverNamed;
        if (c.fatal) {
            EXPECT_NE(rig.audio->Fatal().find("unplugged"), std::string::npos) << rig.audio->Fatal();
            EXPECT_NE(rig.audio->Fatal().find(c.device), std::string::npos) << rig.audio->Fatal();
            EXPECT_TRUE(said.empty()) << said;  // main says it, once, and stops
        } else {
            EXPECT_NE(said.find("sounds play silently"), std::string::npos) << said;
        }
        EXPECT_FALSE(rig.audio->Open());  // asked once, answered once
    }
}

TEST(DeviceLoss, ADeviceThatGoesAwayLeavesTheRunSilentSaysSoOnceAndTheRecordCloses) {
    test::ScratchFolder folder;
    const auto tone = folder.Write("t.wav", test::WavBytes({1, 48000, 16}, test::Pcm16Bytes(test::Noise16(480))));
    AudioOptions options;
    options.recordFile = (folder.path() / "mix.wav").string();
    Rig rig(options);
    ASSERT_TRUE(rig.audio->Open());
    rig.audio->Player().Play(tone, false);
    // These 100 frames are all the device takes before it is lost, and they account for the 200
    // samples expected in the record at the end.
    rig.backend->Render(100);
    rig.backend->lost = true;
    EXPECT_TRUE(rig.audio->Device().Lost());
    // Capturing starts after Lost() was asked, so the message has to come from one of the calls
    // below.
    testing::internal::CaptureStderr();
    const auto t0 = std::chrono::steady_clock::now();
    // 480 frames at 48000 Hz are 10 ms, so the limit of two seconds is there to catch a wait for a
    // device that no longer renders.
    rig.audio->Player().Play(tone, true);  // takes the sound's length, silently, and does not hang
    rig.audio->Player().Play(tone, false);
    EXPECT_NO_THROW(rig.audio->Device().LoadWave(tone));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    // Two plays and a load follow the loss, yet just one line may be printed; counting newlines
    // catches a message repeated for each call.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("went away"), std::string::npos) << said;
    rig.audio.reset();
    // The silent plays after the loss add nothing to the record.
    EXPECT_EQ(ReadRecord(folder.path() / "mix.wav").samples.size(), 200u);
}

}  // namespace
}  // namespace qelvo
