#include <cstdio>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"
#include "system/FileNames.h"
#include "platform/ScriptError.h"

namespace qelvo {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPreviewLines = 1000;
constexpr std::size_t kPreviewBytes = 256 * 1024;
// Enough for the shown bytes, the line ends of the shown lines and a byte-order mark: a
// line that this cuts short would pass the byte limit and be cut there anyway.
constexpr std::size_t kPreviewReadBytes = kPreviewBytes + 2 * kPreviewLines + 4;

std::string StoppedAfterLines(int lines) {
    return "[Preview stopped after " + std::to_string(lines) + " lines; the file is longer.]";
}

// Files named without a folder are looked up in the folder the lists show.
bool MakeCurrent(const std::string& folder) {
    if (folder.empty()) return false;
    return ChangeCurrentFolder(fs::path(folder));
}

// "disk A: is not available" for a drive letter; a mount point is named as it is,
// since upper-casing a path would name another place.
std::string DriveName(const std::string& drive) {
    std::string name = drive;
    if (name.size() == 2 && name[1] == ':') name.resize(1);
    if (name.size() == 1) name = UpperCase(name);
    return name;
}

}  // namespace

void TformQelvoscript1::DriveComboBox1Change() {
    Window& w = ports.window;
    const std::string drive = w.SelectedDrive();
    if (!w.SetDirectoryListDrive(drive) || !MakeCurrent(w.DirectoryListPath())) {
        MessageOK("disk " + DriveName(drive) + ": is not available");
        return;
    }
    DirectoryListBox1Change();
}

void TformQelvoscript1::DirectoryListBox1Change() {
    Window& w = ports.window;
    const std::string folder = w.DirectoryListPath();
    MakeCurrent(folder);
    w.SetFileListDirectory(folder);
}

void TformQelvoscript1::FilterComboBox1Change() { ports.window.SetFileListMask(ports.window.SelectedFilterMask()); }

// A picture the experimenter is checking must not fail unnoticed: besides the box, stderr
// and (when it is on) the event log keep it.
void TformQelvoscript1::PicturePreviewFailed(const std::string& what) {
    std::fprintf(stderr, "qelvoscript: picture preview failed: %s\n", what.c_str());
    EventLog("picture preview failed: " + what);
}

void TformQelvoscript1::FileListBox1Click() {
    // During a run the previews would take over the stage and the open script.
    if (state.bRunInProgress) return;
    Window& w = ports.window;
    const std::string mask = w.SelectedFilterMask();
    const std::string name = w.FileListSelectedFullName();
    // No run is under way here, so an error that would end one (a picture that does
    // not decode, a script that cannot be read) is shown and the window waits.
    try {
        if (mask == "*.bmp") {
            FormatScreenLayout("PicturePreview");
            if (!name.empty() && !ports.files.Exists(name)) PicturePreviewFailed(name + ": the file does not exist");
            PicturePlacement(name, "1", "");
        } else if (mask == "*.wav") {
            PlayWave(name, "");
        } else {
            TextPreview(name);
        }
    } catch (const ScriptError& e) {
        if (mask == "*.bmp") PicturePreviewFailed(e.what());
        ShowRunError(e.what());
    }
}

void TformQelvoscript1::TextPreview(const std::string& name) {
    InterpreterState& s = state;
    Window& w = ports.window;
    s.sScriptFileName = name;
    if (name.empty()) return;
    w.ClearLines(Control::mmoPreview);
    w.AddLine(Control::mmoPreview, "Selected Script:");
    w.AddLine(Control::mmoPreview, name);
    w.AddLine(Control::mmoPreview, "");
    // A file that vanished after it was listed: OpenScript reports it and opens
    // nothing, so there is nothing to list, and whatever script is still open is
    // neither read nor closed.
    const bool found = ScriptFileExists(name);
    // Only what can be shown is read: a huge file neither fills the memory nor holds the
    // window, and is not kept by the cache of scripts that runs use.
    bool longer = false;
    OpenScriptWith(name, [&](const std::filesystem::path& path) {
        longer = s.scriptFile.OpenBeginning(path, kPreviewReadBytes, ports.files);
    });
    if (!found) return;
    // A very long file, or a big binary under "Any file", is listed from its beginning, and
    // the preview says where it stopped.
    std::size_t shownBytes = 0;
    for (;;) {
        if (s.scriptFile.AtEnd()) {
            if (longer) w.AddLine(Control::mmoPreview, StoppedAfterLines(s.nLineCount));
            break;
        }
        if (static_cast<std::size_t>(s.nLineCount) == kPreviewLines) {
            w.AddLine(Control::mmoPreview, StoppedAfterLines(s.nLineCount));
            break;
        }
        s.sScriptLine = s.scriptFile.ReadLine();
        ++s.nLineCount;
        if (s.sScriptLine.size() > kPreviewBytes - shownBytes) {
            // Not inside a UTF-8 character, so that the line still reads as UTF-8.
            std::size_t cut = kPreviewBytes - shownBytes;
            for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(s.sScriptLine[cut]) & 0xC0) == 0x80; ++back)
                --cut;
            w.AddLine(Control::mmoPreview, s.sScriptLine.substr(0, cut));
            w.AddLine(Control::mmoPreview,
                      "[Preview stopped after " + std::to_string(kPreviewBytes / 1024) + " KB; the file is longer.]");
            break;
        }
        shownBytes += s.sScriptLine.size();
        w.AddLine(Control::mmoPreview, s.sScriptLine);
    }
    s.scriptFile.Close();
}

void TformQelvoscript1::FileListBox1DblClick() { RunScriptGuarded(); }

void TformQelvoscript1::btnStartClick() { RunScriptGuarded(); }

void TformQelvoscript1::btnCancelClick() { ports.window.Close(); }

}  // namespace qelvo
