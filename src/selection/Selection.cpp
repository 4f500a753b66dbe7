#include <filesystem>
#include <system_error>

#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"
#include "platform/FileNames.h"
#include "platform/ScriptError.h"

namespace qelvo {

namespace fs = std::filesystem;

namespace {

// Files named without a folder are looked up in the folder the lists show.
bool MakeCurrent(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    fs::current_path(fs::path(folder), ec);
    return !ec;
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
            PicturePlacement(name, "1", "");
        } else if (mask == "*.wav") {
            PlayWave(name, "");
        } else {
            TextPreview(name);
        }
    } catch (const ScriptError& e) {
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
    OpenScript(name);
    if (!found) return;
    while (!s.scriptFile.AtEnd()) {
        s.sScriptLine = s.scriptFile.ReadLine();
        ++s.nLineCount;
        w.AddLine(Control::mmoPreview, s.sScriptLine);
    }
    s.scriptFile.Close();
}

void TformQelvoscript1::FileListBox1DblClick() { RunScriptGuarded(); }

void TformQelvoscript1::btnStartClick() { RunScriptGuarded(); }

void TformQelvoscript1::btnCancelClick() { ports.window.Close(); }

}  // namespace qelvo
