#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Pump.h"
#include "platform/Window.h"
#include "adapters/sim/Headless.h"
#include "adapters/sim/OutputFolder.h"
#include "adapters/sim/SimReport.h"
#include "adapters/sim/Subject.h"
#include "platform/RunMonitor.h"

namespace qelvo {
class TformQelvoscript1;
}

namespace qelvo::sim {

// The real clock, run `speed` times faster from the moment it is made: every wait of the
// script then takes 1/speed of its time. The time of day stays the real one.
class PilotClock : public Clock {
public:
    PilotClock(Clock& real, int speed);
    std::uint32_t Milliseconds() override { return static_cast<std::uint32_t>(Microseconds() / 1000); }
    std::int64_t Microseconds() override { return Scaled(real_.Microseconds()); }
    LocalDateTime Now() override { return real_.Now(); }
    std::int64_t EventMicroseconds() override { return Scaled(real_.EventMicroseconds()); }
    int speed() const { return speed_; }

private:
    std::int64_t Scaled(std::int64_t realMicros) const { return base_ + (realMicros - base_) * speed_; }
    Clock& real_;
    int speed_;
    std::int64_t base_;
};

// The real window, watched: it remembers which picture boxes hold a picture, so that the
// simulated subject clicks only what can be seen; everything else goes straight through.
class ScreenWatch : public Window {
public:
    explicit ScreenWatch(Window& real) : real_(real) {}
    Screen Shown();

    int GetGeometry(Control c, Geometry g) override { return real_.GetGeometry(c, g); }
    void SetGeometry(Control c, Geometry g, int v) override { real_.SetGeometry(c, g, v); }
    bool IsVisible(Control c) override { return real_.IsVisible(c); }
    void SetVisible(Control c, bool v) override { real_.SetVisible(c, v); }
    void SetEnabled(Control c, bool e) override { real_.SetEnabled(c, e); }
    void SetBorderStyle(BorderStyle s) override { real_.SetBorderStyle(s); }
    void SetBorderIcons(BorderIcons i) override { real_.SetBorderIcons(i); }
    void SetWindowState(WindowState s) override { real_.SetWindowState(s); }
    void Close() override { real_.Close(); }
    void LoadPicture(Control image, const std::filesystem::path& file) override;
    void PreloadPictures(const std::vector<std::filesystem::path>& files) override { real_.PreloadPictures(files); }
    void ClearLines(Control b) override { real_.ClearLines(b); }
    void AddLine(Control b, const std::string& l) override { real_.AddLine(b, l); }
    void InsertLine(Control b, int i, const std::string& l) override { real_.InsertLine(b, i, l); }
    int LineCount(Control b) override { return real_.LineCount(b); }
    void SetParagraphAlignment(Control b, Alignment a) override { real_.SetParagraphAlignment(b, a); }
    // Shown as in a run; the onset is on the real clock, not the pilot's: the pilot times from now.
    std::optional<std::int64_t> ShowChanges() override {
        real_.ShowChanges();
        return std::nullopt;
    }
    std::string SelectedDrive() override { return real_.SelectedDrive(); }
    bool SetDirectoryListDrive(const std::string& d) override { return real_.SetDirectoryListDrive(d); }
    std::string DirectoryListPath() override { return real_.DirectoryListPath(); }
    void SetFileListDirectory(const std::string& f) override { real_.SetFileListDirectory(f); }
    std::string SelectedFilterMask() override { return real_.SelectedFilterMask(); }
    void SetFileListMask(const std::string& m) override { real_.SetFileListMask(m); }
    std::string FileListSelectedFullName() override { return real_.FileListSelectedFullName(); }

private:
    Window& real_;
    bool pictured_[4] = {false, false, false, false};
};

// The simulated subject at the real window: when the core reports that a READ began, it
// plans its answer on the pilot's clock; the pump hands it over when it is due.
class PilotSubject : public RunMonitor {
public:
    PilotSubject(Subject& subject, SimReport& report, PilotClock& clock, ScreenWatch& window)
        : subject_(subject), report_(report), clock_(clock), window_(window) {}
    void Attach(TformQelvoscript1& form) { form_ = &form; }
    void ResponseBegan(bool timeLimited) override;
    void ResponseEnded(bool answered) override;
    bool Pending() const { return pending_; }
    std::int64_t AnswerAt() const { return answerAt_; }
    // Hands the planned answer to the form, when one is planned and due.
    void DeliverIfDue();

private:
    Subject& subject_;
    SimReport& report_;
    PilotClock& clock_;
    ScreenWatch& window_;
    TformQelvoscript1* form_ = nullptr;
    bool pending_ = false;
    std::int64_t answerAt_ = 0;  // on the pilot's clock
    Answer answer_;
};

// The real window's queue with the simulated subject at it: a wait sleeps in the real pump
// (which still takes the halt key, a click or the close of the window) until the subject's
// answer is due or the wait ends, each shortened by the clock's speed.
class PilotPump : public Pump {
public:
    PilotPump(Pump& real, PilotClock& clock, PilotSubject& subject) : real_(real), clock_(clock), subject_(subject) {}
    void ProcessMessages() override;
    void ProcessMessagesOrWait(std::uint32_t maxWaitMs) override;
    void ProcessMessagesOrWaitMicroseconds(std::int64_t maxWaitUs) override;

private:
    // Waits up to maxWaitUs of the pilot's clock (negative: without a limit).
    void WaitFor(std::int64_t maxWaitUs);
    Pump& real_;
    PilotClock& clock_;
    PilotSubject& subject_;
};

// Everything a pilot puts between the interpreter and the real window, clock and files:
// the subject of the dry run answering READs and boxes, the output folder, the fast clock.
class PilotHost {
public:
    PilotHost(Window& realWindow, Pump& realPump, Clock& realClock, const SubjectSpec& subject, std::uint32_t seed,
              int speed, const std::filesystem::path& outDir, const std::filesystem::path& home);
    Window& window() { return window_; }
    Dialogs& dialogs() { return dialogs_; }
    Pump& pump() { return pump_; }
    Clock& clock() { return clock_; }
    FileAccess& files() { return files_; }
    // Takes the core's reports of READs; give it to the form among its monitors.
    RunMonitor& monitor() { return answers_; }
    void Attach(TformQelvoscript1& form) { answers_.Attach(form); }
    // At the end: what the subject did and what the run wrote, for stderr.
    std::string Report() const;

private:
    SimReport report_;
    Subject subject_;
    PilotClock clock_;
    ScreenWatch window_;
    SubjectDialogs dialogs_;
    PilotSubject answers_;
    PilotPump pump_;
    OutputFolder files_;
};

}  // namespace qelvo::sim
