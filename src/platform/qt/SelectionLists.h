#pragma once
#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace qelvo::qt {

// The mount points of /proc/mounts that hold files a user may keep scripts on:
// "/" first, then the others in the order listed, without pseudo file systems.
std::vector<std::string> ParseMountPoints(const std::string& procMounts);
std::vector<std::string> MountedVolumes();
// The volume (of the list) that holds the folder: the longest mount point above it.
std::string VolumeOf(const std::vector<std::string>& volumes, const std::string& folder);

// The folder list: the folders of the path down to the current one, then its subfolders.
// Opening a row (double click or Enter) moves there and makes it the current folder.
class DirectoryList : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kDepthRole = Qt::UserRole + 1;
    explicit DirectoryList(QWidget* parent);
    // Moves to the folder; false when it cannot be read or made current. Changed is
    // emitted when asked (the user's moves); the form's own moves report themselves.
    bool SetPath(const QString& folder, bool notify = true);
    QString Path() const { return path_; }
signals:
    void Changed();

private:
    void Fill();
    void Open(QListWidgetItem* item);
    QString path_;
};

// The file list: the files of one folder that match the mask ("*.lst", or several
// masks separated by ';'), case-blind as on the system the scripts come from.
class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent);
    void SetDirectory(const QString& folder);
    void SetMask(const QString& mask);
    QString Directory() const { return directory_; }
    QString Mask() const { return mask_; }
    QString SelectedFullName() const;
    void Refresh();
signals:
    void FileClicked();
    void FileDoubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString directory_, mask_ = QStringLiteral("*.lst");
    bool afterDoubleClick_ = false;
};

// The five file types, in order: label and mask.
struct FileType {
    const char* label;
    const char* mask;
};
extern const FileType kFileTypes[5];

}  // namespace qelvo::qt
