/*
 * Covers the event log from a single entry to the file. Entries collect in the state, numbered
 * from 1 with nEventLogCount as the last one held, and are appended to TonvikEventLog.txt when the
 * hundredth arrives or DumpEventLog is called; the count then goes back to 0. If the write fails,
 * the entries stay held and the next entry tries again. Whether a command is recorded depends on
 * the troubleshooting level at the moment it is dispatched.
 */
#include <gtest/gtest.h>

#include "fakes/Fakes.h"
#include "output/EventLog.h"
#include "platform/ScriptError.h"

namespace qelvo {
namespace {

using test::Rig;

TEST(EventLogTime, IsTwentyThreeCharactersOfScientificNotation) {
    // The input is a fraction of a day: 14:03:09 is 50589 seconds, and 50589 / 86400 =
    // 0.5855208333. The width is fixed at 23: a blank, one digit, the point, 14 digits, E, a sign
    // and four exponent digits.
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

TEST(EventLog, AtLevelZeroNothingIsKept) {
    Rig rig;
    rig.Run("SET A 1\rHALT\r");
    EXPECT_EQ(rig.state().nEventLogCount, 0);
    EXPECT_FALSE(rig.folder.Exists("TonvikEventLog.txt"));
}

TEST(EventLog, WritesOutEveryHundredEntriesAndAppends) {
    Rig rig;
    std::string script = "TROUBLE 1\r";
    // TROUBLE itself is not recorded, as the level is still 0 then. The SETs are therefore entries
    // 1 to 101: the hundredth writes the block out and N101 becomes entry 1 of the next.
    for (int i = 1; i <= 101; ++i) script += "SET N" + std::to_string(i) + " 1\r";
    rig.Run(script);
    const std::string log = rig.folder.Read("TonvikEventLog.txt");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 100);
    EXPECT_EQ(rig.state().nEventLogCount, 1);
    EXPECT_EQ(rig.state().EventLogTexts[1], " SET N101 1");
    EXPECT_EQ(log.substr(0, 25), " 5.86921296296296E-0001\t ");  // 14:05:10
    rig.form->DumpEventLog();
    const std::string after = rig.folder.Read("TonvikEventLog.txt");
    EXPECT_EQ(after.substr(0, log.size()), log);
    // Skips the 23 characters of the time and the tab after it.
    EXPECT_EQ(after.substr(log.size() + 24), " SET N101 1\r\n");
    EXPECT_EQ(rig.state().nEventLogCount, 0);
    rig.form->DumpEventLog();  // nothing held: the file is not touched
    EXPECT_EQ(rig.folder.Read("TonvikEventLog.txt"), after);
}

TEST(EventLog, AGuardedCommandIsLoggedAgainWhenItRuns) {
    Rig rig;
    rig.Run("TROUBLE 1\rIF 1 = 1 THEN SET X 5\rTROUBLE 0\rSET Y 1\r");
    const auto& s = rig.state();
    ASSERT_GE(s.nEventLogCount, 1);
    EXPECT_EQ(s.EventLogTexts[1], " IF 1 = 1 THEN SET X 5");
    // TROUBLE 0 is recorded while the level is still 1, and the SET after it is not.
    EXPECT_EQ(s.EventLogTexts[s.nEventLogCount], " TROUBLE 0");
}

TEST(EventLog, AFailedWriteOutKeepsTheEntriesAndNeverOverflows) {
    Rig rig;
    // A directory with the log's name cannot be opened as a file, so each write fails until it is
    // removed.
    std::filesystem::create_directory(rig.folder.path() / "TonvikEventLog.txt");
    rig.state().nTroubleshooting = 1;
    for (int i = 1; i < 100; ++i) rig.form->EventLog("e" + std::to_string(i));
    EXPECT_THROW(rig.form->EventLog("e100"), ScriptError);
    EXPECT_EQ(rig.state().nEventLogCount, 100);
    // With 100 entries held there is no room: the write is tried again first, and when it fails
    // e101 is not stored.
    EXPECT_THROW(rig.form->EventLog("e101"), ScriptError);
    EXPECT_EQ(rig.state().nEventLogCount, 100);
    std::filesystem::remove(rig.folder.path() / "TonvikEventLog.txt");
    // Now the held hundred go to the file and e101 starts the next block as its entry 1.
    rig.form->EventLog("e101");
    EXPECT_EQ(rig.state().nEventLogCount, 1);
    const std::string log = rig.folder.Read("TonvikEventLog.txt");
    EXPECT_NE(log.find("\te1\r\n"), std::string::npos);
    EXPECT_NE(log.find("\te100\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qelvo
