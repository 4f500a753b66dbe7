#include <optional>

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

namespace {

// The kinds a window decodes ahead (metafiles are drawn when shown).
bool NamesABitmapPicture(const std::string& value) {
    const std::size_t dot = value.find_last_of('.');
    if (dot == std::string::npos || value.size() - dot > 5 || value.size() > 1024) return false;
    std::string ext = value.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".bmp" || ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif" || ext == ".ico";
}

}  // namespace

// A script that names its pictures through variables sets the name a little before the
// PICTURE that shows it: the window can decode it meanwhile. Values that do not end like a
// picture's name cost a comparison; the rest one look-up.
void TformQelvoscript1::ExpectPictureNamed(const std::string& value) {
    if (!NamesABitmapPicture(value) || !ports.window.ReadsAhead()) return;
    const std::string name = PictureFileName(value, "");
    if (ports.files.Exists(name)) ports.window.ExpectPicture(ports.files.ForReading(name));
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

std::int64_t TformQelvoscript1::ShowStage() {
    const std::optional<std::int64_t> onset = ports.window.ShowChanges();
    return onset ? *onset : ports.clock.Microseconds();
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
