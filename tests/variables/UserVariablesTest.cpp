/*
 * Checks the user variable store through its slot numbers, stored values and message dialogs. The
 * tests reach it in two ways: whole commands or scripts, which expand %names before the command
 * sees them, and direct calls to SetUserVariable and GetUserVariable, which skip that step. A
 * command also stamps TIME first, so the first variable a test creates gets slot 18 after a
 * command but 17 after a direct call. A fresh Rig per test or table case keeps the slot numbers
 * predictable.
 */
#include <gtest/gtest.h>

#include "fakes/Fakes.h"

namespace qelvo {
namespace {

using test::Rig;

TEST(UserVariables, StartWithTheSixteenPredefined) {
    Rig rig;
    auto& f = *rig.form;
    EXPECT_EQ(rig.state().nUserVariableCount, 16);
    EXPECT_EQ(f.GetUserVariableN("AUTHOR"), 1);
    EXPECT_EQ(f.GetUserVariableN("9"), 16);
    EXPECT_EQ(f.GetUserVariableN("$t"), 4);
    EXPECT_EQ(f.GetUserVariable("%%author"), "Pelorin");
    EXPECT_EQ(f.GetUserVariable("SID"), "unknown");
    EXPECT_EQ(f.GetUserVariable("$T"), "|");
    EXPECT_EQ(f.GetUserVariable("5"), "?");
    // Lookup has three outcomes: a slot counted from 1, 0 for a usable name that is not stored,
    // and -1 when no name is left once the percent signs are gone.
    EXPECT_EQ(f.GetUserVariableN(""), -1);
    EXPECT_EQ(f.GetUserVariableN("%%"), -1);
    EXPECT_EQ(f.GetUserVariableN("NOPE"), 0);
}

// A value is split into items at blanks and commas, then joined again with single blanks. So
// 1,2,,3 loses its empty item and becomes 1 2 3, while a quoted item keeps its inner comma and
// loses only the quotes.
TEST(UserVariables, ValuesAreRebuiltFromItems) {
    const struct {
        const char* command;
        const char* value;
    } cases[] = {
        {"SET A 1 2 3", "1 2 3"},
        {"SET A 1,2,,3", "1 2 3"},
        {"SET A \"x, y\"", "x, y"},
        {"SET A \"x, y\" c", "x, y c"},
        {"SET A", ""},
        {"set ask Hello, world", "Hello world"},
        {"set A 12:05:09", "12:05:09"},
        {"set A C:\\tests\\run 1.lst", "C:\\tests\\run 1.lst"},
        {"SET A \t lead  trail \t", "lead trail"},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.Command(c.command);
        const char* name = std::string(c.command).find("ask") != std::string::npos ? "ASK" : "A";
        EXPECT_EQ(rig.Var(name), c.value) << c.command;
    }
}

TEST(UserVariables, NamesAreCaseBlindAndKeepTheirSlot) {
    Rig rig;
    rig.Command("SET x 5");
    EXPECT_EQ(rig.form->GetUserVariableN("TIME"), 17);  // stamped before the command ran
    EXPECT_EQ(rig.form->GetUserVariableN("X"), 18);
    // A SET without a value still creates the variable and takes slot 19; setting it again below
    // reuses that slot.
    rig.Command("SET A");
    EXPECT_EQ(rig.form->GetUserVariableN("A"), 19);
    rig.Command("SET a 1");
    EXPECT_EQ(rig.form->GetUserVariableN("A"), 19);
    rig.Command("SET B %X %x %%X");
    EXPECT_EQ(rig.Var("B"), "5 5 5");
    rig.form->SetUserVariable("set %%C 3");  // a command would expand %%C first
    // TIME, X, A and B hold slots 17 to 20, so C lands in 21, and the name array is indexed by the
    // slot number itself.
    EXPECT_EQ(rig.state().UserVariableNames[21], "C");
    rig.Command("SET \"MY VAR\" 1");
    EXPECT_EQ(rig.Var("MY VAR"), "1");
}

TEST(UserVariables, TracesTellWhatHappensAtLevelsTwoAndThree) {
    Rig rig;
    rig.state().nTroubleshooting = 3;
    // A new name is looked up first, which gives the miss message, then its slot is announced,
    // then the value is set.
    rig.form->SetUserVariable("set new 1");
    auto texts = rig.dialogs.Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "nTroubleshooting GetUserVariableN:\rcan not find user variable: NEW");
    EXPECT_EQ(texts[1], "nTroubleshooting SetUserVariable:\rnamed: NEW\rnew at #  17");
    EXPECT_EQ(texts[2], "nTroubleshooting SetUserVariable:\rsetting variable:\rNEW\r1");
    rig.dialogs.shown.clear();
    rig.form->GetUserVariable("new");
    EXPECT_EQ(rig.dialogs.Texts(), std::vector<std::string>{"nTroubleshooting GetUserVariableN:\rfound user variable: NEW\rat #  17"});
    rig.dialogs.shown.clear();
    rig.state().nTroubleshooting = 2;
    // Without a usable name the call stops at one error message, with no lookup trace before it.
    rig.form->SetUserVariable("set");
    rig.form->SetUserVariable("set %% x");
    EXPECT_EQ(rig.dialogs.Texts(), (std::vector<std::string>{"nTroubleshooting SetUserVariable:\rerror setting variable:",
                                                             "nTroubleshooting SetUserVariable:\rerror setting variable:%%"}));
}

TEST(UserVariables, TheStoreHoldsFourThousandAndRefusesMore) {
    Rig rig;
    auto& f = *rig.form;
    // Each name and value carries its own slot number, so V17 reading 17 at the end shows that
    // filling the store disturbed no early entry.
    for (int i = rig.state().nUserVariableCount + 1; i <= 4000; ++i) f.SetUserVariable("set V" + std::to_string(i) + " " + std::to_string(i));
    EXPECT_EQ(rig.state().nUserVariableCount, 4000);
    EXPECT_TRUE(rig.dialogs.shown.empty());
    rig.state().nTroubleshooting = 2;
    f.SetUserVariable("set ONEMORE 1");
    const auto texts = rig.dialogs.Texts();
    ASSERT_EQ(texts.size(), 3u);
    // The slot is announced before the limit is checked, so 4001 appears in the trace although the
    // count stays at 4000.
    EXPECT_EQ(texts[1], "nTroubleshooting SetUserVariable:\rnamed: ONEMORE\rnew at # 4001");
    EXPECT_EQ(texts[2].rfind("nTroubleshooting SetUserVariable:\rToo many user variables!\rfile:", 0), 0u);
    EXPECT_EQ(rig.dialogs.shown[2].kind, DialogKind::Error);
    EXPECT_EQ(rig.state().nUserVariableCount, 4000);
    EXPECT_FALSE(rig.HasVar("ONEMORE"));
    rig.state().nTroubleshooting = 0;
    // A full store refuses only new names; an existing variable can still change.
    f.SetUserVariable("set V4000 changed");
    EXPECT_EQ(f.GetUserVariable("V4000"), "changed");
    EXPECT_EQ(f.GetUserVariable("V17"), "17");
}

TEST(UserVariables, TooManyWithAbortEndsTheProgram) {
    Rig rig;
    // Direct calls take slots 17 to 4000, leaving none free when the script starts.
    for (int i = 17; i <= 4000; ++i) rig.form->SetUserVariable("set V" + std::to_string(i));
    rig.dialogs.answers.push_back(DialogButton::Abort);
    rig.Run("SET ONEMORE 1\rSET AFTER 1\r");
    EXPECT_TRUE(rig.window.closed);
    EXPECT_FALSE(rig.HasVar("AFTER"));
}

TEST(Pointer, CopiesOneVariableIntoAnotherByName) {
    Rig rig;
    rig.Command("POINTER A B");
    EXPECT_TRUE(rig.HasVar("A"));
    EXPECT_EQ(rig.Var("A"), "");
    rig.Command("SET B \"x, y\"");
    rig.Command("POINT A B");
    // The copied value is split into items again, so the comma that B holds is lost in A.
    EXPECT_EQ(rig.Var("A"), "x y");
    rig.Command("SET P SCORE");
    rig.Command("SET SCORE 7");
    // %P expands to SCORE before the command runs, so C receives the value of SCORE, not the text
    // in P.
    rig.Command("^ C %P");
    EXPECT_EQ(rig.Var("C"), "7");
}

}  // namespace
}  // namespace qelvo
