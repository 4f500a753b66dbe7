/*
 * Runs a real Timeline against a hand-moved clock and a temporary folder, then compares the
 * tab-separated file it leaves behind. Events go in through calls such as Happened, SoundBegan and
 * FrameShown, wait in a ring, and reach the file through a writer that runs beside the test. For
 * that reason a test normally reads the file only after the inner block has destroyed the
 * Timeline, which also ends the session if Finish was not called. The clock, the sound device and
 * the warnings stream are declared outside that block because the Timeline keeps using them until
 * it ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "adapters/console/Timeline.h"

namespace qelvo::console {
namespace {

namespace fs = std::filesystem;

// A clock that moves only when told.
class StepClock : public Clock {
public:
    // Derived from the same counter as Microseconds, so the two readings cannot disagree; the
    // division drops the rest, so 2500 us reads as 2 ms.
    std::uint32_t Milliseconds() override { return static_cast<std::uint32_t>(us / 1000); }
    std::int64_t Microseconds() override { return us; }
    LocalDateTime Now() override { return {}; }
    std::int64_t us = 0;
};

class TimelineFolder {
public:
    TimelineFolder() {
        // mkdtemp writes the chosen name over the six X's in place, so it needs a writable string
        // and not a temporary or a literal.
        std::string pattern = (fs::temp_directory_path() / "qelvo-timeline-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TimelineFolder() {
        // With an error_code, remove_all reports a failed removal there; a filesystem_error
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A file that cannot be opened gives an empty list, and a final newline adds no empty last line.
// Binary mode keeps carriage returns in the lines, so a stray one would fail a comparison.
std::vector<std::string> FileLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The flush and rewind are needed between writing to the stream and reading it back. The character
// is held as an int so that the byte 0xFF is not taken for EOF.
std::string Stream(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    return text;
}

// 2026-01-01T00:00:00 UTC, in microseconds since 1970.
constexpr std::int64_t kNewYear = 1'767'225'600'000'000;

TEST(Timeline, WritesTheHeaderAndOneLinePerEventInOrder) {
    TimelineFolder folder;
    const fs::path file = folder.path() / "session.tsv";
    StepClock clock;
    {
        // The 3600 is the zone's offset in seconds: the wall time of an event is kNewYear plus the
        // clock plus this offset, so clock 1000 is written as 01:00:00.001000+01:00.
        Timeline t(file, clock, kNewYear, 3600, nullptr, "test", {});
        t.Start("run.lst");
        clock.us = 1000;
        // An onset of -1 means that none was measured. Screen changes and sound starts then take
        // the time of the call, marked "handed", while the ends of waits and the opening of
        // dialogs leave both onset columns empty.
        t.Happened(RunEvent::LayoutSet, "4", 0, -1);
        t.Happened(RunEvent::PictureShown, "a.bmp", 2, -1);
        // A tab, a carriage return or a backslash in the text would break the columns or be
        // ambiguous, so each is written as a two-character escape and the event stays on one line.
        t.Happened(RunEvent::TextShown, "two\tlines\r\\", 3, -1);
        clock.us = 2500;
        // The line carries both times: 2500 is when the report was made, 2100 is when the frame
        // was shown, and 7 fills the last column.
        t.FrameShown(FrameReport{2100, 7, 0});  // reported after its onset
        t.Happened(RunEvent::SoundStarted, "tone.wav", 0, -1);
        t.ResponseBeganFrom(true, {}, 2100);  // the READ counts from the frame's onset
        clock.us = 900'000;
        t.Happened(RunEvent::ResponseTaken, "k a 97", 0, 812'345);  // timed by the key's arrival
        t.Happened(RunEvent::WaitBegan, "0.5", 0, 900'000);
        clock.us = 1'400'000;
        t.Happened(RunEvent::WaitEnded, "0.5", 0, -1);
        // A slot above zero is added to the text as "slot 1"; slot 0, as with tone.wav above, adds
        // nothing.
        t.Happened(RunEvent::SoundStarted, "SLOT1", 1, -1);
        t.Happened(RunEvent::SoundStopped, "SLOT1", 1, -1);
        t.FrameShown(FrameReport{1'383'000, 90, 2});
        t.FrameShown(FrameReport{});  // not seen to complete
        t.Happened(RunEvent::DialogOpened, "Ready?", 0, -1);
        clock.us = 3'000'000;
        t.Happened(RunEvent::DialogClosed, "Ready?", 0, 3'000'000);
        t.ResponseBegan(false);
        // A given onset is written as it is, even when it lies ahead of the clock: this line has
        // clock 3000000 and onset 5000000.
        t.Happened(RunEvent::ReadTimedOut, "t 00 2", 0, 5'000'000);
        clock.us = 5'000'000;
        t.Finish("end of script");
        t.Finish("said twice");  // only the first counts
    }
    const std::vector<std::string> want = {
        "monotonic_us\twall_time\tkind\twhat\tonset_us\tonset\tmsc",
        "0\t2026-01-01T01:00:00.000000+01:00\trun-start\trun.lst\t\t\t",
        "1000\t2026-01-01T01:00:00.001000+01:00\tscreen-change\tlayout 4\t1000\thanded\t",
        "1000\t2026-01-01T01:00:00.001000+01:00\tscreen-change\tpicture a.bmp box 2\t1000\thanded\t",
        "1000\t2026-01-01T01:00:00.001000+01:00\tscreen-change\ttext box 3: two\\tlines\\r\\\\\t1000\thanded\t",
        "2500\t2026-01-01T01:00:00.002500+01:00\tframe\ton time\t2100\tmeasured\t7",
        "2500\t2026-01-01T01:00:00.002500+01:00\tsound-start\ttone.wav\t2500\thanded\t",
        "2500\t2026-01-01T01:00:00.002500+01:00\tread-start\ttime limit\t2100\tmeasured\t",
        "900000\t2026-01-01T01:00:00.900000+01:00\tresponse\tk a 97\t812345\tmeasured\t",
        "900000\t2026-01-01T01:00:00.900000+01:00\twait-start\t0.5\t900000\tmeasured\t",
        "1400000\t2026-01-01T01:00:01.400000+01:00\twait-end\t0.5\t\t\t",
        "1400000\t2026-01-01T01:00:01.400000+01:00\tsound-start\tSLOT1 slot 1\t1400000\thanded\t",
        "1400000\t2026-01-01T01:00:01.400000+01:00\tsound-stop\tSLOT1 slot 1\t\t\t",
        "1400000\t2026-01-01T01:00:01.400000+01:00\tframe\tmissed: 2 refreshes late\t1383000\tmeasured\t90",
        "1400000\t2026-01-01T01:00:01.400000+01:00\tframe\tnot seen to complete within two refreshes\t\t\t",
        "1400000\t2026-01-01T01:00:01.400000+01:00\tdialog-open\tReady?\t\t\t",
        "3000000\t2026-01-01T01:00:03.000000+01:00\tdialog-close\tReady?\t3000000\tmeasured\t",
        "3000000\t2026-01-01T01:00:03.000000+01:00\tread-start\tno time limit\t3000000\tmeasured\t",
        "3000000\t2026-01-01T01:00:03.000000+01:00\tread-timeout\tt 00 2\t5000000\tmeasured\t",
        "5000000\t2026-01-01T01:00:05.000000+01:00\trun-end\tend of script\t\t\t",
    };
    // Comparing the whole list also proves the order and that the second Finish added no line.
    EXPECT_EQ(FileLines(file), want);

    // A second session appends, under no second header.
    {
        // The offset is -19800 seconds, so a negative zone with a half hour is covered. The clock
        // still stands at 5 s, and 00:00:05 UTC less 5:30 is 18:30:05 on the day before.
        Timeline t(file, clock, kNewYear, -5 * 3600 - 1800, nullptr, "test", {});
        t.Start("next.lst");
        t.Finish("end of script");
    }
    const std::vector<std::string> lines = FileLines(file);
    // Two more lines, the start and the end, leave no room for a second header. The assertion
    // stops the test before the index below could run past the end.
    ASSERT_EQ(lines.size(), want.size() + 2);
    EXPECT_EQ(lines[want.size()], "5000000\t2025-12-31T18:30:05.000000-05:30\trun-start\tnext.lst\t\t\t");
}

// A device that tells each start's onset after a number of asks (Pending until then).
class ScriptedOnsets : public SoundOnsets {
public:
    struct Answer {
        int pendingAsks;  // -1: pending for ever
        SoundOnset onset;
    };
    // Works on the stored answer by reference, so each ask uses up one pending reply: a count of 3
    // gives Pending three times and the onset on the fourth ask. A start number without an answer
    // makes at() throw.
    SoundOnset Onset(std::uint64_t start) override {
        Answer& a = answers.at(start);
        if (a.pendingAsks < 0) return {SoundOnset::Kind::Pending};
        if (a.pendingAsks > 0) {
            --a.pendingAsks;
            return {SoundOnset::Kind::Pending};
        }
        SoundOnset o = a.onset;
        // Changes a copy, so the stored onset stays absolute. With the clock at 1000, an onset of
        // 1451 is returned as 451 from now.
        o.fromNowMicros -= clock->us;  // the answers give the onset on the clock; the port, from now
        return o;
    }
    StepClock* clock = nullptr;
    std::map<std::uint64_t, Answer> answers;
};

// A sound's line waits for its measured onset (and holds the lines after it, which stay in
// order), says the frame and the reported latency, and gives STIM's read-start the same onset;
// an estimate is marked so; a start that never sounds, or whose onset never comes, keeps the
// call's time as handed.
TEST(Timeline, SoundStartsTakeTheOnsetTheDeviceTells) {
    TimelineFolder folder;
    const fs::path file = folder.path() / "t.tsv";
    StepClock clock;
    ScriptedOnsets onsets;
    onsets.clock = &clock;
    // Onset 1451 on the clock, frame 987654, and a latency of 128 frames or 2902 us, which the
    // file shows as 2.902 ms.
    SoundOnset measured{SoundOnset::Kind::Measured, 1'451, 987'654, 128, 2'902};
    onsets.answers[1] = {3, measured};
    onsets.answers[2] = {0, {SoundOnset::Kind::Estimated, 20'000'000 + 5'805}};
    onsets.answers[3] = {0, {}};  // unknown: the device was lost
    onsets.answers[4] = {-1, {}};
    {
        Timeline t(file, clock, kNewYear, 0, nullptr, "test", {});
        clock.us = 1000;
        t.SoundBegan("tone.wav", 0, {&onsets, 1}, 1000);
        // Names the same start, 1, as the sound above, so both lines must end up with the onset
        // 1451 although the call came at 1000.
        t.ResponseBeganFrom(true, {&onsets, 1}, clock.us);
        // This event has nothing to wait for itself, yet must not overtake the two lines still
        // waiting. The loop below ends once the header and these three events are in the file, or
        // after 5000 tries.
        t.Happened(RunEvent::DialogOpened, "after", 0, -1);
        // The writer asks again each time it wakes, while the clock stands within the patience.
        for (int i = 0; i < 5000 && FileLines(file).size() < 4; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Moved only after the first sound is settled: a jump this large exceeds the patience, and
        // an onset still pending would fall back to "handed".
        clock.us = 20'000'000;
        t.SoundBegan("noise.wav", 3, {&onsets, 2}, 20'000'000);
        t.SoundBegan("lost.wav", 0, {&onsets, 3}, 20'000'000);
        t.SoundBegan("never.wav", 0, {&onsets, 4}, 20'000'000);
        // Real time passes while the test's clock stands, which lets the writer ask about the new
        // starts before the patience of start 4 runs out.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        clock.us = 20'000'000 + Timeline::kOnsetPatienceMicros;  // the last one waited long enough
        t.Finish("end");
    }
    const std::vector<std::string> lines = FileLines(file);
    const std::vector<std::string> want = {
        "monotonic_us\twall_time\tkind\twhat\tonset_us\tonset\tmsc",
        "1000\t2026-01-01T00:00:00.001000+00:00\tsound-start\ttone.wav; frame 987654; output latency 128 frames = "
        "2.902 ms\t1451\tmeasured\t",
        "1000\t2026-01-01T00:00:00.001000+00:00\tread-start\ttime limit; from the sound's onset at frame 987654; "
        "output latency 128 frames = 2.902 ms\t1451\tmeasured\t",
        "1000\t2026-01-01T00:00:00.001000+00:00\tdialog-open\tafter\t\t\t",
        "20000000\t2026-01-01T00:00:20.000000+00:00\tsound-start\tnoise.wav slot 3\t20005805\testimated\t",
        "20000000\t2026-01-01T00:00:20.000000+00:00\tsound-start\tlost.wav\t20000000\thanded\t",
        "20000000\t2026-01-01T00:00:20.000000+00:00\tsound-start\tnever.wav\t20000000\thanded\t",
        "20500000\t2026-01-01T00:00:20.500000+00:00\trun-end\tend\t\t\t",
    };
    EXPECT_EQ(lines, want);
}

TEST(Timeline, ALongWhatIsCutAndMarked) {
    TimelineFolder folder;
    const fs::path file = folder.path() / "t.tsv";
    StepClock clock;
    {
        Timeline t(file, clock, kNewYear, 0, nullptr, "test", {});
        t.Happened(RunEvent::DialogOpened, std::string(Timeline::kWhatBytes + 50, 'x'), 0, -1);
        t.Happened(RunEvent::DialogOpened, std::string(Timeline::kWhatBytes, 'y'), 0, -1);
    }
    const std::vector<std::string> lines = FileLines(file);
    ASSERT_EQ(lines.size(), 4u);
    // The tabs on both sides pin the length: exactly kWhatBytes characters are kept and the dots
    // come on top. The next check shows that a text of exactly the limit is left unmarked.
    EXPECT_NE(lines[1].find('\t' + std::string(Timeline::kWhatBytes, 'x') + "...\t"), std::string::npos);
    EXPECT_NE(lines[2].find('\t' + std::string(Timeline::kWhatBytes, 'y') + "\t"), std::string::npos);
    EXPECT_NE(lines[3].find("\trun-end\tthe program ended\t"), std::string::npos);  // by the destructor
}

TEST(Timeline, AFullRingDropsAndCountsAndNeverWaits) {
    TimelineFolder folder;
    const fs::path file = folder.path() / "t.tsv";
    StepClock clock;
    std::FILE* warnings = std::tmpfile();
    ASSERT_NE(warnings, nullptr);
    Timeline::Options options;
    options.capacity = 4;
    options.writeFromFinish = true;  // the writer cannot empty the ring before the end
    {
        Timeline t(file, clock, kNewYear, 0, warnings, "test", options);
        t.Start("run.lst");
        for (int i = 1; i <= 10; ++i) {
            clock.us = i;
            t.Happened(RunEvent::PictureShown, "p.bmp", i, -1);  // returns at once though full
        }
        // Start and boxes 1 to 3 fill the four places, so boxes 4 to 10 are dropped, which makes
        // seven. The newest events are lost, not the oldest, and the end line is still written.
        EXPECT_EQ(t.dropped(), 7u);
        t.Finish("end of script");
    }
    const std::vector<std::string> lines = FileLines(file);
    ASSERT_EQ(lines.size(), 6u);  // the header, the first four events, the end
    EXPECT_NE(lines[1].find("\trun-start\t"), std::string::npos);
    EXPECT_NE(lines[4].find("\tpicture p.bmp box 3\t"), std::string::npos);
    EXPECT_NE(lines[5].find("\trun-end\tend of script; 7 events dropped: the timeline's ring was full\t"),
              std::string::npos);
    EXPECT_NE(Stream(warnings).find("test: the timeline " + file.string() + " lacks 7 events"), std::string::npos);
    std::fclose(warnings);
}

TEST(Timeline, TheDryRunsRingWaitsInsteadOfDropping) {
    TimelineFolder folder;
    const fs::path file = folder.path() / "t.tsv";
    StepClock clock;
    Timeline::Options options;
    options.capacity = 2;
    options.waitWhenFull = true;
    {
        Timeline t(file, clock, kNewYear, 0, nullptr, "test", options);
        // Far more events than the two places, so the calls must wait for the writer to make room.
        // This needs writeFromFinish left off, or nothing would empty the ring during the loop.
        for (int i = 0; i < 500; ++i) t.Happened(RunEvent::WaitBegan, "1", 0, -1);
        EXPECT_EQ(t.dropped(), 0u);
    }
    // The header, 500 events and the end line written on destruction.
    EXPECT_EQ(FileLines(file).size(), 502u);
}

TEST(Timeline, AFileThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn) {
    TimelineFolder folder;
    const fs::path file = folder.path() / "missing-folder" / "t.tsv";
    StepClock clock;
    std::FILE* warnings = std::tmpfile();
    ASSERT_NE(warnings, nullptr);
    {
        Timeline t(file, clock, kNewYear, 0, warnings, "test", {});
        t.Start("run.lst");
        // Over several of the writer's rounds: each would fail again.
        for (int i = 0; i < 30; ++i) {
            t.Happened(RunEvent::WaitBegan, "1", 0, -1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        t.Finish("end of script");
        // Events lost to a failing file are not counted as dropped; that count is for a full ring.
        EXPECT_EQ(t.dropped(), 0u);
    }
    const std::string said = Stream(warnings);
    std::fclose(warnings);
    // Stops at the bracket because the reason that follows comes from the failure itself.
    // Searching again from one past the first hit shows that the warning is not repeated.
    const std::string once = "test: the timeline " + file.string() + " cannot be written (";
    ASSERT_NE(said.find(once), std::string::npos) << said;
    EXPECT_EQ(said.find(once, said.find(once) + 1), std::string::npos) << said;
    EXPECT_NE(said.find("the run goes on without it\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(file));
}

TEST(Timeline, APipeOrAFolderIsRefusedAFileIsNot) {
    TimelineFolder folder;
    const fs::path fifo = folder.path() / "pipe.tsv";
    // Opening a pipe for writing can block until somebody reads it, which would hold up a run.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Timeline::Refusal(fifo).value_or(""), "it is a pipe, not a file");
    EXPECT_EQ(Timeline::Refusal(folder.path()).value_or(""), "it is a folder");
    EXPECT_FALSE(Timeline::Refusal(folder.path() / "new.tsv"));
    // A missing folder is no refusal: the run goes on and says once that it cannot write.
    EXPECT_FALSE(Timeline::Refusal(folder.path() / "no" / "new.tsv"));
}

}  // namespace
}  // namespace qelvo::console
