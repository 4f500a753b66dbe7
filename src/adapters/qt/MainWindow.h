#pragma once
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Window.h"
#include "adapters/qt/Controls.h"
#include "adapters/qt/PictureCache.h"
#include "adapters/qt/SelectionLists.h"
#include "adapters/qt/StagePresenter.h"
#include "adapters/qt/WindowEvents.h"

namespace qelvo::qt {

// The one main window: the selection window as designed and the stage of a run.
class MainWindow : public QWidget, public Window {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // Where the window's events go; none until the form exists.
    void SetEvents(WindowEvents* events) { events_ = events; }
    // From now on the stage (the window while no selection control shows) is shown one
    // whole frame at a time on the display's refresh. False, and why, where the X server
    // cannot present to it; the toolkit then paints it as before.
    bool PresentStage(std::string& whyNot);
    // Where the frames are reported; none: nowhere.
    void SetMonitor(RunMonitor* monitor) { monitor_ = monitor; }
    const StagePresenter* presenter() const { return presenter_.get(); }
    std::optional<std::int64_t> ShowChanges() override;
    // Waits (a second at most) until the shown window is on the screen, then presents its first frame.
    void ShowFirstFrame();

    int GetGeometry(Control control, Geometry what) override;
    void SetGeometry(Control control, Geometry what, int value) override;
    bool IsVisible(Control control) override;
    void SetVisible(Control control, bool visible) override;
    void SetEnabled(Control control, bool enabled) override;
    void SetBorderStyle(BorderStyle style) override;
    void SetBorderIcons(BorderIcons icons) override;
    void SetWindowState(WindowState state) override;
    void Close() override;
    void LoadPicture(Control image, const std::filesystem::path& file) override;
    void PreloadPictures(const std::vector<std::filesystem::path>& files) override;
    bool ReadsAhead() const override { return pictures_.Limit() > 0; }
    void ExpectPicture(const std::filesystem::path& file) override;
    void ClearLines(Control box) override;
    void AddLine(Control box, const std::string& line) override;
    void InsertLine(Control box, int index, const std::string& line) override;
    int LineCount(Control box) override;
    void SetParagraphAlignment(Control box, Alignment alignment) override;
    std::string SelectedDrive() override;
    bool SetDirectoryListDrive(const std::string& drive) override;
    std::string DirectoryListPath() override;
    void SetFileListDirectory(const std::string& folder) override;
    std::string SelectedFilterMask() override;
    void SetFileListMask(const std::string& mask) override;
    std::string FileListSelectedFullName() override;

    // For tests and tools: the widget of a control, its lines, its enabled flag as the port sees it.
    QWidget* ControlWidget(Control control) const;
    const LineList& Lines(Control box) const;
    bool IsEnabledInPort(Control control) const;
    BorderStyle borderStyle() const { return borderStyle_; }
    WindowState windowStateInPort() const { return windowState_; }
    PictureCache& pictures() { return pictures_; }
    PictureBox* Image(int box) const { return images_[static_cast<std::size_t>(box - 1)]; }
    ChoiceTextBox* ChoiceBox(int box) const { return choices_[static_cast<std::size_t>(box - 1)]; }
    QComboBox* driveCombo() const { return drives_; }
    DirectoryList* directoryList() const { return directories_; }
    QComboBox* filterCombo() const { return filters_; }
    FileList* fileList() const { return files_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool IsTextBox(Control c) const;
    QMargins FrameMargins() const;
    void RefitToFrame();
    void SetOuterGeometry(const QRect& outer);
    void Render(Control box);
    void RenderAppended(Control box, std::size_t firstNew);
    void RenderInserted(int index, qsizetype count);
    void ApplyWindowFlags();
    void FillScreen();
    void FocusStageIfNeeded();
    void FillDrives();
    bool IsStage() const;
    void UpdateSurface();
    void ComposeStage(QImage& canvas);
    void StageChanged() { stageDirty_ = true; }

    WindowEvents* events_ = nullptr;
    PictureCache pictures_;
    QLabel* lblPreview_;
    std::array<PictureBox*, 4> images_{};
    QComboBox* drives_;
    DirectoryList* directories_;
    QComboBox* filters_;
    FileList* files_;
    QPushButton* btnStart_;
    QPushButton* btnCancel_;
    QPlainTextEdit* mmoPreview_;
    QPlainTextEdit* mmoTracking_;
    std::array<ChoiceTextBox*, 4> choices_{};
    QTextEdit* richEdit0_;

    std::map<Control, LineList> lines_;
    std::array<bool, 5> richEditEnabled_{true, false, false, false, false};
    BorderStyle borderStyle_ = BorderStyle::Sizeable;
    BorderIcons borderIcons_;
    WindowState windowState_ = WindowState::Normal;
    QRect normalGeometry_;
    QRect requestedOuter_;  // the form's outer rectangle as last set through the port
    QMargins requestedMargins_;
    bool fillingDrives_ = false;
    int driveIndex_ = 0;  // the drive the folder list is on
    StageSurface* surface_ = nullptr;  // with a presenter only
    std::unique_ptr<StagePresenter> presenter_;
    RunMonitor* monitor_ = nullptr;
    bool stageDirty_ = true;  // the stage changed since its last frame
};

}  // namespace qelvo::qt
