/*
 * Checks the DXSOUND command family against a fake sound device, by comparing the device calls a
 * command makes and the slot table it leaves. Naming a file selects its slot, loading the file the
 * first time, and the subcommands after it act on that slot. The current slot, volumes and loaded
 * buffers outlive a command, so most tests build a fresh rig and the order of commands within one
 * matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/Fakes.h"
#include "platform/ScriptError.h"

namespace qelvo {
namespace {

using test::Rig;
using Calls = std::vector<std::string>;

struct SlotRig : Rig {
    SlotRig() {
        for (const char* name : {"noise.wav", "a.wav", "b.wav", "x.wav", "my sound.wav"}) folder.Write(name, "x");
    }
    // Runs one DXSOUND command and returns the device calls it made.
    Calls Dx(const std::string& command) {
        // Cleared first, so the result holds this command's calls alone; slots and buffers from
        // earlier commands stay.
        sound.calls.clear();
        form->ParseDxSound(command);
        return sound.calls;
    }
    int Volume(int handle) { return sound.buffers[handle].volume; }
};

TEST(SoundSlots, ALoopFoundAgainByNameInAnyCase) {
    SlotRig rig;
    // A first naming loads the file and sets pan and volume to 0. Starting a sound is three calls:
    // stop, rewind, play.
    EXPECT_EQ(rig.Dx("DXSOUND noise.wav /LOOP"),
              (Calls{"Load noise.wav", "Pan 1 0", "Volume 1 0", "Stop 1", "Rewind 1", "Play 1 loop"}));
    EXPECT_EQ(rig.state().SoundSlotNames[1], "NOISE.WAV");
    EXPECT_EQ(rig.Dx("BKGRND NOISE.WAV /STOP"), (Calls{"Stop 1"}));
    EXPECT_EQ(rig.state().nSoundSlotCount, 1);
    // The slot named last stays current between commands.
    EXPECT_EQ(rig.Dx("AUDIO /play"), (Calls{"Stop 1", "Rewind 1", "Play 1 once"}));
}

TEST(SoundSlots, EachSubcommandActsOnTheSlotNamedLastBeforeIt) {
    SlotRig rig;
    EXPECT_EQ(rig.Dx("DXSOUND a.wav /PLAY b.wav /LEFT /LOOP"),
              (Calls{"Load a.wav", "Pan 1 0", "Volume 1 0", "Stop 1", "Rewind 1", "Play 1 once", "Load b.wav",
                     "Pan 2 0", "Volume 2 0", "Pan 2 -10000", "Stop 2", "Rewind 2", "Play 2 loop"}));
    EXPECT_EQ(rig.state().nCurrentSoundSlot, 2);
    // /RIGHT comes before any name, so it still acts on slot 2 from the previous command; a.wav is
    // then found in slot 1 without a load.
    EXPECT_EQ(rig.Dx("DXSOUND /RIGHT a.wav /CENTER"), (Calls{"Pan 2 10000", "Pan 1 0"}));
}

TEST(SoundSlots, WithNoCurrentSlotSubcommandsDoNothing) {
    SlotRig rig;
    EXPECT_TRUE(rig.Dx("DXSOUND /PLAY /LOOP /STOP /LEFT /INCREASE /DB -6").empty());
}

TEST(SoundSlots, DecibelsBecomeHundredthsRoundedToEvenAndClamped) {
    // Decibels times 100, ties going to the even neighbour: -0.125 gives -12.5 and so -12, -0.375
    // gives -37.5 and so -38. The result is held within -10000 to 0, so 3 becomes 0.
    const struct {
        const char* db;
        int volume;
    } cases[] = {
        {"-6", -600}, {"3", 0}, {"-120", -10000}, {"-0.125", -12}, {"-0.375", -38}, {"-99.999", -10000},
        {"0", 0},     {"-0.004", 0}, {"-100", -10000}, {"-45.5", -4550},
    };
    for (const auto& c : cases) {
        SlotRig rig;
        rig.Dx(std::string("DXSOUND x.wav /DB ") + c.db);
        EXPECT_EQ(rig.Volume(1), c.volume) << c.db;
    }
}

TEST(SoundSlots, DbConsumesTheNextItemEvenWhenItIsNoNumber) {
    SlotRig rig;
    rig.Dx("DXSOUND x.wav /DB -6");
    EXPECT_EQ(rig.Dx("DXSOUND /DB abc"), Calls{});  // abc is neither a volume nor a slot
    // /PLAY is taken as the value of /DB, so nothing starts playing.
    EXPECT_EQ(rig.Dx("DXSOUND /DB /PLAY"), Calls{});
    EXPECT_EQ(rig.Dx("DXSOUND /DB"), Calls{});
    EXPECT_EQ(rig.Volume(1), -600);
    EXPECT_EQ(rig.state().nSoundSlotCount, 1);
}

TEST(SoundSlots, VolumeStepsStopAtTheEndsOfTheScale) {
    // A step is 50 hundredths of a decibel: -600 rises to -550, while -9980 would fall to -10030
    // and stops at -10000.
    const struct {
        int from;
        const char* step;
        int to;
    } cases[] = {
        {0, "/INCREASE", 0}, {-20, "/INCREASE", 0},       {-600, "/INCREASE", -550},
        {-9980, "/DECREASE", -10000}, {-10000, "/DECREASE", -10000}, {0, "/DECREASE", -50},
    };
    for (const auto& c : cases) {
        SlotRig rig;
        // Naming the file makes slot 1 current, which the volume change below needs.
        rig.Dx("DXSOUND x.wav");
        rig.form->VolumeChange(c.from);
        rig.Dx(std::string("DXSOUND ") + c.step);
        EXPECT_EQ(rig.Volume(1), c.to) << c.from << " " << c.step;
    }
}

TEST(SoundSlots, TwoSpellingsOfOneFileAreTwoSlotsAndQuotesHoldBlanks) {
    SlotRig rig;
    rig.Dx("DXSOUND a.wav .\\a.wav \"my sound.wav\" /PLAY");
    EXPECT_EQ(rig.state().nSoundSlotCount, 3);
    // The slot keeps the name as written, upper-cased, while the device is given the resolved
    // path. Slots are matched by name, hence the second load of one file.
    EXPECT_EQ(rig.state().SoundSlotNames[2], ".\\A.WAV");
    EXPECT_EQ(rig.sound.buffers[2].file, "./a.wav");
    EXPECT_EQ(rig.state().SoundSlotNames[3], "MY SOUND.WAV");
    EXPECT_TRUE(rig.sound.buffers[3].playing);
}

TEST(SoundSlots, ASecondRunFindsTheSlotsWithTheirSettingsAndReadsNoFile) {
    SlotRig rig;
    const std::string script = "DXSOUND noise.wav /DECREASE /LEFT /LOOP\r";
    rig.Run(script);
    rig.Run(script);
    int loads = 0;
    for (const auto& call : rig.sound.calls) loads += call.rfind("Load ", 0) == 0;
    EXPECT_EQ(loads, 1);
    // Slots outlive a run, so the two /DECREASE steps add up: 0, -50, -100.
    EXPECT_EQ(rig.Volume(1), -100);
    EXPECT_EQ(rig.sound.buffers[1].pan, -10000);
    EXPECT_TRUE(rig.sound.buffers[1].looping);
}

TEST(SoundSlots, AFailedLoadEndsTheRunNamingTheFileAndKeepsTheNameWithoutABuffer) {
    // The first file does not exist; the second does, but the device refuses to load it.
    for (const char* file : {"missing.wav", "x.wav"}) {
        SlotRig rig;
        rig.sound.unreadable.insert("x.wav");
        rig.Run(std::string("DXSOUND ") + file + " /LOOP\rSET after 1\r");
        EXPECT_FALSE(rig.HasVar("after")) << file;
        bool named = false;
        for (const auto& text : rig.dialogs.Texts()) named = named || text.find(file) != std::string::npos;
        EXPECT_TRUE(named) << file;
        EXPECT_EQ(rig.state().nSoundSlotCount, 1);
        // Handle 0 marks a slot that has a name but no buffer.
        EXPECT_EQ(rig.state().SoundSlotBuffers[1], 0);
        EXPECT_EQ(rig.state().nCurrentSoundSlot, 1);
        // Naming it again neither retries the load nor plays anything.
        EXPECT_EQ(rig.Dx(std::string("DXSOUND ") + file + " /PLAY /DB -6"), Calls{}) << file;
    }
}

TEST(SoundSlots, TheSlotAfterTheLastShowsMaxSlotsAndLeavesNoCurrentSlot) {
    SlotRig rig;
    auto& s = rig.state();
    // The table is filled by hand, from index 1, with handle equal to slot number, so "Stop 7"
    // below means slot S7.
    for (int i = 1; i <= InterpreterState::kSoundSlotCapacity; ++i) {
        s.SoundSlotNames[i] = "S" + std::to_string(i);
        s.SoundSlotBuffers[i] = i;
    }
    s.nSoundSlotCount = InterpreterState::kSoundSlotCapacity;
    // x.wav finds no room, so its /PLAY reaches no slot; s7 then matches S7 and /LOOP works as
    // usual.
    EXPECT_EQ(rig.Dx("DXSOUND x.wav /PLAY s7 /LOOP"), (Calls{"Stop 7", "Rewind 7", "Play 7 loop"}));
    EXPECT_EQ(rig.dialogs.Texts(), std::vector<std::string>{"LoadWaveIntoNewSlot\rmax slots"});
    EXPECT_EQ(s.nSoundSlotCount, InterpreterState::kSoundSlotCapacity);
    rig.Dx("DXSOUND another.wav");
    EXPECT_EQ(s.nCurrentSoundSlot, 0);
}

TEST(SoundSlots, ALongCommandIsWalkedOnce) {
    SlotRig rig;
    std::string command = "DXSOUND x.wav";
    for (int i = 0; i < 100000; ++i) command += " /INCREASE";
    rig.Dx(command);
    EXPECT_EQ(rig.Volume(1), 0);
    // Three calls load the file and set pan and volume; the other 100000 are one per /INCREASE,
    // made even though the volume is already at its top.
    EXPECT_EQ(rig.sound.calls.size(), 100003u);
}

}  // namespace
}  // namespace qelvo
