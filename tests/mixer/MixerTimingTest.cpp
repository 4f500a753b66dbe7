#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "mixer/Mixer.h"

namespace qelvo {
namespace {

// A device clock the test sets: every command queued takes the current value as its due frame.
struct SetClock : Mixer::FrameClock {
    std::uint32_t due = 0;
    std::uint32_t DueFrame() override { return due; }
};

std::shared_ptr<const Wave> Ones(std::size_t n) {
    auto w = std::make_shared<Wave>();
    w->channels = 1;
    w->rate = 44100;
    w->samples.assign(n, 0.5f);
    return w;
}

// The first frame of the block whose left channel is not silent, or -1.
int Onset(const std::vector<float>& block) {
    for (std::size_t i = 0; i < block.size(); i += 2)
        if (block[i] != 0.0f) return static_cast<int>(i / 2);
    return -1;
}

std::vector<float> RenderAt(Mixer& m, std::size_t frames, std::uint32_t first) {
    std::vector<float> out(2 * frames);
    m.Render(out.data(), frames, first);
    return out;
}

TEST(MixerTiming, ACommandStartsAtTheFrameItIsDueAtWithinTheBlock) {
    const struct {
        std::uint32_t due, first;
        int onsetInFirstBlock;  // -1: not in the first block
        int onsetInSecondBlock;
    } cases[] = {
        {1000, 1000, 0, -1},            // due at the block's start
        {1037, 1000, 37, -1},           // inside the block
        {1063, 1000, 63, -1},           // the block's last frame
        {1064, 1000, -1, 0},            // the next block's first frame: waits for it
        {1100, 1000, -1, 36},           // inside the next block
        {900, 1000, 0, -1},             // late: at once
        {5, 0xFFFFFFF0u, 21, -1},       // across the wrap of the device counter
    };
    for (const auto& c : cases) {
        Mixer m(44100, 2);
        SetClock clock;
        m.SetFrameClock(&clock);
        clock.due = c.due;
        m.Attach(1, Ones(1000));
        const Mixer::Ticket ticket = m.Play(1, false);
        EXPECT_EQ(m.StartOf(ticket).state, Mixer::Start::State::Pending);
        const auto a = RenderAt(m, 64, c.first);
        if (c.onsetInFirstBlock < 0) {
            EXPECT_EQ(m.StartOf(ticket).state, Mixer::Start::State::Pending) << "due " << c.due;
        }
        const auto b = RenderAt(m, 64, c.first + 64);
        EXPECT_EQ(Onset(a), c.onsetInFirstBlock) << "due " << c.due;
        if (c.onsetInFirstBlock < 0) {
            EXPECT_EQ(Onset(b), c.onsetInSecondBlock) << "due " << c.due;
        }
        // The start the mixer reports is the frame the first sample went out at, exactly.
        const std::uint32_t heard = c.onsetInFirstBlock >= 0 ? c.first + static_cast<std::uint32_t>(c.onsetInFirstBlock)
                                                             : c.first + 64 + static_cast<std::uint32_t>(c.onsetInSecondBlock);
        const Mixer::Start start = m.StartOf(ticket);
        EXPECT_EQ(start.state, Mixer::Start::State::Begun) << "due " << c.due;
        EXPECT_EQ(start.frame, heard) << "due " << c.due;
    }
}

// A play of a voice without a sound never begins; an untimed device's starts count the frames
// rendered; a ticket far behind (its record reused by a later play) is no longer told; closing
// the device forgets no start that began.
TEST(MixerTiming, StartsThatNeverSoundAndUntimedStartsAreToldAsSuch) {
    Mixer m(44100, 3);
    const Mixer::Ticket empty = m.Play(2, false);
    m.Attach(1, Ones(1000));
    std::vector<float> out(2 * 100);
    m.Render(out.data(), 100);
    EXPECT_EQ(m.StartOf(empty).state, Mixer::Start::State::Never);
    const Mixer::Ticket second = m.Play(1, false);
    m.Render(out.data(), 100);
    EXPECT_EQ(m.StartOf(second).state, Mixer::Start::State::Begun);
    EXPECT_EQ(m.StartOf(second).frame, 100u);
    Mixer::Ticket last = 0;
    for (int i = 0; i < 2000; ++i) last = m.Play(1, false);
    m.Render(out.data(), 100);
    EXPECT_EQ(m.StartOf(last).state, Mixer::Start::State::Begun);
    EXPECT_EQ(m.StartOf(second).state, Mixer::Start::State::Never);
    // The device closes: what began is still told, what waited never began.
    const Mixer::Ticket waiting = m.Play(1, false);
    m.Reset();
    EXPECT_EQ(m.StartOf(last).state, Mixer::Start::State::Begun);
    EXPECT_EQ(m.StartOf(waiting).state, Mixer::Start::State::Never);
}

// At its onset frame a sound begins with its first sample, wherever in the block that frame
// falls, and goes on sample by sample into the next block.
TEST(MixerTiming, ASoundDueInsideABlockBeginsThereWithItsFirstSample) {
    auto ramp = std::make_shared<Wave>();
    ramp->channels = 1;
    ramp->rate = 44100;
    for (int k = 0; k < 200; ++k) ramp->samples.push_back(static_cast<float>(k + 1) / 1024.0f);
    for (const std::uint32_t onset : {0u, 1u, 37u, 63u}) {
        Mixer m(44100, 2);
        SetClock clock;
        m.SetFrameClock(&clock);
        clock.due = 5000 + onset;
        m.Attach(1, ramp);
        m.Play(1, false);
        auto both = RenderAt(m, 64, 5000);
        const auto next = RenderAt(m, 64, 5064);
        both.insert(both.end(), next.begin(), next.end());
        for (std::uint32_t f = 0; f < 128; ++f) {
            const float want = f < onset ? 0.0f : ramp->samples[f - onset];
            ASSERT_EQ(both[2 * f], want) << "onset " << onset << ", frame " << f;
        }
    }
}

TEST(MixerTiming, TimedCommandsKeepTheirOrderAndEachActsAtItsFrame) {
    Mixer m(44100, 2);
    SetClock clock;
    m.SetFrameClock(&clock);
    m.Attach(1, Ones(1000));
    clock.due = 10;
    m.Play(1, true);
    clock.due = 20;
    m.SetGains(1, 0.5f, 0.25f);
    clock.due = 30;
    m.Stop(1);
    clock.due = 5;  // stamped earlier than the one before it: never applied before it
    m.SetGains(1, 1.0f, 1.0f);
    const auto out = RenderAt(m, 64, 0);
    for (int f = 0; f < 64; ++f) {
        const float want = f < 10 ? 0.0f : f < 20 ? 0.5f : f < 30 ? 0.25f : 0.0f;
        EXPECT_EQ(out[2 * f], want) << "frame " << f;
        EXPECT_EQ(out[2 * f + 1], f < 10 ? 0.0f : f < 20 ? 0.5f : f < 30 ? 0.125f : 0.0f) << "frame " << f;
    }
}

TEST(MixerTiming, AStampSecondsAwayIsTakenAsAClockThatJumpedAndAppliedAtOnce) {
    Mixer m(44100, 2);
    SetClock clock;
    m.SetFrameClock(&clock);
    clock.due = 10 * 44100;
    m.Attach(1, Ones(1000));
    m.Play(1, false);
    EXPECT_EQ(Onset(RenderAt(m, 64, 0)), 0);
}

TEST(MixerQueue, CommandsBeyondTheRingWaitInOrderAndNoneIsLost) {
    // A device that stalls while the script goes on queuing: every command still arrives.
    Mixer m(44100, 3);
    m.Attach(1, Ones(100000));
    m.Attach(2, Ones(100000));
    Mixer::Ticket last = 0;
    for (int i = 0; i < 20000; ++i) {
        m.SetGains(1, static_cast<float>(i % 7) / 8.0f, 0.0f);
        last = m.Play(2, i % 2 == 0);
    }
    m.SetGains(1, 0.75f, 0.0f);
    m.Play(1, true);
    std::vector<float> out(2 * 16);
    // A waiting play polls Finished, which hands on what waits, as every new command does.
    for (int k = 0; k < 10; ++k) {
        (void)m.Finished(2, last);
        m.Render(out.data(), 16);
    }
    EXPECT_FALSE(m.Finished(2, last));  // the last play of voice 2 is under way
    // Voice 1 at 0.75 and voice 2 at its unchanged gain of 1.
    EXPECT_FLOAT_EQ(out[0], 0.5f * 0.75f + 0.5f);
}

}  // namespace
}  // namespace qelvo
