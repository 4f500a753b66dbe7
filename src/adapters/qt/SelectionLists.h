#pragma once
#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::qt {

// The mount points of /proc/mounts that hold files a user may keep scripts on:
// "/" first, then the others in the order listed, without pseudo file systems.
std::vector<std::string> ParseMountPoints(const std::string& procMounts);
std::vector<std::string> MountedVolumes();
// The volume (of the list) that holds the folder: the longest mount point above it.
std::string VolumeOf(const std::vector<std::string>& volumes, const std::string& folder);

// Names in the lists are the file system's own bytes, whatever code page they were
// written in (batteries from Windows carry Windows-1252 names); they are shown decoded
// (TextCodec) and handed back to the core as the bytes they are.

// Case-blind (a to z only) match of a name against one mask of '*' and '?'.
bool MatchesMask(std::string_view name, std::string_view mask);
// Masks of a file type: "*.lst", or several separated by ';'; "*.*" is every file.
std::vector<std::string> SplitMasks(std::string_view masks);

struct FolderEntry {
    std::string name;  // bytes
    QString shown;
};
// The visible entries of a folder (no names beginning with a dot): its subfolders, or its
// files that match one of the masks; in the order the lists show them (case-blind, by the
// shown names). Nothing when the folder cannot be read.
std::vector<FolderEntry> ListFolder(const std::string& folder, bool subfolders, const std::vector<std::string>& masks);

// The folder list: the folders of the path down to the current one, then its subfolders.
// Opening a row (double click or Enter) moves there and makes it the current folder.
class DirectoryList : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kDepthRole = Qt::UserRole + 1;  // Qt::UserRole holds the row's path, as bytes
    explicit DirectoryList(QWidget* parent);
    // Moves to the folder; false when it cannot be read or made current. Changed is
    // emitted when asked (the user's moves); the form's own moves report themselves.
    bool SetPath(const std::string& folder, bool notify = true);
    const std::string& Path() const { return path_; }
signals:
    void Changed();

private:
    void Fill();
    void Open(QListWidgetItem* item);
    std::string path_;
};

// The file list: the files of one folder that match the mask ("*.lst", or several
// masks separated by ';'), case-blind as on the system the scripts come from.
class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent);
    void SetDirectory(const std::string& folder);
    void SetMask(const std::string& mask);
    const std::string& Directory() const { return directory_; }
    const std::string& Mask() const { return mask_; }
    // Folder, slash and the file's own name, as bytes; empty when no file is selected.
    std::string SelectedFullName() const;
    void Refresh();
signals:
    void FileClicked();
    void FileDoubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string directory_, mask_ = "*.lst";
    std::vector<std::string> names_;  // the bytes of each row's name
    bool afterDoubleClick_ = false;
};

// The five file types, in order: label and mask.
struct FileType {
    const char* label;
    const char* mask;
};
extern const FileType kFileTypes[5];

}  // namespace qelvo::qt
