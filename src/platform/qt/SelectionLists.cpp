/*
 * Provides a folder list and a file list for choosing files, and works out which mounted volume a
 * folder is on. DirectoryList shows the open folder's ancestors and subfolders and rebuilds itself
 * whenever SetPath succeeds. FileList shows the files of one directory that match a mask and turns
 * mouse and keyboard input into click signals. Both change the process's current directory as they
 * move. MountedVolumes yields the mount points that VolumeOf matches against a folder.
 */
#include "platform/qt/SelectionLists.h"

#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace qelvo::qt {

// The second string is a mask in the form FileList::SetMask takes.
const FileType kFileTypes[5] = {
    {"List files (*.lst)", "*.lst"},     {"Text files (*.txt)", "*.txt"}, {"Picture Files (*.bmp)", "*.bmp"},
    {"Sound files (*.wav)", "*.wav"},    {"Any file (*.*)", "*.*"},
};

namespace {

// /proc/mounts writes blanks, tabs, newlines and backslashes in names as octal escapes.
std::string UnescapeMountField(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The length test still admits an escape that ends the string. "/mnt/My\040Disk" becomes
        // "/mnt/My Disk", octal 040 being 32, a blank; i += 3 and the loop's own step pass the
        // four characters.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (oct.size() == 3 && std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(static_cast<char>(std::stoi(oct, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        // A backslash without three octal digits after it is copied as it stands.
        out.push_back(s[i]);
    }
    return out;
}

bool IsPseudoFileSystem(const std::string& type) {
    static const std::set<std::string> pseudo = {
        "proc",     "sysfs",     "devtmpfs",  "devpts",   "tmpfs",      "cgroup",   "cgroup2",  "securityfs",
        "pstore",   "debugfs",   "tracefs",   "mqueue",   "hugetlbfs",  "configfs", "fusectl",  "bpf",
        "autofs",   "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",   "ramfs",    "overlay",  "squashfs",
        "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal", "nfsd",   "devfs",      "usbfs",    "rootfs",
    };
    // Types are compared whole, so one not listed, such as "fuse.sshfs", counts as a real volume.
    return pseudo.count(type) > 0;
}

bool IsHidden(const QFileInfo& info) { return info.fileName().startsWith(QLatin1Char('.')); }

}  // namespace

std::vector<std::string> ParseMountPoints(const std::string& procMounts) {
    // The root comes first even for empty input, and its own line is then dropped as a duplicate.
    // The others keep their order in the mount table.
    std::vector<std::string> out{"/"};
    std::istringstream lines(procMounts);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, point, type;
        if (!(fields >> device >> point >> type)) continue;
        // Decoded only after the line is split, since a decoded blank would cut the name in two.
        point = UnescapeMountField(point);
        if (IsPseudoFileSystem(type) || point.empty() || point[0] != '/') continue;
        // The system's own trees are no place for scripts.
        if (point.rfind("/proc", 0) == 0 || point.rfind("/sys", 0) == 0 || point.rfind("/dev", 0) == 0 ||
            point.rfind("/run", 0) == 0 || point == "/boot" || point.rfind("/boot/", 0) == 0 || point.rfind("/snap/", 0) == 0)
            continue;
        if (std::find(out.begin(), out.end(), point) == out.end()) out.push_back(point);
    }
    return out;
}

std::vector<std::string> MountedVolumes() {
    std::ifstream in("/proc/mounts");
    std::ostringstream s;
    // If /proc/mounts cannot be read, the text is empty and the root is the only volume.
    s << in.rdbuf();
    return ParseMountPoints(s.str());
}

std::string VolumeOf(const std::vector<std::string>& volumes, const std::string& folder) {
    std::string best = "/";
    for (const std::string& v : volumes) {
        // The character after the prefix must be a slash. With "/mnt" and "/mnt/usb" mounted,
        // "/mnt/usb/a" belongs to "/mnt/usb", but "/mnt/usb2" to "/mnt". The longest match wins.
        const bool above = folder == v || (folder.rfind(v, 0) == 0 && (v == "/" || folder[v.size()] == '/'));
        if (above && v.size() > best.size()) best = v;
    }
    return best;
}

namespace {

// Indents each row of the folder list by its depth, icon and all, as a tree would.
class IndentingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        // Each level moves the row 8 pixels: depth 3 starts 24 pixels in, the root at 0.
        o.rect.setLeft(o.rect.left() + 8 * index.data(DirectoryList::kDepthRole).toInt());
        QStyledItemDelegate::paint(painter, o, index);
    }
};

}  // namespace

DirectoryList::DirectoryList(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    // The list is made its parent because a view does not take ownership of its delegate.
    setItemDelegate(new IndentingDelegate(this));
    connect(this, &QListWidget::itemActivated, this, &DirectoryList::Open);
}

bool DirectoryList::SetPath(const QString& folder, bool notify) {
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable() || !info.isExecutable()) return false;
    const QString clean = QDir::cleanPath(info.absoluteFilePath());
    // The last step that can fail. Before it path_ and the rows are untouched, so a false return
    // leaves the list as it was.
    if (!QDir::setCurrent(clean)) return false;
    path_ = clean;
    Fill();
    if (notify) emit Changed();
    return true;
}

void DirectoryList::Fill() {
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QStringList parts = path_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString walked = QStringLiteral("/");
    int depth = 0;
    auto add = [this](const QIcon& icon, const QString& label, const QString& path, int indent) {
        // Giving the list as parent appends the item and hands over ownership, so the order of
        // calls is the order of rows.
        auto* item = new QListWidgetItem(icon, label, this);
        item->setData(Qt::UserRole, path);
        item->setData(kDepthRole, indent);
        return item;
    };
    // For "/home/work" the rows are "/" at depth 0, "home" at 1 and "work" at 2, then the
    // subfolders at 3. current ends on the open folder.
    QListWidgetItem* current = add(open, QStringLiteral("/"), walked, depth);
    for (const QString& part : parts) {
        walked = walked == QLatin1String("/") ? walked + part : walked + QLatin1Char('/') + part;
        current = add(open, part, walked, ++depth);
    }
    QDir dir(path_);
    const QFileInfoList subs =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QFileInfo& sub : subs) {
        if (IsHidden(sub)) continue;
        add(closed, sub.fileName(), QDir::cleanPath(sub.absoluteFilePath()), depth + 1);
    }
    setCurrentItem(current);
}

void DirectoryList::Open(QListWidgetItem* item) {
    if (!item) return;
    // Copied out of the item first, because SetPath refills the list and clear() deletes the item.
    const QString target = item->data(Qt::UserRole).toString();
    if (target == path_) return;
    SetPath(target);
}

FileList::FileList(QWidget* parent) : QListWidget(parent) { setUniformItemSizes(true); }

void FileList::SetDirectory(const QString& folder) {
    // Made absolute before the current directory changes, as a relative folder is resolved against
    // it.
    directory_ = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QDir::setCurrent(directory_);
    Refresh();
}

void FileList::SetMask(const QString& mask) {
    mask_ = mask;
    Refresh();
}

void FileList::Refresh() {
    clear();
    // A mask set before any directory is kept in mask_ and applies once SetDirectory is called.
    if (directory_.isEmpty()) return;
    QStringList masks = mask_.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& m : masks) m = m.trimmed();
    // "*.*" means every file, also those without a dot.
    for (QString& m : masks)
        if (m == QLatin1String("*.*")) m = QStringLiteral("*");
    QDir dir(directory_);
    dir.setNameFilters(masks);
    // Name filters ignore case here, so "*.bmp" also finds "A.BMP". An empty mask filters nothing.
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QFileInfo& f : files)
        if (!IsHidden(f)) addItem(f.fileName());
}

QString FileList::SelectedFullName() const {
    const QListWidgetItem* item = currentItem();
    // The current item can be unselected, and then there is no selected file.
    if (!item || !item->isSelected()) return {};
    if (directory_ == QLatin1String("/")) return directory_ + item->text();
    return directory_ + QLatin1Char('/') + item->text();
}

void FileList::mouseReleaseEvent(QMouseEvent* event) {
    // The base class runs first, so the selection is up to date when a slot asks for
    // SelectedFullName.
    QListWidget::mouseReleaseEvent(event);
    // The release that ends a double click is not another click.
    if (afterDoubleClick_) {
        afterDoubleClick_ = false;
        return;
    }
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint())) emit FileClicked();
}

void FileList::keyPressEvent(QKeyEvent* event) {
    // Comparing rows means a key that moves nothing, such as Up on the first row, emits no click.
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    // Moving the selection with the keyboard selects a file as a click does.
    if (currentRow() != before && currentItem()) emit FileClicked();
}

void FileList::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton || !itemAt(event->position().toPoint())) return;
    // Set before the signal, so a release handled while a slot runs its own event loop is still
    // swallowed. A double click thus gives one FileClicked, from its first release, and one
    // FileDoubleClicked.
    afterDoubleClick_ = true;
    emit FileDoubleClicked();
}

}  // namespace qelvo::qt
