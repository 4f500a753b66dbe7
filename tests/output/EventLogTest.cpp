/*
 * Checks the troubleshooting log in TonvikEventLog.txt. Entries gather in memory under
 * nEventLogCount and EventLogTexts, go to the file a hundred at a time or on DumpEventLog, and
 * wait in EventLogBacklog when a write fails. Some tests run whole scripts through Rig::Run;
 * others set nTroubleshooting and call EventLog directly, so that no script command adds entries
 * of its own. Failures are staged with a folder or FIFO at the log's path, or through the switches
 * of rig.files, and are then lifted so that the delayed write can be read back and compared
 * through LoggedTexts.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/Fakes.h"
#include "output/EventLog.h"

namespace qelvo {
namespace {

using test::Rig;

// The value is the time of day as a fraction of a day: 14:03:09 is 50589 seconds, and 50589 /
// 86400 gives 5.8552E-0001. A leading blank, one digit, the point, fourteen decimals, E, the
// exponent's sign and four exponent digits make 23. Other tests here cut log lines at that fixed
// width.
TEST(EventLogTime, IsTwentyThreeCharactersOfScientificNotation) {
    const struct {
        double fraction;
        const char* text;
    } cases[] = {
        {0.5, " 5.00000000000000E-0001"},
        {(14 * 3600 + 3 * 60 + 9) / 86400.0, " 5.85520833333333E-0001"},
        {0.0, " 0.00000000000000E+0000"},
        {1.0, " 1.00000000000000E+0000"},
        {0.001 / 86400, " 1.15740740740741E-0008"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EventLogTimeText(c.fraction), c.text);
        EXPECT_EQ(EventLogTimeText(c.fraction).size(), 23u);
    }
}

// The log is written out by the end of a run that HALTs, so a wrongly kept entry would show either
// in the count or as a file.
TEST(EventLog, AtLevelZeroNothingIsKept) {
    Rig rig;
    rig.Run("SET A 1\rHALT\r");
    EXPECT_EQ(rig.state().nEventLogCount, 0);
    EXPECT_FALSE(rig.folder.Exists("TonvikEventLog.txt"));
}

// The command that switches the log on is not logged itself, so the 100th entry is SET N100 and
// the batch goes out there. SET N101 then opens the next batch at index 1, because EventLogTexts
// counts from one.
TEST(EventLog, WritesOutEveryHundredEntriesAndAppends) {
    Rig rig;
    std::string script = "TROUBLE 1\r";
    for (int i = 1; i <= 101; ++i) script += "SET N" + std::to_string(i) + " 1\r";
    rig.Run(script);
    const std::string log = rig.folder.Read("TonvikEventLog.txt");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 100);
    EXPECT_EQ(rig.state().nEventLogCount, 1);
    EXPECT_EQ(rig.state().EventLogTexts[1], " SET N101 1");
    // 23 characters of time, a tab and the blank that begins the logged command make 25.
    EXPECT_EQ(log.substr(0, 25), " 5.86921296296296E-0001\t ");  // 14:05:10
    rig.form->DumpEventLog();
    const std::string after = rig.folder.Read("TonvikEventLog.txt");
    EXPECT_EQ(after.substr(0, log.size()), log);
    // Skips the time and the tab of the one line that was appended.
    EXPECT_EQ(after.substr(log.size() + 24), " SET N101 1\r\n");
    EXPECT_EQ(rig.state().nEventLogCount, 0);
    rig.form->DumpEventLog();  // nothing held: the file is not touched
    EXPECT_EQ(rig.folder.Read("TonvikEventLog.txt"), after);
}

// The IF line is entry 1 because TROUBLE 1 leaves no entry. TROUBLE 0 is still logged, since the
// level drops only once it runs, and the SET Y behind it adds nothing, so TROUBLE 0 stays the last
// entry.
TEST(EventLog, AGuardedCommandIsLoggedAgainWhenItRuns) {
    Rig rig;
    rig.Run("TROUBLE 1\rIF 1 = 1 THEN SET X 5\rTROUBLE 0\rSET Y 1\r");
    const auto& s = rig.state();
    ASSERT_GE(s.nEventLogCount, 1);
    EXPECT_EQ(s.EventLogTexts[1], " IF 1 = 1 THEN SET X 5");
    EXPECT_EQ(s.EventLogTexts[s.nEventLogCount], " TROUBLE 0");
}

// The texts of the log's lines, in order, without their times.
std::vector<std::string> LoggedTexts(const std::string& log) {
    std::vector<std::string> texts;
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find("\r\n", start);
        // On a last line without CR LF, end is npos and the oversized length simply takes the
        // rest. The break below then leaves before end + 2 could wrap round.
        const std::string line = log.substr(start, end - start);
        // Cuts at the first tab only, so tabs inside the text stay. Without a tab, npos + 1 is 0
        // and the whole line is kept.
        texts.push_back(line.substr(line.find('\t') + 1));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return texts;
}

// Both passes share one Rig, so each must leave no held entries and a free path for the next
// obstacle. The second pass also shows that a successful write arms the warning again: one line is
// expected each time.
TEST(EventLog, AnUnwritableLogNeverEndsTheRunAndIsWrittenOnceItCanBe) {
    Rig rig;
    const auto log = rig.folder.path() / "TonvikEventLog.txt";
    // A folder, or a FIFO nobody reads (opening it must not wait for a reader).
    for (const bool fifo : {false, true}) {
        if (fifo) {
#if defined(_WIN32)
            continue;  // no FIFOs in the file system there
#else
            ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
#endif
        } else {
            std::filesystem::create_directory(log);
        }
        rig.state().nTroubleshooting = 1;
        testing::internal::CaptureStderr();
        // Writing is tried at entries 100 and 200, and DumpEventLog tries again with the last 50.
        // These three failures together may give one warning line.
        for (int i = 1; i <= 250; ++i) rig.form->EventLog("e" + std::to_string(i));
        rig.form->DumpEventLog();
        const std::string warned = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(warned.begin(), warned.end(), '\n'), 1) << "warned once: " << warned;
        EXPECT_NE(warned.find("TonvikEventLog.txt"), std::string::npos) << warned;
        // The note about the failure is not counted here, although it takes a line of the file
        // later.
        EXPECT_EQ(rig.state().EventLogBacklog.Lines(), 250u);

        std::filesystem::remove(log);
        rig.form->EventLog("e251");
        rig.form->DumpEventLog();
        const std::vector<std::string> texts = LoggedTexts(rig.folder.Read("TonvikEventLog.txt"));
        ASSERT_EQ(texts.size(), 252u) << "the note, then every entry in order";
        // rfind from position 0 is a test for the beginning. The reason in the brackets comes from
        // the system and is left open.
        EXPECT_EQ(texts[0].rfind("event log: cannot write the event log TonvikEventLog.txt (", 0), 0u) << texts[0];
        // The note holds index 0, so entry n sits at index n.
        for (int i = 1; i <= 251; ++i) EXPECT_EQ(texts[static_cast<std::size_t>(i)], "e" + std::to_string(i));
        EXPECT_TRUE(rig.state().EventLogBacklog.Empty());
        std::filesystem::remove(log);
    }
}

TEST(EventLog, AfterAFullDiskEachEntryIsWrittenOnceAndWhole) {
    // The failing write got part of the batch into the file; that part goes again, so
    // when room comes back no entry is there twice, none is cut short, and the times of
    // the lines never go back.
    for (const std::size_t torn : {1u, 30u, 1000u, 5000u}) {
        Rig rig;
        rig.state().nTroubleshooting = 1;
        rig.files.diskFull = true;
        // A line is 24 bytes of time and tab, the text, and CR LF: 28 bytes for e1. One byte
        // therefore tears a time stamp, while 5000 is more than the first hundred entries fill (9
        // * 28 + 90 * 29 + 30 = 2892).
        rig.files.tornBytes = torn;
        testing::internal::CaptureStderr();
        for (int i = 1; i <= 250; ++i) {
            // Gives the entries different times. With a standing clock the order check at the end
            // would pass whatever the order.
            rig.clock.Advance(10);
            rig.form->EventLog("e" + std::to_string(i));
        }
        rig.form->DumpEventLog();
        testing::internal::GetCapturedStderr();
        // No part of a torn batch may remain, or its beginning would be in the file twice after
        // the next write.
        EXPECT_EQ(rig.folder.Read("TonvikEventLog.txt"), "") << torn;
        rig.files.diskFull = false;
        rig.form->EventLog("e251");
        rig.form->DumpEventLog();
        const std::string log = rig.folder.Read("TonvikEventLog.txt");
        const std::vector<std::string> texts = LoggedTexts(log);
        ASSERT_EQ(texts.size(), 252u) << torn;
        EXPECT_EQ(texts[0].rfind("event log: cannot write the event log TonvikEventLog.txt (No space left", 0), 0u)
            << texts[0];
        for (int i = 1; i <= 251; ++i) EXPECT_EQ(texts[static_cast<std::size_t>(i)], "e" + std::to_string(i));
        // The entries' times, past the note on the first line (stamped when the write failed).
        std::string previous;
        const std::size_t first = log.find("\r\n") + 2;
        for (std::size_t at = first; at < log.size(); at = log.find("\r\n", at) + 2) {
            const std::string time = log.substr(at, 23);
            EXPECT_EQ(log[at + 23], '\t');
            // The first entry has nothing to be compared with: previous is still empty, and
            // std::stod throws on an empty string.
            if (at > first) {
                EXPECT_LE(std::stod(previous), std::stod(time)) << "at byte " << at;
            }
            previous = time;
        }
    }
}

TEST(EventLog, AFullDiskNeverEndsTheRunAndTheEntriesFollowLater) {
    // The write-out at the 100th entry fails; the run goes on (its results are written),
    // and the entries are all in the file after HALT.
    // Refused at the open (no permission), or the disk full part-way through the batch.
    for (const bool refused : {true, false}) {
        Rig rig;
        std::string script = "TROUBLE 1\r";
        for (int i = 1; i <= 120; ++i) script += "SET N" + std::to_string(i) + " 1\r";
        if (refused) {
            rig.files.refuseOpen = true;
            script += "WAIT 1\r";
            // The callback runs from the message pump, so the WAIT gives it a chance to lift the
            // refusal before HALT writes the rest.
            rig.pump.After(1, [&] { rig.files.refuseOpen = false; });
        } else {
            // One append fails after 77 bytes and the later one goes through. This case needs no
            // WAIT, so its log is a line shorter.
            rig.files.failAppend = 1;
            rig.files.tornBytes = 77;
        }
        script += "SAVE out.txt done\rHALT\r";
        testing::internal::CaptureStderr();
        rig.Run(script);
        const std::string warned = testing::internal::GetCapturedStderr();
        EXPECT_NE(warned.find(refused ? "Permission denied" : "No space left"), std::string::npos) << warned;
        EXPECT_EQ(rig.folder.Read("out.txt"), "done\t\r\n");
        EXPECT_TRUE(rig.dialogs.shown.empty());
        const std::vector<std::string> texts = LoggedTexts(rig.folder.Read("TonvikEventLog.txt"));
        ASSERT_EQ(texts.size(), refused ? 124u : 123u) << "the note, 120 SETs, (WAIT,) SAVE and HALT";
        for (int i = 1; i <= 120; ++i)
            EXPECT_EQ(texts[static_cast<std::size_t>(i)], " SET N" + std::to_string(i) + " 1");
        EXPECT_EQ(texts.back(), " HALT");
    }
}

// 100300 is a multiple of 100, so the loop ends with the whole load in the backlog and no batch
// begun. The oldest, e1 to e300, are dropped; e301 to e100300 and two leading notes make 100002
// lines.
TEST(EventLog, AtMostAHundredThousandUnwrittenEntriesAreKept) {
    Rig rig;
    std::filesystem::create_directory(rig.folder.path() / "TonvikEventLog.txt");
    rig.state().nTroubleshooting = 1;
    testing::internal::CaptureStderr();
    for (int i = 1; i <= 100'300; ++i) rig.form->EventLog("e" + std::to_string(i));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rig.state().EventLogBacklog.Lines(), 100'000u);
    std::filesystem::remove(rig.folder.path() / "TonvikEventLog.txt");
    rig.form->DumpEventLog();
    const std::vector<std::string> texts = LoggedTexts(rig.folder.Read("TonvikEventLog.txt"));
    ASSERT_EQ(texts.size(), 100'002u);
    EXPECT_EQ(texts[1], "event log: 300 older entries were lost while the file could not be written");
    EXPECT_EQ(texts[2], "e301");
    EXPECT_EQ(texts.back(), "e100300");
}

// The script has no HALT and simply runs out after 122 entries: 120 SETs, WAIT and SAVE. The first
// 100 fail as a batch and are written at the end; the other 22 stay in memory.
TEST(EventLog, WhatCouldNotBeWrittenIsTriedAgainAtTheEndOfTheRun) {
    Rig rig;
    const auto log = rig.folder.path() / "TonvikEventLog.txt";
    std::filesystem::create_directory(log);
    std::string script = "TROUBLE 1\r";
    for (int i = 1; i <= 120; ++i) script += "SET N" + std::to_string(i) + " 1\r";
    script += "WAIT 1\rSAVE trace.txt done\r";
    // Falls half-way through the one-second WAIT, when the batch that ended with SET N100 has
    // already failed.
    rig.pump.After(500, [&] { std::filesystem::remove(log); });
    testing::internal::CaptureStderr();
    rig.Run(script);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rig.folder.Read("trace.txt"), "done\t\r\n") << "the run went on";
    const std::vector<std::string> texts = LoggedTexts(rig.folder.Read("TonvikEventLog.txt"));
    // The failed batch (and its note); the entries held since are kept for the next batch.
    ASSERT_EQ(texts.size(), 101u);
    EXPECT_EQ(texts[100], " SET N100 1");
    EXPECT_EQ(rig.state().nEventLogCount, 22);
}

// CR LF ends a line of the log, so a CR or LF inside an entry is written as #13 or #10. A tab
// stays as it is, because readers split at the first one only.
TEST(EventLog, AnEntryWithLineBreaksStaysOneLine) {
    Rig rig;
    rig.state().nTroubleshooting = 1;
    rig.form->EventLog(" SAVE out.txt k\r a\nb\r\n\tc");
    rig.form->DumpEventLog();
    const std::string log = rig.folder.Read("TonvikEventLog.txt");
    EXPECT_EQ(log.substr(23), "\t SAVE out.txt k#13 a#10b#13#10\tc\r\n");
}

}  // namespace
}  // namespace qelvo
