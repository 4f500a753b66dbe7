#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qelvo {

// The named controls of the one main window. Form is the window itself.
enum class Control {
    Form,
    lblPreview,
    Image1, Image2, Image3, Image4,
    DriveComboBox1, DirectoryListBox1, FilterComboBox1, FileListBox1,
    btnStart, btnCancel,
    mmoPreview, mmoTracking,
    RichEdit0, RichEdit1, RichEdit2, RichEdit3, RichEdit4,
};

inline Control ImageControl(int box) { return static_cast<Control>(static_cast<int>(Control::Image1) + box - 1); }
inline Control RichEditControl(int box) { return static_cast<Control>(static_cast<int>(Control::RichEdit0) + box); }

enum class Geometry { Left, Top, Width, Height };
enum class BorderStyle { None, Sizeable };
enum class WindowState { Normal, Maximized };
enum class Alignment { Left, Right, Center };

struct BorderIcons {
    bool systemMenu = true, minimize = true, maximize = true, help = false;
};

// The form and its controls. Geometry is in pixels; for Form it is the outer
// size of the window, for the others relative to the client area.
class Window {
public:
    virtual ~Window() = default;

    virtual int GetGeometry(Control control, Geometry what) = 0;
    virtual void SetGeometry(Control control, Geometry what, int value) = 0;
    virtual bool IsVisible(Control control) = 0;
    virtual void SetVisible(Control control, bool visible) = 0;
    virtual void SetEnabled(Control control, bool enabled) = 0;

    virtual void SetBorderStyle(BorderStyle style) = 0;
    virtual void SetBorderIcons(BorderIcons icons) = 0;
    virtual void SetWindowState(WindowState state) = 0;
    // Closes the main window; the close handler (FormClose) runs inside.
    virtual void Close() = 0;

    // Loads a picture file into Image1..Image4, stretched to the box.
    // Throws ScriptError naming the file when it cannot be decoded.
    virtual void LoadPicture(Control image, const std::filesystem::path& file) = 0;
    // Pictures a run is about to show: a window that keeps decoded pictures may decode them
    // now, in the background. Errors are left for LoadPicture to report.
    virtual void PreloadPictures(const std::vector<std::filesystem::path>& files) { (void)files; }
    // True for a window that decodes ahead: only then does the run tell it of pictures that
    // a variable names (ExpectPicture), which costs a look-up of the name.
    virtual bool ReadsAhead() const { return false; }
    // A variable now names this existing picture file: it may well be shown soon. A guess:
    // the window may decode it in the background, as room allows; errors are left for LoadPicture.
    virtual void ExpectPicture(const std::filesystem::path& file) { (void)file; }

    // Shows every change of the stage made since its last frame as one whole frame on the
    // display's refresh, and returns once the display reports it shown: the frame's onset on
    // Clock::Microseconds(). Nothing when nothing was waiting to be shown, when the window is
    // painted as the toolkit flushes (no refresh to wait for), or when the frame was not seen
    // to complete in time. The core calls it before whatever must come after the change:
    // a READ's start, a WAIT, a sound, a box.
    virtual std::optional<std::int64_t> ShowChanges() { return std::nullopt; }

    // Line lists of the text boxes (RichEdit0..4, mmoPreview, mmoTracking).
    virtual void ClearLines(Control box) = 0;
    virtual void AddLine(Control box, const std::string& line) = 0;
    virtual void InsertLine(Control box, int index, const std::string& line) = 0;
    virtual int LineCount(Control box) = 0;
    // Alignment of the paragraph at the insertion point; later lines take it too.
    virtual void SetParagraphAlignment(Control box, Alignment alignment) = 0;

    // The browsing controls of the selection window. They browse the file system
    // themselves and make the folder they show the process's current folder.
    // The core's change handlers also make the folder current and pass it on to the
    // file list, so a setter here need not raise the control's change event.
    // A drive is a name as the drive list shows it: here the root or a mount point.
    virtual std::string SelectedDrive() = 0;
    // Moves the folder list to the drive; false when it cannot be read.
    virtual bool SetDirectoryListDrive(const std::string& drive) = 0;
    virtual std::string DirectoryListPath() = 0;
    virtual void SetFileListDirectory(const std::string& folder) = 0;
    virtual std::string SelectedFilterMask() = 0;
    virtual void SetFileListMask(const std::string& mask) = 0;
    // Folder, separator and file name of the selected file; empty when none.
    virtual std::string FileListSelectedFullName() = 0;
};

}  // namespace qelvo
