#pragma once
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "platform/AuxDevices.h"
#include "platform/Dialogs.h"
#include "platform/MediaProbe.h"
#include "platform/Shell.h"
#include "platform/SoundDevice.h"
#include "platform/SoundPlayer.h"
#include "platform/Window.h"
#include "adapters/sim/Subject.h"

namespace qelvo::sim {

class SimReport;
class VirtualClock;

// The main window without a screen: it keeps what the subject needs to see (which boxes
// are shown, where, with which picture or lines) and decodes each picture with the
// window's own decoder (through the check's probe), so that a file the window cannot show
// ends the run as it would on the real window.
class HeadlessWindow : public Window {
public:
    explicit HeadlessWindow(MediaProbe& probe, int screenWidth = 1024, int screenHeight = 768);
    // Runs the form's close handler, as closing the real window does.
    std::function<void()> onClose;
    bool closed() const { return closed_; }
    // The boxes a click or a press can reach now.
    Screen Shown() const;

    int GetGeometry(Control control, Geometry what) override;
    void SetGeometry(Control control, Geometry what, int value) override;
    bool IsVisible(Control control) override { return At(control).visible; }
    void SetVisible(Control control, bool visible) override { At(control).visible = visible; }
    void SetEnabled(Control control, bool enabled) override { At(control).enabled = enabled; }
    void SetBorderStyle(BorderStyle) override {}
    void SetBorderIcons(BorderIcons) override {}
    void SetWindowState(WindowState state) override;
    void Close() override;
    void LoadPicture(Control image, const std::filesystem::path& file) override;
    void ClearLines(Control box) override { At(box).lines.clear(); }
    void AddLine(Control box, const std::string& line) override { At(box).lines.push_back(line); }
    void InsertLine(Control box, int index, const std::string& line) override;
    int LineCount(Control box) override { return static_cast<int>(At(box).lines.size()); }
    void SetParagraphAlignment(Control, Alignment) override {}
    // The selection window is never shown in a dry run.
    std::string SelectedDrive() override { return "/"; }
    bool SetDirectoryListDrive(const std::string&) override { return true; }
    std::string DirectoryListPath() override { return std::string(); }
    void SetFileListDirectory(const std::string&) override {}
    std::string SelectedFilterMask() override { return "*.lst"; }
    void SetFileListMask(const std::string&) override {}
    std::string FileListSelectedFullName() override { return std::string(); }

    struct Box {
        int geometry[4] = {0, 0, 0, 0};
        bool visible = false, enabled = true;
        std::vector<std::string> lines;
        std::filesystem::path picture;
    };
    const Box& At(Control c) const { return boxes_[static_cast<std::size_t>(c)]; }

private:
    Box& At(Control c) { return boxes_[static_cast<std::size_t>(c)]; }
    std::array<Box, static_cast<std::size_t>(Control::RichEdit4) + 1> boxes_{};
    MediaProbe& probe_;
    int screenWidth_, screenHeight_;
    bool closed_ = false;
    std::unordered_map<std::string, std::string> checked_;  // picture path -> what is wrong ("" = fine)
};

// Judges sound files as the real run loads them: the loader's own header checks (format,
// the device rate, --max-sound-mb) in its own words, then every sample decoded once by the
// check's probe, so that a file the device cannot load fails here too. Once per file name.
class SoundFiles {
public:
    SoundFiles(MediaProbe& probe, int deviceRate, std::size_t maxBytes)
        : probe_(probe), deviceRate_(deviceRate), maxBytes_(maxBytes) {}
    // The file's length in seconds; throws ScriptError as the real loading does.
    double Seconds(const std::filesystem::path& file);

private:
    struct Sound {
        double seconds = 0;
        std::string error;  // the whole message; empty when the file loads
    };
    MediaProbe& probe_;
    int deviceRate_;
    std::size_t maxBytes_;
    std::unordered_map<std::string, Sound> sounds_;
};

// The dialogs, answered by the subject.
class SubjectDialogs : public Dialogs {
public:
    SubjectDialogs(Subject& subject, SimReport& report) : subject_(subject), report_(report) {}
    DialogButton ShowMessage(const MessageRequest& request) override;
    std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& defaultText) override;

private:
    Subject& subject_;
    SimReport& report_;
};

// Sounds are silent; a sound played to its end takes its real length of virtual time.
class SilentSoundPlayer : public SoundPlayer {
public:
    SilentSoundPlayer(VirtualClock& clock, SimReport& report, SoundFiles& files)
        : clock_(clock), report_(report), files_(files) {}
    SoundStart Play(const std::filesystem::path& file, bool wait) override;
    void Stop() override {}

private:
    VirtualClock& clock_;
    SimReport& report_;
    SoundFiles& files_;
};

// The slot device opens and loads (a file that does not load fails as it would for real),
// and plays nothing.
class SilentSoundDevice : public SoundDevice {
public:
    explicit SilentSoundDevice(SoundFiles& files) : files_(files) {}
    bool Create() override { return true; }
    SoundBufferHandle LoadWave(const std::filesystem::path& file) override;
    void Stop(SoundBufferHandle) override {}
    void Rewind(SoundBufferHandle) override {}
    SoundStart Play(SoundBufferHandle, bool) override { return {}; }
    int GetVolume(SoundBufferHandle buffer) override;
    void SetVolume(SoundBufferHandle buffer, int volume) override { volumes_[buffer] = volume; }
    void SetPan(SoundBufferHandle, int) override {}
    void Release(SoundBufferHandle buffer) override { volumes_.erase(buffer); }
    void ReleaseDevice() override { volumes_.clear(); }

private:
    SoundFiles& files_;
    SoundBufferHandle next_ = 0;
    std::map<SoundBufferHandle, int> volumes_;
};

// START is reported, never run.
class ReportingShell : public Shell {
public:
    explicit ReportingShell(SimReport& report) : report_(report) {}
    void Execute(const std::string& file, const std::string& parameters, const std::string& directory) override;

private:
    SimReport& report_;
};

}  // namespace qelvo::sim
