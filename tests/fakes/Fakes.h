#pragma once
// Recording fakes of the platform ports, and a rig that builds an interpreter on them.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/ScriptSelect.h"
#include "fakes/FakeAudio.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Pump.h"
#include "platform/RunMonitor.h"
#include "platform/Shell.h"
#include "platform/Window.h"
#include "walk/LiteralMedia.h"
#include "system/SystemFiles.h"

namespace qelvo::test {

// A clock that only moves when the test (or the fake pump) moves it.
class FakeClock : public Clock {
public:
    std::uint32_t ms = 1000;
    // Wall time at ms == 0.
    LocalDateTime base{2001, 6, 15, 14, 5, 9, 0};
    // Microseconds past the current millisecond; Advance leaves it alone.
    std::uint32_t subMs = 0;
    // The arrival that EventMicroseconds reports while a test's input is handled; none: now.
    std::optional<std::int64_t> eventArrival;
    std::uint32_t Milliseconds() override { return ms; }
    // Unlike the 32-bit count, the microseconds do not wrap.
    std::int64_t Microseconds() override { return (wrappedMs + ms) * 1000 + subMs; }
    std::int64_t EventMicroseconds() override { return eventArrival ? *eventArrival : Microseconds(); }
    LocalDateTime Now() override;
    void Advance(std::uint32_t delta) { AdvanceMicroseconds(static_cast<std::int64_t>(delta) * 1000); }
    void AdvanceMicroseconds(std::int64_t delta);

private:
    std::int64_t wrappedMs = 0;  // milliseconds lost to the wrap-arounds of ms
};

// Events scheduled at virtual times, delivered by the pump as a window's queue would.
class FakePump : public Pump {
public:
    explicit FakePump(FakeClock& clock) : clock_(clock) {}
    void ProcessMessages() override;
    void ProcessMessagesOrWait(std::uint32_t maxWaitMs) override;
    void ProcessMessagesOrWaitMicroseconds(std::int64_t maxWaitUs) override;
    // Runs action at the first pump at or after virtual time `at`.
    void At(std::uint32_t at, std::function<void()> action);
    // Runs action after `delay` ms from now.
    void After(std::uint32_t delay, std::function<void()> action) { At(clock_.ms + delay, std::move(action)); }
    long pumps = 0;
    long waits = 0;
    // Every timed sleep oversleeps by this much, as a slack timer would.
    std::int64_t lateUs = 0;
    // Guards tests against a wait that would never end.
    long maxPumps = 5'000'000;

private:
    void Deliver();
    FakeClock& clock_;
    std::multimap<std::uint32_t, std::function<void()>> events_;
};

struct ShownInput {
    std::string caption, prompt, defaultText;
};

class FakeDialogs : public Dialogs {
public:
    DialogButton ShowMessage(const MessageRequest& request) override;
    std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& defaultText) override;
    // Answers taken in order; when empty: the default button, else Ignore when offered, else the first.
    std::deque<DialogButton> answers;
    std::deque<std::optional<std::string>> inputAnswers;  // empty queue: OK with the default text
    std::vector<MessageRequest> shown;
    std::vector<ShownInput> inputs;
    std::function<void(const MessageRequest&)> onShow;
    std::vector<std::string> Texts() const;
};

struct FakeControl {
    int left = 0, top = 0, width = 0, height = 0;
    bool visible = false, enabled = true;
    std::vector<std::string> lines;
    std::vector<Alignment> lineAlignments;
    Alignment alignment = Alignment::Left;
    std::filesystem::path picture;
};

const char* ControlName(Control c);

class FakeWindow : public Window {
public:
    FakeWindow();
    int GetGeometry(Control control, Geometry what) override;
    void SetGeometry(Control control, Geometry what, int value) override;
    bool IsVisible(Control control) override { return controls[control].visible; }
    void SetVisible(Control control, bool visible) override;
    void SetEnabled(Control control, bool enabled) override;
    void SetBorderStyle(BorderStyle style) override;
    void SetBorderIcons(BorderIcons icons) override;
    void SetWindowState(WindowState state) override;
    void Close() override;
    void LoadPicture(Control image, const std::filesystem::path& file) override;
    void PreloadPictures(const std::vector<std::filesystem::path>& files) override { preloads.push_back(files); }
    bool ReadsAhead() const override { return readsAhead; }
    void ExpectPicture(const std::filesystem::path& file) override { expected.push_back(file); }
    bool readsAhead = false;
    std::vector<std::filesystem::path> expected;
    void ClearLines(Control box) override;
    void AddLine(Control box, const std::string& line) override;
    void InsertLine(Control box, int index, const std::string& line) override;
    int LineCount(Control box) override { return static_cast<int>(controls[box].lines.size()); }
    void SetParagraphAlignment(Control box, Alignment alignment) override;
    // A window that presents frames: each call is noted by the number of changes before it,
    // and its answer is what `onShow` gives (none: a window painted by the toolkit, which
    // tells no onset).
    std::optional<std::int64_t> ShowChanges() override {
        framesAfter.push_back(changes.size());
        return onShow ? onShow() : std::nullopt;
    }
    std::function<std::optional<std::int64_t>()> onShow;
    std::vector<std::size_t> framesAfter;
    std::string SelectedDrive() override { return drive; }
    bool SetDirectoryListDrive(const std::string& d) override;
    std::string DirectoryListPath() override { return directory; }
    void SetFileListDirectory(const std::string& folder) override;
    std::string SelectedFilterMask() override { return mask; }
    void SetFileListMask(const std::string& m) override;
    std::string FileListSelectedFullName() override { return selectedFile; }

    std::map<Control, FakeControl> controls;
    BorderStyle borderStyle = BorderStyle::Sizeable;
    WindowState windowState = WindowState::Normal;
    BorderIcons borderIcons;
    int screenWidth = 1024, screenHeight = 768;
    bool closed = false;
    std::function<void()> onClose;
    std::set<std::string> undecodable;  // file names (last component) whose load fails
    std::vector<std::vector<std::filesystem::path>> preloads;  // one list per PreloadPictures
    std::vector<std::string> changes;   // "Image1.Top=192", "Form.BorderStyle=None", ...
    std::string drive = "/", directory = "/", mask = "*.lst", selectedFile, fileListDirectory, fileListMask = "*.lst";
    std::set<std::string> unreadableDrives;
    FakeControl& operator[](Control c) { return controls[c]; }
};

class FakeShell : public Shell {
public:
    struct Call {
        std::string file, parameters, directory;
    };
    void Execute(const std::string& file, const std::string& parameters, const std::string& directory) override {
        calls.push_back({file, parameters, directory});
    }
    std::vector<Call> calls;
};

// The system's files, with faults on demand: the Nth append's write fails part-way as on a
// full disk, an append is refused at its open, a rename or a delete fails, a read stops short. Every write call of an append
// is counted. With no fault set it is the plain file port.
class FaultyFiles : public SystemFiles {
public:
    ReadResult Read(const std::filesystem::path& path, std::size_t maxBytes) override;
    AppendResult Append(const std::string& name, const std::vector<std::string_view>& pieces,
                        const AppendOptions& options) override;
    bool Remove(const std::string& name) override;
    bool Rename(const std::string& oldName, const std::string& newName) override;

    // Appends so far, and the write calls they made.
    long appends = 0;
    long writes = 0;
    std::vector<std::string> appendedTo;  // the names, in order
    std::vector<AppendOptions> appendOptions;
    // The write of the Nth append (counted from 1) fails; 0: none does.
    long failAppend = 0;
    // Every append's write fails while set, as on a disk that stays full.
    bool diskFull = false;
    // Every append is refused at its open, as without write permission (for the superuser too).
    bool refuseOpen = false;
    // The bytes a failing write gets into the file before it fails.
    std::size_t tornBytes = 0;
    std::string failReason = "No space left on device";
    bool failRename = false;
    bool failRemove = false;
    long renames = 0, removes = 0;
    // Reads stop after so many bytes, with an I/O error.
    std::optional<std::size_t> shortRead;
    long reads = 0;

private:
    class Writes : public WriteFilter {
    public:
        explicit Writes(FaultyFiles& files) : files_(files) {}
        std::optional<Fault> BeforeWrite(std::size_t bytes) override;
        bool failing = false;

    private:
        FaultyFiles& files_;
    };
};

// A temporary folder made current for the life of the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    void Write(const std::string& name, const std::string& content) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::filesystem::path path_, previous_;
};

// Records what the run reports of its READs, in order: "began" (or "began limited" with a
// time limit), then "answered" or "timed out".
// Also the scripts opened ("name"), the records written ("name:fields") and how a run stopped
// ("error|abort file:line message").
struct FakeRunMonitor : RunMonitor {
    std::vector<std::string> responses;
    std::vector<std::string> scripts, records, stops;
    void ResponseBegan(bool timeLimited) override { responses.push_back(timeLimited ? "began limited" : "began"); }
    void ResponseBeganFrom(bool timeLimited, SoundStart sound, std::int64_t start) override {
        RunMonitor::ResponseBeganFrom(timeLimited, sound, start);
        readStarts.push_back(start);
    }
    std::vector<std::int64_t> readStarts;
    void ResponseEnded(bool answered) override { responses.push_back(answered ? "answered" : "timed out"); }
    void ScriptOpened(const std::string& name, const std::filesystem::path&) override { scripts.push_back(name); }
    void RecordWritten(const std::string& name, const std::filesystem::path&, std::size_t fields) override {
        records.push_back(name + ":" + std::to_string(fields));
    }
    void RunStopped(const RunStop& stop) override {
        stops.push_back(std::string(stop.why == RunStop::Why::Error ? "error " : "abort ") + stop.file + ":" +
                        std::to_string(stop.line) + " " + stop.message);
    }
    // "KIND WHAT BOX" of each report for the timeline: layout, picture, text, sound-start, ...
    std::vector<std::string> events;
    void Happened(RunEvent event, std::string_view what, int box, std::int64_t) override {
        static constexpr const char* kNames[] = {"layout",  "picture", "text",         "sound-start",
                                                 "sound-stop", "wait-start", "wait-end", "dialog-open",
                                                 "dialog-close", "response", "timeout"};
        const char* name = "?";
        switch (event) {
            case RunEvent::LayoutSet: name = kNames[0]; break;
            case RunEvent::PictureShown: name = kNames[1]; break;
            case RunEvent::TextShown: name = kNames[2]; break;
            case RunEvent::SoundStarted: name = kNames[3]; break;
            case RunEvent::SoundStopped: name = kNames[4]; break;
            case RunEvent::WaitBegan: name = kNames[5]; break;
            case RunEvent::WaitEnded: name = kNames[6]; break;
            case RunEvent::DialogOpened: name = kNames[7]; break;
            case RunEvent::DialogClosed: name = kNames[8]; break;
            case RunEvent::ResponseTaken: name = kNames[9]; break;
            case RunEvent::ReadTimedOut: name = kNames[10]; break;
        }
        events.push_back(std::string(name) + " " + std::string(what) + " " + std::to_string(box));
    }
};

// An interpreter on fakes, in a fresh current folder.
struct Rig {
    TempFolder folder;
    FakeWindow window;
    FakeDialogs dialogs;
    FakeClock clock;
    FakePump pump{clock};
    FakeSoundPlayer player;
    FakeAuxDevices aux;
    FakeSoundDevice sound;
    FakeShell shell;
    FaultyFiles files;
    FakeRunMonitor monitor;
    // A run reads ahead as the program's does.
    MediaReadAhead readAhead{window, player};
    std::unique_ptr<TformQelvoscript1> form;

    Rig();
    // The run's files go through `access` instead of `files`.
    explicit Rig(FileAccess& access);
    // The value of a variable, read without any trace dialog.
    std::string Var(const std::string& name) const;
    bool HasVar(const std::string& name) const;
    // Dispatches one command as the reading loop would.
    void Command(const std::string& command);
    // Writes the script and runs it as the Start button would.
    void Run(const std::string& script, const std::string& name = "test.lst");
    InterpreterState& state() { return form->state; }
};

}  // namespace qelvo::test
