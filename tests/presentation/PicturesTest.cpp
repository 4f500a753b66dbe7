/*
 * Tests the commands that put pictures, and text laid over them, into the window's four boxes.
 * PicturePlacement joins folder and name, finds the file, picks a box and moves nNextPictureBox
 * on; TextPict copies a picture box's place to the text box of the same number. FormatScreenLayout
 * comes first in most tests because it decides which boxes show and how many the pictures go
 * round. The fake window logs its changes in order, so tests clear that log after the layout and
 * then read only what the command did.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/Fakes.h"
#include "platform/ScriptError.h"

namespace qelvo::test {
namespace {

// Which box each picture went to, in order.
std::vector<int> FilledBoxes(FakeWindow& w) {
    std::vector<int> boxes;
    // The shortest match, "Image3.Picture=", has 15 characters, so the size test keeps both
    // compares and c[5] in range. The digit at index 5 is the box number, here 3.
    for (const std::string& c : w.changes)
        if (c.size() > 14 && c.compare(0, 5, "Image") == 0 && c.compare(6, 9, ".Picture=") == 0)
            boxes.push_back(c[5] - '0');
    return boxes;
}

// One sequence of pictures on a fresh screen: filled lists the boxes they must land in, and next
// is nNextPictureBox after the last of them.
struct RotationRow {
    const char* layout;
    std::vector<std::string> boxNumbers;  // one PICTURE per entry
    std::vector<int> filled;
    int next;
};

// A number moves the rotation too: in layout 4, "3" fills box 3, the next picture without a number
// goes to 4, and the turn wraps to 1. A whole number outside the layout gives box 1, so "5" leaves
// 2 as next. Text that does not count as a number takes the box whose turn it is, which is why
// 40000 lands in 4 and not in 1.
TEST(PictureBoxChoice, PicturesGoRoundTheLayoutsBoxesAndNumbersOutsideGiveBoxOne) {
    const RotationRow rows[] = {
        {"2", {"", "", ""}, {1, 2, 1}, 2},
        {"4", {"3", ""}, {3, 4}, 1},
        {"1", {"4"}, {1}, 1},
        {"4", {"2", "2.5"}, {2, 3}, 4},   // a fraction counts as no number
        {"4", {"2", "1e0"}, {2, 3}, 4},   // so does an exponent form
        {"4", {"+3", "x"}, {3, 4}, 1},
        {"4", {"0", "-1", "5"}, {1, 1, 1}, 2},
        {"4", {"3", "40000"}, {3, 4}, 1},  // beyond the small numbers: no number at all
        {"2", {"2", "2", ""}, {2, 2, 1}, 2},
    };
    for (const RotationRow& row : rows) {
        SCOPED_TRACE(std::string(row.layout) + " / " + std::to_string(row.boxNumbers.size()) + " pictures");
        Rig rig;
        rig.folder.Write("face.bmp", "BM");
        rig.form->FormatScreenLayout(row.layout);
        // Drops what the layout itself changed, so that FilledBoxes sees the pictures alone.
        rig.window.changes.clear();
        const long pumpsBefore = rig.pump.pumps;
        for (const std::string& n : row.boxNumbers) rig.form->PicturePlacement("face.bmp", n, "");
        EXPECT_EQ(FilledBoxes(rig.window), row.filled);
        EXPECT_EQ(rig.state().nNextPictureBox, row.next);
        // Each picture is painted before the command returns.
        EXPECT_EQ(rig.pump.pumps - pumpsBefore, static_cast<long>(row.boxNumbers.size()));
    }
}

// Either slash at the end of the folder serves as the separator, and none is added for an empty
// folder. Case is ignored even where the file system tells it apart.
TEST(PictureFiles, FolderAndNameAreJoinedWithOneSeparatorAndResolvedLikeWindowsNames) {
    struct Row {
        const char* file;
        const char* directory;
    } const rows[] = {
        {"a.bmp", "pics"},
        {"a.bmp", "pics\\"},
        {"a.bmp", "pics/"},
        {"pics\\a.bmp", ""},
        {"A.BMP", "PICS"},
        {"a.BMP", "pics"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.directory) + " + " + row.file);
        Rig rig;
        rig.folder.Write("pics/a.bmp", "BM");
        rig.form->PicturePlacement(row.file, "1", row.directory);
        EXPECT_TRUE(rig.dialogs.shown.empty());
        // Asks whether both paths reach the same file, so the spelling in which the window gets
        // the path is left open.
        EXPECT_TRUE(std::filesystem::equivalent(rig.window[Control::Image1].picture,
                                                rig.folder.path() / "pics" / "a.bmp"))
            << rig.window[Control::Image1].picture;
    }
}

// A variable that takes the name of an existing picture tells a window that reads ahead;
// any other value, or a window that does not, costs no look-up and says nothing.
TEST(PictureFiles, AVariableNamingAPictureLetsTheWindowReadItAhead) {
    Rig rig;
    rig.folder.Write("pics/a.bmp", "BM");
    rig.folder.Write("notes.txt", "x");
    rig.form->SetUserVariable("set n pics\\A.BMP");
    EXPECT_TRUE(rig.window.expected.empty()) << "this window does not read ahead";
    rig.window.readsAhead = true;
    // These fail for different reasons: no such file, a file that is no picture, a folder, plain
    // text, an ending after the picture's, and an empty value.
    for (const char* value : {"nothere.bmp", "notes.txt", "pics", "hello", "pics\\a.bmp.old", ""})
        rig.form->SetUserVariable(std::string("set m ") + value);
    EXPECT_TRUE(rig.window.expected.empty());
    rig.form->SetUserVariable("set n pics\\A.BMP");
    ASSERT_EQ(rig.window.expected.size(), 1u);
    EXPECT_TRUE(std::filesystem::equivalent(rig.window.expected[0], rig.folder.path() / "pics" / "a.bmp"));
    // The variable keeps the text as the script wrote it, not the path that was found.
    EXPECT_EQ(rig.form->GetUserVariable("N"), "pics\\A.BMP");
}

// The message shows the joined name as the script gave it, after a CR. An empty file name
// therefore leaves the folder with its separator, "pics\".
TEST(PictureFiles, MissingFileIsReportedAndChangesNothing) {
    struct Row {
        const char* file;
        const char* directory;
        const char* message;
    } const rows[] = {
        {"nope.bmp", "pics", "File does not exist:\rpics\\nope.bmp"},
        {"nope.bmp", "", "File does not exist:\rnope.bmp"},
        {"", "pics", "File does not exist:\rpics\\"},
        {"pics", "", "File does not exist:\rpics"},  // a folder is no picture file
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        Rig rig;
        rig.folder.Write("pics/a.bmp", "BM");
        rig.form->FormatScreenLayout("2");
        // Set away from 1, so that both a reset and a step onward would be noticed.
        rig.state().nNextPictureBox = 2;
        rig.window.changes.clear();
        rig.form->PicturePlacement(row.file, "", row.directory);
        ASSERT_EQ(rig.dialogs.Texts(), std::vector<std::string>{row.message});
        EXPECT_TRUE(rig.window.changes.empty());
        EXPECT_EQ(rig.state().nNextPictureBox, 2);
    }
}

// Called directly, PicturePlacement lets the ScriptError out; within Run the same failure ends in
// a dialog and the following SET is not reached. The box number moves on only after a successful
// load, so it is still 1.
TEST(PictureFiles, UndecodablePictureEndsTheRunNamingTheFileAndKeepsTheNextBox) {
    Rig rig;
    rig.folder.Write("broken.bmp", "not a bitmap");
    // The fake window refuses pictures by this list; the file's content plays no part.
    rig.window.undecodable.insert("broken.bmp");
    rig.form->FormatScreenLayout("2");
    EXPECT_THROW(rig.form->PicturePlacement("broken.bmp", "", ""), ScriptError);
    EXPECT_EQ(rig.state().nNextPictureBox, 1);

    rig.Run("FORMAT 2\nPIC broken.bmp\nSET after 1\n");
    ASSERT_FALSE(rig.dialogs.shown.empty());
    EXPECT_NE(rig.dialogs.shown.back().text.find("broken.bmp"), std::string::npos);
    EXPECT_FALSE(rig.HasVar("after"));
}

// Layout 1 shows one box, but the forced count of four lets the number 3 through. The picture is
// loaded without showing the box, and layout 4 reveals it without clearing it.
TEST(PictureFiles, PictureLoadedIntoAHiddenBoxWaitsThereForALayout) {
    Rig rig;
    rig.folder.Write("face.bmp", "BM");
    rig.form->FormatScreenLayout("1");
    rig.state().nPictureBoxes = 4;  // as after an undefined layout was ignored on a four-box screen
    rig.form->PicturePlacement("face.bmp", "3", "");
    EXPECT_FALSE(rig.window[Control::Image3].visible);
    rig.form->FormatScreenLayout("4");
    EXPECT_TRUE(rig.window[Control::Image3].visible);
    EXPECT_EQ(rig.window[Control::Image3].picture.filename(), "face.bmp");
}

// In lines, {""} is a box holding one blank line, while {} is a box with no line at all.
struct TextPictRow {
    const char* command;
    int box;                              // text box that must change; 0: none may
    std::vector<std::string> lines;
    bool visible;
};

// The box number must be a bare whole number from 1 to 4; quotes, a comma or a decimal point make
// the command do nothing. Of unquoted text only the first word is taken. The text box copies its
// picture box's visibility, so box 3 in layout 2 gets its text but stays hidden.
TEST(TextPict, LaysTextBoxOverItsPictureBoxAndWritesOrHides) {
    const TextPictRow rows[] = {
        {"TEXTPICT 2 \"hello world\"", 2, {"hello world"}, true},
        {"TEXTPICT 2 hello world", 2, {"hello"}, true},
        {"TPIC 1 a#13b", 1, {"a#13b"}, true},  // no escape expansion
        {"TEXTPICT 2", 2, {""}, true},         // a blank box that covers the picture
        {"TEXTPICT 2 /H", 2, {}, false},
        {"txtp 2 /hide", 2, {}, false},
        {"TEXTPICT 3 x", 3, {"x"}, false},     // box 3 is hidden in layout 2
        {"TEXTPICT \"2\" x", 0, {}, false},
        {"TEXTPICT 2,x y", 0, {}, false},
        {"TEXTPICT 5 x", 0, {}, false},
        {"TEXTPICT 0 x", 0, {}, false},
        {"TEXTPICT 2.0 x", 0, {}, false},
    };
    for (const TextPictRow& row : rows) {
        SCOPED_TRACE(row.command);
        Rig rig;
        rig.form->FormatScreenLayout("2");
        // Old text in all four boxes shows both that the addressed box is replaced, not added to,
        // and that the others are left alone.
        for (int n = 1; n <= 4; ++n) rig.window[RichEditControl(n)].lines = {"old"};
        rig.window.changes.clear();
        rig.Command(row.command);
        for (int n = 1; n <= 4; ++n) {
            const FakeControl& box = rig.window[RichEditControl(n)];
            if (n != row.box) {
                EXPECT_EQ(box.lines, std::vector<std::string>{"old"}) << "RichEdit" << n;
                EXPECT_FALSE(box.visible) << "RichEdit" << n;
                continue;
            }
            EXPECT_EQ(box.lines, row.lines);
            EXPECT_EQ(box.visible, row.visible);
            const FakeControl& picture = rig.window[ImageControl(n)];
            // The place is copied even when the box ends up hidden, so this holds for the /H rows
            // as well.
            EXPECT_EQ(box.top, picture.top);
            EXPECT_EQ(box.left, picture.left);
            EXPECT_EQ(box.height, picture.height);
            EXPECT_EQ(box.width, picture.width);
        }
    }
}

// Showing comes last, so the box does not appear at its old place first. The list is compared
// whole, so an extra or repeated change fails too.
TEST(TextPict, CopiesTopLeftHeightWidthAndVisibilityInThatOrder) {
    Rig rig;
    rig.form->FormatScreenLayout("TOP2");
    rig.window.changes.clear();
    rig.form->TextPict(" TEXTPICT 2 yes");
    const std::vector<std::string> want = {"RichEdit2.Top=0", "RichEdit2.Left=512", "RichEdit2.Height=384",
                                           "RichEdit2.Width=512", "RichEdit2.Show"};
    EXPECT_EQ(rig.window.changes, want);
}

}  // namespace
}  // namespace qelvo::test
