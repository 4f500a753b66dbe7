#include "engine/CommandFiles.h"
#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"
#include "system/FileNames.h"

namespace qelvo {

void TformQelvoscript1::PicturePlacement(const std::string& fileName, const std::string& boxNumber,
                                         const std::string& directory) {
    InterpreterState& s = state;
    const std::string fullName = PictureFileName(fileName, directory);
    if (!ports.files.Exists(fullName)) {
        ports.monitor.FileNotFound("picture", fullName);
        MessageOK("File does not exist:\r" + fullName);
        return;
    }

    int box = s.nNextPictureBox;
    if (IsSmallWholeNumber(boxNumber)) box = static_cast<int>(NumberValue(boxNumber));
    if (box > s.nPictureBoxes || box < 1) box = 1;

    // A picture that cannot be decoded throws here and ends the run; the next box
    // is then not advanced.
    ports.window.LoadPicture(ImageControl(box), ports.files.ForReading(fullName));
    ports.monitor.Happened(RunEvent::PictureShown, fullName, box, -1);
    ports.pump.ProcessMessages();

    s.nNextPictureBox = box + 1;
    if (s.nNextPictureBox > s.nPictureBoxes) s.nNextPictureBox = 1;
}

void TformQelvoscript1::TextPict(const std::string& command) {
    const std::string text = ItemN(3, command);
    // The box number is a word, so a quoted or comma-joined number is no number.
    const std::string word = WordN(2, command);
    const int box = IsSmallWholeNumber(word) ? static_cast<int>(NumberValue(word)) : 0;
    if (box < 1 || box > 4) return;
    MimicImageSizeToRichEditBox(ImageControl(box), RichEditControl(box));
    RichEditText(RichEditControl(box), text);
    ports.monitor.Happened(RunEvent::TextShown, text, box, -1);
}

void TformQelvoscript1::MimicImageSizeToRichEditBox(Control pictureBox, Control textBox) {
    Window& w = ports.window;
    w.SetGeometry(textBox, Geometry::Top, w.GetGeometry(pictureBox, Geometry::Top));
    w.SetGeometry(textBox, Geometry::Left, w.GetGeometry(pictureBox, Geometry::Left));
    w.SetGeometry(textBox, Geometry::Height, w.GetGeometry(pictureBox, Geometry::Height));
    w.SetGeometry(textBox, Geometry::Width, w.GetGeometry(pictureBox, Geometry::Width));
    w.SetVisible(textBox, w.IsVisible(pictureBox));
}

void TformQelvoscript1::RichEditText(Control textBox, const std::string& text) {
    Window& w = ports.window;
    w.ClearLines(textBox);
    if (StartsWith(UpperCase(text), "/H"))
        w.SetVisible(textBox, false);
    else
        w.AddLine(textBox, text);
    ports.pump.ProcessMessages();
}

}  // namespace qelvo
