// What the interpreter reports of a run to its monitor, which the session record and the dry
// run's data-shape warning are made from: each script it opens, each record with its width,
// and a run that stops with the file and line where it stopped.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fakes/Fakes.h"

namespace qelvo {
namespace {

using test::Rig;

TEST(RunReports, ScriptsOpenedAndRecordsWrittenWithTheirFields) {
    Rig rig;
    rig.folder.Write("block.lst", "SAVE r.txt in block\r\n");
    // An empty variable drops its field; a form feed is no field; an empty SAVE has none.
    rig.Run("SAVE r.txt a b c\r\nSET E \"\"\r\nSAVE r.txt a %E c\r\nSAVE r.txt /PAGE x\r\nSAVE r.txt\r\n"
            "CALL . block.lst\r\nSAVE other.txt /DATE /TIME\r\n");
    EXPECT_EQ(rig.monitor.scripts, (std::vector<std::string>{"test.lst", "block.lst", "test.lst"}));
    EXPECT_EQ(rig.monitor.records,
              (std::vector<std::string>{"r.txt:3", "r.txt:2", "r.txt:1", "r.txt:0", "r.txt:2", "other.txt:2"}));
    EXPECT_TRUE(rig.monitor.stops.empty());
}

// A record that could not be written is not reported as written; the run's end by that error
// is, with the place of the SAVE.
TEST(RunReports, ARunEndedByAnErrorIsReportedWithItsPlace) {
    Rig rig;
    rig.files.failAppend = 2;
    rig.Run("SAVE r.txt one\r\nREM\r\nSAVE r.txt two\r\nSAVE r.txt three\r\n");
    EXPECT_EQ(rig.monitor.records, (std::vector<std::string>{"r.txt:1"}));
    ASSERT_EQ(rig.monitor.stops.size(), 1u);
    EXPECT_EQ(rig.monitor.stops[0].rfind("error test.lst:3 ", 0), 0u) << rig.monitor.stops[0];
    EXPECT_NE(rig.monitor.stops[0].find("r.txt"), std::string::npos) << rig.monitor.stops[0];
}

// At troubleshooting level 1 the error is the last entry of the event log; at 0 there is no log.
TEST(RunReports, ARunEndingErrorIsTheLastEntryOfTheEventLogWhenItIsOn) {
    for (const int level : {0, 1}) {
        Rig rig;
        rig.files.failAppend = 1;
        rig.Run("TROUBLE " + std::to_string(level) + "\r\nSAVE r.txt one\r\n");
        std::ifstream log("TonvikEventLog.txt", std::ios::binary);
        std::string last;
        for (std::string line; std::getline(log, line);) last = line;
        if (level == 0) {
            EXPECT_FALSE(log.is_open() && !last.empty()) << last;
            continue;
        }
        EXPECT_NE(last.find("\trun ended by an error: "), std::string::npos) << last;
        EXPECT_NE(last.find("(file test.lst, line 2)"), std::string::npos) << last;
    }
}

// Abort in an error box ends the run: reported as an Abort, with the box's text and place.
TEST(RunReports, AbortIsReportedWithTheBoxsTextAndPlace) {
    Rig rig;
    rig.dialogs.answers.push_back(DialogButton::Abort);
    rig.Run("SET X 1\r\nFORMAT NOSUCH\r\nSAVE r.txt late\r\n");
    ASSERT_EQ(rig.monitor.stops.size(), 1u);
    EXPECT_EQ(rig.monitor.stops[0].rfind("abort test.lst:2 ", 0), 0u) << rig.monitor.stops[0];
    EXPECT_NE(rig.monitor.stops[0].find("NOSUCH"), std::string::npos) << rig.monitor.stops[0];
    EXPECT_TRUE(rig.monitor.records.empty());
}

}  // namespace
}  // namespace qelvo
