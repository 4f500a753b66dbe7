/*
 * Turns a layout name into the place, size and visibility of the window's controls. The name is
 * looked up in keyword lists, the screen is cleared, and the matching branch places the boxes from
 * fractions of the form's current size. Only the preview layout skips the clearing, since it works
 * inside the selection window. The picture layouts also set how many boxes there are and restart
 * at box 1, which PicturePlacement relies on when a picture names no box. Each call reports the
 * layout it set, an undefined name included.
 */
#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"
#include "presentation/LayoutNames.h"

namespace qelvo {

namespace {

// The fractions of the window that layouts use. Integer arithmetic gives exactly
// the truncated products (0.1 x 768 is 76, 0.8 x 1024 is 819) without any doubt
// about how a decimal fraction rounds in binary.
int Tenth(int x) { return x / 10; }
int Quarter(int x) { return x / 4; }
// An odd size loses a pixel: a width of 1023 gives 511, so two halves side by side cover 1022 and
// leave one column free at the right.
int Half(int x) { return x / 2; }
// Multiplies before dividing to keep the truncation late: 1023 gives 4092 / 5 = 818, while 1023 /
// 5 * 4 would give 816.
int FourFifths(int x) { return x * 4 / 5; }

// Filled by position in braces, so the order matters: top and height come before left and width,
// unlike SelectionPlace, which starts with left.
struct Box {
    int top, left, height, width;
};

struct SelectionPlace {
    Control control;
    int left, top, width, height;
    bool visible;
};

// Where SCRIPTSELECT puts the selection controls (not their places at start-up).
constexpr SelectionPlace kSelectionPlaces[] = {
    {Control::lblPreview, 15, 5, 350, 25, true},
    {Control::DriveComboBox1, 15, 40, 185, 20, true},
    {Control::DirectoryListBox1, 15, 65, 185, 100, true},
    {Control::FilterComboBox1, 15, 170, 185, 20, true},
    {Control::FileListBox1, 15, 195, 185, 100, true},
    {Control::btnStart, 15, 315, 75, 25, true},
    {Control::btnCancel, 130, 315, 75, 25, true},
    {Control::mmoPreview, 230, 40, 385, 300, true},
    {Control::mmoTracking, 250, 230, 330, 100, false},
};

// The layout names, one keyword list per layout.
constexpr const char* kPicturePreview = " PICTUREPREVIEW ";
constexpr const char* kBigOne = " BIGONE ONEBIG BIG1 1BIG ";
constexpr const char* kOne = " 1 ONE ";
constexpr const char* kTwo = " 2 TWO ";
constexpr const char* kTopTwo = " TOP2 TOPTWO 2TOP TWOTOP ";
constexpr const char* kBottomTwo = " BOT2 BOTTWO 2BOT TWOBOT BOTTOM2 BOTTOMTWO 2BOTTOM TWOBOTTOM ";
constexpr const char* kLeftTwo = " LEFT2 LEFTTWO 2LEFT TWOLEFT ";
constexpr const char* kRightTwo = " RIGHT2 RIGHTTWO 2RIGHT TWORIGHT ";
constexpr const char* kFour = " 4 FOUR ";
constexpr const char* kScriptSelect = " SCRIPTSELECT TEXTPREVIEW ";
// Read by IsLayoutName only. FormatScreenLayout tests the lists one by one itself, so a new layout
// needs an entry here and a branch there.
constexpr const char* kLayouts[] = {kPicturePreview, kBigOne,  kOne,      kTwo,  kTopTwo,
                                    kBottomTwo,      kLeftTwo, kRightTwo, kFour, kScriptSelect};

}  // namespace

// Does not change the case of the name, so the caller passes it in capitals, as the lists are
// written.
bool IsLayoutName(const std::string& name) {
    for (const char* list : kLayouts)
        if (IsInList(name, list)) return true;
    return false;
}

// Changes visibility and frame only: positions, texts and the picture box count in the state stay
// as they were.
void TformQelvoscript1::HideTheBoxes() {
    Window& w = ports.window;
    static constexpr Control kHidden[] = {
        Control::FilterComboBox1, Control::DriveComboBox1, Control::DirectoryListBox1, Control::FileListBox1,
        Control::btnStart,        Control::btnCancel,      Control::lblPreview,        Control::mmoPreview,
        Control::Image1,          Control::Image2,         Control::Image3,            Control::Image4,
        Control::RichEdit0,       Control::RichEdit1,      Control::RichEdit2,         Control::RichEdit3,
        Control::RichEdit4,
    };
    for (Control c : kHidden) w.SetVisible(c, false);
    w.SetBorderStyle(BorderStyle::None);
    // Runs before a layout reads the form's size, so the fractions are taken after the request to
    // fill the screen.
    w.SetWindowState(WindowState::Maximized);
}

// Only the first word of the argument counts, in any case. The branches are tried in order and the
// first match wins.
void TformQelvoscript1::FormatScreenLayout(const std::string& layout) {
    Window& w = ports.window;
    InterpreterState& s = state;
    const std::string name = UpperCase(WordN(1, layout));

    // W and H ask the form anew at each use, because HideTheBoxes and the layouts change its size
    // in between.
    auto W = [&w] { return w.GetGeometry(Control::Form, Geometry::Width); };
    auto H = [&w] { return w.GetGeometry(Control::Form, Geometry::Height); };
    auto place = [&w](Control c, const Box& b) {
        w.SetGeometry(c, Geometry::Top, b.top);
        w.SetGeometry(c, Geometry::Left, b.left);
        w.SetGeometry(c, Geometry::Height, b.height);
        w.SetGeometry(c, Geometry::Width, b.width);
        w.SetVisible(c, true);
    };
    // Unlike place, this leaves size and visibility alone, so the control must have been placed
    // already.
    auto move = [&w](Control c, int top, int left) {
        w.SetGeometry(c, Geometry::Top, top);
        w.SetGeometry(c, Geometry::Left, left);
    };
    // The count is also the limit for explicit box numbers: with two boxes, PicturePlacement sends
    // a picture meant for box 3 to box 1.
    auto boxes = [&s](int count) {
        s.nPictureBoxes = count;
        s.nNextPictureBox = 1;
    };

    if (IsInList(name, kPicturePreview)) {
        // Works inside the selection window: no clearing, no change of frame.
        const int left = w.GetGeometry(Control::mmoPreview, Geometry::Left);
        const int top = w.GetGeometry(Control::mmoPreview, Geometry::Top);
        const int width = w.GetGeometry(Control::mmoPreview, Geometry::Width);
        const int height = w.GetGeometry(Control::mmoPreview, Geometry::Height);
        // The image takes over the exact rectangle of the preview text, which is then hidden so
        // the two do not overlap.
        w.SetGeometry(Control::Image1, Geometry::Left, left);
        w.SetGeometry(Control::Image1, Geometry::Top, top);
        w.SetGeometry(Control::Image1, Geometry::Width, width);
        w.SetGeometry(Control::Image1, Geometry::Height, height);
        w.SetVisible(Control::Image1, true);
        w.SetVisible(Control::mmoPreview, false);
        // Start stays disabled during the preview; the SCRIPTSELECT branch below enables it again.
        w.SetEnabled(Control::btnStart, false);
        boxes(1);
        ports.monitor.Happened(RunEvent::LayoutSet, name, 0, -1);
        return;
    }

    // Every other name clears the screen first, an undefined one included.
    HideTheBoxes();

    if (IsInList(name, kBigOne)) {
        boxes(1);
        // On a form of 1024 x 768 this gives top 76, left 102, height 614 and width 819.
        place(Control::Image1, {Tenth(H()), Tenth(W()), FourFifths(H()), FourFifths(W())});
        for (Control c : {Control::Image2, Control::Image3, Control::Image4}) w.SetVisible(c, false);
    } else if (IsInList(name, kOne)) {
        boxes(1);
        // A quarter of margin on each side centres the half-size picture: at 1024 x 768, top 192,
        // left 256, 512 wide and 384 high.
        place(Control::Image1, {Quarter(H()), Quarter(W()), Half(H()), Half(W())});
        for (Control c : {Control::Image2, Control::Image3, Control::Image4}) w.SetVisible(c, false);
    } else if (IsInList(name, kTwo)) {
        boxes(2);
        place(Control::Image1, {Quarter(H()), 0, Half(H()), Half(W())});
        place(Control::Image2, {Quarter(H()), Half(W()), Half(H()), Half(W())});
        for (Control c : {Control::Image3, Control::Image4}) w.SetVisible(c, false);
    } else if (IsInList(name, kTopTwo)) {
        // The inner call clears the screen, sizes and shows both images and sets the box count;
        // only the positions differ here. It also reports its own layout, so the monitor gets "2"
        // first and then the name asked for.
        FormatScreenLayout("2");
        move(Control::Image1, 0, 0);
        move(Control::Image2, 0, Half(W()));
    } else if (IsInList(name, kBottomTwo)) {
        FormatScreenLayout("2");
        move(Control::Image1, Half(H()), 0);
        move(Control::Image2, Half(H()), Half(W()));
    } else if (IsInList(name, kLeftTwo)) {
        FormatScreenLayout("2");
        move(Control::Image1, 0, 0);
        move(Control::Image2, Half(H()), 0);
    } else if (IsInList(name, kRightTwo)) {
        FormatScreenLayout("2");
        move(Control::Image1, 0, Half(W()));
        move(Control::Image2, Half(H()), Half(W()));
    } else if (IsInList(name, kFour)) {
        // Boxes are numbered row by row: 1 and 2 on top, 3 and 4 below. Pictures without a box
        // number fill them in that order and then start over at 1.
        boxes(4);
        place(Control::Image1, {0, 0, Half(H()), Half(W())});
        place(Control::Image2, {0, Half(W()), Half(H()), Half(W())});
        place(Control::Image3, {Half(H()), 0, Half(H()), Half(W())});
        place(Control::Image4, {Half(H()), Half(W()), Half(H()), Half(W())});
    } else if (IsInList(name, kScriptSelect)) {
        // Brings back the frame that HideTheBoxes has just removed. The picture box count is not
        // touched and stays that of the layout before.
        w.SetBorderIcons(BorderIcons{true, true, true, true});
        w.SetBorderStyle(BorderStyle::Sizeable);
        w.SetGeometry(Control::Form, Geometry::Width, 660);
        w.SetGeometry(Control::Form, Geometry::Height, 400);
        w.SetVisible(Control::Form, true);
        for (int n = 1; n <= 4; ++n) w.SetVisible(ImageControl(n), false);
        for (const SelectionPlace& p : kSelectionPlaces) {
            w.SetGeometry(p.control, Geometry::Left, p.left);
            w.SetGeometry(p.control, Geometry::Top, p.top);
            w.SetGeometry(p.control, Geometry::Width, p.width);
            w.SetGeometry(p.control, Geometry::Height, p.height);
            w.SetVisible(p.control, p.visible);
            // Undoes the disabling done by the preview layout.
            if (p.control == Control::btnStart) w.SetEnabled(Control::btnStart, true);
        }
    } else {
        // The screen was cleared all the same.
        ports.monitor.Happened(RunEvent::LayoutSet, name, 0, -1);
        // The report goes out before the box because an Abort answer closes the window. The return
        // then keeps the layout from being reported a second time.
        MessageAbortIgnore("Tonvik error! FormatScreenLayout\rRequested Format not defined:\r" + name);
        return;
    }
    ports.monitor.Happened(RunEvent::LayoutSet, name, 0, -1);
}

}  // namespace qelvo
