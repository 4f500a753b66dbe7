/*
 * Gives arithmetic commands to a test interpreter as a script would and checks the variables they
 * leave behind. Tables of rows go through RunRows, which compares one variable after the row's
 * last command, so a later command builds on what the earlier ones stored. The RAND tests use the
 * Rig directly, because they also need the seed in its state. A draw steps that seed, so a result
 * depends on the draws made before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/Fakes.h"

namespace qelvo {
namespace {

using test::Rig;

struct Row {
    std::vector<std::string> commands;  // run in order on a fresh interpreter
    const char* variable;
    const char* expected;  // nullptr: the variable must not exist
};

// A new Rig for each row keeps variables and seed from leaking into the next one. The trace
// collects the row's commands, since the loop would otherwise not show which row failed.
void RunRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        Rig rig;
        std::string trace;
        for (const std::string& c : row.commands) {
            rig.Command(c);
            trace += "«" + c + "» ";
        }
        // Var gives the empty text for a variable that was never set, so absence needs HasVar; a
        // row expecting "" would not tell the two apart.
        if (row.expected)
            EXPECT_EQ(rig.Var(row.variable), row.expected) << trace;
        else
            EXPECT_FALSE(rig.HasVar(row.variable)) << trace;
    }
}

// Results keep four significant digits: 99 * 101 = 9999 still fits, 5000 + 5000 = 10000 becomes
// 1E4, and 12344 + 1 = 12345 rounds to 1.235E4. Items that are no numbers are passed over, so 2,
// abc and 0.5 multiply to 1. With no items left the sum is 0 and the product 1.
TEST(SumAndMultiply, FormatResultsWithFourSignificantDigits) {
    RunRows({
        {{"SUM T 1 2 3"}, "T", "6"},
        {{"SUM T 1.5 2.25"}, "T", "3.75"},
        {{"SUM T 0.1 0.2"}, "T", "0.3"},
        {{"SUM T x 2"}, "T", "2"},
        {{"SUM T"}, "T", "0"},
        {{"SUM T -1 -2"}, "T", "-3"},
        {{"ADD t 5000 5000"}, "T", "1E4"},
        {{"SUM T 12344 1"}, "T", "1.235E4"},
        {{"SUM T 1,2,,3"}, "T", "6"},
        {{"SUM T 1e400 1"}, "T", "INF"},  // overflow is kept, not a crash
        {{"MUL T"}, "T", "1"},
        {{"MUL T 2 3 4"}, "T", "24"},
        {{"MUL T 99 101"}, "T", "9999"},
        {{"MULT T 100 100"}, "T", "1E4"},
        {{"MULTIPLY T 2 abc 0.5"}, "T", "1"},
        {{"SUM"}, "T", nullptr},
        {{"MUL"}, "T", nullptr},
        // A result goes to a variable the same way whether it exists or not: a name that
        // reads back as several items sets the first of them to the rest.
        {{"SET T 1", "SUM T %T 2"}, "T", "3"},
        {{"SET t 7", "MUL t %T 3"}, "T", "21"},
        {{"SUM \"A B\" 1 2"}, "A", "B 3"},
        {{"SET A x", "SUM \"A B\" 1 2"}, "A", "B 3"},
        {{"SET A x", "MUL \"A,B\" 4"}, "A", "B 4"},
        {{"SET A x", "DIV \"A B\" 1 4"}, "A", "B 0.25"},
    });
}

// A divisor of zero stores 0, but a missing or unreadable operand stores nothing and the old value
// stays. Items after the second operand are ignored: 7 2 99 gives 7 / 2 = 3.5.
TEST(Div, DividesOrLeavesTheVariableAlone) {
    RunRows({
        {{"DIV T 1 3"}, "T", "0.3333"},
        {{"DIV T 2 3"}, "T", "0.6667"},
        {{"DIV T 2 0"}, "T", "0"},
        {{"DIV T 2 0.0"}, "T", "0"},
        {{"DIV T 1 -8"}, "T", "-0.125"},
        {{"DIV T 1 100000"}, "T", "1E-5"},
        {{"DIV T 7 2 99"}, "T", "3.5"},
        {{"SET T old", "DIV T 7"}, "T", "old"},
        {{"SET T old", "DIV T x 2"}, "T", "old"},
        {{"SET T old", "DIV T 2 x"}, "T", "old"},
        {{"DIV"}, "T", nullptr},
    });
}

// An unreadable step counts as 1 and an unreadable old value as 0. The limits apply to what is
// read, not to the result: 32767 + 1 is stored as 32768, but the next INC can't read that back,
// starts from 0 and stores 1. In the same way -32768 twice gives -65536.
TEST(Inc, CountsInPlainWholeNumbers) {
    RunRows({
        {{"INC N"}, "N", "1"},
        {{"INC N", "INC N 5"}, "N", "6"},
        {{"INC N", "INC N 5", "INC N -2"}, "N", "4"},
        {{"INC N 2.5"}, "N", "1"},
        {{"INC N 1e1"}, "N", "1"},
        {{"INC N +3"}, "N", "3"},
        {{"SET N abc", "INC N"}, "N", "1"},
        {{"SET N 1.5", "INC N"}, "N", "1"},
        {{"SET N 32767", "INC N"}, "N", "32768"},
        {{"SET N 32767", "INC N", "INC N"}, "N", "1"},
        {{"SET N -32768", "INC N -32768"}, "N", "-65536"},
        {{"SET N 9999", "INC N"}, "N", "10000"},  // no scientific form, unlike SUM
        {{"SET n 4", "INC n"}, "N", "5"},
    });
}

TEST(Inc, TakesWordsNotItems) {
    // "2,5" is one word, and no small whole number: the step stays 1.
    RunRows({
        {{"INC N 2,5"}, "N", "1"},
        {{"INC N\t4"}, "N", "4"},
    });
}

TEST(Inc, CountsWhenGuardedByACondition) {
    // The guarded command arrives with its items quoted: « INC "N" "3"».
    RunRows({
        {{"SET N 4", "IF 1 = 1 THEN INC N"}, "N", "5"},
        {{"SET N 4", "IF 1 = 1 THEN INC N 3"}, "N", "7"},
        {{"SET N 4", "IF 1 = 1 INC n -2"}, "N", "2"},
        {{"SET N 4", "IF 1 = 1 THEN IF 2 = 2 THEN INC N"}, "N", "5"},
        {{"IF 1 = 1 THEN INC N", "IF 1 = 1 THEN INC N"}, "N", "2"},
        {{"SET N 4", "IF 1 = 2 THEN INC N"}, "N", "4"},
        {{"SET N 4", "IF 1 = 1 THEN INC N 2.5"}, "N", "5"},
        {{"SET N 4", "YESNO more", "IFYES INC N 2"}, "N", "6"},  // the fake answers Yes
        {{"SET N 4", "INC \"N\""}, "N", "5"},
    });
}

// Items are joined with nothing between them, so "a b" and c give "a bc", while a comma inside a
// quoted item comes out as a space.
TEST(Concat, JoinsItemsThroughTheValueRule) {
    RunRows({
        {{"CONCAT F data_ %SID .txt"}, "F", "data_unknown.txt"},
        {{"CONCAT X \"a b\" c"}, "X", "a bc"},
        {{"CONCAT X \"a,b\""}, "X", "a b"},
        {{"CONCAT X"}, "X", ""},
        {{"CONCAT X a b c"}, "X", "abc"},
    });
}

// The seed of a new Rig is 0 and steps to 1, then to 134775814. Six times either is below 2^32, so
// both draws are 0 and are stored as 1. The third seed, 3698175007, draws 5, which is stored as 6.
TEST(Rand, FirstDrawsOfAProgramRunAreFixed) {
    Rig rig;
    std::vector<std::string> got;
    for (int i = 0; i < 4; ++i) {
        rig.Command("RAND 6");
        got.push_back(rig.Var("RAND"));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"1", "1", "6", "2"}));
}

TEST(Rand, SeedSetAtStartChangesTheSequence) {
    Rig seeded;
    seeded.state().nRandSeed = 12345;
    Rig plain;
    std::string a, b;
    // Eight draws are compared as one text, because single draws from different seeds may well be
    // equal.
    for (int i = 0; i < 8; ++i) {
        seeded.Command("RAND 1000");
        plain.Command("RAND 1000");
        a += seeded.Var("RAND") + " ";
        b += plain.Var("RAND") + " ";
    }
    EXPECT_NE(a, b);
    // The generator itself: seed * 134775813 + 1, then the upper half of seed * range.
    Rig direct;
    direct.state().nRandSeed = 12345;
    // The unsigned product must wrap at 32 bits. In the next line the seed is widened to 64 bits
    // first, or the upper half that forms the draw would be lost.
    const std::uint32_t next = 12345u * 134775813u + 1u;
    EXPECT_EQ(direct.form->RandomDraw(1000), static_cast<std::uint32_t>((std::uint64_t{next} * 1000) >> 32));
    EXPECT_EQ(direct.state().nRandSeed, next);
}

// A range of 1 or less stores 0 but still uses up a draw, which shifts the results that follow. A
// refused range touches neither the variable nor the seed.
TEST(Rand, RangeRules) {
    const struct {
        const char* command;
        const char* stored;  // nullptr: RAND is not set
        bool advances;
    } cases[] = {
        {"RAND 1", "0", true},  {"RAND 0", "0", true},   {"RAND -5", "0", true},
        {"RAND x", nullptr, false}, {"RAND 2.5", nullptr, false}, {"RAND 40000", nullptr, false},
        {"RAND", nullptr, false},   {"RAND 1e1", nullptr, false},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.Command(c.command);
        if (c.stored)
            EXPECT_EQ(rig.Var("RAND"), c.stored) << c.command;
        else
            EXPECT_FALSE(rig.HasVar("RAND")) << c.command;
        // One step from seed 0 gives 0 * 134775813 + 1 = 1, so a seed other than 0 shows that a
        // draw took place.
        EXPECT_EQ(rig.state().nRandSeed != 0, c.advances) << c.command;
    }
}

TEST(Rand, LargeDrawsUseTheFourDigitFormatAndStayInRange) {
    Rig rig;
    for (int i = 0; i < 200; ++i) {
        rig.Command("RAND 6");
        const std::string v = rig.Var("RAND");
        ASSERT_TRUE(v.size() == 1 && v[0] >= '1' && v[0] <= '6') << v;
    }
    Rig big;
    big.state().nRandSeed = 0xFFFFFFFFu;  // next seed is 134775812: a draw of 10000 or more
    // The step wraps to 2^32 - 134775812 = 4160191484, and 32767 times that, shifted down by 32
    // bits, is 31738. Five digits don't fit the format, so an exponent must appear.
    big.Command("RAND 32767");
    EXPECT_NE(big.Var("RAND").find('E'), std::string::npos) << big.Var("RAND");
}

// No time is measured, but the line is about 200,000 characters long: searching it from the start
// again for each item would take some 10^10 steps and visibly stall the test.
TEST(Arithmetic, CommandsOfAHundredThousandItemsAreWalkedOnce) {
    std::string ones;
    for (int k = 0; k < 100000; ++k) ones += " 1";
    Rig rig;
    rig.Command("SUM T" + ones);
    EXPECT_EQ(rig.Var("T"), "1E5");
    rig.Command("MUL T" + ones);
    EXPECT_EQ(rig.Var("T"), "1");
    rig.Command("CONCAT T" + ones);
    EXPECT_EQ(rig.Var("T"), std::string(100000, '1'));
}

}  // namespace
}  // namespace qelvo
