/*
 * Builds a real MainWindow in each test, drives it through its own calls or through simulated Qt
 * input, and reads the result back from the window and from the Qt widgets behind it. The design
 * tests check the state right after construction, the port tests check what the setters do, and
 * the event tests compare the ordered list of strings that a RecordingEvents collects. Tests that
 * depend on real input, scroll bars or window state show the window first and wait until it is
 * exposed. A recorder is declared after its window and so is destroyed before it, which is why
 * these tests end with SetEvents(nullptr).
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QContextMenuEvent>
#include <QFontMetricsF>

#include "engine/CommandLine.h"
#include "adapters/qt/MainWindow.h"
#include "qt/QtTestSupport.h"

namespace qelvo::qt {
namespace {

using test::RecordingEvents;

// One expected row per control. A control missing from the table is not checked by the loop that
// walks it.
struct DesignedControl {
    Control control;
    int left, top, width, height;
    // Compared with IsVisible on a window that is never shown. QWidget::isVisible would be false
    // for every child then, so the port has to report the control's own setting.
    bool visible;
    // An empty string demands that there is no tool tip at all; a null pointer is replaced by
    // AboutText() before the comparison.
    const char* hint;
};

// Rows may overlap on purpose: mmoTracking spans 203 to 471 across and 187 to 268 down, wholly
// inside mmoPreview, and is hidden at the start.
const DesignedControl kDesign[] = {
    {Control::lblPreview, 12, 4, 274, 24, true, nullptr},  // nullptr: the version and source revision
    {Control::Image1, 442, 8, 33, 25, false, ""},
    {Control::Image2, 482, 8, 33, 25, false, ""},
    {Control::Image3, 522, 8, 33, 25, false, ""},
    {Control::Image4, 562, 8, 33, 25, false, ""},
    {Control::DriveComboBox1, 12, 33, 151, 19, true, "pull down this list to select a disk"},
    {Control::DirectoryListBox1, 12, 53, 151, 81, true, "click or double click to hide or see more folders"},
    {Control::FilterComboBox1, 12, 138, 151, 21, true, "pull down this list to show only certain file types"},
    {Control::FileListBox1, 12, 158, 151, 82, true, "click on the file's name to select it for preview and running"},
    {Control::btnStart, 12, 256, 61, 20, true, "Click here to begin the test"},
    {Control::btnCancel, 106, 256, 61, 20, true, "Click here to quit the program"},
    {Control::mmoPreview, 187, 33, 313, 243, true, "This area will show you a preview of the Script"},
    {Control::mmoTracking, 203, 187, 268, 81, false, "This box is used for debugging the interpreter"},
    {Control::RichEdit1, 506, 61, 65, 20, false, ""},
    {Control::RichEdit2, 512, 68, 66, 20, false, ""},
    {Control::RichEdit3, 519, 74, 65, 20, false, ""},
    {Control::RichEdit4, 525, 81, 66, 20, false, ""},
    {Control::RichEdit0, 515, 119, 62, 58, false, ""},
};

TEST(MainWindowDesign, EveryControlStandsWhereTheDesignPutsIt) {
    MainWindow w;
    for (const DesignedControl& d : kDesign) {
        // All rows fail on the same source lines, so the trace adds the control's number to tell
        // them apart.
        SCOPED_TRACE(static_cast<int>(d.control));
        EXPECT_EQ(w.GetGeometry(d.control, Geometry::Left), d.left);
        EXPECT_EQ(w.GetGeometry(d.control, Geometry::Top), d.top);
        EXPECT_EQ(w.GetGeometry(d.control, Geometry::Width), d.width);
        EXPECT_EQ(w.GetGeometry(d.control, Geometry::Height), d.height);
        EXPECT_EQ(w.IsVisible(d.control), d.visible);
        EXPECT_EQ(w.ControlWidget(d.control)->toolTip().toStdString(), d.hint ? d.hint : AboutText());
    }
    EXPECT_EQ(w.GetGeometry(Control::Form, Geometry::Width), 660);
    EXPECT_EQ(w.GetGeometry(Control::Form, Geometry::Height), 400);
    // Read before any show(), so no window manager has had a chance to move the window.
    EXPECT_EQ(w.pos(), QPoint(89, 206));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Qelvo Script by Pelorin 2001"));
}

TEST(MainWindowDesign, TextsOfTheSelectionWindow) {
    MainWindow w;
    // static_cast checks nothing at run time, so the classes named in these casts must stay the
    // ones MainWindow really creates for each control.
    EXPECT_EQ(static_cast<QLabel*>(w.ControlWidget(Control::lblPreview))->text(),
              QStringLiteral("Script Selection and Preview:"));
    EXPECT_EQ(static_cast<QPushButton*>(w.ControlWidget(Control::btnStart))->text(), QStringLiteral("Start"));
    EXPECT_EQ(static_cast<QPushButton*>(w.ControlWidget(Control::btnCancel))->text(), QStringLiteral("Cancel"));

    // Trailing spaces count, since the texts are compared exactly, and each empty string stands
    // for a blank line.
    const char* const preview[] = {"Hello-",
                                   "",
                                   "Select the desired Tonvik ",
                                   "Script",
                                   "by selecting the appropriate Drive, ",
                                   "Directory, ",
                                   "FileType and File Name.",
                                   "",
                                   "The Contents of that script will appear ",
                                   "here as a ",
                                   "preview.",
                                   "Once you have the desired script, click ",
                                   "on the ",
                                   "Start button to begin the test.",
                                   "",
                                   "-Pelorin"};
    ASSERT_EQ(w.LineCount(Control::mmoPreview), 16);
    auto* memo = static_cast<QPlainTextEdit*>(w.ControlWidget(Control::mmoPreview));
    ASSERT_EQ(memo->document()->blockCount(), 16);
    for (int i = 0; i < 16; ++i) {
        // The lines the port holds and the paragraphs the widget shows are read separately, so the
        // two cannot drift apart unnoticed.
        EXPECT_EQ(w.Lines(Control::mmoPreview).lines[static_cast<std::size_t>(i)].toStdString(), preview[i]) << i;
        EXPECT_EQ(memo->document()->findBlockByNumber(i).text().toStdString(), preview[i]) << i;
    }
    EXPECT_TRUE(memo->isReadOnly());
    auto* tracking = static_cast<QPlainTextEdit*>(w.ControlWidget(Control::mmoTracking));
    EXPECT_EQ(tracking->toPlainText(), QStringLiteral("tracking window"));

    QStringList filters;
    for (int i = 0; i < w.filterCombo()->count(); ++i) filters << w.filterCombo()->itemText(i);
    EXPECT_EQ(filters, QStringList({"List files (*.lst)", "Text files (*.txt)", "Picture Files (*.bmp)",
                                    "Sound files (*.wav)", "Any file (*.*)"}));
    // With nothing chosen yet the first entry counts: "List files (*.lst)" yields the mask between
    // its brackets.
    EXPECT_EQ(w.SelectedFilterMask(), "*.lst");
}

// Passes only where the three substitute families are installed, because the last check depends on
// the font the system really picks.
TEST(MainWindowDesign, FontsArePixelSizedAndLandOnTheirSubstitutes) {
    MainWindow w;
    const struct {
        Control control;
        const char* family;
        int pixels;
        bool bold;
        const char* substitute;
    } fonts[] = {
        {Control::Form, "MS Sans Serif", 11, false, "Liberation Sans"},
        {Control::lblPreview, "MS Sans Serif", 19, true, "Liberation Sans"},
        {Control::mmoPreview, "Courier New", 12, false, "Liberation Mono"},
        {Control::RichEdit0, "Courier New", 21, true, "Liberation Mono"},
        {Control::RichEdit1, "Comic Sans MS", 96, true, "Comic Neue"},
        {Control::RichEdit4, "Comic Sans MS", 96, true, "Comic Neue"},
    };
    for (const auto& f : fonts) {
        const QFont font = w.ControlWidget(f.control)->font();
        EXPECT_EQ(font.family().toStdString(), f.family);
        // QFont::pixelSize gives -1 for a font set in points, so this also proves that the size
        // does not depend on the screen's resolution.
        EXPECT_EQ(font.pixelSize(), f.pixels);
        EXPECT_EQ(font.bold(), f.bold);
        // QFont::family repeats the name asked for, while QFontInfo names the font that was
        // matched, so "Courier New" above becomes "Liberation Mono" here.
        EXPECT_EQ(QFontInfo(font).family().toStdString(), f.substitute) << f.family;
    }
}

TEST(MainWindowDesign, TabOrderRunsThroughTheSelectionControlsAndTheTextBoxesTakeNoFocus) {
    MainWindow w;
    const Control order[] = {Control::DriveComboBox1, Control::DirectoryListBox1, Control::FilterComboBox1,
                             Control::FileListBox1,   Control::btnStart,          Control::btnCancel,
                             Control::mmoPreview,     Control::mmoTracking};
    // The focus chain also holds the controls' inner widgets; the controls come in this order.
    std::vector<QWidget*> chain;
    // The focus chain is a ring, so the walk ends when it is back at the window itself.
    for (QWidget* f = w.nextInFocusChain(); f != &w; f = f->nextInFocusChain())
        for (Control c : order)
            if (w.ControlWidget(c) == f) chain.push_back(f);
    std::vector<QWidget*> expected;
    for (Control c : order) expected.push_back(w.ControlWidget(c));
    // The widgets were collected in chain order, so one comparison catches a swapped control as
    // well as a missing one.
    EXPECT_EQ(chain, expected);
    // Starts at 0 to take in the large box; the loop after it starts at 1, since it covers the
    // picture boxes and the text boxes paired with them.
    for (int n = 0; n <= 4; ++n) EXPECT_EQ(w.ControlWidget(RichEditControl(n))->focusPolicy(), Qt::NoFocus) << n;
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(w.ControlWidget(ImageControl(n))->focusPolicy(), Qt::NoFocus);
        // Asks for the port's own enabled setting instead of QWidget::isEnabled. A box disabled in
        // this sense still has to report presses, as DisabledTextBoxesStillReportPresses checks.
        EXPECT_FALSE(w.IsEnabledInPort(RichEditControl(n))) << "designed disabled";
        EXPECT_EQ(w.ControlWidget(RichEditControl(n))->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_EQ(w.cursor().shape(), Qt::PointingHandCursor);
}

TEST(MainWindowDesign, EmptyPictureBoxesAreBlack) {
    MainWindow w;
    w.SetVisible(Control::Image1, true);
    w.SetGeometry(Control::Image1, Geometry::Width, 40);
    // grab() paints the widget even though the window was never shown. The size expected below
    // holds for a device pixel ratio of 1, since a grab grows with that ratio.
    const QImage shot = w.Image(1)->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(40, 25));
    EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(Qt::black));
    // The opposite corner. The designed width is 33, so column 39 lies in the strip gained by
    // widening and shows that the black follows the new size.
    EXPECT_EQ(QColor(shot.pixel(39, 24)), QColor(Qt::black));
}

TEST(MainWindowPort, GeometryAndVisibilityOfControls) {
    MainWindow w;
    // Each call changes one value and must leave the other three alone. Top and Left are set
    // before the size here, so a setter that moved the opposite edge would spoil the rectangle
    // checked below.
    w.SetGeometry(Control::Image3, Geometry::Top, 384);
    w.SetGeometry(Control::Image3, Geometry::Left, 0);
    w.SetGeometry(Control::Image3, Geometry::Height, 384);
    w.SetGeometry(Control::Image3, Geometry::Width, 512);
    EXPECT_EQ(w.ControlWidget(Control::Image3)->geometry(), QRect(0, 384, 512, 384));
    w.SetVisible(Control::Image3, true);
    EXPECT_TRUE(w.IsVisible(Control::Image3));
    w.SetVisible(Control::lblPreview, false);
    EXPECT_FALSE(w.IsVisible(Control::lblPreview));
    w.SetEnabled(Control::btnStart, false);
    EXPECT_FALSE(w.ControlWidget(Control::btnStart)->isEnabled());
}

TEST(MainWindowPort, DisabledTextBoxesStillReportPresses) {
    MainWindow w;
    RecordingEvents events;
    w.SetEvents(&events);
    // Disabled through the port, then shown: the setting must survive the change of visibility
    // without silencing the mouse.
    w.SetEnabled(Control::RichEdit2, false);
    w.SetVisible(Control::RichEdit2, true);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::mousePress(w.ControlWidget(Control::RichEdit2), Qt::RightButton);
    QTest::mouseDClick(w.ControlWidget(Control::RichEdit2), Qt::LeftButton);
    // The right-button press and the double click give one entry each, and the entry names only
    // the box, not the button.
    EXPECT_EQ(events.calls, (std::vector<std::string>{"RichEditMouseDown 2", "RichEditMouseDown 2"}));
    // A press must not pull the keyboard focus into the box, or the keys that follow would no
    // longer go to the form.
    EXPECT_FALSE(w.ControlWidget(Control::RichEdit2)->hasFocus());
    w.SetEvents(nullptr);
}

TEST(MainWindowPort, BorderlessMaximizedFillsTheScreenAndAnExplicitSizeRestoresIt) {
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.SetBorderStyle(BorderStyle::None);
    w.SetWindowState(WindowState::Maximized);
    // geometry() is the whole screen; availableGeometry() would leave out the space of panels,
    // which the maximized window has to cover.
    const QRect screen = w.screen()->geometry();
    // The layouts read the size at once, without a pump in between.
    EXPECT_EQ(w.GetGeometry(Control::Form, Geometry::Width), screen.width());
    EXPECT_EQ(w.GetGeometry(Control::Form, Geometry::Height), screen.height());
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w.windowState() & Qt::WindowFullScreen) << "a window manager keeps no panel above the stage";
    // Changing window flags hides a widget in Qt, so the border change has to show the window
    // again if it was visible before.
    EXPECT_TRUE(w.isVisible());

    // The icons are set while the window still has no border; the help button flag checked below
    // shows that they take effect once the border is back.
    w.SetBorderIcons({true, true, true, true});
    w.SetBorderStyle(BorderStyle::Sizeable);
    // No call asks for a normal window state here. Giving the form a size is itself what ends the
    // full screen, and the Height that follows must then apply to the restored window.
    w.SetGeometry(Control::Form, Geometry::Width, 660);
    w.SetGeometry(Control::Form, Geometry::Height, 400);
    w.SetVisible(Control::Form, true);
    EXPECT_FALSE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(w.windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(w.GetGeometry(Control::Form, Geometry::Width), 660);
    EXPECT_EQ(w.GetGeometry(Control::Form, Geometry::Height), 400);
    EXPECT_TRUE(w.isVisible());
}

TEST(MainWindowPort, LinesOfTheTextBoxes) {
    MainWindow w;
    w.AddLine(Control::RichEdit0, "first");
    // Applies to lines added from now on. "first" is already there and stays left-aligned, while
    // "second", "a" and "b" come out centred.
    w.SetParagraphAlignment(Control::RichEdit0, Alignment::Center);
    w.AddLine(Control::RichEdit0, "second");
    w.AddLine(Control::RichEdit0, "a\rb");  // an expanded #13 gives two lines
    w.InsertLine(Control::RichEdit0, 0, "zero");
    // The box holds zero, first, second, a and b at this point. An index past the end or below 0
    // drops the text instead of moving it to the nearest end, which the count of seven below
    // confirms.
    w.InsertLine(Control::RichEdit0, 9, "too far");
    w.InsertLine(Control::RichEdit0, -1, "negative");
    w.SetParagraphAlignment(Control::RichEdit0, Alignment::Right);
    // Index 2 is the place before "second". Both halves take the alignment in force now, Right,
    // and the neighbours keep theirs.
    w.InsertLine(Control::RichEdit0, 2, "m1\rm2");  // between lines, in two paragraphs
    // Five lines, none from the two refused inserts, and two from the split one make 7; the loop
    // over expected relies on it.
    ASSERT_EQ(w.LineCount(Control::RichEdit0), 7);
    auto* doc = static_cast<QTextEdit*>(w.ControlWidget(Control::RichEdit0))->document();
    ASSERT_EQ(doc->blockCount(), 7);
    const struct {
        const char* text;
        Qt::Alignment alignment;
    } expected[] = {{"zero", Qt::AlignHCenter}, {"first", Qt::AlignLeft}, {"m1", Qt::AlignRight},
                    {"m2", Qt::AlignRight},     {"second", Qt::AlignHCenter}, {"a", Qt::AlignHCenter},
                    {"b", Qt::AlignHCenter}};
    for (int i = 0; i < 7; ++i) {
        const QTextBlock block = doc->findBlockByNumber(i);
        EXPECT_EQ(block.text().toStdString(), expected[i].text) << i;
        // A block's alignment can carry vertical bits too, so only the horizontal part is
        // compared.
        EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, expected[i].alignment) << i;
    }
    w.ClearLines(Control::RichEdit0);
    // A QTextDocument keeps one empty block even when cleared, so the line count cannot simply be
    // its block count. For the same reason isEmpty() is asked below.
    EXPECT_EQ(w.LineCount(Control::RichEdit0), 0);
    EXPECT_TRUE(doc->isEmpty());

    // The boxes over the pictures are centred from the start.
    w.AddLine(Control::RichEdit3, "\xC3\xBC");
    // The two UTF-8 bytes added above must arrive as one character, U+00FC. The size is asserted
    // first because the next checks read element 0.
    ASSERT_EQ(w.ChoiceBox(3)->lines().lines.size(), 1u);
    EXPECT_EQ(w.ChoiceBox(3)->lines().lines[0], QString::fromStdU16String(u"\u00FC"));
    EXPECT_EQ(w.ChoiceBox(3)->lines().alignments[0], Alignment::Center);

    w.ClearLines(Control::mmoPreview);
    w.AddLine(Control::mmoPreview, "Selected Script:");
    w.AddLine(Control::mmoPreview, "");
    // Two lines joined by one newline: the empty second line shows only as the newline at the end,
    // and must not be lost.
    EXPECT_EQ(static_cast<QPlainTextEdit*>(w.ControlWidget(Control::mmoPreview))->toPlainText(),
              QStringLiteral("Selected Script:\n"));
    EXPECT_EQ(w.LineCount(Control::Image1), 0) << "a picture box has no lines";
}

// The instruction box must not look like a form field: each bar is shown while the text
// overflows that way, and only then, whether the text or the box changed.
TEST(MainWindowPort, TheLargeTextBoxShowsScrollBarsOnlyWhenItsTextOverflows) {
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* box = static_cast<QTextEdit*>(w.ControlWidget(Control::RichEdit0));
    // Sets both sides and then lets Qt handle its pending events, so the box has its new layout
    // before anything is read.
    const auto place = [&](int height, int width) {
        w.SetGeometry(Control::RichEdit0, Geometry::Height, height);
        w.SetGeometry(Control::RichEdit0, Geometry::Width, width);
        QApplication::processEvents();
    };
    // Pumps again before reading, since added or cleared lines also change the layout. isVisible()
    // is true only while the box and its window are shown, so both must be visible for the result
    // to mean anything.
    const auto bars = [&] {
        QApplication::processEvents();
        return std::pair(box->verticalScrollBar()->isVisible(), box->horizontalScrollBar()->isVisible());
    };
    using Bars = std::pair<bool, bool>;  // vertical, horizontal
    w.SetGeometry(Control::RichEdit0, Geometry::Top, 10);
    w.SetGeometry(Control::RichEdit0, Geometry::Left, 10);
    place(200, 400);
    w.SetVisible(Control::RichEdit0, true);
    w.AddLine(Control::RichEdit0, "Press a key when you hear the tone.");
    EXPECT_EQ(bars(), Bars(false, false));

    // With the first line this makes 41 lines of 21-pixel letters, at least 861 pixels in all: far
    // too tall for 200 and well within 2000.
    for (int i = 0; i < 40; ++i) w.AddLine(Control::RichEdit0, "line " + std::to_string(i));
    EXPECT_EQ(bars(), Bars(true, false));
    place(2000, 400);  // the same text in a box tall enough
    EXPECT_EQ(bars(), Bars(false, false));
    // Only the box changes here, not the text, so the bar has to come back from the resize alone.
    place(200, 400);
    EXPECT_EQ(bars(), Bars(true, false));

    w.ClearLines(Control::RichEdit0);
    w.AddLine(Control::RichEdit0, "short again");
    EXPECT_EQ(bars(), Bars(false, false));

    // Sideways only a box narrower than one letter overflows, since lines wrap.
    w.ClearLines(Control::RichEdit0);
    w.AddLine(Control::RichEdit0, "W");
    place(200, 8);
    // The vertical bar is not judged here, because a horizontal one takes height from the viewport
    // and could bring it on.
    EXPECT_EQ(bars().second, true);
    place(200, 400);
    EXPECT_EQ(bars(), Bars(false, false));
}

// A word wider than the box is broken where it reaches the edge, in the large box as in the
// boxes over the pictures; words that fit are never broken.
TEST(MainWindowPort, AWordWiderThanATextBoxIsBrokenWhereItMustBeAndNoLetterIsCut) {
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The second field says whether a break inside a word is expected at 96-pixel letters in a box
    // 512 wide.
    const struct {
        const char* text;
        bool breaksInAWord;
    } cases[] = {
        {"abcdefghijklmnop", true},
        {"Unbelievable", true},
        {"Yes", false},
        {"Absolutely certain, I agree", false},
        {"an Unbelievably long word", true},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A picture text box as layout 4 makes it on 1024 x 768: 512 wide, 384 high.
        w.SetGeometry(Control::RichEdit1, Geometry::Height, 384);
        w.SetGeometry(Control::RichEdit1, Geometry::Width, 512);
        // One window serves all the cases, so the text of the case before has to go first.
        w.ClearLines(Control::RichEdit1);
        w.AddLine(Control::RichEdit1, c.text);
        ChoiceTextBox* choice = w.ChoiceBox(1);
        // This box is never made visible here, so ShownLines has to work out the wrapping for a
        // hidden box too.
        const QStringList shown = choice->ShownLines();
        // Joined without a separator, so a space at a break must stay at the end of its line. The
        // test for a broken word below relies on that.
        EXPECT_EQ(shown.join(QString()), QString::fromLatin1(c.text)) << "every letter is shown";
        const QFontMetricsF metrics(choice->font(), choice);
        const qreal room = choice->contentsRect().width() - 2;
        bool brokeInAWord = false;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            // Trimmed, because the space kept at the end of a line may hang over the edge without
            // cutting a letter.
            EXPECT_LE(metrics.horizontalAdvance(shown[i].trimmed()), room) << shown[i].toStdString();
            // The last line is left out, since its end is the end of the text and not a break.
            if (i + 1 < shown.size() && !shown[i].endsWith(QLatin1Char(' '))) {
                brokeInAWord = true;
                // Inside a word only when that word alone is wider than the box.
                const QString word = (shown[i].split(QLatin1Char(' ')).back() + shown[i + 1].split(QLatin1Char(' ')).front());
                EXPECT_GT(metrics.horizontalAdvance(word), room) << word.toStdString();
            }
        }
        EXPECT_EQ(brokeInAWord, c.breaksInAWord);

        // The large box, 21-pixel letters, 100 pixels wide.
        w.SetGeometry(Control::RichEdit0, Geometry::Height, 300);
        w.SetGeometry(Control::RichEdit0, Geometry::Width, 100);
        w.SetVisible(Control::RichEdit0, true);
        w.ClearLines(Control::RichEdit0);
        // Thirty letters without a space offer no place to wrap and cannot fit into 100 pixels, so
        // the box has to break inside the word.
        w.AddLine(Control::RichEdit0, std::string(30, 'm'));
        QApplication::processEvents();
        auto* big = static_cast<QTextEdit*>(w.ControlWidget(Control::RichEdit0));
        const QTextBlock block = big->document()->firstBlock();
        // Counts the wrapped lines within the single paragraph, not paragraphs.
        EXPECT_GT(block.layout()->lineCount(), 1);
        // idealWidth is the width the laid-out text really takes, so this fails if a letter sticks
        // out even where no scroll bar shows it.
        EXPECT_LE(big->document()->idealWidth(), big->viewport()->width());
        EXPECT_FALSE(big->horizontalScrollBar()->isVisible());
    }
}

// A mouse button on the large text box is nothing: no menu opens to take the next click and
// key, which go to the READ. Any button on a picture text box is a press.
TEST(MainWindowEvents, AMouseButtonOnTheLargeTextBoxOpensNoMenuAndTheNextInputStillCounts) {
    MainWindow w;
    RecordingEvents events;
    w.SetEvents(&events);
    // With the selection controls hidden none of them can hold the focus and keep the key sent at
    // the end.
    for (Control c : {Control::DriveComboBox1, Control::DirectoryListBox1, Control::FilterComboBox1,
                      Control::FileListBox1, Control::btnStart, Control::btnCancel, Control::mmoPreview,
                      Control::lblPreview})
        w.SetVisible(c, false);
    w.SetVisible(Control::Image1, true);
    w.SetGeometry(Control::RichEdit0, Geometry::Top, 100);
    w.SetGeometry(Control::RichEdit0, Geometry::Left, 100);
    w.SetGeometry(Control::RichEdit0, Geometry::Height, 200);
    w.SetGeometry(Control::RichEdit0, Geometry::Width, 300);
    w.SetVisible(Control::RichEdit0, true);
    w.AddLine(Control::RichEdit0, "Read this, then click the picture.");
    w.SetVisible(Control::RichEdit2, true);
    w.AddLine(Control::RichEdit2, "No");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // Whatever popup opens is noted and closed again; the timer keeps a menu that would wait in
    // a loop of its own from hanging the test.
    QStringList popups;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* p = QApplication::activePopupWidget()) {
            popups << p->metaObject()->className();
            p->close();
        }
    });
    closer.start(10);
    auto* big = static_cast<QTextEdit*>(w.ControlWidget(Control::RichEdit0));
    // A QTextEdit gets its mouse input through its viewport, so that is the target for the large
    // box; the picture text box is the target itself.
    for (QWidget* target : {big->viewport(), static_cast<QWidget*>(w.ChoiceBox(2))}) {
        const QPoint at = target->rect().center();
        QTest::mouseClick(target, Qt::RightButton, {}, at);
        // The request for a context menu is an event apart from the right click, so it is sent
        // explicitly at the same point.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &menu);
        QApplication::processEvents();
        // A menu opened without a loop of its own may still be open before the timer next fires,
        // so it is looked for here as well.
        if (QWidget* p = QApplication::activePopupWidget()) {
            popups << p->metaObject()->className();
            p->close();
        }
    }
    // A drag across the text selects nothing.
    QTest::mousePress(big->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(big->viewport(), QPoint(200, 40));
    QTest::mouseRelease(big->viewport(), Qt::LeftButton, {}, QPoint(200, 40));
    closer.stop();
    EXPECT_TRUE(popups.isEmpty()) << popups.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(big->textCursor().hasSelection());

    QTest::mouseClick(w.Image(1), Qt::LeftButton);
    QTest::keyClick(&w, Qt::Key_A);
    // The right click on the large box and the drag leave no entry, and the context menu event
    // adds no second press for box 2. The key without Shift is "a", code 97.
    EXPECT_EQ(events.calls, (std::vector<std::string>{"RichEditMouseDown 2", "ImageClick 1", "KeyPressed 97"}));
    w.SetEvents(nullptr);
}

TEST(MainWindowEvents, CharacterKeysReachTheFormAndOtherKeysDoNot) {
    MainWindow w;
    RecordingEvents events;
    w.SetEvents(&events);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // On the stage every selection control is hidden.
    for (Control c : {Control::DriveComboBox1, Control::DirectoryListBox1, Control::FilterComboBox1,
                      Control::FileListBox1, Control::btnStart, Control::btnCancel, Control::mmoPreview,
                      Control::lblPreview})
        w.SetVisible(c, false);
    QTest::keyClick(&w, Qt::Key_A, Qt::ShiftModifier);  // Shift alone gives nothing, then "a"
    QTest::keyClick(&w, 'A');
    QTest::keyClick(&w, Qt::Key_Return);
    QTest::keyClick(&w, Qt::Key_Escape);
    // Qt would normally use Tab to move the focus; here it has to arrive as character 9.
    QTest::keyClick(&w, Qt::Key_Tab);
    QTest::keyClick(&w, Qt::Key_F1);
    QTest::keyClick(&w, Qt::Key_Left);
    // Control with a letter does count: the text of the event, code 3, is reported although a
    // modifier is held.
    QTest::sendKeyEvent(QTest::Press, &w, Qt::Key_C, QStringLiteral("\x03"), Qt::ControlModifier);
    // The event carries a text, yet nothing may be reported, so having text is not enough to make
    // a key a character.
    QTest::sendKeyEvent(QTest::Press, &w, Qt::Key_Delete, QStringLiteral("\x7f"), Qt::NoModifier);  // as X sends it
    QTest::keyClick(&w, Qt::Key_Underscore, Qt::NoModifier);
    // The key code says nothing here, so the value 233 can only come from the text, U+00E9.
    QTest::sendKeyEvent(QTest::Press, &w, Qt::Key_unknown, QString::fromStdU16String(u"\u00E9"), Qt::NoModifier);
    // Alt (or the logo key) with a letter is a command to the system, not a character,
    // even where X gives it the letter's text; a character typed with AltGr is one.
    QTest::sendKeyEvent(QTest::Press, &w, Qt::Key_A, QStringLiteral("a"), Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Press, &w, Qt::Key_A, QStringLiteral("A"), Qt::AltModifier | Qt::ShiftModifier);
    // Control and Alt are both held here and in the last event below. The text decides: a control
    // character is a command, while "@" is a typed character, since Windows reports AltGr as these
    // two modifiers.
    QTest::sendKeyEvent(QTest::Press, &w, Qt::Key_A, QStringLiteral("\x01"), Qt::AltModifier | Qt::ControlModifier);
    QTest::sendKeyEvent(QTest::Press, &w, Qt::Key_A, QStringLiteral("a"), Qt::MetaModifier);
    QTest::sendKeyEvent(QTest::Press, &w, Qt::Key_At, QStringLiteral("@"), Qt::GroupSwitchModifier);
    QTest::sendKeyEvent(QTest::Press, &w, Qt::Key_Q, QStringLiteral("@"), Qt::ControlModifier | Qt::AltModifier);
    // The Alt and logo-key events leave no trace between 233 and the two entries of 64, which are
    // the "@" typed in both AltGr forms.
    EXPECT_EQ(events.calls, (std::vector<std::string>{"KeyPressed 97", "KeyPressed 65", "KeyPressed 13",
                                                      "KeyPressed 27", "KeyPressed 9", "KeyPressed 3",
                                                      "KeyPressed 95", "KeyPressed 233", "KeyPressed 64",
                                                      "KeyPressed 64"}));
    w.SetEvents(nullptr);
}

TEST(MainWindowEvents, KeysTypedIntoASelectionControlStayThere) {
    MainWindow w;
    RecordingEvents events;
    w.SetEvents(&events);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    w.ControlWidget(Control::btnStart)->setFocus();
    // A button has no use for "x", and Qt passes an ignored key on to the parent widget. The
    // window must therefore tell a key meant for a control from one typed on the form.
    QTest::keyClick(w.ControlWidget(Control::btnStart), 'x');
    EXPECT_TRUE(events.calls.empty());
    w.SetEvents(nullptr);
}

TEST(MainWindowEvents, ClicksOnPictureBoxesAndTheClose) {
    MainWindow w;
    RecordingEvents events;
    w.SetEvents(&events);
    for (int n = 1; n <= 4; ++n) w.SetVisible(ImageControl(n), true);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.Image(3), Qt::LeftButton);
    QTest::mouseClick(w.Image(1), Qt::RightButton);  // only the left button clicks
    QTest::mousePress(w.Image(2), Qt::LeftButton);   // a press alone is no click
    // The box is 33 x 25, so this point is far outside it and the press before must be forgotten.
    QTest::mouseRelease(w.Image(2), Qt::LeftButton, {}, QPoint(500, 500));  // released elsewhere
    QTest::mouseClick(w.Image(4), Qt::LeftButton);
    // A double click as the window system sends it: press, release, double click, release.
    // Its first half is a click; its second press is no second one.
    QTest::mouseClick(w.Image(1), Qt::LeftButton);
    const QPoint at = w.Image(1)->rect().center();
    // Built by hand because only the second half is needed: the mouseClick above already was the
    // first press and release.
    QMouseEvent second(QEvent::MouseButtonDblClick, at, w.Image(1)->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(w.Image(1), &second);
    QTest::mouseRelease(w.Image(1), Qt::LeftButton);
    w.Close();
    // Image 2 is missing and Image 1 appears once, so neither the abandoned press nor the right
    // click nor the second half of the double click counted.
    EXPECT_EQ(events.calls, (std::vector<std::string>{"ImageClick 3", "ImageClick 4", "ImageClick 1", "FormClose"}));
    EXPECT_FALSE(w.isVisible());
    w.SetEvents(nullptr);
}

TEST(MainWindowEvents, SelectionControlsReportTheirEvents) {
    MainWindow w;
    RecordingEvents events;
    w.SetEvents(&events);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Set from code, not by the mouse, and still reported, so the handler must listen to a change
    // of index and not only to a choice by the user.
    w.filterCombo()->setCurrentIndex(1);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"FilterComboBox1Change"}));
    // Cleared after each step so that the next comparison sees only its own event.
    events.calls.clear();

    // Cancel is reported within the click itself, unlike Start below, so no pumping is needed
    // before the check.
    QTest::mouseClick(w.ControlWidget(Control::btnCancel), Qt::LeftButton);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"btnCancelClick"}));
    events.calls.clear();

    // Start runs a script: it is started from the event loop once the click is handled.
    QTest::mouseClick(w.ControlWidget(Control::btnStart), Qt::LeftButton);
    // Must still be empty right after the click. A script run inside the button's handler would
    // keep that handler from returning until the script ended.
    EXPECT_TRUE(events.calls.empty());
    EXPECT_TRUE(test::ProcessUntil([&] { return !events.calls.empty(); }));
    EXPECT_EQ(events.calls, (std::vector<std::string>{"btnStartClick"}));
    w.SetEvents(nullptr);
}

}  // namespace
}  // namespace qelvo::qt
