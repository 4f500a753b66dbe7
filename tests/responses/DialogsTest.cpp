/*
 * Runs dialog commands through a Rig and checks both sides of each exchange: the request that
 * reached the fake dialogs, and what the program did with the answer. Answers are queued in the
 * fake before the command that opens the box, and the requests are read back from its recorded
 * lists afterwards. Results show up in script variables, in the interpreter state or in the event
 * log file.
 */
#include <gtest/gtest.h>

#include "fakes/Fakes.h"

namespace qelvo {
namespace {

using test::Rig;

// Unquoted text ends at the first blank, so the second command shows just "Hello"; quotes keep
// both words in one item. With no argument the box still opens, with empty text.
TEST(MessageOK, ShowsItemTwoWithEscapesInAnInformationBox) {
    Rig rig;
    rig.Command("MESSAGE");
    rig.Command("MESSAGE Hello world");
    rig.Command("MESSAGE \"Hello world\"");
    rig.Command("MESSAGE a#13b#09c");
    const auto& shown = rig.dialogs.shown;
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "");
    EXPECT_EQ(shown[1].text, "Hello");
    EXPECT_EQ(shown[2].text, "Hello world");
    EXPECT_EQ(shown[3].text, "a\rb\tc");
    EXPECT_EQ(shown[0].kind, DialogKind::Information);
    EXPECT_EQ(shown[0].caption, "Information");
    EXPECT_EQ(shown[0].buttons, std::vector<DialogButton>{DialogButton::OK});
    EXPECT_EQ(shown[0].defaultButton, DialogButton::OK);
    EXPECT_EQ(shown[0].cancelButton, DialogButton::OK);
}

// DialogButton::None stands for a box that ended without either button; it must count as "no",
// both in the state field and in the script variable.
TEST(YesNo, AnythingButYesIsNo) {
    const struct {
        DialogButton answer;
        const char* yesno;
    } cases[] = {{DialogButton::Yes, "yes"}, {DialogButton::No, "no"}, {DialogButton::None, "no"}};
    for (const auto& c : cases) {
        Rig rig;
        rig.dialogs.answers.push_back(c.answer);
        rig.Command("YN \"Again?#13Really\"");
        EXPECT_EQ(rig.state().sYesNo, c.yesno);
        EXPECT_EQ(rig.Var("YESNO"), c.yesno);
        const auto& box = rig.dialogs.shown.at(0);
        EXPECT_EQ(box.text, "Again?\rReally");
        EXPECT_EQ(box.caption, "Confirm");
        EXPECT_EQ(box.kind, DialogKind::Confirmation);
        EXPECT_EQ(box.buttons, (std::vector<DialogButton>{DialogButton::Yes, DialogButton::No}));
        EXPECT_EQ(box.defaultButton, DialogButton::Yes);
        EXPECT_EQ(box.cancelButton, DialogButton::No);
    }
}

TEST(Ask, UsesDefaultsForEmptyArgumentsAndStoresTheAnswerAsItems) {
    {
        // Cancel stores the default text, here "?", so ASK is set even without an answer.
        Rig rig;
        rig.dialogs.inputAnswers.push_back(std::nullopt);  // Cancel
        rig.Command("ASK");
        ASSERT_EQ(rig.dialogs.inputs.size(), 1u);
        EXPECT_EQ(rig.dialogs.inputs[0].caption, "May I ask...");
        EXPECT_EQ(rig.dialogs.inputs[0].prompt, "How are you today?");
        EXPECT_EQ(rig.dialogs.inputs[0].defaultText, "?");
        EXPECT_EQ(rig.Var("ASK"), "?");
    }
    {
        // The quoted empty argument holds the caption's place and selects its default, while Word
        // becomes the default text. Splitting the answer into items drops the comma and the
        // doubled blank.
        Rig rig;
        rig.dialogs.inputAnswers.push_back(std::string("red,  green"));
        rig.Command("PROMPT \"Name?#13Now\" \"\" Word");
        EXPECT_EQ(rig.dialogs.inputs[0].prompt, "Name?\rNow");
        EXPECT_EQ(rig.dialogs.inputs[0].defaultText, "Word");
        EXPECT_EQ(rig.dialogs.inputs[0].caption, "May I ask...");
        EXPECT_EQ(rig.Var("ASK"), "red green");
    }
    {
        // An empty answer is not a Cancel: it is stored as empty and does not fall back to the
        // default "d".
        Rig rig;
        rig.dialogs.inputAnswers.push_back(std::string(""));
        rig.Command("ASK q d #13cap");
        EXPECT_EQ(rig.dialogs.inputs[0].caption, "#13cap");  // only the prompt gets escapes
        EXPECT_EQ(rig.Var("ASK"), "");
    }
}

// The text is shown as given, so its #13 stays literal; real carriage returns separate only the
// added file and line parts.
TEST(MessageAbortIgnore, AddsFileAndLineAndAbortEndsTheProgram) {
    Rig rig;
    rig.state().sScriptFileName = "C:\\tests\\run1.lst";
    rig.state().nLineCount = 12;
    rig.form->MessageAbortIgnore("Tonvik error! x#13y");
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    const auto& box = rig.dialogs.shown[0];
    EXPECT_EQ(box.text, "Tonvik error! x#13y\rfile:C:\\tests\\run1.lst\rline#:12");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.buttons, (std::vector<DialogButton>{DialogButton::Abort, DialogButton::Ignore}));
    EXPECT_EQ(box.defaultButton, DialogButton::None);
    EXPECT_EQ(box.cancelButton, DialogButton::None);
    EXPECT_FALSE(rig.window.closed);

    // The entry logged before the box must be in the file once Abort has closed the window.
    rig.state().nTroubleshooting = 1;
    rig.form->EventLog("before abort");
    rig.dialogs.answers.push_back(DialogButton::Abort);
    rig.form->MessageAbortIgnore("bad");
    EXPECT_TRUE(rig.window.closed);
    EXPECT_FALSE(rig.state().bRunning);
    EXPECT_NE(rig.folder.Read("TonvikEventLog.txt").find("\tbefore abort\r\n"), std::string::npos);
}

}  // namespace
}  // namespace qelvo
