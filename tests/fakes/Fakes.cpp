/*
 * Runs the interpreter without a real window, clock or user, on virtual time. The pump moves the
 * shared clock forward to the next scheduled event or to the end of the wait, then runs what is
 * due, so long waits take no real time. Dialogs answer from queues, the window keeps control state
 * and a log of changes, and the file port adds faults to real file access. The rig ties these to
 * one interpreter in a temporary current folder, where scripts are written and run.
 */
#include "fakes/Fakes.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "engine/TextTools.h"
#include "system/FileNames.h"
#include "platform/ScriptError.h"

namespace qelvo::test {

namespace fs = std::filesystem;

LocalDateTime FakeClock::Now() {
    using namespace std::chrono;
    // Goes through a calendar day count so that midnight, month ends and leap years carry
    // properly. With the default base of 14:05:09, ms = 1000 gives 14:05:10, and ms = 35691000
    // gives 00:00:00 on the next day.
    const sys_days baseDay = year{base.year} / month{static_cast<unsigned>(base.month)} / day{static_cast<unsigned>(base.day)};
    const auto t = baseDay + hours{base.hour} + minutes{base.minute} + seconds{base.second} +
                   milliseconds{base.millisecond} + milliseconds{ms};
    const auto dayPoint = floor<days>(t);
    const year_month_day ymd{dayPoint};
    const hh_mm_ss hms{floor<milliseconds>(t - dayPoint)};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(hms.hours().count()),
            static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()),
            static_cast<int>(hms.subseconds().count())};
}

void FakeClock::AdvanceMicroseconds(std::int64_t delta) {
    // Must come before subMs is overwritten, as both lines need the old value. From ms = 1000 and
    // subMs = 700, a delta of 2500 gives total = 1000 + 3200 / 1000 = 1003 and leaves subMs = 200.
    const std::int64_t total = static_cast<std::int64_t>(ms) + (static_cast<std::int64_t>(subMs) + delta) / 1000;
    subMs = static_cast<std::uint32_t>((static_cast<std::int64_t>(subMs) + delta) % 1000);
    // Adds what the cast to 32 bits cuts off: 0 while total fits, 4294967296 when ms steps from
    // 4294967295 to 0. Microseconds() adds it back, so that count keeps rising.
    wrappedMs += total - static_cast<std::int64_t>(static_cast<std::uint32_t>(total));
    ms = static_cast<std::uint32_t>(total);
}

// Events with the same time stay in the order they were added, as a multimap inserts behind equal
// keys. A time already past is delivered at the next pump.
void FakePump::At(std::uint32_t at, std::function<void()> action) { events_.emplace(at, std::move(action)); }

void FakePump::Deliver() {
    if (++pumps > maxPumps) throw std::logic_error("FakePump: the wait never ends");
    // Only events due now; an event may schedule more.
    while (!events_.empty() && events_.begin()->first <= clock_.ms) {
        // Taken out of the queue before it runs: the action may add events or pump again itself,
        // and a nested delivery must not find and run it a second time.
        auto action = std::move(events_.begin()->second);
        events_.erase(events_.begin());
        action();
    }
}

void FakePump::ProcessMessages() { Deliver(); }

void FakePump::ProcessMessagesOrWait(std::uint32_t maxWaitMs) {
    ++waits;
    // With an event already due no time passes. From ms = 1000 with an event at 1500, a wait of
    // 200 stops at 1200 and delivers nothing, while a wait of 2000 stops at 1500 and delivers it.
    if (events_.empty() || events_.begin()->first > clock_.ms) {
        // UINT32_MAX is a wait without limit; with an empty queue nothing could end it, so the
        // test fails here instead of jumping the clock.
        if (events_.empty() && maxWaitMs == UINT32_MAX) throw std::logic_error("FakePump: waiting for an event that never comes");
        std::uint32_t step = maxWaitMs;
        if (!events_.empty()) step = std::min<std::uint32_t>(step, events_.begin()->first - clock_.ms);
        clock_.Advance(step);
    }
    Deliver();
}

void FakePump::ProcessMessagesOrWaitMicroseconds(std::int64_t maxWaitUs) {
    ++waits;
    if (events_.empty() || events_.begin()->first > clock_.ms) {
        std::int64_t step = maxWaitUs;
        if (!events_.empty()) {
            // Woken by the event: from the present microsecond to the event's millisecond.
            const std::int64_t toEvent = static_cast<std::int64_t>(events_.begin()->first - clock_.ms) * 1000 - clock_.subMs;
            step = std::min(step, toEvent);
        } else {
            // With lateUs = 300, a wait of 2000 on an empty queue moves the clock by 2300.
            step += lateUs;
        }
        clock_.AdvanceMicroseconds(step);
    }
    Deliver();
}

DialogButton FakeDialogs::ShowMessage(const MessageRequest& request) {
    shown.push_back(request);
    // Runs before the queue is looked at, so the hook can still push the answer for this very
    // message.
    if (onShow) onShow(request);
    if (!answers.empty()) {
        DialogButton b = answers.front();
        answers.pop_front();
        return b;
    }
    if (request.defaultButton != DialogButton::None) return request.defaultButton;
    for (DialogButton b : request.buttons)
        if (b == DialogButton::Ignore) return b;
    return request.buttons.empty() ? DialogButton::None : request.buttons.front();
}

std::optional<std::string> FakeDialogs::InputBox(const std::string& caption, const std::string& prompt,
                                                 const std::string& defaultText) {
    inputs.push_back({caption, prompt, defaultText});
    if (!inputAnswers.empty()) {
        // A queued nullopt is returned as it is, distinct from an empty text.
        auto a = inputAnswers.front();
        inputAnswers.pop_front();
        return a;
    }
    return defaultText;
}

std::vector<std::string> FakeDialogs::Texts() const {
    std::vector<std::string> t;
    for (const auto& r : shown) t.push_back(r.text);
    return t;
}

const char* ControlName(Control c) {
    // Indexed by the numeric value of the control, so the names must stay in the order of the
    // Control enumeration.
    static const char* const names[] = {"Form", "lblPreview", "Image1", "Image2", "Image3", "Image4",
                                        "DriveComboBox1", "DirectoryListBox1", "FilterComboBox1", "FileListBox1",
                                        "btnStart", "btnCancel", "mmoPreview", "mmoTracking", "RichEdit0",
                                        "RichEdit1", "RichEdit2", "RichEdit3", "RichEdit4"};
    return names[static_cast<int>(c)];
}

FakeWindow::FakeWindow() {
    // The selection window as designed.
    struct Init {
        Control c;
        int left, top, width, height;
        bool visible;
    };
    const Init design[] = {
        {Control::Form, 89, 206, 660, 400, true},
        {Control::lblPreview, 12, 4, 274, 24, true},
        {Control::Image1, 442, 8, 33, 25, false},
        {Control::Image2, 482, 8, 33, 25, false},
        {Control::Image3, 522, 8, 33, 25, false},
        {Control::Image4, 562, 8, 33, 25, false},
        {Control::DriveComboBox1, 12, 33, 151, 19, true},
        {Control::DirectoryListBox1, 12, 53, 151, 81, true},
        {Control::FilterComboBox1, 12, 138, 151, 21, true},
        {Control::FileListBox1, 12, 158, 151, 82, true},
        {Control::btnStart, 12, 256, 61, 20, true},
        {Control::btnCancel, 106, 256, 61, 20, true},
        {Control::mmoPreview, 187, 33, 313, 243, true},
        {Control::mmoTracking, 203, 187, 268, 81, false},
        {Control::RichEdit0, 515, 119, 62, 58, false},
        {Control::RichEdit1, 506, 61, 65, 20, false},
        {Control::RichEdit2, 512, 68, 66, 20, false},
        {Control::RichEdit3, 519, 74, 65, 20, false},
        {Control::RichEdit4, 525, 81, 66, 20, false},
    };
    // Rows are stored by control, so their order is free. The starting state is written straight
    // to the fields and the change log begins empty.
    for (const auto& i : design) {
        FakeControl& fc = controls[i.c];
        fc.left = i.left;
        fc.top = i.top;
        fc.width = i.width;
        fc.height = i.height;
        fc.visible = i.visible;
    }
    for (int n = 1; n <= 4; ++n) {
        controls[RichEditControl(n)].enabled = false;
        controls[RichEditControl(n)].alignment = Alignment::Center;
    }
}

int FakeWindow::GetGeometry(Control control, Geometry what) {
    const FakeControl& c = controls[control];
    switch (what) {
        case Geometry::Left: return c.left;
        case Geometry::Top: return c.top;
        case Geometry::Width: return c.width;
        case Geometry::Height: return c.height;
    }
    return 0;
}

void FakeWindow::SetGeometry(Control control, Geometry what, int value) {
    FakeControl& c = controls[control];
    // Indexed by the value of Geometry; a different order would log the wrong property name.
    static const char* const names[] = {"Left", "Top", "Width", "Height"};
    switch (what) {
        case Geometry::Left: c.left = value; break;
        case Geometry::Top: c.top = value; break;
        case Geometry::Width: c.width = value; break;
        case Geometry::Height: c.height = value; break;
    }
    // Logged even when the value is the same as before, so the log shows calls and not just
    // differences.
    changes.push_back(std::string(ControlName(control)) + "." + names[static_cast<int>(what)] + "=" + std::to_string(value));
}

void FakeWindow::SetVisible(Control control, bool visible) {
    controls[control].visible = visible;
    changes.push_back(std::string(ControlName(control)) + (visible ? ".Show" : ".Hide"));
}

void FakeWindow::SetEnabled(Control control, bool enabled) {
    controls[control].enabled = enabled;
    changes.push_back(std::string(ControlName(control)) + (enabled ? ".Enable" : ".Disable"));
}

void FakeWindow::SetBorderStyle(BorderStyle style) {
    borderStyle = style;
    changes.push_back(style == BorderStyle::None ? "Form.BorderStyle=None" : "Form.BorderStyle=Sizeable");
}

void FakeWindow::SetBorderIcons(BorderIcons icons) {
    borderIcons = icons;
    changes.push_back("Form.BorderIcons");
}

void FakeWindow::SetWindowState(WindowState state) {
    windowState = state;
    if (state == WindowState::Maximized) {
        // Set directly and not through SetGeometry, so the log gets one WindowState entry and no
        // geometry entries.
        controls[Control::Form].left = 0;
        controls[Control::Form].top = 0;
        controls[Control::Form].width = screenWidth;
        controls[Control::Form].height = screenHeight;
    }
    changes.push_back(state == WindowState::Maximized ? "Form.WindowState=Maximized" : "Form.WindowState=Normal");
}

void FakeWindow::Close() {
    changes.push_back("Form.Close");
    if (closed) return;
    // Set before the callback, so a Close made from inside onClose is logged but returns above and
    // does not call it again.
    closed = true;
    if (onClose) onClose();
}

void FakeWindow::LoadPicture(Control image, const fs::path& file) {
    // Throws before anything is changed: the control keeps its former picture and the log gets no
    // entry.
    if (undecodable.count(file.filename().string())) throw ScriptError("Cannot load picture " + file.string());
    controls[image].picture = file;
    changes.push_back(std::string(ControlName(image)) + ".Picture=" + file.filename().string());
}

void FakeWindow::ClearLines(Control box) {
    controls[box].lines.clear();
    controls[box].lineAlignments.clear();
}

void FakeWindow::AddLine(Control box, const std::string& line) {
    FakeControl& c = controls[box];
    c.lines.push_back(line);
    // Each line keeps the alignment in force when it was added, so a later SetParagraphAlignment
    // affects new lines alone. Both vectors must grow and shrink together, for index i to mean the
    // same line in each.
    c.lineAlignments.push_back(c.alignment);
}

void FakeWindow::InsertLine(Control box, int index, const std::string& line) {
    FakeControl& c = controls[box];
    // An index equal to the line count is allowed and appends; one beyond it, or a negative one,
    // is ignored.
    if (index < 0 || index > static_cast<int>(c.lines.size())) return;
    c.lines.insert(c.lines.begin() + index, line);
    c.lineAlignments.insert(c.lineAlignments.begin() + index, c.alignment);
}

void FakeWindow::SetParagraphAlignment(Control box, Alignment alignment) { controls[box].alignment = alignment; }

bool FakeWindow::SetDirectoryListDrive(const std::string& d) {
    // A refused drive leaves the former drive and directory in place.
    if (unreadableDrives.count(d)) return false;
    drive = d;
    directory = d;
    return true;
}

void FakeWindow::SetFileListDirectory(const std::string& folder) { fileListDirectory = folder; }
void FakeWindow::SetFileListMask(const std::string& m) { fileListMask = m; }

TempFolder::TempFolder() {
    // Must be read before the folder is switched, since the destructor goes back to it.
    previous_ = fs::current_path();
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("qelvo-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
    fs::current_path(path_);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // Leave the folder before deleting it, as some platforms refuse to remove the current one.
    // Owner rights are added back in case a test took them away. The error_code overloads keep
    // failures from throwing out of the destructor.
    fs::current_path(previous_, ec);
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void TempFolder::Write(const std::string& name, const std::string& content) const {
    const fs::path p = path_ / name;
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    // Binary, so line ends reach the disk exactly as given; Read does the same on the way back.
    std::ofstream out(p, std::ios::binary);
    out << content;
}

std::string TempFolder::Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    // A file that cannot be opened gives an empty string, just like an empty file; Exists tells
    // the two apart.
    return s.str();
}

bool TempFolder::Exists(const std::string& name) const { return fs::exists(path_ / name); }

std::optional<WriteFilter::Fault> FaultyFiles::Writes::BeforeWrite(std::size_t bytes) {
    ++files_.writes;
    if (!failing) return std::nullopt;
    // Never more than the write holds: with tornBytes = 4, a write of 10 bytes gets 4 through and
    // one of 3 gets 3.
    return Fault{std::min(bytes, files_.tornBytes), files_.failReason};
}

ReadResult FaultyFiles::Read(const std::filesystem::path& path, std::size_t maxBytes) {
    ++reads;
    ReadResult result = SystemFiles::Read(path, maxBytes);
    // Cuts only data longer than the limit: with shortRead = 4, 10 bytes become 4 and a failed
    // read, while a file of 4 bytes is read normally.
    if (shortRead && result.ok() && result.bytes.size() > *shortRead) {
        result.bytes.resize(*shortRead);
        result.more = false;
        result.status = ReadResult::Status::ReadFailed;
        result.reason = "Input/output error";
    }
    return result;
}

AppendResult FaultyFiles::Append(const std::string& name, const std::vector<std::string_view>& pieces,
                                 const AppendOptions& options) {
    // Counted before the refusal below, so a refused append also takes a number towards
    // failAppend.
    ++appends;
    appendedTo.push_back(name);
    appendOptions.push_back(options);
    if (refuseOpen) return {AppendResult::Status::OpenFailed, "Permission denied"};
    Writes filter(*this);
    // The count is already at least 1 here, so failAppend = 0 matches no append.
    filter.failing = diskFull || appends == failAppend;
    // A copy, so that the caller's options and the recorded ones stay without this filter. The
    // filter is a local object and is needed only until the append returns.
    AppendOptions through = options;
    through.filter = &filter;
    return SystemFiles::Append(name, pieces, through);
}

bool FaultyFiles::Remove(const std::string& name) {
    ++removes;
    // When failRemove is set the real delete is not tried, so the file stays; the attempt is
    // counted all the same. Rename works likewise.
    return !failRemove && SystemFiles::Remove(name);
}

bool FaultyFiles::Rename(const std::string& oldName, const std::string& newName) {
    ++renames;
    return !failRename && SystemFiles::Rename(oldName, newName);
}

// files is not yet constructed here, but only a reference to it is passed on; it is first used in
// the other constructor's body, after the members have been built.
Rig::Rig() : Rig(files) {}

Rig::Rig(FileAccess& access) {
    form = std::make_unique<TformQelvoscript1>(
        Ports{window, dialogs, pump, clock, player, aux, sound, shell, access, monitor, readAhead});
    // Connected before FormCreate, so that a Close during creation already reaches the form. The
    // folder is the rig's first member, so it is current by now.
    window.onClose = [this] { form->FormClose(); };
    form->FormCreate();
}

std::string Rig::Var(const std::string& name) const {
    const auto& s = form->state;
    for (int i = 1; i <= s.nUserVariableCount; ++i)
        if (s.UserVariableNames[i] == UpperCase(name)) return s.UserVariableValues[i];
    return {};
}

bool Rig::HasVar(const std::string& name) const {
    const auto& s = form->state;
    for (int i = 1; i <= s.nUserVariableCount; ++i)
        if (s.UserVariableNames[i] == UpperCase(name)) return true;
    return false;
}

void Rig::Command(const std::string& command) {
    form->state.sCommand = command;
    form->CommandParser();
}

void Rig::Run(const std::string& script, const std::string& name) {
    // The script must be on disk before the run opens it. The bare name is enough because the
    // rig's folder is the current one.
    folder.Write(name, script);
    form->state.sScriptFileName = name;
    form->RunScriptGuarded();
}

}  // namespace qelvo::test
