/*
 * Stands in for the window, dialogs, sounds and shell during a dry run, keeping their state in
 * memory and noting in the shared SimReport what a user would have met. Pictures and sounds are
 * still checked through the probe, and each path's verdict, good or bad, is kept so that a later
 * use repeats it without decoding again. A bad picture or a slot sound that does not load throws
 * ScriptError, while SilentSoundPlayer turns the same error into a warning. Questions are answered
 * from the Subject, and a sound that is waited for moves the VirtualClock.
 */
#include "adapters/sim/Headless.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "engine/CommandWords.h"
#include "platform/ScriptError.h"
#include "mixer/Wave.h"
#include "system/CodePage.h"
#include "adapters/sim/SimReport.h"
#include "adapters/sim/VirtualClock.h"

namespace qelvo::sim {

namespace fs = std::filesystem;

HeadlessWindow::HeadlessWindow(MediaProbe& probe, int screenWidth, int screenHeight)
    : probe_(probe), screenWidth_(screenWidth), screenHeight_(screenHeight) {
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
        // The four indexes must follow the order of Geometry's values, because GetGeometry and
        // SetGeometry cast that enum straight to an index.
        Box& b = At(i.c);
        b.geometry[0] = i.left;
        b.geometry[1] = i.top;
        b.geometry[2] = i.width;
        b.geometry[3] = i.height;
        b.visible = i.visible;
    }
    // Box starts enabled, so these four have to be switched off here; RichEdit0 stays enabled.
    for (int n = 1; n <= 4; ++n) At(RichEditControl(n)).enabled = false;
}

Screen HeadlessWindow::Shown() const {
    Screen s;
    // Controls are numbered from 1 and the Screen arrays from 0. A visible image without a picture
    // does not count, nor does a visible text box once ClearLines has emptied it.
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
    // Any other state leaves the form's geometry alone; the size before maximizing is not kept.
    if (state != WindowState::Maximized) return;
    Box& form = At(Control::Form);
    form.geometry[0] = 0;
    form.geometry[1] = 0;
    form.geometry[2] = screenWidth_;
    form.geometry[3] = screenHeight_;
}

void HeadlessWindow::Close() {
    if (closed_) return;
    // Set before the handler runs, so that a handler calling Close again returns at once and
    // onClose runs no more than once.
    closed_ = true;
    At(Control::Form).visible = false;
    if (onClose) onClose();
}

void HeadlessWindow::LoadPicture(Control image, const fs::path& file) {
    auto found = checked_.find(file.string());
    if (found == checked_.end()) {
        // An empty string in checked_ means the picture is fine, so a failure that comes without a
        // text must be given one or it would pass as good.
        PictureProbe p = probe_.ProbePicture(file);
        if (p.ok)
            p.error.clear();
        else if (p.error.empty())
            p.error = "it cannot be decoded";
        found = checked_.emplace(file.string(), std::move(p.error)).first;
    }
    // The real window cannot show such a file and ends the run; so does the dry run.
    if (!found->second.empty())
        throw ScriptError("Cannot show the picture file " + file.string() + ": " + found->second);
    // Reached only for a good file: after a throw the box still holds its earlier picture.
    At(image).picture = file;
}

void HeadlessWindow::InsertLine(Control box, int index, const std::string& line) {
    std::vector<std::string>& lines = At(box).lines;
    // An index equal to the line count appends. With 3 lines, 0 to 3 are taken, while -1 and 4 are
    // dropped silently.
    if (index < 0 || index > static_cast<int>(lines.size())) return;
    lines.insert(lines.begin() + index, line);
}

DialogButton SubjectDialogs::ShowMessage(const MessageRequest& request) {
    auto offers = [&](DialogButton b) {
        for (DialogButton x : request.buttons)
            if (x == b) return true;
        return false;
    };
    // The buttons are tested before the kind, so an Error box offering Yes and No goes to the
    // subject, and one offering Ignore becomes a warning; neither reaches runErrors.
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
    // Only here does a missing default become OK; the Error branch hands back None as it is.
    return request.defaultButton != DialogButton::None ? request.defaultButton : DialogButton::OK;
}

std::optional<std::string> SubjectDialogs::InputBox(const std::string&, const std::string&,
                                                    const std::string& defaultText) {
    ++report_.asks;
    const std::optional<std::string>& typed = subject_.spec().askAnswer;
    // Stored as the real box stores what the subject types (one code-page byte a character),
    // and the real box takes at most 255 characters.
    if (typed) return TypedAsWindows1252(*typed).substr(0, 255);
    // With no answer set for the subject, the default text comes back whole, neither converted nor
    // cut.
    return defaultText;
}

double SoundFiles::Seconds(const fs::path& file) {
    auto found = sounds_.find(file.string());
    if (found == sounds_.end()) {
        Sound sound;
        try {
            // The header check throws before the probe is asked, so its message wins. The catch
            // stores it, and every later call for this path throws the same text.
            sound.seconds = WaveFileSeconds(file, deviceRate_, maxBytes_);
            const WaveProbe decoded = probe_.ProbeWave(file, deviceRate_);
            if (!decoded.ok) sound.error = "Sound file " + file.string() + " cannot be loaded: " + decoded.error;
        } catch (const ScriptError& e) {
            sound.error = e.what();
        }
        found = sounds_.emplace(file.string(), std::move(sound)).first;
    }
    if (!found->second.error.empty()) throw ScriptError(found->second.error);
    return found->second.seconds;
}

SoundStart SilentSoundPlayer::Play(const fs::path& file, bool wait) {
    double seconds = 0;
    try {
        seconds = files_.Seconds(file);
    } catch (const ScriptError& e) {
        // The real player says so on stderr and plays nothing.
        report_.Warn(std::string("cannot play: ") + e.what());
        return {};
    }
    // Only a waited sound takes time: 1.5 seconds moves the clock by 1,500,000 microseconds. One
    // that failed to load has already returned and takes none.
    if (wait && seconds > 0) clock_.AdvanceMicroseconds(std::llround(seconds * 1e6));
    return {};
}

SoundBufferHandle SilentSoundDevice::LoadWave(const fs::path& file) {
    (void)files_.Seconds(file);  // throws as the real loading does
    // The check above comes first, so a file that fails uses up no handle. Handles start at 1 and
    // are not reused after Release or ReleaseDevice, since next_ only grows.
    volumes_[++next_] = 0;
    return next_;
}

int SilentSoundDevice::GetVolume(SoundBufferHandle buffer) {
    // Looked up with find, as indexing the map would add an entry for an unknown or released
    // handle.
    const auto found = volumes_.find(buffer);
    return found == volumes_.end() ? 0 : found->second;
}

void ReportingShell::Execute(const std::string& file, const std::string& parameters, const std::string& directory) {
    std::string text = "START " + file;
    if (!parameters.empty()) text += " " + parameters;
    if (!directory.empty()) text += " (in " + directory + ")";
    // Counted before the limit is tested, so startCount covers every START while the list stops
    // growing at kMostWarnings.
    if (++report_.startCount > SimReport::kMostWarnings) return;
    report_.starts.push_back(text + (report_.where ? " at " + report_.where() : std::string()));
}

}  // namespace qelvo::sim
