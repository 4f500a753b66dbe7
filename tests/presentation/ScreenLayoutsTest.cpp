/*
 * Checks what FormatScreenLayout does to a fake window: which controls it shows and hides, where
 * it puts them, in which order, and what it leaves in the picture box counters. Tests build a
 * fresh Rig, call the form with a layout name, then read the controls, the state, the dialogs
 * shown and the log of changes. Where a test first runs another layout, it clears the log before
 * the call it judges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/Fakes.h"

namespace qelvo::test {
namespace {

// The order is top, left, height, width. All four are plain ints, so a row written in another
// order still compiles and only fails as a wrong position.
struct Rect {
    int top, left, height, width;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "{top " << r.top << ", left " << r.left << ", height " << r.height << ", width " << r.width << "}";
}

Rect RectOf(FakeWindow& w, Control c) { return {w[c].top, w[c].left, w[c].height, w[c].width}; }

// Works as a marker because no row expects a negative coordinate or size.
constexpr Rect kHidden{-1, -1, -1, -1};

struct GeometryRow {
    const char* layout;
    int screenWidth, screenHeight;
    int pictureBoxes;
    // Entry n - 1 belongs to Image n. A row must spell out all four: an omitted entry would become
    // {0, 0, 0, 0}, which is not kHidden and would be taken as a visible box of no size.
    Rect boxes[4];  // kHidden: the box must be hidden
};

class LayoutGeometry : public ::testing::TestWithParam<GeometryRow> {};

TEST_P(LayoutGeometry, PlacesAndShowsExactlyTheLayoutsBoxes) {
    const GeometryRow& row = GetParam();
    Rig rig;
    // The screen size has to be in place before the call, since the boxes are computed from it. On
    // 1024 x 768, layout "1" takes half of each side and starts a quarter in: height 384, width
    // 512, top 192, left 256. The big variant starts a tenth in and takes eight tenths: 76.8
    // becomes 76 and 614.4 becomes 614.
    rig.window.screenWidth = row.screenWidth;
    rig.window.screenHeight = row.screenHeight;
    // Differs from 1 so that the check below can tell a reset from a counter that was never
    // touched.
    rig.state().nNextPictureBox = 3;
    rig.form->FormatScreenLayout(row.layout);

    EXPECT_EQ(rig.state().nPictureBoxes, row.pictureBoxes);
    EXPECT_EQ(rig.state().nNextPictureBox, 1);
    EXPECT_EQ(rig.window.borderStyle, BorderStyle::None);
    EXPECT_EQ(rig.window.windowState, WindowState::Maximized);
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE("Image" + std::to_string(n));
        const Rect& want = row.boxes[n - 1];
        if (want == kHidden) {
            EXPECT_FALSE(rig.window[ImageControl(n)].visible);
        } else {
            EXPECT_TRUE(rig.window[ImageControl(n)].visible);
            EXPECT_EQ(RectOf(rig.window, ImageControl(n)), want);
        }
    }
    // RichEdit2 and RichEdit3 are not in this list; the step test below expects their Hide
    // entries.
    for (Control c : {Control::lblPreview, Control::DriveComboBox1, Control::DirectoryListBox1,
                      Control::FilterComboBox1, Control::FileListBox1, Control::btnStart, Control::btnCancel,
                      Control::mmoPreview, Control::RichEdit0, Control::RichEdit1, Control::RichEdit4})
        EXPECT_FALSE(rig.window[c].visible) << ControlName(c);
}

// {top, left, height, width}
INSTANTIATE_TEST_SUITE_P(
    Screens, LayoutGeometry,
    ::testing::Values(
        GeometryRow{"1", 1024, 768, 1, {{192, 256, 384, 512}, kHidden, kHidden, kHidden}},
        GeometryRow{"BIG1", 1024, 768, 1, {{76, 102, 614, 819}, kHidden, kHidden, kHidden}},
        GeometryRow{"2", 1024, 768, 2, {{192, 0, 384, 512}, {192, 512, 384, 512}, kHidden, kHidden}},
        GeometryRow{"TOP2", 1024, 768, 2, {{0, 0, 384, 512}, {0, 512, 384, 512}, kHidden, kHidden}},
        GeometryRow{"BOT2", 1024, 768, 2, {{384, 0, 384, 512}, {384, 512, 384, 512}, kHidden, kHidden}},
        GeometryRow{"LEFT2", 1024, 768, 2, {{0, 0, 384, 512}, {384, 0, 384, 512}, kHidden, kHidden}},
        GeometryRow{"RIGHT2", 1024, 768, 2, {{0, 512, 384, 512}, {384, 512, 384, 512}, kHidden, kHidden}},
        GeometryRow{"4", 1024, 768, 4, {{0, 0, 384, 512}, {0, 512, 384, 512}, {384, 0, 384, 512}, {384, 512, 384, 512}}},
        // Odd sizes: every fraction truncates, and the last pixel column and row stay bare.
        GeometryRow{"4", 1023, 767, 4, {{0, 0, 383, 511}, {0, 511, 383, 511}, {383, 0, 383, 511}, {383, 511, 383, 511}}},
        GeometryRow{"2", 1023, 767, 2, {{191, 0, 383, 511}, {191, 511, 383, 511}, kHidden, kHidden}},
        GeometryRow{"1", 1023, 767, 1, {{191, 255, 383, 511}, kHidden, kHidden, kHidden}},
        GeometryRow{"ONEBIG", 1023, 767, 1, {{76, 102, 613, 818}, kHidden, kHidden, kHidden}},
        GeometryRow{"1BIG", 1919, 1079, 1, {{107, 191, 863, 1535}, kHidden, kHidden, kHidden}},
        GeometryRow{"RIGHT2", 1023, 767, 2, {{0, 511, 383, 511}, {383, 511, 383, 511}, kHidden, kHidden}}));

// Every spelling must give the geometry of its canonical layout.
TEST(LayoutNames, EveryKeywordAndCaseChoosesItsLayout) {
    // Each pair gives the spelling tried, then the name whose result it must match. The mixed
    // capitals show that case is ignored, and "2 extra words" that only the first word counts.
    const std::pair<const char*, const char*> rows[] = {
        {"bigone", "BIG1"}, {"OneBig", "BIG1"}, {"1big", "BIG1"}, {"one", "1"}, {"two", "2"},
        {"2 extra words", "2"}, {"topTwo", "TOP2"}, {"2top", "TOP2"}, {"twotop", "TOP2"},
        {"botTwo", "BOT2"}, {"2bot", "BOT2"}, {"twobot", "BOT2"}, {"bottom2", "BOT2"}, {"bottomtwo", "BOT2"},
        {"2bottom", "BOT2"}, {"twobottom", "BOT2"}, {"lefttwo", "LEFT2"}, {"2left", "LEFT2"},
        {"twoleft", "LEFT2"}, {"righttwo", "RIGHT2"}, {"2right", "RIGHT2"}, {"tworight", "RIGHT2"},
        {"Four", "4"}, {"four", "4"},
    };
    for (const auto& [alias, canonical] : rows) {
        SCOPED_TRACE(alias);
        Rig expected, actual;
        expected.form->FormatScreenLayout(canonical);
        actual.form->FormatScreenLayout(alias);
        // An unknown name ends in an error box, so an empty list means the alias was recognised.
        EXPECT_TRUE(actual.dialogs.shown.empty());
        EXPECT_EQ(actual.state().nPictureBoxes, expected.state().nPictureBoxes);
        for (int n = 1; n <= 4; ++n) {
            EXPECT_EQ(RectOf(actual.window, ImageControl(n)), RectOf(expected.window, ImageControl(n)));
            EXPECT_EQ(actual.window[ImageControl(n)].visible, expected.window[ImageControl(n)].visible);
        }
    }
}

TEST(LayoutSteps, ValuesAreSetTopLeftHeightWidthThenShownAfterClearing) {
    Rig rig;
    rig.form->FormatScreenLayout("1");
    // Seventeen Hide steps and the two form changes make up the clearing. Then Image1 is placed
    // and only afterwards shown, so it does not appear at its old place, and Image2 to Image4 are
    // hidden a second time. The numbers are those of a 1024 x 768 screen, which the rig must
    // therefore start with.
    const std::vector<std::string> want = {
        "FilterComboBox1.Hide", "DriveComboBox1.Hide", "DirectoryListBox1.Hide", "FileListBox1.Hide",
        "btnStart.Hide", "btnCancel.Hide", "lblPreview.Hide", "mmoPreview.Hide",
        "Image1.Hide", "Image2.Hide", "Image3.Hide", "Image4.Hide",
        "RichEdit0.Hide", "RichEdit1.Hide", "RichEdit2.Hide", "RichEdit3.Hide", "RichEdit4.Hide",
        "Form.BorderStyle=None", "Form.WindowState=Maximized",
        "Image1.Top=192", "Image1.Left=256", "Image1.Height=384", "Image1.Width=512", "Image1.Show",
        "Image2.Hide", "Image3.Hide", "Image4.Hide",
    };
    EXPECT_EQ(rig.window.changes, want);
}

TEST(LayoutSteps, TwoBoxVariantsApplyLayoutTwoInFullThenMove) {
    Rig rig;
    rig.form->FormatScreenLayout("BOT2");
    const auto& c = rig.window.changes;
    // Cleared twice: once for BOT2, once inside the nested layout "2".
    EXPECT_EQ(std::count(c.begin(), c.end(), "Form.BorderStyle=None"), 2);
    // Only Top and Left are set last: BOT2 keeps the height 384 and width 512 that layout "2" gave
    // the boxes and moves them from top 192 to 384. No Show follows, as the nested layout has
    // already shown both.
    const std::vector<std::string> tail(c.end() - 4, c.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Image1.Top=384", "Image1.Left=0", "Image2.Top=384", "Image2.Left=512"}));
}

TEST(LayoutErrors, UndefinedNameClearsTheScreenThenReportsAndKeepsTheBoxCounts) {
    // The second entry is the name as the message reports it: the first word in capitals, so "five
    // boxes" gives FIVE. The last row shows that a longer word starting with a valid name is not
    // accepted.
    const std::pair<const char*, const char*> rows[] = {
        {"big", "BIG"}, {"", ""}, {"five boxes", "FIVE"}, {"PICTUREPREVIEWS", "PICTUREPREVIEWS"},
    };
    for (const auto& [layout, reported] : rows) {
        SCOPED_TRACE(layout);
        Rig rig;
        // Makes the four boxes visible and sets the count to 4, so the checks below can tell what
        // the failed call cleared from what it kept.
        rig.form->FormatScreenLayout("4");
        rig.state().nNextPictureBox = 3;
        rig.window.changes.clear();
        rig.form->FormatScreenLayout(layout);

        ASSERT_EQ(rig.dialogs.shown.size(), 1u);
        const std::string text = rig.dialogs.shown[0].text;
        EXPECT_EQ(text.substr(0, text.find("\rfile:")),
                  std::string("Tonvik error! FormatScreenLayout\rRequested Format not defined:\r") + reported);
        EXPECT_EQ(rig.state().nPictureBoxes, 4);
        EXPECT_EQ(rig.state().nNextPictureBox, 3);
        EXPECT_EQ(rig.window.borderStyle, BorderStyle::None);
        for (int n = 1; n <= 4; ++n) EXPECT_FALSE(rig.window[ImageControl(n)].visible);
        // This entry ends the clearing, so nothing was placed or shown after it.
        EXPECT_EQ(rig.window.changes.back(), "Form.WindowState=Maximized");
    }
}

TEST(LayoutErrors, AbortAnswerClosesTheWindow) {
    Rig rig;
    rig.dialogs.answers.push_back(DialogButton::Abort);
    rig.form->FormatScreenLayout("nine");
    EXPECT_TRUE(rig.window.closed);
    EXPECT_FALSE(rig.state().bRunning);
}

TEST(ScriptSelectLayout, RebuildsTheFramedSelectionWindowAtItsOwnPlaces) {
    for (const char* name : {"SCRIPTSELECT", "textpreview"}) {
        SCOPED_TRACE(name);
        Rig rig;
        rig.form->FormatScreenLayout("PicturePreview");  // disables Start
        // Layout "4" sets the count to 4 and the next line sets the next box to 2; finding both
        // unchanged at the end shows that this layout touches neither.
        rig.form->FormatScreenLayout("4");
        rig.state().nNextPictureBox = 2;
        rig.window.changes.clear();
        rig.form->FormatScreenLayout(name);

        auto& c = rig.window.changes;
        const auto after = std::find(c.begin(), c.end(), "Form.WindowState=Maximized") + 1;
        const std::vector<std::string> steps(after, c.end());
        // Here each control is placed Left, Top, Width, Height, unlike the boxes of the numbered
        // layouts. The left column is stacked with gaps of 5: DriveComboBox1 ends at 40 + 20 = 60
        // and DirectoryListBox1 starts at 65. mmoTracking gets a place but stays hidden, and
        // btnStart needs its own Enable because a picture preview may have disabled it.
        const std::vector<std::string> want = {
            "Form.BorderIcons", "Form.BorderStyle=Sizeable", "Form.Width=660", "Form.Height=400", "Form.Show",
            "Image1.Hide", "Image2.Hide", "Image3.Hide", "Image4.Hide",
            "lblPreview.Left=15", "lblPreview.Top=5", "lblPreview.Width=350", "lblPreview.Height=25", "lblPreview.Show",
            "DriveComboBox1.Left=15", "DriveComboBox1.Top=40", "DriveComboBox1.Width=185", "DriveComboBox1.Height=20",
            "DriveComboBox1.Show",
            "DirectoryListBox1.Left=15", "DirectoryListBox1.Top=65", "DirectoryListBox1.Width=185",
            "DirectoryListBox1.Height=100", "DirectoryListBox1.Show",
            "FilterComboBox1.Left=15", "FilterComboBox1.Top=170", "FilterComboBox1.Width=185",
            "FilterComboBox1.Height=20", "FilterComboBox1.Show",
            "FileListBox1.Left=15", "FileListBox1.Top=195", "FileListBox1.Width=185", "FileListBox1.Height=100",
            "FileListBox1.Show",
            "btnStart.Left=15", "btnStart.Top=315", "btnStart.Width=75", "btnStart.Height=25", "btnStart.Show",
            "btnStart.Enable",
            "btnCancel.Left=130", "btnCancel.Top=315", "btnCancel.Width=75", "btnCancel.Height=25", "btnCancel.Show",
            "mmoPreview.Left=230", "mmoPreview.Top=40", "mmoPreview.Width=385", "mmoPreview.Height=300",
            "mmoPreview.Show",
            "mmoTracking.Left=250", "mmoTracking.Top=230", "mmoTracking.Width=330", "mmoTracking.Height=100",
            "mmoTracking.Hide",
        };
        EXPECT_EQ(steps, want);
        const BorderIcons& icons = rig.window.borderIcons;
        EXPECT_TRUE(icons.systemMenu && icons.minimize && icons.maximize && icons.help);
        EXPECT_TRUE(rig.window[Control::btnStart].enabled);
        // The window state is left as the clearing step set it.
        EXPECT_EQ(rig.window.windowState, WindowState::Maximized);
        EXPECT_EQ(rig.state().nPictureBoxes, 4);
        EXPECT_EQ(rig.state().nNextPictureBox, 2);
        EXPECT_TRUE(rig.dialogs.shown.empty());
    }
}

TEST(PicturePreviewLayout, TakesTheMemosPlaceAtTheTimeOfTheCall) {
    // Expected places are in Rect order: after SCRIPTSELECT the memo stands at Left 230, Top 40,
    // Width 385, Height 300, which reads {40, 230, 300, 385} here.
    struct Row {
        bool afterScriptSelect;
        Rect expected;
    } const rows[] = {
        {false, {33, 187, 243, 313}},  // the window as designed
        {true, {40, 230, 300, 385}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.afterScriptSelect);
        Rig rig;
        if (row.afterScriptSelect) {
            rig.form->FormatScreenLayout("4");
            rig.form->FormatScreenLayout("SCRIPTSELECT");
        }
        // Remembered before the call, since this layout must leave the frame and window state as
        // it finds them.
        const BorderStyle border = rig.window.borderStyle;
        const WindowState windowState = rig.window.windowState;
        rig.window.changes.clear();
        rig.form->FormatScreenLayout("picturepreview");

        EXPECT_EQ(RectOf(rig.window, Control::Image1), row.expected);
        const std::vector<std::string> first(rig.window.changes.begin(), rig.window.changes.begin() + 4);
        EXPECT_EQ(first[0].substr(0, 12), "Image1.Left=");  // Left, Top, Width, Height: copied as the memo gives them
        EXPECT_EQ(first[3].substr(0, 14), "Image1.Height=");
        EXPECT_TRUE(rig.window[Control::Image1].visible);
        EXPECT_FALSE(rig.window[Control::mmoPreview].visible);
        EXPECT_FALSE(rig.window[Control::btnStart].enabled);
        EXPECT_EQ(rig.window.borderStyle, border);
        EXPECT_EQ(rig.window.windowState, windowState);
        for (Control c : {Control::FileListBox1, Control::DirectoryListBox1, Control::btnCancel, Control::lblPreview})
            EXPECT_TRUE(rig.window[c].visible) << ControlName(c);
        EXPECT_EQ(rig.state().nPictureBoxes, 1);
        EXPECT_EQ(rig.state().nNextPictureBox, 1);
    }
}

TEST(PicturePreviewLayout, FromAScriptKeepsTheStageAndMovesBoxOneToTheHiddenMemo) {
    Rig rig;
    rig.form->FormatScreenLayout("4");
    rig.window.changes.clear();
    rig.form->FormatScreenLayout("PICTUREPREVIEW");
    // The clearing in layout "4" hid the memo but did not move it, so Image1 lands on the memo's
    // designed place, the same numbers as in the test above.
    EXPECT_EQ(RectOf(rig.window, Control::Image1), (Rect{33, 187, 243, 313}));
    EXPECT_TRUE(rig.window[Control::Image2].visible);
    EXPECT_TRUE(rig.window[Control::Image4].visible);
    // The log was emptied after layout "4", so a count of 0 means the stage was not cleared again.
    EXPECT_EQ(std::count(rig.window.changes.begin(), rig.window.changes.end(), "Form.BorderStyle=None"), 0);
    EXPECT_EQ(rig.state().nPictureBoxes, 1);
}

}  // namespace
}  // namespace qelvo::test
