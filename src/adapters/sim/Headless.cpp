#include "adapters/sim/Headless.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "engine/CommandWords.h"
#include "system/PictureHeader.h"
#include "platform/ScriptError.h"
#include "adapters/sdl/Wave.h"
#include "adapters/sim/SimReport.h"
#include "adapters/sim/VirtualClock.h"

namespace qelvo::sim {

namespace fs = std::filesystem;

HeadlessWindow::HeadlessWindow(int screenWidth, int screenHeight)
    : screenWidth_(screenWidth), screenHeight_(screenHeight) {
    // The selection window as designed; the first layout of a run moves everything.
    struct Init {
        Control c;
        int left, top, width, height;
        bool visible;
    };
    const Init design[] = {
        {Control::Form, 89, 206, 660, 400, true},           {Control::lblPreview, 12, 4, 274, 24, true},
        {Control::Image1, 442, 8, 33, 25, false},           {Control::Image2, 482, 8, 33, 25, false},
        {Control::Image3, 522, 8, 33, 25, false},           {Control::Image4, 562, 8, 33, 25, false},
        {Control::DriveComboBox1, 12, 33, 151, 19, true},   {Control::DirectoryListBox1, 12, 53, 151, 81, true},
        {Control::FilterComboBox1, 12, 138, 151, 21, true}, {Control::FileListBox1, 12, 158, 151, 82, true},
        {Control::btnStart, 12, 256, 61, 20, true},         {Control::btnCancel, 106, 256, 61, 20, true},
        {Control::mmoPreview, 187, 33, 313, 243, true},     {Control::mmoTracking, 203, 187, 268, 81, false},
        {Control::RichEdit0, 515, 119, 62, 58, false},      {Control::RichEdit1, 506, 61, 65, 20, false},
        {Control::RichEdit2, 512, 68, 66, 20, false},       {Control::RichEdit3, 519, 74, 65, 20, false},
        {Control::RichEdit4, 525, 81, 66, 20, false},
    };
    for (const Init& i : design) {
        Box& b = At(i.c);
        b.geometry[0] = i.left;
        b.geometry[1] = i.top;
        b.geometry[2] = i.width;
        b.geometry[3] = i.height;
        b.visible = i.visible;
    }
    for (int n = 1; n <= 4; ++n) At(RichEditControl(n)).enabled = false;
}

Screen HeadlessWindow::Shown() const {
    Screen s;
    for (int n = 1; n <= 4; ++n) {
        const Box& image = At(ImageControl(n));
        s.images[n - 1] = image.visible && !image.picture.empty();
        // The real text boxes take a press while they are shown, enabled or not.
        const Box& text = At(RichEditControl(n));
        s.textBoxes[n - 1] = text.visible && !text.lines.empty();
    }
    return s;
}

int HeadlessWindow::GetGeometry(Control control, Geometry what) { return At(control).geometry[static_cast<int>(what)]; }

void HeadlessWindow::SetGeometry(Control control, Geometry what, int value) {
    At(control).geometry[static_cast<int>(what)] = value;
}

void HeadlessWindow::SetWindowState(WindowState state) {
    if (state != WindowState::Maximized) return;
    Box& form = At(Control::Form);
    form.geometry[0] = 0;
    form.geometry[1] = 0;
    form.geometry[2] = screenWidth_;
    form.geometry[3] = screenHeight_;
}

void HeadlessWindow::Close() {
    if (closed_) return;
    closed_ = true;
    At(Control::Form).visible = false;
    if (onClose) onClose();
}

void HeadlessWindow::LoadPicture(Control image, const fs::path& file) {
    auto found = checked_.find(file.string());
    if (found == checked_.end()) found = checked_.emplace(file.string(), ProbePicture(file)).first;
    // The real window cannot show such a file and ends the run; so does the dry run.
    if (!found->second.empty())
        throw ScriptError("Cannot show the picture file " + file.string() + ": " + found->second);
    At(image).picture = file;
}

void HeadlessWindow::InsertLine(Control box, int index, const std::string& line) {
    std::vector<std::string>& lines = At(box).lines;
    if (index < 0 || index > static_cast<int>(lines.size())) return;
    lines.insert(lines.begin() + index, line);
}

std::string ProbePicture(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "it cannot be opened";
    std::vector<unsigned char> head(kPictureHeaderBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    const std::size_t n = static_cast<std::size_t>(in.gcount());
    const unsigned char* h = head.data();
    auto starts = [&](const char* magic, std::size_t len, std::size_t at = 0) {
        return n >= at + len && std::memcmp(h + at, magic, len) == 0;
    };
    auto u32le = [&](std::size_t at) {
        return static_cast<std::uint32_t>(h[at]) | static_cast<std::uint32_t>(h[at + 1]) << 8 |
               static_cast<std::uint32_t>(h[at + 2]) << 16 | static_cast<std::uint32_t>(h[at + 3]) << 24;
    };
    // The window refuses a picture that claims more than its decoder may take.
    if (const auto size = ClaimedPictureSize(h, n)) {
        std::string refusal = PictureSizeRefusal(*size, kPictureLimitMegabytes);
        if (!refusal.empty()) return refusal;
    }
    if (starts("\x89PNG\r\n\x1a\n", 8)) return n >= 24 ? "" : "its header is cut short";
    if (starts("\xFF\xD8\xFF", 3)) return "";
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return n >= 13 ? "" : "its header is cut short";
    if (starts("BM", 2)) return n >= 26 ? "" : "its header is cut short";
    if (starts("\0\0\1\0", 4) || starts("\0\0\2\0", 4)) return n >= 22 ? "" : "its header is cut short";
    if (starts("\xD7\xCD\xC6\x9A", 4)) return "";                       // placeable metafile
    if (starts("\1\0\x09\0", 4) || starts("\2\0\x09\0", 4)) return "";  // plain metafile
    if (n >= 44 && u32le(0) == 1 && starts(" EMF", 4, 40)) return "";   // enhanced metafile
    if (n == 0) return "the file is empty";
    return "no picture format this program reads (judged from its header)";
}

DialogButton SubjectDialogs::ShowMessage(const MessageRequest& request) {
    auto offers = [&](DialogButton b) {
        for (DialogButton x : request.buttons)
            if (x == b) return true;
        return false;
    };
    if (offers(DialogButton::Yes) && offers(DialogButton::No)) {
        ++report_.yesNo;
        return subject_.AnswersYes() ? DialogButton::Yes : DialogButton::No;
    }
    if (offers(DialogButton::Ignore)) {
        // Abort would end the session; the dry run goes on and lists the error.
        ++report_.ignored;
        report_.Warn(OneLine(request.text));
        return DialogButton::Ignore;
    }
    if (request.kind == DialogKind::Error) {
        if (report_.runErrors.size() < SimReport::kMostWarnings) report_.runErrors.push_back(OneLine(request.text));
        return request.defaultButton;
    }
    if (request.kind == DialogKind::Warning) {
        ++report_.warningBoxes;
        report_.Warn(OneLine(request.text));
        return offers(DialogButton::OK) ? DialogButton::OK : request.defaultButton;
    }
    ++report_.messages;
    return request.defaultButton != DialogButton::None ? request.defaultButton : DialogButton::OK;
}

std::optional<std::string> SubjectDialogs::InputBox(const std::string&, const std::string&,
                                                    const std::string& defaultText) {
    ++report_.asks;
    const std::optional<std::string>& typed = subject_.spec().askAnswer;
    // The real box takes at most 255 characters.
    if (typed) return typed->substr(0, 255);
    return defaultText;
}

void SilentSoundPlayer::Play(const fs::path& file, bool wait) {
    auto found = sounds_.find(file.string());
    if (found == sounds_.end()) {
        Sound sound;
        try {
            sound.seconds = WaveFileSeconds(file);
        } catch (const ScriptError& e) {
            sound.error = std::string("cannot play: ") + e.what();
        }
        found = sounds_.emplace(file.string(), std::move(sound)).first;
    }
    // The real player says so on stderr and plays nothing.
    if (!found->second.error.empty()) report_.Warn(found->second.error);
    if (wait && found->second.seconds > 0) clock_.AdvanceMicroseconds(std::llround(found->second.seconds * 1e6));
}

SoundBufferHandle SilentSoundDevice::LoadWave(const fs::path& file) {
    (void)WaveFileSeconds(file);  // throws as the real loading does
    volumes_[++next_] = 0;
    return next_;
}

int SilentSoundDevice::GetVolume(SoundBufferHandle buffer) {
    const auto found = volumes_.find(buffer);
    return found == volumes_.end() ? 0 : found->second;
}

void ReportingShell::Execute(const std::string& file, const std::string& parameters, const std::string& directory) {
    std::string text = "START " + file;
    if (!parameters.empty()) text += " " + parameters;
    if (!directory.empty()) text += " (in " + directory + ")";
    if (++report_.startCount > SimReport::kMostWarnings) return;
    report_.starts.push_back(text + (report_.where ? " at " + report_.where() : std::string()));
}

}  // namespace qelvo::sim
