#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <optional>

#include "walk/ScriptCheck.h"
#include "engine/CommandLine.h"
#include "adapters/sim/OutputFolder.h"
#include "adapters/sim/VirtualClock.h"
#include "platform/FileAccess.h"
#include "system/SystemFiles.h"
#include "system/AppendFile.h"
#include "sim/SimFixture.h"
#include "sim/StatCalls.h"

namespace qelvo::sim::test {
namespace {

bool HasWarning(const SimOutcome& o, const std::string& part) {
    for (const auto& w : o.report.warnings())
        if (w.text.find(part) != std::string::npos) return true;
    return false;
}

std::string Warnings(const SimOutcome& o) {
    std::string all;
    for (const auto& w : o.report.warnings()) all += w.firstPlace + ": " + w.text + "\n";
    for (const auto& e : o.report.runErrors) all += "error: " + e + "\n";
    return all;
}

TEST(VirtualClock, TheTimeOfDayRunsOnWithTheCounterAcrossMidnightAndTheYear) {
    VirtualClock clock({2026, 12, 31, 23, 59, 59, 500});
    EXPECT_EQ(clock.Milliseconds(), 0u);
    clock.AdvanceMicroseconds(600'400);
    EXPECT_EQ(clock.Milliseconds(), 600u);
    EXPECT_EQ(clock.Microseconds(), 600'400);
    const LocalDateTime t = clock.Now();
    EXPECT_EQ(t.year, 2027);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.millisecond, 100);
    clock.AdvanceTo(100);  // never backwards
    EXPECT_EQ(clock.Microseconds(), 600'400);
}

// Waits, answers, time-outs and a sound played to its end all move the virtual clock,
// and RT, "time" and /TIME read it.
TEST(SimulatedRun, EveryWaitMovesTheVirtualClockAndTheResponsesAreTimedOnIt) {
    Experiment e;
    e.Write("quarter.wav", Wav(8000, 2000));  // 0.25 s
    const SimOutcome o = e.Run(
        "WAIT 1.5\r\n"
        "SAVE r.txt %time\r\n"
        "READ\r\n"
        "SAVE r.txt %R %RT %RESPONSE\r\n"
        "INSTRUCT quarter.wav\r\n"
        "SAVE r.txt /TIME /DATE\r\n"
        "READ 0.05\r\n"
        "SAVE r.txt %R %RT %RESPONSE\r\n",
        "rt=0.6,0 keys=1");
    EXPECT_EQ(o.status, 0) << Warnings(o);
    // "time" is the start of the command before (a command is expanded before it stamps it).
    EXPECT_EQ(e.Out("r.txt"),
              "23:59:58\t\r\n"
              "1\t0.6\tk\t1\t49\t\r\n"
              "00:00:00\t2026\\12\\23\t\r\n"
              "00\t0.05\tt\t00\t0.05\t\r\n");
    EXPECT_EQ(o.virtualMicros, 2'400'000);
    EXPECT_EQ(o.report.readsAnswered, 1u);
    EXPECT_EQ(o.report.readsTimedOut, 1u);
    EXPECT_EQ(o.ended, "end of script");
}

// The report counts each READ as the core reports its end, also one whose limit rounds to
// no time at all and so ends before the queue is ever looked at.
TEST(SimulatedRun, EveryReadIsCountedByHowItEnded) {
    Experiment e;
    const SimOutcome o = e.Run("READ 0.0001\r\nREAD 0.0004\r\nREAD 2\r\nREAD\r\nREAD 0.1\r\n", "rt=0.5,0 keys=1");
    EXPECT_EQ(o.status, 0) << Warnings(o);
    EXPECT_EQ(o.report.readsTimedOut, 3u);  // the two of no time, and the one of 0.1 s
    EXPECT_EQ(o.report.readsAnswered, 2u);
    EXPECT_EQ(o.virtualMicros, 1'100'000);
}

TEST(SimulatedRun, ClicksGoToTheBoxesShownAndDialogsAreAnswered) {
    Experiment e;
    e.Write("a.png", Png());
    e.Write("b.png", Png());
    const SimOutcome o = e.Run(
        "FORMAT 2\r\n"
        "PICTURE a.png | PICTURE b.png\r\n"
        "READ | SAVE r.txt %RESPONSE\r\n"
        "READ | SAVE r.txt %RESPONSE\r\n"
        "READ | SAVE r.txt %RESPONSE\r\n"
        "MESSAGE hello\r\n"
        "ASK \"Subject?\" S01 | SAVE r.txt %ASK\r\n"
        "YESNO \"Again?\" | SAVE r.txt %yesno\r\n",
        "clicks ask=S99", 11);
    EXPECT_EQ(o.status, 0) << Warnings(o);
    const std::string r = e.Out("r.txt");
    for (std::size_t at = 0, n = 0; n < 3; ++n) {
        const std::size_t end = r.find("\r\n", at);
        const std::string record = r.substr(at, end - at);
        EXPECT_TRUE(record == "m\t1\t" || record == "m\t2\t") << record;
        at = end + 2;
    }
    EXPECT_NE(r.find("S99\t\r\n"), std::string::npos);
    EXPECT_TRUE(r.find("yes\t\r\n") != std::string::npos || r.find("no\t\r\n") != std::string::npos) << r;
    EXPECT_EQ(o.report.messages, 1u);
    EXPECT_EQ(o.report.asks, 1u);
    EXPECT_EQ(o.report.yesNo, 1u);
    EXPECT_EQ(o.report.readsAnswered, 3u);
}

// Nothing in the experiment's folder changes; the output folder holds what the real run
// would have left, and later reads see it.
TEST(SimulatedRun, EveryWriteRenameAndDeleteLandsInTheOutputFolder) {
    Experiment e;
    e.Write("results.txt", "old\t\r\n");
    e.Write("sub/keep.txt", "k");
    e.Write("a.txt", "A");
    e.Write("b.txt", "B");
    e.Write("run.lst", "");
    fs::create_directories(e.root / "elsewhere");
    const std::string outside = (e.root / "elsewhere" / "x.txt").string();
    const auto before = Snapshot(e.folder);
    const SimOutcome o = e.Run(
        "TROUBLE 1\r\n"
        "SAVE RESULTS.TXT new\r\n"
        "SAVE made.txt 1 | SAVE MADE.TXT 2\r\n"
        "SAVE " +
        outside +
        " far\r\n"
        "SAVE sub\\S01.txt x\r\n"
        "DELETE a.txt\r\n"
        "RENAME b.txt a.txt\r\n"
        "RENAME a.txt results.txt\r\n"
        "SAVE gen.lst \"SAVE results.txt from-generated\"\r\n"
        "CALL . gen.lst\r\n"
        "START notes.txt\r\n"
        "HALT\r\n");
    EXPECT_EQ(o.status, 0) << Warnings(o);
    auto after = Snapshot(e.folder);
    after["run.lst"] = before.at("run.lst");  // the fixture rewrote the script itself
    EXPECT_EQ(after, before);

    EXPECT_EQ(e.Out("results.txt"), "old\t\r\nnew\t\r\nfrom-generated\t\r\n");
    EXPECT_EQ(e.Out("sub/S01.txt"), "x\t\r\n");
    EXPECT_EQ(e.Out("made.txt"), "1\t\r\n2\t\r\n");  // found again case-blind, as in a real folder
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(ReadFile(e.out / "outside" / fs::path(outside).relative_path()), "far\t\r\n");
    EXPECT_EQ(e.Out("a.txt"), "B");  // a.txt was deleted, then b.txt renamed onto the free name
    EXPECT_FALSE(fs::exists(e.out / "b.txt"));
    EXPECT_NE(e.Out("TonvikEventLog.txt").find(" SAVE RESULTS.TXT new"), std::string::npos);
    // The second rename found results.txt there, as the real run would, and said so; the
    // other two messages are the opening traces of level 1 (into gen.lst and back).
    EXPECT_EQ(o.report.messages, 3u);
    ASSERT_EQ(o.report.starts.size(), 1u);
    EXPECT_NE(o.report.starts[0].find("START notes.txt"), std::string::npos);
    std::set<std::string> listed;
    for (const auto& f : o.files) listed.insert(f.shadow.lexically_relative(e.out).generic_string());
    EXPECT_EQ(listed, (std::set<std::string>{"results.txt", "made.txt", "outside" / fs::path(outside).relative_path(),
                                             "sub/S01.txt", "a.txt", "b.txt", "gen.lst", "TonvikEventLog.txt"}));
}

// The output folder keeps the files it appends to open between appends: a file the run
// deletes or renames is let go, so that the next record makes a new file as it would for real.
TEST(SimulatedRun, ARecordAfterADeleteOrARenameMakesANewFile) {
    Experiment e;
    const SimOutcome o = e.Run(
        "SAVE r.txt 1 | RENAME r.txt s.txt | SAVE r.txt 2\r\n"
        "SAVE q.txt 1 | DELETE q.txt | SAVE q.txt 2\r\n");
    EXPECT_EQ(o.status, 0) << Warnings(o);
    EXPECT_EQ(e.Out("r.txt"), "2\t\r\n");
    EXPECT_EQ(e.Out("s.txt"), "1\t\r\n");
    EXPECT_EQ(e.Out("q.txt"), "2\t\r\n");
}

TEST(SimulatedRun, PicturesAndSoundsAreFoundWhereTheRunPutThem) {
    Experiment e;
    e.Write("old.png", Png());
    e.Write("cue.wav", Wav(8000, 4000));  // 0.5 s
    const SimOutcome o = e.Run(
        "RENAME old.png new.png\r\n"
        "PICTURE new.png\r\n"
        "PICTURE old.png\r\n"
        "RENAME cue.wav moved.wav\r\n"
        "INSTRUCT moved.wav\r\n"
        "DELETE moved.wav\r\n"
        "INSTRUCT moved.wav\r\n");
    EXPECT_EQ(o.status, 0) << Warnings(o);
    EXPECT_EQ(o.virtualMicros, 500'000) << "the renamed sound plays once, the deleted one not at all";
    EXPECT_TRUE(HasWarning(o, "picture file not found: old.png")) << Warnings(o);
    EXPECT_TRUE(HasWarning(o, "sound file not found: moved.wav")) << Warnings(o);
    EXPECT_FALSE(HasWarning(o, "new.png")) << Warnings(o);
    EXPECT_TRUE(fs::exists(e.folder / "old.png"));
    EXPECT_TRUE(fs::exists(e.folder / "cue.wav"));
}

TEST(SimulatedRun, AWriteIntoAFolderThatDoesNotExistFailsAsItWouldForReal) {
    Experiment e;
    const SimOutcome o = e.Run("SAVE nowhere\\r.txt x\r\nSAVE r.txt never\r\n");
    EXPECT_EQ(o.status, 1);
    ASSERT_EQ(o.report.runErrors.size(), 1u);
    EXPECT_NE(o.report.runErrors[0].find("nowhere"), std::string::npos);
    EXPECT_FALSE(fs::exists(e.out / "nowhere"));
    EXPECT_FALSE(fs::exists(e.out / "r.txt"));
    // Neither file was made, and a delete of what is not there changes nothing: none is listed.
    EXPECT_TRUE(o.files.empty()) << ReportText(e.Options(), o);
    EXPECT_TRUE(e.Run("DELETE none.txt\r\n").files.empty());
}

// The window's decoder refuses a picture that claims more than it may take, and the run
// ends with that error; the dry run must not pass such a file.
TEST(SimulatedRun, APictureThatClaimsAHugeSizeEndsTheRunAsTheWindowWould) {
    auto png = [](std::uint32_t w, std::uint32_t h) {
        std::string s = Png();
        for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(16 + i)] = static_cast<char>((w >> (24 - 8 * i)) & 0xFF);
        for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(20 + i)] = static_cast<char>((h >> (24 - 8 * i)) & 0xFF);
        return s;
    };
    std::string bmp = "BM" + std::string(24, '\0');
    bmp[18] = bmp[22] = '\xA0';  // 100000 = 0x186A0
    bmp[19] = bmp[23] = '\x86';
    bmp[20] = bmp[24] = '\x01';
    const struct {
        const char* name;
        std::string bytes;
        const char* claim;  // nullptr: shown
    } cases[] = {
        {"huge.png", png(100000, 100000), "100000 x 100000"},
        {"huge.bmp", bmp, "100000 x 100000"},
        {"huge.gif", std::string("GIF89a\xFF\xFF\xFF\xFF\0\0\0", 13), "65535 x 65535"},
        // A JPEG's frame header comes after its other segments: here a JFIF one and 2 KB of Exif.
        {"huge.jpg",
         std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xFF\xE1\x08\x02", 24) +
             std::string(0x0800, 'x') + std::string("\xFF\xC0\0\x11\x08\xEA\x60\xEA\x60\x03", 10),
         "60000 x 60000"},
        {"wide.png", png(6000, 6000), "6000 x 6000"},  // 137 MB at 4 bytes a pixel
        {"fine.png", Png(5000, 5000), nullptr},        // 95 MB
    };
    for (const auto& c : cases) {
        Experiment e;
        e.Write(c.name, c.bytes);
        const SimOutcome o = e.Run(std::string("PICTURE ") + c.name + "\r\nSAVE r.txt after\r\n");
        if (!c.claim) {
            EXPECT_EQ(o.status, 0) << c.name << "\n" << Warnings(o);
            continue;
        }
        EXPECT_EQ(o.status, 1) << c.name;
        ASSERT_EQ(o.report.runErrors.size(), 1u) << c.name << "\n" << Warnings(o);
        EXPECT_NE(o.report.runErrors[0].find(std::string("it claims ") + c.claim + " pixels"), std::string::npos)
            << o.report.runErrors[0];
        EXPECT_FALSE(fs::exists(e.out / "r.txt")) << c.name;
    }
}

// Files whose header looks right but which the window's decoder cannot show, and a sound the
// device cannot load: the dry run decodes them as the real run does and ends where it ends.
TEST(SimulatedRun, MediaTheRealRunCannotLoadEndTheDryRunToo) {
    auto put = [](std::string& s, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // A 2 x 2 24-bit BMP with its header fields open to change.
    auto bmp = [&](std::int32_t w, std::int32_t h, std::uint32_t bpp, std::uint32_t offset) {
        std::string s = "BM";
        put(s, 70, 4);
        put(s, 0, 4);
        put(s, offset, 4);
        put(s, 40, 4);
        put(s, static_cast<std::uint32_t>(w), 4);
        put(s, static_cast<std::uint32_t>(h), 4);
        put(s, 1, 2);
        put(s, bpp, 2);
        for (int i = 0; i < 6; ++i) put(s, 0, 4);
        return s + std::string(16, '\x40');
    };
    std::string zeroPng = Png(1, 1);
    for (int i = 16; i < 24; ++i) zeroPng[static_cast<std::size_t>(i)] = '\0';
    std::string ico;
    put(ico, 0, 2), put(ico, 1, 2), put(ico, 1, 2);
    ico += std::string("\x10\x10\0\0", 4);
    put(ico, 1, 2), put(ico, 32, 2), put(ico, 4096, 4), put(ico, 22, 4);
    ico += "not an icon's bitmap";
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xFF\xDB\0\x43\0", 25);
    const struct {
        const char* name;
        std::string bytes;
        bool shown;
    } cases[] = {
        {"fine.bmp", bmp(2, 2, 24, 54), true},
        {"topdown.bmp", bmp(2, -2, 24, 54), true},
        {"bpp0.bmp", bmp(2, 2, 0, 54), false},
        {"negative.bmp", bmp(-2, -2, 24, 54), false},
        // The decoder reads the rows that follow the header whatever the offset says: shown.
        {"offset.bmp", bmp(2, 2, 24, 0x7FFFFFF0u), true},
        {"nopalette.bmp", bmp(2, 2, 8, 54), false},
        {"icon.ico", ico, false},
        {"cut.jpg", jpeg, false},
        {"zero.png", zeroPng, false},
        {"plain.wmf", std::string("\1\0\x09\0\0\x03", 6) + std::string(40, '\xEE'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Experiment e;
        e.Write(c.name, c.bytes);
        // The window's own decoder decides; the case must be what it says.
        ASSERT_EQ(Media().ProbePicture(e.folder / c.name).ok, c.shown);
        const SimOutcome o = e.Run(std::string("PICTURE ") + c.name + "\r\nSAVE r.txt after\r\n");
        EXPECT_EQ(o.status, c.shown ? 0 : 1) << Warnings(o);
        EXPECT_EQ(fs::exists(e.out / "r.txt"), c.shown);
        if (!c.shown) {
            ASSERT_EQ(o.report.runErrors.size(), 1u) << Warnings(o);
            EXPECT_NE(o.report.runErrors[0].find(std::string("Cannot show the picture file ")), std::string::npos)
                << o.report.runErrors[0];
        }
    }

    // A 1 Hz sound cannot be brought to the device rate: a slot that loads it ends the run,
    // and a single play says so and plays nothing, as they do for real.
    Experiment e;
    e.Write("slow.wav", Wav(1, 10));
    const SimOutcome slot = e.Run("DXSOUND slow.wav\r\nSAVE r.txt after\r\n");
    EXPECT_EQ(slot.status, 1) << Warnings(slot);
    ASSERT_EQ(slot.report.runErrors.size(), 1u) << Warnings(slot);
    EXPECT_NE(slot.report.runErrors[0].find("cannot be converted to the device rate of 44100 Hz"), std::string::npos)
        << slot.report.runErrors[0];
    EXPECT_FALSE(fs::exists(e.out / "r.txt"));
    const SimOutcome played = e.Run("INSTRUCT slow.wav\r\n");
    EXPECT_EQ(played.virtualMicros, 0);
    EXPECT_TRUE(HasWarning(played, "cannot play: Sound file")) << Warnings(played);
}

TEST(SimulatedRun, TheSameSeedGivesByteIdenticalFilesAndAnotherSeedOthers) {
    const std::string script =
        "TROUBLE 1\r\n"
        ":TRIAL\r\n"
        "RAND X 100 | INC N\r\n"
        "READ 0.7 | SAVE r.txt %N %X %R %RT %RESPONSE\r\n"
        "YESNO again | IFYES SAVE r.txt yes\r\n"
        "IF %N < 40 THEN GOTO TRIAL\r\n"
        "HALT\r\n";
    auto run = [&](std::uint32_t seed) {
        Experiment e;
        const SimOutcome o = e.Run(script, "", seed);
        EXPECT_EQ(o.status, 0) << Warnings(o);
        // With a limit near the median, some READs time out: each is counted once either way.
        EXPECT_EQ(o.report.readsAnswered + o.report.readsTimedOut, 40u);
        EXPECT_GT(o.report.readsTimedOut, 0u);
        EXPECT_GT(o.report.readsAnswered, 0u);
        const std::string r = e.Out("r.txt");
        std::uint64_t timeouts = 0;
        for (std::size_t at = r.find("\tt\t00\t0.7\t"); at != std::string::npos; at = r.find("\tt\t00\t0.7\t", at + 1))
            ++timeouts;
        EXPECT_EQ(timeouts, o.report.readsTimedOut);
        // The session record says when the run was made and under which id: never the same.
        auto files = Snapshot(e.out);
        EXPECT_EQ(files.erase("qelvoscript-sessions.jsonl"), 1u);
        return files;
    };
    const auto first = run(7);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(run(7), first);
    EXPECT_NE(run(8).at("r.txt"), first.at("r.txt"));
}

TEST(SimulatedRun, BadScriptsEndCleanlyAndSaySo) {
    const struct {
        const char* name;
        const char* script;
        const char* subject;
        std::uint64_t maxCommands;
        int status;
        const char* ended;
        const char* warning;
    } cases[] = {
        {"endless loop", ":A\r\nSET X 1 | GOTO A\r\n", "", 1000, 1, "--max-commands 1000", "stopped after 1000"},
        {"a READ nobody can answer", "READ\r\nSAVE r.txt %R\r\n", "clicks", 100'000'000, 0, "end of script",
         "a key was pressed anyway"},
        {"HALT in a nested script", "CALL . inner.lst\r\nSAVE r.txt never\r\n", "", 100'000'000, 0, "HALT", nullptr},
        {"a wait beyond a day", "WAIT 1e10\r\nSAVE r.txt never\r\n", "", 100'000'000, 1, "past 24 hours",
         "virtual clock passed 24 hours"},
        {"a loop that waits", ":A\r\nWAIT 3600\r\nGOTO A\r\n", "", 100'000'000, 1, "past 24 hours", nullptr},
        {"a loop of READs", ":A\r\nREAD 100\r\nGOTO A\r\n", "", 100'000'000, 1, "past 24 hours", nullptr},
        {"missing media and unknown words", "PLAY none.wav\r\nPICTURE none.png\r\nPICTUR x\r\nREM fine\r\n", "",
         100'000'000, 0, "end of script", "sound file not found: none.wav"},
        {"an undefined layout", "FORMAT XY\r\n", "", 100'000'000, 0, "end of script", "Requested Format not defined"},
        {"a missing label", "GOTO NOWHERE\r\n", "", 100'000'000, 0, "end of script", "Cannot find label"},
        {"a picture that is no picture", "PICTURE fake.png\r\nSAVE r.txt never\r\n", "", 100'000'000, 1,
         "ended by an error", nullptr},
        {"a sound that is no sound", "INSTRUCT fake.wav\r\n", "", 100'000'000, 0, "end of script", "cannot play"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Experiment e;
        e.Write("inner.lst", "SET Y 1\r\nHALT\r\nSAVE r.txt never-inner\r\n");
        e.Write("fake.png", "not a picture at all");
        e.Write("fake.wav", "not a sound at all");
        e.Write("run.lst", c.script);
        SimOptions opt = e.Options();
        opt.maxCommands = c.maxCommands;
        if (*c.subject) ParseSubjectSpec(c.subject, opt.subject);
        const SimOutcome o = Simulate(opt);
        EXPECT_EQ(o.status, c.status) << Warnings(o);
        EXPECT_NE(o.ended.find(c.ended), std::string::npos) << o.ended;
        if (c.warning) {
            EXPECT_TRUE(HasWarning(o, c.warning)) << Warnings(o);
        }
        const std::string r = fs::exists(e.out / "r.txt") ? e.Out("r.txt") : "";
        EXPECT_EQ(r.find("never"), std::string::npos) << r;
    }
}

TEST(SimulatedRun, UnknownWordsAndMissingMediaAreListedOnceWithWhereTheyWereFirstMet) {
    Experiment e;
    const SimOutcome o = e.Run(
        ":LOOP\r\n"
        "PICTUR x | PLAY gone.wav | INC N | IFYES SET Y 1 | IFNO SET Y 2\r\n"
        "IF %N < 5 THEN GOTO LOOP\r\n");
    ASSERT_EQ(o.report.warnings().size(), 2u) << Warnings(o);
    EXPECT_EQ(o.report.warnings()[0].text, "unknown command word \"PICTUR\": the command does nothing; did you mean PICTURE?");
    EXPECT_EQ(o.report.warnings()[0].times, 5u);
    EXPECT_NE(o.report.warnings()[0].firstPlace.find("run.lst:2"), std::string::npos);
    EXPECT_EQ(o.report.warnings()[1].text, "sound file not found: gone.wav");
}

// Media are not looked at here: every file decodes.
class AnyMedia : public MediaProbe {
public:
    PictureProbe ProbePicture(const fs::path&) override { return {true, 1, 1, {}}; }
    WaveProbe ProbeWave(const fs::path&, int) override { return {true, true, 44100, 1, 1, false, {}}; }
};

// The check before a run and the dry run report the same first words, by one rule: remark
// words and words that begin with punctuation pass, anything else that is no command is
// named, with the same message.
TEST(SimulatedRun, TheDryRunAndTheCheckNameTheSameUnknownWords) {
    const struct {
        const char* line;
        const char* message;  // nullptr: a remark or a command, no word about it
    } cases[] = {
        {"REM x", nullptr},
        {"rem x", nullptr},
        {"REMARK x", nullptr},
        {"Comment x", nullptr},
        {"NOTE x", nullptr},
        {"REM,x", nullptr},
        {"\"quoted words\" x", nullptr},
        {"// x", nullptr},
        {"# x", nullptr},
        {"_x", nullptr},
        {"$ A 1", nullptr},
        {"PICTUR x", "unknown command word \"PICTUR\": the command does nothing; did you mean PICTURE?"},
        {"123 x", "unknown command word \"123\": the command does nothing"},
        {"\x0C" "FF x", "unknown command word \"\\x0CFF\": the command does nothing"},
        {"NOTES x", "unknown command word \"NOTES\": the command does nothing"},  // NOTE is no command
        // The command an IF guards is a command too.
        {"IF 1 = 1 THEN PICTUR x", "unknown command word \"PICTUR\": the command does nothing; did you mean PICTURE?"},
        {"IF 1 = 1 THEN REM x", nullptr},
    };
    AnyMedia media;
    for (const auto& c : cases) {
        Experiment e;
        const SimOutcome o = e.Run(std::string(c.line) + "\r\n");
        const CheckResult check = CheckScripts(e.Options().script, media);
        if (!c.message) {
            EXPECT_EQ(o.report.warnings().size(), 0u) << c.line << "\n" << Warnings(o);
            EXPECT_EQ(check.problems, 0u) << c.line;
            continue;
        }
        ASSERT_EQ(o.report.warnings().size(), 1u) << c.line << "\n" << Warnings(o);
        EXPECT_EQ(o.report.warnings()[0].text, c.message);
        ASSERT_EQ(check.findings.size(), 1u) << c.line;
        EXPECT_EQ(check.findings[0].message, c.message);
    }
}

// The search for a label reads on to the end of the file it looks in; the warning is placed
// at the jump that named the label, where the script wants mending.
TEST(SimulatedRun, ALabelNotFoundIsPlacedAtTheJumpThatNamedIt) {
    for (const char* jump : {"GOTO NOWHERE", "CALL NOWHERE sub.lst", "IF 1 = 1 THEN CALL NOWHERE sub.lst"}) {
        Experiment e;
        e.Write("sub.lst", "REM\r\n:B\r\nEXIT\r\n");
        const SimOutcome o = e.Run(std::string("REM first\r\n") + jump + "\r\nHALT\r\n:A\r\nHALT\r\n");
        ASSERT_EQ(o.report.warnings().size(), 1u) << jump << "\n" << Warnings(o);
        EXPECT_NE(o.report.warnings()[0].text.find("NOWHERE"), std::string::npos) << Warnings(o);
        EXPECT_EQ(o.report.warnings()[0].firstPlace, e.Options().script + ":2") << jump;
    }
}

// What the report quotes from the script reaches the terminal as text: control bytes (an
// escape sequence, a bell) are shown as \xNN, and every line ends where the report ends it.
TEST(SimulatedRun, TheReportShowsControlBytesOfTheScriptAsText) {
    Experiment e;
    const SimOutcome o = e.Run(
        "PLAY a\x1B[2Jb.wav\r\n"
        "FORMAT \x07\r\n"
        "SAVE r\x1B.txt x\r\n"
        "START \x1B]0;title\x07\r\n"
        "\x1B[31mRED\r\n"
        "DXSOUND gone\x1B.wav\r\n");
    const std::string text = ReportText(e.Options(), o);
    EXPECT_EQ(text.find("0x real time"), std::string::npos) << "no time passed: no speed is stated\n" << text;
    for (char c : text) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << static_cast<int>(c);
    for (const char* shown : {"a\\x1B[2Jb.wav", "r\\x1B.txt", "\\x1B]0;title\\x07", "\\x1B[31mRED", "gone\\x1B.wav"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
}

TEST(SimulatedRun, ALoopThatMakesANewWarningEachTimeKeepsTheListBounded) {
    Experiment e;
    const SimOutcome o = e.Run(":A\r\nINC N | CONCAT W BOGUS %N | %W\r\nIF %N < 2000 THEN GOTO A\r\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.report.warnings().size(), SimReport::kMostWarnings);
    EXPECT_EQ(o.report.unlistedWarnings, 2000u - SimReport::kMostWarnings);
    EXPECT_NE(ReportText(e.Options(), o).find("1500 more warnings"), std::string::npos);
}

TEST(SimulatedRun, TheReportNamesEverythingTheRunDid) {
    Experiment e;
    e.Write("run.lst", "READ 5 | SAVE r.txt %R\r\nBOGUS\r\n");
    SimOptions opt = e.Options();
    opt.seed = 3;
    const SimOutcome o = Simulate(opt);
    const std::string text = ReportText(opt, o);
    for (const std::string& part :
         {"script:         " + opt.script, std::string("seed:           3"), std::string("commands run:   3"),
          std::string("virtual time:   00:00:0"), std::string("real time:      "),
          std::string("READs:          1 answered, 0 timed out"), std::string("dialogs:        0 answered"),
          std::string("ended:          end of script"), "r.txt -> " + (e.out / "r.txt").string(),
          std::string("warnings (1):"), std::string("run.lst:2: unknown command word \"BOGUS\"")})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

TEST(SimulatedRun, ASaveTheRealRunCouldNotMakeEndsTheDryRunAlike) {
    // The real run meets a folder's name, a pipe, a device or a missing folder and ends at
    // once; the dry run asks the real folders the same before writing its own copy.
    const struct {
        const char* target;
        const char* reason;
    } cases[] = {
        {"adir", "folder"},
        {"pipe", "pipe"},
        {"/dev/null", "device"},
        {"/dev/zero", "device"},
        {"nowhere\\r.txt", "No such file"},
        {"/dev/stderr", "/dev/stderr"},  // a pipe or a terminal here (see below)
    };
    struct stat err {};
    const bool stderrIsAFile = fstat(2, &err) == 0 && S_ISREG(err.st_mode);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // With the standard error sent to a file, both runs would append to that file.
        if (stderrIsAFile && std::string(c.target) == "/dev/stderr") continue;
        Experiment e;
        fs::create_directory(e.folder / "adir");
        ASSERT_EQ(mkfifo((e.folder / "pipe").c_str(), 0600), 0);
        const SimOutcome o = e.Run(std::string("SAVE ") + c.target + " x\r\nSAVE r.txt never\r\n");
        EXPECT_EQ(o.status, 1) << Warnings(o);
        ASSERT_EQ(o.report.runErrors.size(), 1u) << Warnings(o);
        EXPECT_NE(o.report.runErrors[0].find(c.reason), std::string::npos) << o.report.runErrors[0];
        EXPECT_FALSE(fs::exists(e.out / "r.txt"));
        EXPECT_TRUE(o.files.empty()) << ReportText(e.Options(), o);
    }
}

// Runs the dry run in a child process without the rights to write into the experiment's
// folder: as a plain user (the superuser drops to "nobody" first, since permissions do not
// bind it). Returns the child's exit code: 0 when every expectation held in it.
int RunWithoutWriteRights(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) return 100;
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(101);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 102;
}

// Decodes every picture as the real probe does, but a termination signal comes twice while it
// decodes: a command that does not return keeps the first from being taken.
class SignalledProbe : public MediaProbe {
public:
    PictureProbe ProbePicture(const fs::path& file) override {
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        return Media().ProbePicture(file);
    }
    WaveProbe ProbeWave(const fs::path& file, int deviceRate) override { return Media().ProbeWave(file, deviceRate); }
};

TEST(SimulatedRun, ASecondSignalInACommandThatDoesNotReturnEndsTheDryRunAtOnce) {
    Experiment e;
    e.Write("a.png", Png());
    e.Write("run.lst", "SAVE r.txt before\r\nSET P a.png | PICTURE %P | SAVE r.txt after\r\n");
    const fs::path err = e.root / "err.txt";
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 2) < 0) _exit(99);
        SignalledProbe probe;
        CommandLine commandLine;
        commandLine.simulate = true;
        commandLine.scriptName = e.Options().script;
        commandLine.simulateOut = e.out.string();
        (void)RunSimulation(commandLine, "qelvoscript", probe);
        _exit(0);  // the dry run came back: the second signal did not end it
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(e.Out("r.txt"), "before\t\r\n") << "the record written before stays, and none after";
    EXPECT_NE(ReadFile(err).find("ended at once by a second signal 15"), std::string::npos) << ReadFile(err);
}

TEST(SimulatedRun, AFolderWithoutWritePermissionRefusesTheDryRunToo) {
    // Tested as root too: the child gives up the superuser's rights before it runs.
    Experiment e;
    e.Write("keep.txt", "k");
    e.Write("keep2.txt", "k2");
    e.Write("run.lst",
            "DELETE keep.txt\r\nRENAME keep2.txt moved.txt\r\nSAVE w\\ok.txt fine\r\nSAVE r.txt refused\r\n"
            "SAVE w\\never.txt no\r\n");
    fs::create_directory(e.folder / "w");
    fs::permissions(e.root, fs::perms::all);
    fs::permissions(e.out, fs::perms::all);
    fs::permissions(e.folder / "w", fs::perms::all);
    fs::permissions(e.folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const SimOptions options = e.Options();
    const int code = RunWithoutWriteRights([&] {
        // The folder must refuse this user, or the test proves nothing.
        if (access(e.folder.c_str(), W_OK) == 0) return 10;
        const SimOutcome o = Simulate(options);
        if (o.status != 1) return 11;
        if (o.report.runErrors.size() != 1 || o.report.runErrors[0].find("r.txt") == std::string::npos ||
            o.report.runErrors[0].find("Permission denied") == std::string::npos)
            return 12;
        if (ReadFile(e.out / "w" / "ok.txt") != "fine\t\r\n") return 13;
        if (fs::exists(e.out / "w" / "never.txt") || fs::exists(e.out / "r.txt")) return 14;
        for (const OutputFolder::Touched& f : o.files)
            if (f.name == "keep.txt" || f.name == "keep2.txt" || f.name == "moved.txt") return 15;
        return 0;
    });
    EXPECT_EQ(code, 0) << "see the numbered checks in the child";
    fs::permissions(e.folder, fs::perms::all);
    EXPECT_EQ(ReadFile(e.folder / "keep.txt"), "k");
}

TEST(SimulatedRun, NamesThroughALinkAreFollowedAsTheSystemFollowsThem) {
    // linkdir points into real/inner: "linkdir/../x.txt" is real/x.txt for the system,
    // not the x.txt beside the link.
    Experiment e;
    fs::create_directories(e.folder / "real" / "inner");
    std::error_code ec;
    fs::create_directory_symlink(e.folder / "real" / "inner", e.folder / "linkdir", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here";
    e.Write("real/x.txt", "old\t\r\n");
    const SimOutcome o = e.Run("SAVE linkdir\\..\\x.txt new\r\n");
    EXPECT_EQ(o.status, 0) << Warnings(o);
    EXPECT_EQ(e.Out("real/x.txt"), "old\t\r\nnew\t\r\n");
    EXPECT_FALSE(fs::exists(e.out / "x.txt"));
    EXPECT_EQ(ReadFile(e.folder / "real" / "x.txt"), "old\t\r\n");
}

TEST(SimulatedRun, ARenameOntoADanglingLinkIsRefusedAsForReal) {
    Experiment e;
    e.Write("a.txt", "A");
    std::error_code ec;
    fs::create_symlink(e.folder / "t.txt", e.folder / "b.txt", ec);  // t.txt is not there
    if (ec) GTEST_SKIP() << "no symbolic links here";
    const SimOutcome o = e.Run("RENAME a.txt b.txt\r\nSAVE a.txt more\r\n");
    EXPECT_EQ(o.status, 0) << Warnings(o);
    EXPECT_EQ(e.Out("a.txt"), "A\r\nmore\t\r\n");
    EXPECT_FALSE(fs::exists(e.out / "b.txt"));
    EXPECT_FALSE(fs::exists(e.out / "t.txt"));
}

// A dry run looks each name up once, not once a command: a battery of a thousand trials
// names the same few files again on every trial. What it writes goes to the output folder,
// whose appends are not look-ups; everything else is asked of the system no more often in
// twelve trials than in one.
TEST(SimulatedRun, ATrialAfterTheFirstLooksNoNameUpAgain) {
    if (!CanRecordStatCalls()) GTEST_SKIP() << "the system's look-ups cannot be recorded here";
    auto looks = [](int trials) {
        Experiment e;
        e.Write("media/pic.png", Png());
        e.Write("media/cue.wav", Wav(8000, 80));
        e.Write("run.lst",
                "FORMAT 2\r\n:TRIAL\r\nINC N\r\n"
                "PICTURE media\\pic.png | PICTURE MEDIA\\Pic.png\r\n"
                "INSTRUCT media\\cue.wav\r\nSAVE results.txt %N\r\n"
                "IF %N < " + std::to_string(trials) + " THEN GOTO TRIAL\r\nHALT\r\n");
        std::map<std::string, int> names;
        {
            const StatCalls calls;
            const SimOutcome o = Simulate(e.Options());
            EXPECT_EQ(o.status, 0) << Warnings(o);
            names = calls.Names();
        }
        const std::string records = e.Out("results.txt");
        EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), trials);
        std::map<std::string, int> outside;
        const std::string root = e.root.string(), out = e.out.string();
        for (const auto& [name, count] : names) {
            if (name.rfind(out, 0) == 0) continue;
            outside[name.rfind(root, 0) == 0 ? "ROOT" + name.substr(root.size()) : name] = count;
        }
        return outside;
    };
    const std::map<std::string, int> one = looks(1), twelve = looks(12);
    EXPECT_TRUE(one.count("media/pic.png")) << "the recording saw no look-up of the picture";
    for (const auto& [name, count] : twelve)
        EXPECT_EQ(count, one.count(name) ? one.at(name) : 0) << name << " is looked up again in later trials";
}

// Counts the write and sync calls of the appends it stands in.
class CountingWrites : public WriteFilter {
public:
    std::optional<Fault> BeforeWrite(std::size_t) override {
        ++writes;
        return std::nullopt;
    }
    void BeforeSync() override { ++syncs; }
    int writes = 0, syncs = 0;
};

TEST(OutputFolder, HandsNothingToTheDiskOfItsOwn) {
    // The folder is thrown away after the run; a sync per record only slowed a loop of SAVEs.
    Experiment e;
    OutputFolder files(e.out, e.folder);
    CountingWrites counted;
    AppendOptions options;
    options.sync = true;
    options.filter = &counted;
    const fs::path previous = fs::current_path();
    fs::current_path(e.folder);
    EXPECT_TRUE(files.Append("r.txt", {"a\t\r\n"}, options).ok());
    EXPECT_TRUE(DirectFileAccess().Append((e.root / "real.txt").string(), {"a\t\r\n"}, options).ok());
    fs::current_path(previous);
    EXPECT_EQ(counted.writes, 2);
    EXPECT_EQ(counted.syncs, 1) << "the real file only";
    EXPECT_EQ(e.Out("r.txt"), "a\t\r\n");
}

}  // namespace
}  // namespace qelvo::sim::test

namespace qelvo::sim::test {
namespace {

// A column that shifts is found where the odd record was written: an empty variable drops
// its field (the language's rule), a typed answer with a comma splits, and a block's %1
// emptied by a GOTO drops one too. A file of one width gets no warning.
TEST(DataShape, RecordsOfOneFileThatDifferInWidthAreAWarningWithTheLineOfTheShift) {
    Experiment e;
    e.Write("block.lst",
            "SAVE results.txt %SID %1 a b\r\n"
            "SAVE results.txt %SID %1 a b\r\n"
            "SET SID \"\"\r\n"
            "SAVE results.txt %SID %1 a b\r\n");
    const SimOutcome o = e.Run(
        "SAVE steady.txt x y\r\n"
        "SAVE results.txt S01 1 a b\r\n"
        "CALL . block.lst 1\r\n"
        "SAVE steady.txt x y\r\n");
    EXPECT_EQ(o.status, 0) << Warnings(o);
    ASSERT_EQ(o.shapes.size(), 2u);
    EXPECT_EQ(ShapeText(o.shapes[0]), "steady.txt: 2 records of 2 fields");
    EXPECT_EQ(ShapeWarning(o.shapes[0]), "");
    EXPECT_EQ(ShapeWarning(o.shapes[1]),
              "results.txt: records 1-3 have 4 fields, record 4 has 3: a column shifts at line 4 of block.lst");
    EXPECT_TRUE(HasWarning(o, "results.txt: records 1-3 have 4 fields, record 4 has 3")) << Warnings(o);
    const std::string report = ReportText(e.Options(), o);
    EXPECT_NE(report.find("records per result file:\n  steady.txt: 2 records of 2 fields\n"), std::string::npos)
        << report;
}

// --subject ask=TEXT with blanks and commas reaches ASK whole, so the dry run can show what
// such an answer does to a record.
TEST(DataShape, ATypedAnswerWithACommaIsTestedAsTyped) {
    Experiment e;
    const SimOutcome o = e.Run("ASK \"Your code?\"\r\nSAVE r.txt %ask end\r\nSAVE r.txt S01 end\r\n", "ask=Anna M, S2");
    EXPECT_EQ(e.Out("r.txt"), "Anna\tM\tS2\tend\t\r\nS01\tend\t\r\n");
    EXPECT_TRUE(HasWarning(o, "r.txt: record 1 has 4 fields, record 2 has 2: a column shifts at line 3 of"))
        << Warnings(o);
}

// The answer given on the command line (UTF-8 in a terminal) is stored as the real box stores
// the same typing: one code-page byte a character, '?' for one it has not, at most 255 of them.
TEST(DataShape, ATypedAnswerIsStoredInTheBytesTheRealBoxGivesIt) {
    const struct {
        std::string given, stored;
    } cases[] = {
        {"B\xC3\xA4r", "B\xE4r"},
        {"\xE2\x82\xAC" "5 \xD0\x96", "\x80" "5\t?"},
        {"gr\xFCn", "gr\xFCn"},  // already single bytes
        {std::string(300, 'x'), std::string(255, 'x')},
        {"\xC3\xA9" + std::string(300, 'y'), "\xE9" + std::string(254, 'y')},
    };
    for (const auto& c : cases) {
        Experiment e;
        e.Run("ASK \"Your name?\"\r\nSAVE r.txt %ask\r\n", "ask=" + c.given);
        EXPECT_EQ(e.Out("r.txt"), c.stored + "\t\r\n") << c.given;
    }
}

// The dry run keeps its session record in its output folder, marked as a dry run, and
// writes nothing beside the script.
TEST(DataShape, TheDryRunsSessionRecordIsInTheOutputFolderMarkedAsADryRun) {
    Experiment e;
    const SimOutcome o = e.Run("READ 5\r\nSAVE r.txt %R\r\n", "rt=0.5,0", 3);
    EXPECT_EQ(o.status, 0) << Warnings(o);
    const std::string record = e.Out("qelvoscript-sessions.jsonl");
    const std::size_t endLine = record.find("{\"record\":\"end\"");
    ASSERT_NE(endLine, std::string::npos) << record;
    EXPECT_EQ(record.find("{\"record\":\"start\""), 0u) << record;
    for (const char* field : {"\"mode\":\"simulate\",\"dry_run\":true", "\"seed\":3", "\"records\":1}",
                              "\"reads\":{\"answered\":1,\"timed_out\":0}", "\"exit_status\":0"})
        EXPECT_NE(record.find(field, endLine), std::string::npos) << field << "\n" << record;
    for (const auto& entry : fs::directory_iterator(e.folder))
        EXPECT_EQ(entry.path().filename(), "run.lst") << "written beside the script";
}

}  // namespace
}  // namespace qelvo::sim::test
