/*
 * Tests the TEXT command, which fills and places the single box RichEdit0. ShowRichText gives the
 * box a default place on its first call, then walks the command's items from left to right: a
 * switch acts at once, and anything else becomes a line. Order therefore matters within a command,
 * and the box keeps its lines and place from one command to the next. Faulty switches are reported
 * through the event log, which LoggedEvents reads from memory, and tests of places set the
 * window's size before the first TEXT.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/Fakes.h"

namespace qelvo::test {
namespace {

FakeControl& Box(Rig& rig) { return rig.window[Control::RichEdit0]; }

// Entries count from index 1. The search is case-sensitive, so the warning "Text Insertion Point
// not an integer" is kept while commands written as TEXT are dropped.
std::vector<std::string> LoggedEvents(Rig& rig) {
    std::vector<std::string> texts;
    for (int i = 1; i <= rig.state().nEventLogCount; ++i) {
        const std::string& t = rig.state().EventLogTexts[static_cast<std::size_t>(i)];
        if (t.find("TEXT") == std::string::npos) texts.push_back(t);  // leave out the commands themselves
    }
    return texts;
}

// Must come before the TEXT command it is meant for, since places are worked out from the size at
// that moment.
void SetFormSize(Rig& rig, int width, int height) {
    rig.window[Control::Form].width = width;
    rig.window[Control::Form].height = height;
}

// The default is a quarter of the height down, a twentieth of the width in, half the height and
// two fifths of the width, all truncated: 1919 wide gives left 95 (95.95) and width 767 (767.6).
TEST(TextPlacement, FirstTextOfTheRunGivesTheDefaultPlaceOnceWithoutShowing) {
    struct Row {
        int width, height;
        int top, left, boxHeight, boxWidth;
    } const rows[] = {
        {1024, 768, 192, 51, 384, 409},
        {1023, 767, 191, 51, 383, 409},
        {1919, 1079, 269, 95, 539, 767},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        Rig rig;
        SetFormSize(rig, row.width, row.height);
        rig.form->ShowRichText(" TEXT");
        EXPECT_EQ(Box(rig).top, row.top);
        EXPECT_EQ(Box(rig).left, row.left);
        EXPECT_EQ(Box(rig).height, row.boxHeight);
        EXPECT_EQ(Box(rig).width, row.boxWidth);
        EXPECT_FALSE(Box(rig).visible);
        EXPECT_TRUE(rig.state().bTextBoxPlaced);

        // Never again, not even in a later script of the same process.
        rig.form->ShowRichText(" TEXT /P L 50");
        // With the new size a second default placing would move top to 120, so the unchanged top
        // shows that bTextBoxPlaced holds it back.
        SetFormSize(rig, 640, 480);
        rig.form->ShowRichText(" TEXT /S");
        EXPECT_EQ(Box(rig).left, row.width / 2);
        EXPECT_EQ(Box(rig).top, row.top);
        EXPECT_TRUE(Box(rig).visible);
    }
}

// The numbers from top onward are what the box must have after the switches, in pixels.
struct PositionRow {
    const char* switches;
    int width, height;
    int top, left, boxHeight, boxWidth;  // -1: keeps the default
};

// L, W and H are shares of the window's width or height. T counts up from the bottom edge, so the
// top is the remaining share: T 25 at height 767 gives 75 percent, 575.25, truncated to 575. On
// inexact shares the truncation bites: 15 percent of 1280 is 192 on paper, but the row wants 191.
TEST(TextPosition, PercentagesOfTheWindowTruncatedInExtendedPrecision) {
    const PositionRow rows[] = {
        {"/P T 75 /P H 25 /P L 10 /P W 80", 1024, 768, 192, 102, 192, 819},
        {"/P T 100", 1024, 768, 0, -1, -1, -1},
        {"/P T 0", 1024, 768, 768, -1, -1, -1},  // below the visible window
        {"/P Top 50 /p height 50 /pos LEFT 50 /P width 50", 1024, 768, 384, 512, 384, 512},
        // Inexact hundredths land one pixel short, as a 64-bit mantissa gives them.
        {"/P H 3 /P T 1", 100, 100, 98, -1, 2, -1},
        {"/P H 29 /P W 57", 100, 100, -1, -1, 28, 56},
        {"/P T 25 /P H 75 /P L 50 /P W 100", 1023, 767, 575, 511, 575, 1023},
        {"/P H 0 /P W 0", 1024, 768, -1, -1, 0, 0},
        {"/P L 1e1 /P W .5e2", 1000, 768, -1, 100, -1, 500},
        // Wide screens: hundredths such as 0.15 and 0.55 lie just below their value, so the
        // 64-bit product truncates one pixel short where exact or double arithmetic would not.
        {"/P L 15 /P W 35", 1280, 1024, -1, 191, -1, 447},
        {"/P L 60 /P W 95", 1280, 1024, -1, 767, -1, 1215},
        {"/P T 80 /P H 50", 1280, 1024, 204, -1, 512, -1},
        {"/P L 15 /P W 85", 1920, 1080, -1, 287, -1, 1631},
        {"/P T 55 /P H 15", 1920, 1080, 485, -1, 161, -1},
        {"/P T 80 /P H 35 /P L 30 /P W 70", 1920, 1080, 215, 575, 377, 1343},
        {"/P T 75 /P H 25 /P L 10 /P W 80", 1920, 1080, 270, 192, 270, 1536},
    };
    for (const PositionRow& row : rows) {
        SCOPED_TRACE(row.switches);
        Rig rig;
        SetFormSize(rig, row.width, row.height);
        rig.form->ShowRichText(" TEXT");
        // A copy, not a reference: it must still hold the default place after the next command has
        // moved the box.
        const FakeControl before = Box(rig);
        rig.form->ShowRichText(std::string(" TEXT ") + row.switches);
        EXPECT_EQ(Box(rig).top, row.top < 0 ? before.top : row.top);
        EXPECT_EQ(Box(rig).left, row.left < 0 ? before.left : row.left);
        EXPECT_EQ(Box(rig).height, row.boxHeight < 0 ? before.height : row.boxHeight);
        EXPECT_EQ(Box(rig).width, row.boxWidth < 0 ? before.width : row.boxWidth);
    }
}

// Warnings are compared whole and in order, so an extra one fails the row as well.
struct WarningRow {
    const char* command;
    std::vector<std::string> warnings;
    std::vector<std::string> lines;  // what the walk appended after the faulty switch
};

// A faulty /P still uses up its two items, and /I its number and text, so just "after" is left to
// become a line. Values run from 0 to 100, and a missing one counts as out of range. /I warns only
// if its number is no small integer; 9 and -1 are integers, so their text is dropped without a
// word.
TEST(TextWarnings, FaultySwitchesGoToTheEventLogAndTheWalkGoesOn) {
    const WarningRow rows[] = {
        {"TEXT /P T 101 after", {"PositionValue out of Range"}, {"after"}},
        {"TEXT /P T -1 after", {"PositionValue out of Range"}, {"after"}},
        {"TEXT /P T abc after", {"PositionValue out of Range"}, {"after"}},
        {"TEXT /P X 50 after", {"PositionAspect undefined"}, {"after"}},
        {"TEXT /P X 500 after", {"PositionValue out of Range"}, {"after"}},  // the value is tested first
        {"TEXT /P", {"PositionValue out of Range"}, {}},
        {"TEXT /P T", {"PositionValue out of Range"}, {}},
        {"TEXT /I 2.5 x after", {"Text Insertion Point not an integer"}, {"after"}},
        {"TEXT /I 40000 x after", {"Text Insertion Point not an integer"}, {"after"}},
        {"TEXT /I", {"Text Insertion Point not an integer"}, {}},
        {"TEXT /I 9 x after", {}, {"after"}},   // beyond the lines: nothing, silently
        {"TEXT /I -1 x after", {}, {"after"}},
    };
    for (const WarningRow& row : rows) {
        SCOPED_TRACE(row.command);
        Rig rig;
        rig.state().nTroubleshooting = 1;
        rig.Command(row.command);
        EXPECT_EQ(LoggedEvents(rig), row.warnings);
        EXPECT_EQ(Box(rig).lines, row.lines);
        EXPECT_TRUE(rig.dialogs.shown.empty());
    }
}

TEST(TextWarnings, BadPositionLeavesTheBoxWhereItWas) {
    Rig rig;
    // Takes the default placing out of the way, so that the next command could move the box only
    // through its switches.
    rig.form->ShowRichText(" TEXT");
    const FakeControl before = Box(rig);
    rig.form->ShowRichText(" TEXT /P T 101 /P H abc /P Q 50");
    EXPECT_EQ(Box(rig).top, before.top);
    EXPECT_EQ(Box(rig).height, before.height);
}

// The commands run one after another on the same box; lines and visible are its state after the
// last.
struct WalkRow {
    std::vector<std::string> commands;
    std::vector<std::string> lines;
    bool visible;
};

// /I n puts its text before the line with index n, counted from 0; n equal to the number of lines
// adds it at the end, as /I 2 does after two lines. /A adds an empty line, /E drops the lines so
// far, and of several /S and /H the last one wins. In "##13" the first # stays and #13 becomes a
// CR.
TEST(TextSwitches, EachItemIsASwitchOrALine) {
    const WalkRow rows[] = {
        {{"TEXT Hello world"}, {"Hello", "world"}, false},
        {{"TEXT \"Hello world\""}, {"Hello world"}, false},
        {{"TEXT old", "TEXT /E /C /S \"one\" \"two\""}, {"one", "two"}, true},
        {{"TEXT a /A b"}, {"a", "", "b"}, false},
        {{"TEXT a b", "TEXT /I 0 \"first line\""}, {"first line", "a", "b"}, false},
        {{"TEXT a b", "TEXT /I 2 last"}, {"a", "b", "last"}, false},
        {{"TEXT a b", "TEXT /i 1 mid"}, {"a", "mid", "b"}, false},
        {{"TEXT a#13b"}, {"a\rb"}, false},               // a line item expands escapes
        {{"TEXT /I 0 a#13b"}, {"a#13b"}, false},         // an inserted text does not
        {{"TEXT a#09b ##13"}, {"a\tb", "#\r"}, false},
        {{"TEXT /S x /Hello"}, {"x"}, false},             // any item beginning /H hides
        {{"TEXT /X /s"}, {"/X"}, true},                   // no such switch: a line
        {{"text /show /hide /S"}, {}, true},
        {{"TEXT a /erase b"}, {"b"}, false},
    };
    for (const WalkRow& row : rows) {
        SCOPED_TRACE(row.commands.back());
        Rig rig;
        for (const std::string& c : row.commands) rig.Command(c);
        EXPECT_EQ(Box(rig).lines, row.lines);
        EXPECT_EQ(Box(rig).visible, row.visible);
    }
}

// An alignment switch holds until the next one and does not touch lines already there. The line
// inserted at 0 pushes the others down, and each keeps its own alignment.
TEST(TextSwitches, AlignmentAppliesToLinesAddedAfterItOnly) {
    Rig rig;
    rig.Command("TEXT left /C centre /R right /Left again");
    rig.Command("TEXT /I 0 top");
    EXPECT_EQ(Box(rig).lines, (std::vector<std::string>{"top", "left", "centre", "right", "again"}));
    EXPECT_EQ(Box(rig).lineAlignments, (std::vector<Alignment>{Alignment::Left, Alignment::Left, Alignment::Center,
                                                                Alignment::Right, Alignment::Left}));
}

// /P L 50 gave left 512 in a window 1024 wide. A later /S must bring the box back there with its
// line, with no need to send either again.
TEST(TextSwitches, LayoutsHideTheBoxButKeepItsLinesAndPlace) {
    Rig rig;
    rig.form->FormatScreenLayout("1");
    rig.Command("TEXT /P L 50 kept /S");
    rig.form->FormatScreenLayout("4");
    EXPECT_FALSE(Box(rig).visible);
    rig.Command("TEXT /S");
    EXPECT_TRUE(Box(rig).visible);
    EXPECT_EQ(Box(rig).lines, std::vector<std::string>{"kept"});
    EXPECT_EQ(Box(rig).left, 512);
}

TEST(TextPause, SlashWPausesTwoSecondsWithTheWindowResponsive) {
    Rig rig;
    std::vector<std::string> seenDuringPause;
    // Runs one second into the pause, which works only if the pause keeps pumping. It must find
    // the first line and not yet the second, since the walk stands still at /W.
    rig.pump.After(1000, [&] { seenDuringPause = Box(rig).lines; });
    const std::uint32_t start = rig.clock.ms;
    rig.Command("TEXT /S first /W second");
    EXPECT_EQ(seenDuringPause, std::vector<std::string>{"first"});
    EXPECT_EQ(Box(rig).lines, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(rig.clock.ms - start, 2000u);
}

// The callback can run only when messages are pumped, and this command has no /W. The pump at the
// end is what runs it, after the line was added and the box shown.
TEST(TextPause, CommandEndsWithAPumpSoTheBoxIsRepainted) {
    Rig rig;
    bool shownAtPump = false;
    rig.pump.After(0, [&] { shownAtPump = Box(rig).visible && Box(rig).lines.size() == 1; });
    rig.form->ShowRichText(" TEXT /S hello");
    EXPECT_TRUE(shownAtPump);
}

// Each w is an item of its own and becomes a line. A walk that searched the command from its start
// for every item would need time growing with the square of the length, which this size would make
// plain.
TEST(TextSwitches, LongCommandIsWalkedInOnePass) {
    Rig rig;
    std::string command = " TEXT";
    for (int i = 0; i < 100000; ++i) command += " w";
    rig.form->ShowRichText(command);
    EXPECT_EQ(Box(rig).lines.size(), 100000u);
}

}  // namespace
}  // namespace qelvo::test
