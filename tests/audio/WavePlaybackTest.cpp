#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/TextTools.h"
#include "fakes/Fakes.h"

namespace qelvo {
namespace {

using test::Rig;

constexpr std::uint16_t kDecade = 8, kUnit = 32;

// A rig whose machine has the two attenuator stages, at ids 0 (decade) and 1 (unit).
struct AttenuatorRig : Rig {
    explicit AttenuatorRig(std::uint32_t level = 0xF000F000) {
        aux.devices = {{kDecade, level}, {kUnit, level}};
        form->SurveyAuxDevices();
    }
    std::uint32_t Decade() { return aux.devices[0].level; }
    std::uint32_t Unit() { return aux.devices[1].level; }
};

TEST(AttenuatorSurvey, FindsTheStagesByTechnologyAndTheLastOfAKindWins) {
    const struct {
        std::vector<std::uint16_t> technologies;
        unsigned decade, unit;
    } cases[] = {
        {{}, 0, 0},
        {{kDecade, kUnit}, 0, 1},
        {{kUnit, kDecade}, 1, 0},
        {{0, kUnit, kDecade, kDecade, 5}, 3, 1},
        {{kUnit}, 0, 0},
        {{1, 2, 4, 16}, 0, 0},
    };
    for (const auto& c : cases) {
        Rig rig;
        for (auto t : c.technologies) rig.aux.devices.push_back({t, 0});
        rig.form->SurveyAuxDevices();
        EXPECT_EQ(rig.state().nDecadeAttenuatorId, c.decade) << c.technologies.size();
        EXPECT_EQ(rig.state().nUnitAttenuatorId, c.unit) << c.technologies.size();
    }
}

TEST(Attenuation, RequestsSetBothStagesPerSide) {
    // Levels: left channel in the low word, right channel in the high word.
    const struct {
        const char* command;
        std::uint32_t decade, unit;
    } cases[] = {
        {"LEFT 37", 0x00002000, 0xF000C000},  // 37 acts as 36: 30 on the decade, 6 on the unit stage
        {"RIGHT 0", 0xF0000000, 0xF000F000},
        {"MONO 20 45", 0x10005000, 0xD000F000},
        {"MONO 0 0", 0xF000F000, 0xF000F000},
        {"MONO 50 49", 0x10000000, 0xB000F000},
        {"MONO 12 3", 0xF000A000, 0xE000E000},
        {"LEFT 60", 0x00000000, 0xF000F000},  // clamped to 50
        {"LEFT -5", 0x0000F000, 0xF000F000},  // clamped to 0
        {"LEFT", 0x0000F000, 0xF000F000},     // a missing request is 0
        {"MONO 7", 0xF000F000, 0xF000C000},
        {"RIGHT +20", 0x50000000, 0xF000F000},
    };
    for (const auto& c : cases) {
        AttenuatorRig rig;
        rig.Command(c.command);
        EXPECT_EQ(rig.Decade(), c.decade) << c.command;
        EXPECT_EQ(rig.Unit(), c.unit) << c.command;
        // The decade stage is written first, each stage once.
        ASSERT_EQ(rig.aux.sets.size(), 2u) << c.command;
        EXPECT_EQ(rig.aux.sets[0].first, 0u);
        EXPECT_EQ(rig.aux.sets[1].first, 1u);
        EXPECT_TRUE(rig.dialogs.shown.empty()) << c.command;  // level 0: no traces
    }
}

TEST(Attenuation, ARequestThatIsNoIntegerKeepsItsSideAsItWas) {
    for (const char* bad : {"abc", "2.5", "40000", "-40000", "1e1", "0x10"}) {
        AttenuatorRig rig(0x12345678);
        rig.Command(std::string("LEFT ") + bad);
        // Left words as they were read, right side set to 50.
        EXPECT_EQ(rig.Decade(), 0x00005678u) << bad;
        EXPECT_EQ(rig.Unit(), 0xF0005678u) << bad;
    }
}

TEST(Attenuation, TracesAtLevelTwoAndAboveAndTheRequestAtLevelFour) {
    const struct {
        int level;
        const char* command;
        std::vector<std::string> texts;
    } cases[] = {
        {1, "MONO abc 60", {}},
        {2, "LEFT 60", {"Tonvik nTroubleshooting AttenuationConversion\rOut of Range: 60"}},
        {2, "MONO -5 abc",
         {"Tonvik nTroubleshooting AttenuationConversion\rOut of Range: -5",
          "Tonvik nTroubleshooting AttenuationConversion\r sRequest not an integer: abc"}},
        {4, "MONO 2.5 10",
         {"attempting to set attenuation to: \r2.5\r10",
          "Tonvik nTroubleshooting AttenuationConversion\r sRequest not an integer: 2.5"}},
    };
    for (const auto& c : cases) {
        AttenuatorRig rig;
        rig.state().nTroubleshooting = c.level;
        rig.form->AttenuationSetting(ItemN(2, c.command), ItemN(3, c.command));
        EXPECT_EQ(rig.dialogs.Texts(), c.texts) << c.command;
    }
}

TEST(Attenuation, WithoutTheStagesBothLevelsGoToDeviceZero) {
    Rig rig;  // no auxiliary devices: both ids stay 0
    rig.Command("LEFT 37");
    ASSERT_EQ(rig.aux.sets.size(), 2u);
    EXPECT_EQ(rig.aux.sets[0], (std::pair<unsigned, std::uint32_t>{0, 0x00002000}));
    EXPECT_EQ(rig.aux.sets[1], (std::pair<unsigned, std::uint32_t>{0, 0xF000C000}));
}

TEST(PlayWave, PlaysAnExistingFileInTheBackgroundWithItsPrefix) {
    Rig rig;
    rig.folder.Write("Sounds/Tone.WAV", "x");
    rig.folder.Write("beep.wav", "x");
    rig.Command("PLAY beep.wav");
    rig.Command("PLAY tone.wav sounds\\");  // a Windows-written prefix, in the wrong case
    ASSERT_EQ(rig.player.calls.size(), 2u);
    EXPECT_EQ(rig.player.calls[0].file, "beep.wav");
    EXPECT_FALSE(rig.player.calls[0].wait);
#if defined(_WIN32)  // the system finds it as written
    EXPECT_EQ(rig.player.calls[1].file, "sounds\\tone.wav");
#else
    EXPECT_EQ(rig.player.calls[1].file, "Sounds/Tone.WAV");
#endif
    EXPECT_FALSE(rig.player.calls[1].wait);
    EXPECT_EQ(rig.player.stops, 0);
}

TEST(PlayWave, ANameThatMatchesNoFilePlaysNothingStopsTheSoundAndSaysSo) {
    const struct {
        const char* command;
        const char* name;
    } cases[] = {
        {"PLAY nothing.wav", "nothing.wav"},
        {"PLAY tone.wav missing\\", "missing\\tone.wav"},  // the prefix is part of the name
        {"SIG", nullptr},  // no name: it only stops the sound
        {"INSTRUCT nothing.wav", "nothing.wav"},
        {"PLAY sub", "sub"},  // a folder is no sound file
        {"STIM nothing.wav", "nothing.wav"},
    };
    for (const auto& c : cases) {
        for (int level : {0, 1}) {
            Rig rig;
            rig.folder.Write("sub/x.wav", "x");
            rig.folder.Write("tone.wav", "x");
            rig.state().nTroubleshooting = level;
            rig.Command(c.command);
            EXPECT_TRUE(rig.player.calls.empty()) << c.command;
            EXPECT_EQ(rig.player.stops, 1) << c.command;
            const std::vector<std::string> reported = c.name ? std::vector<std::string>{c.name} : std::vector<std::string>{};
            EXPECT_EQ(rig.player.notFound, reported) << c.command;
            int logged = 0;
            for (int i = 1; i <= rig.state().nEventLogCount; ++i) {
                const std::string& text = rig.state().EventLogTexts[i];
                if (text.rfind("sound file not found: ", 0) != 0) continue;
                ++logged;
                EXPECT_EQ(text, std::string("sound file not found: ") + (c.name ? c.name : ""));
            }
            EXPECT_EQ(logged, c.name ? level : 0) << c.command << " at level " << level;
            // Not a box in front of the subject.
            for (const auto& shown : rig.dialogs.shown) EXPECT_EQ(shown.text.find("not found"), std::string::npos);
        }
    }
}

TEST(PlayWave, InstructWaitsForTheSoundWithoutPumping) {
    Rig rig;
    rig.folder.Write("intro.wav", "x");
    const long pumps = rig.pump.pumps;
    rig.Command("INST intro.wav");
    ASSERT_EQ(rig.player.calls.size(), 1u);
    EXPECT_EQ(rig.player.calls[0].file, "intro.wav");
    EXPECT_TRUE(rig.player.calls[0].wait);
    EXPECT_EQ(rig.pump.pumps, pumps);
}

TEST(PlayWave, StimStartsTheSoundThenTimesTheResponseFromThere) {
    Rig rig;
    rig.folder.Write("tone.wav", "x");
    const std::uint32_t start = rig.clock.ms;
    rig.Command("STIM tone.wav");
    ASSERT_EQ(rig.player.calls.size(), 1u);
    EXPECT_FALSE(rig.player.calls[0].wait);
    EXPECT_EQ(rig.Var("R"), "00");
    EXPECT_GE(rig.clock.ms - start, 10000u);
}

// The device tells the onset of each start at a fixed time after the call, as a kind.
class OnsetAfterCall : public SoundOnsets {
public:
    OnsetAfterCall(test::FakeClock& clock, SoundOnset::Kind kind, std::int64_t afterUs, int pendingAsks)
        : clock_(clock), kind_(kind), afterUs_(afterUs), pendingAsks_(pendingAsks) {}
    SoundOnset Onset(std::uint64_t) override {
        if (pendingAsks_ > 0) {
            --pendingAsks_;
            return {SoundOnset::Kind::Pending};
        }
        return {kind_, calledUs + afterUs_ - clock_.Microseconds()};
    }
    std::int64_t calledUs = 0;

private:
    test::FakeClock& clock_;
    SoundOnset::Kind kind_;
    std::int64_t afterUs_;
    int pendingAsks_;
};

// STIM's RT and time limit count from the sound's onset where the device measured it; an
// estimate or an unknown onset leaves them counted from the call. A response that comes before
// the onset is known waits for it.
TEST(PlayWave, StimCountsFromTheMeasuredOnsetOfItsSound) {
    using K = SoundOnset::Kind;
    const struct {
        K kind;
        int pendingAsks;
        std::uint32_t keyAtMs;  // 0: no key; the limit of 2 s passes
        const char* rt;
        std::uint32_t tookMs;
    } rows[] = {
        {K::Measured, 0, 500, "0.499", 500},   // 500 ms after the call is 498.549 ms after the onset
        {K::Measured, 3, 500, "0.499", 500},
        {K::Estimated, 0, 500, "0.5", 500},
        {K::Unknown, 0, 500, "0.5", 500},
        {K::Measured, 0, 0, "2", 2001},        // the limit counts from the onset too: 2001.451 ms
        {K::Estimated, 0, 0, "2", 2000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(static_cast<int>(row.kind)) + " key at " + std::to_string(row.keyAtMs));
        Rig rig;
        rig.folder.Write("tone.wav", "x");
        OnsetAfterCall onsets(rig.clock, row.kind, 1451, row.pendingAsks);
        onsets.calledUs = rig.clock.Microseconds();
        rig.player.onsets = &onsets;
        rig.state().sResponseTimeLimit = "2";
        if (row.keyAtMs > 0) rig.pump.After(row.keyAtMs, [&] { rig.form->KeyPressed('a'); });
        const std::uint32_t start = rig.clock.ms;
        rig.Command("STIM tone.wav");
        EXPECT_EQ(rig.Var("RT"), row.rt);
        EXPECT_EQ(rig.clock.ms - start, row.tookMs);
    }
}

TEST(SoundDeviceNote, WithoutADeviceTheEventLogSaysSoOnceFromLevelOne) {
    Rig rig;
    rig.sound.available = false;
    rig.form->FormCreate();
    rig.folder.Write("tone.wav", "x");
    rig.Command("PLAY tone.wav");  // level 0: nothing is logged
    EXPECT_EQ(rig.state().nEventLogCount, 0);
    rig.state().nTroubleshooting = 1;
    rig.form->PlayWave("tone.wav", "");
    rig.form->ParseDxSound("DXSOUND tone.wav /PLAY");
    rig.form->InstructiveAudio("tone.wav");
    int notes = 0;
    for (int i = 1; i <= rig.state().nEventLogCount; ++i)
        if (rig.state().EventLogTexts[i].find("No sound device") != std::string::npos) ++notes;
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(rig.player.calls.size(), 3u);  // the player is still asked: it plays silently
}

TEST(SoundDeviceNote, ADeviceLostMidRunIsLoggedOnceAndTheRunGoesOn) {
    Rig rig;
    rig.form->FormCreate();
    rig.folder.Write("tone.wav", "x");
    rig.state().nTroubleshooting = 1;
    rig.Command("PLAY tone.wav");
    rig.sound.lost = true;
    rig.Command("PLAY tone.wav");
    rig.Command("DXSOUND tone.wav /PLAY");
    rig.Command("SAVE out.txt after");
    int notes = 0;
    for (int i = 1; i <= rig.state().nEventLogCount; ++i)
        if (rig.state().EventLogTexts[i] == "Sound device lost: sounds play silently") ++notes;
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(rig.player.calls.size(), 2u);
    EXPECT_TRUE(rig.folder.Exists("out.txt"));
}

}  // namespace
}  // namespace qelvo
