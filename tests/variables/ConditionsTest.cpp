/*
 * Runs IF, IFYES and IFNO commands and tells, usually from the variable HIT, whether the guarded
 * command ran. A condition that holds passes the rest of its line on as a command of its own, so
 * conditions nest, and nConditionDepth in the interpreter's state has to be back at 0 afterwards.
 * Dialogs are recorded by the Rig, which lets the tests read error boxes and traces. IFYES and
 * IFNO compare nothing themselves: they look at sYesNo, which a YESNO dialog sets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/Fakes.h"

namespace qelvo {
namespace {

using test::Rig;

// Runs the condition with "SET HIT yes" as its guarded command.
bool Holds(Rig& rig, const std::string& condition) {
    rig.Command(condition + " THEN SET HIT yes");
    // HIT is not cleared here, so a Rig can serve for one condition only: an earlier success would
    // pass for a later one.
    return rig.Var("HIT") == "yes";
}

// One operand that is no number turns the whole comparison into one of texts, with letter case
// levelled first. The byte 0xE9 has to count as 233 there; taken as a signed char it would be -23
// and sort before z.
TEST(If, ComparesNumbersByValueAndTextsByByteCode) {
    const struct {
        const char* condition;
        bool holds;
    } cases[] = {
        {"IF 10 > 9", true},         // numeric
        {"IF A10 > A9", false},      // textual: '1' < '9'
        {"IF 5 = 5.0", true},        {"IF +5 == 5", true},   {"IF 5e0 = 5", true},
        {"IF 0.1 = 0.10000000000000000001", true},            // both round to the same double
        {"IF abc = ABC", true},      {"IF abc == abd", false},
        {"IF ab < abc", true},       {"IF abc > ab", true},
        {"IF 1 <> 2", true},         {"IF 1 != 2", true},    {"IF 1 not 2", true},   {"IF 1 NOT 1", false},
        {"IF 1 => 1", true},         {"IF 1 >= 1", true},    {"IF 1 =< 1", true},    {"IF 1 <= 1", true},
        {"IF 1 > 1", false},         {"IF 1 < 1", false},    {"IF -2 < -1", true},
        {"IF 10 < 9", false},        {"IF 10 < 9x", true},   // one side textual: "10" < "9X"
        {"IF \xE9 > z", true},       // bytes above 127 count as 128..255
        {"IF 1e400 = 1e400", false}, // infinity minus infinity is no difference of 0
    };
    for (const auto& c : cases) {
        Rig rig;
        EXPECT_EQ(Holds(rig, c.condition), c.holds) << c.condition;
    }
}

// Without THEN, the guarded command starts right after the second operand. An inner IF is just
// such a command, so HIT is set only if both conditions hold.
TEST(If, ThenIsOptionalAndConditionsNest) {
    const struct {
        const char* command;
        bool runs;
    } cases[] = {
        {"IF 5 = 5.0 SET HIT yes", true},
        {"if 1 = 1 then set HIT yes", true},
        {"IF 1 = 1 THEN IF 2 = 2 THEN SET HIT yes", true},
        {"IF 1 = 1 THEN IF 2 = 3 THEN SET HIT yes", false},
        {"IF 1 = 1 IF 2 = 2 SET HIT yes", true},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.Command(c.command);
        EXPECT_EQ(rig.Var("HIT") == "yes", c.runs) << c.command;
    }
}

std::string Repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

TEST(If, ChainsOfConditionsNestUpToAHundredThenAreRefused) {
    const struct {
        std::string command;
        bool runs;
    } cases[] = {
        {Repeat("IF 1 = 1 THEN ", 100) + "SET HIT yes", true},
        {Repeat("IF 1 = 1 THEN ", 101) + "SET HIT yes", false},
        {Repeat("IFYES ", 10'000) + "SET HIT yes", false},  // a stack overflow once
    };
    for (const auto& c : cases) {
        Rig rig;
        // The IFYES chain nests only if the answer is yes; otherwise its first level would stop it
        // and the limit would not be reached.
        rig.state().sYesNo = "yes";
        rig.Command(c.command);
        EXPECT_EQ(rig.Var("HIT") == "yes", c.runs) << c.command.substr(0, 40);
        // The depth has to return to 0 after a refusal too, or later commands on this state would
        // have fewer than 100 levels left.
        EXPECT_EQ(rig.state().nConditionDepth, 0);
        if (c.runs) {
            EXPECT_TRUE(rig.dialogs.shown.empty());
            continue;
        }
        // One box for the whole chain: the levels already open must not report the refusal again
        // on the way out.
        ASSERT_EQ(rig.dialogs.shown.size(), 1u);
        const std::string& text = rig.dialogs.shown[0].text;
        // The text from "\rfile:" on is cut off, so only the message itself is compared.
        EXPECT_EQ(text.substr(0, text.find("\rfile:")),
                  "Tonvik error! ProcessCommandRemainder\rToo many nested conditions: the limit is 100 levels");
        rig.Command("SET AFTER 1");  // Ignore: the run goes on
        EXPECT_EQ(rig.Var("AFTER"), "1");
    }
}

// SAVE fails two conditions deep because its folder is missing. Both levels must be given back
// while the error leaves them, or two of the 100 would stay used up.
TEST(If, AnErrorInsideAGuardedCommandLeavesNoDepthBehind) {
    Rig rig;
    rig.Run("IF 1 = 1 THEN IF 2 = 2 THEN SAVE nofolder/out.txt a\r");
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);  // the run-ending error
    EXPECT_EQ(rig.state().nConditionDepth, 0);
}

TEST(If, WithoutAGuardedCommandDoesNothing) {
    for (const char* command : {"IF 1 = 1", "IF 1 = 1 THEN", "IF 1 = 1 then"}) {
        Rig rig;
        const int before = rig.state().nUserVariableCount;
        rig.Command(command);
        EXPECT_TRUE(rig.dialogs.shown.empty()) << command;
        // Counting variables also catches a stray THEN or an empty rest being run as a command
        // that stores something under another name.
        EXPECT_EQ(rig.state().nUserVariableCount, before + 1) << command;  // only "time"
    }
}

TEST(If, UnknownOperatorIsAnAbortIgnoreErrorAtEveryLevel) {
    const struct {
        const char* command;
        const char* text;
    } cases[] = {
        {"IF 1 EQ 1 THEN SET HIT yes", "Error: IF Operator \"EQ\" not understood"},
        {"IF %X = 5 THEN SET HIT yes", "Error: IF Operator \"5\" not understood"},  // X empty: operands shift
        {"IF", "Error: IF Operator \"\" not understood"},
        {"IF 1", "Error: IF Operator \"\" not understood"},
        {"IF 1 === 1 SET HIT yes", "Error: IF Operator \"===\" not understood"},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.Command(c.command);
        ASSERT_EQ(rig.dialogs.shown.size(), 1u) << c.command;
        const MessageRequest& box = rig.dialogs.shown[0];
        EXPECT_EQ(box.text.substr(0, box.text.find("\rfile:")), c.text) << c.command;
        EXPECT_EQ(box.buttons, (std::vector<DialogButton>{DialogButton::Abort, DialogButton::Ignore}));
        // Going on after the box must not run the guarded command: an operator that is not
        // understood counts as a condition that fails.
        EXPECT_NE(rig.Var("HIT"), "yes") << c.command;
    }
}

// The difference is left minus right, and the operator is then judged by how it compares with 0.
// For texts it is that of the first bytes that differ, C - D = -1. If one text begins the other it
// is that of the lengths, so abcd against ab gives 4 - 2 = 2.
TEST(If, DifferenceTraceAtLevelTwo) {
    const struct {
        const char* command;
        const char* trace;
    } cases[] = {
        {"IF abc == abd", "IF treated as strings\rdifference is:\r-1"},
        {"IF abcd = ab", "IF treated as strings\rdifference is:\r2"},
        {"IF 1.5 = 1", "IF treated numerically\rdifference is:\r0.5"},
        {"IF 1 < 2", "IF treated numerically\rdifference is:\r-1"},
        {"IF 0.00005 > 0", "IF treated numerically\rdifference is:\r5E-5"},
        {"IF abc >", "IF treated as strings\rdifference is:\r3"},  // a missing operand is the empty text
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.state().nTroubleshooting = 2;
        rig.Command(c.command);
        const auto texts = rig.dialogs.Texts();
        // The trace is searched for among all the boxes, so others shown at this level don't
        // disturb the test.
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.trace), texts.end()) << c.command;
        // The same command at level 1 must show nothing, which pins the trace's threshold at
        // exactly 2.
        Rig quiet;
        quiet.state().nTroubleshooting = 1;
        quiet.Command(c.command);
        EXPECT_TRUE(quiet.dialogs.shown.empty()) << c.command;
    }
}

// IFYES and IFNO are not opposites: before any answer sYesNo is empty and neither runs its
// command.
TEST(IfYesIfNo, FollowTheLastDialogAnswerOnly) {
    const struct {
        const char* yesNo;  // sYesNo before the command
        const char* command;
        bool runs;
    } cases[] = {
        {"", "IFYES SET HIT yes", false},
        {"", "IFNO SET HIT yes", false},
        {"yes", "IFYES SET HIT yes", true},
        {"yes", "ifyes then SET HIT yes", true},
        {"yes", "IFNO SET HIT yes", false},
        {"no", "IFNO SET HIT yes", true},
        {"no", "IFYES SET HIT yes", false},
        {"YES", "IFYES SET HIT yes", false},  // compared exactly
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.state().sYesNo = c.yesNo;
        rig.Command(c.command);
        EXPECT_EQ(rig.Var("HIT") == "yes", c.runs) << c.yesNo << " / " << c.command;
    }
}

TEST(IfYesIfNo, TheVariableYesnoDoesNotCount) {
    Rig rig;
    // The dialog is answered No and SET then gives the variable the opposite value, so A and B
    // show which of the two sources was used.
    rig.dialogs.answers.push_back(DialogButton::No);
    rig.Command("YESNO Again?");
    rig.Command("SET YESNO yes");
    rig.Command("IFYES SET A 1");
    rig.Command("IFNO SET B 1");
    EXPECT_EQ(rig.Var("A"), "");
    EXPECT_EQ(rig.Var("B"), "1");
}

}  // namespace
}  // namespace qelvo
