/*
 * Lists mount points, folders and files for choosing a script, and shows the folders and files in
 * two list widgets. Names travel as raw bytes next to a decoded form that serves only display and
 * sorting, so any path handed back is built from the bytes on disk. ListFolder feeds both widgets:
 * DirectoryList refills itself after each successful SetPath, FileList whenever its folder or mask
 * is set. The widgets do not call each other; a move in the folder list is announced by Changed.
 * FileList ties rows to names by index, so its rows and names_ must be rebuilt together.
 */
#include "system/FileNames.h"
#include "adapters/qt/SelectionLists.h"

#include <QCollator>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "adapters/qt/TextCodec.h"

namespace qelvo::qt {

namespace fs = std::filesystem;

const FileType kFileTypes[5] = {
    {"List files (*.lst)", "*.lst"},     {"Text files (*.txt)", "*.txt"}, {"Picture Files (*.bmp)", "*.bmp"},
    {"Sound files (*.wav)", "*.wav"},    {"Any file (*.*)", "*.*"},
};

namespace {

// /proc/mounts writes blanks, tabs, newlines and backslashes in names as octal escapes.
std::string UnescapeMountField(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Three more characters must follow the backslash. One that is cut short or not followed
        // by octal digits is copied as it stands. "\040" becomes the character 32, a blank.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (oct.size() == 3 && std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(static_cast<char>(std::stoi(oct, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// The type is compared whole, so "fuse.portal" is dropped while another FUSE type that is not in
// the set, such as "fuse.sshfs", is kept.
bool IsPseudoFileSystem(const std::string& type) {
    static const std::set<std::string> pseudo = {
        "proc",     "sysfs",     "devtmpfs",  "devpts",   "tmpfs",      "cgroup",   "cgroup2",  "securityfs",
        "pstore",   "debugfs",   "tracefs",   "mqueue",   "hugetlbfs",  "configfs", "fusectl",  "bpf",
        "autofs",   "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",   "ramfs",    "overlay",  "squashfs",
        "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal", "nfsd",   "devfs",      "usbfs",    "rootfs",
    };
    return pseudo.count(type) > 0;
}

}  // namespace

std::vector<std::string> ParseMountPoints(const std::string& procMounts) {
    // The root is entered before any line is read, so it is listed even when its own type, such as
    // "overlay", is filtered out below.
    std::vector<std::string> out{"/"};
    std::istringstream lines(procMounts);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, point, type;
        if (!(fields >> device >> point >> type)) continue;
        // Unescaping has to follow the split into fields: "/media/my\040disk" is one field until
        // then, and becomes "/media/my disk" only here.
        point = UnescapeMountField(point);
        if (IsPseudoFileSystem(type) || point.empty() || point[0] != '/') continue;
        // The system's own trees are no place for scripts.
        if (point.rfind("/proc", 0) == 0 || point.rfind("/sys", 0) == 0 || point.rfind("/dev", 0) == 0 ||
            point.rfind("/run", 0) == 0 || point == "/boot" || point.rfind("/boot/", 0) == 0 || point.rfind("/snap/", 0) == 0)
            continue;
        // A point mounted more than once, or the root's own line, adds no second entry. The linear
        // search keeps the order of the mount table.
        if (std::find(out.begin(), out.end(), point) == out.end()) out.push_back(point);
    }
    return out;
}

// Reads the table afresh on each call. If it cannot be opened the text is empty and the result is
// just "/".
std::vector<std::string> MountedVolumes() {
    std::ifstream in("/proc/mounts");
    std::ostringstream s;
    s << in.rdbuf();
    return ParseMountPoints(s.str());
}

std::string VolumeOf(const std::vector<std::string>& volumes, const std::string& folder) {
    std::string best = "/";
    for (const std::string& v : volumes) {
        // The character after the prefix must be a slash, so that "/mnt/data" holds "/mnt/data/x"
        // but not "/mnt/database". The root is excepted because it already ends in its slash. The
        // folder should come in clean absolute form, as the comparison is purely textual.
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
        // Eight pixels for each level: a row at depth 3 starts 24 pixels further right. The shift
        // is made on a copy because the option is const.
        o.rect.setLeft(o.rect.left() + 8 * index.data(DirectoryList::kDepthRole).toInt());
        QStyledItemDelegate::paint(painter, o, index);
    }
};

}  // namespace

namespace {

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A clean absolute form of a folder: no ".", "..", doubled or trailing slashes.
std::string CleanFolder(const std::string& folder) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(folder), ec);
    if (ec) return {};
    // ".." is resolved in the text without following links: "/a/./b/../c/" becomes "/a/c/", and
    // the loop below takes off the last slash but leaves a lone "/" alone. An empty result means
    // failure.
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
    // The root already ends in a slash; adding another would give "//home", which would not equal
    // the clean paths that Open compares as strings.
    return folder == "/" ? folder + name : folder + '/' + name;
}

bool MakeCurrent(const std::string& folder) {
    return ChangeCurrentFolder(fs::path(folder));
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
    // Iterative glob with one back-track point: linear in practice, never exponential.
    std::size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || FoldCase(mask[m]) == FoldCase(name[n]))) {
            ++m, ++n;
        } else if (starMask != std::string_view::npos) {
            // On a mismatch the last star takes one more character and matching resumes behind it.
            // For "aab" against "*ab", the first "a" matches, the second fails against "b", the
            // star then swallows one character and "ab" fits.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // The name is used up here, so only trailing stars may be left over: "a*" accepts "a", "a?"
    // does not.
    return m == mask.size();
}

std::vector<std::string> SplitMasks(std::string_view masks) {
    std::vector<std::string> out;
    std::size_t from = 0;
    // The end position itself is allowed in, so empty text makes one pass whose empty piece is
    // dropped. " *.lst ; *.* ;" yields "*.lst" and "*".
    while (from <= masks.size()) {
        std::size_t to = masks.find(';', from);
        if (to == std::string_view::npos) to = masks.size();
        std::string_view m = masks.substr(from, to - from);
        while (!m.empty() && (m.front() == ' ' || m.front() == '\t')) m.remove_prefix(1);
        while (!m.empty() && (m.back() == ' ' || m.back() == '\t')) m.remove_suffix(1);
        // "*.*" means every file, also those without a dot.
        if (m == "*.*") m = "*";
        if (!m.empty()) out.emplace_back(m);
        from = to + 1;
    }
    return out;
}

std::vector<FolderEntry> ListFolder(const std::string& folder, bool subfolders, const std::vector<std::string>& masks) {
    std::vector<FolderEntry> out;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
    // A folder that cannot be opened gives an empty list, and an error while stepping ends the
    // loop with the entries read so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code typeError;
        // Links count as what they lead to, as the lists of the system the scripts come from show them.
        const bool isFolder = it->is_directory(typeError);
        // Broken links, sockets and pipes are neither folder nor regular file and appear in
        // neither list. A failed type query also just drops the entry.
        if (subfolders ? !isFolder : (isFolder || !it->is_regular_file(typeError))) continue;
        // Masks count for files alone, and an empty set of masks matches no file.
        if (!subfolders && std::none_of(masks.begin(), masks.end(), [&](const std::string& m) { return MatchesMask(name, m); }))
            continue;
        // Decoded before the next line moves the bytes away.
        QString shown = DecodeText(name);
        out.push_back({std::move(name), std::move(shown)});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(out.size());
    for (const FolderEntry& e : out) keys.push_back(collator.sortKey(e.shown));
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted rather than entries, so that keys[i] stays paired with out[i]. Names the
    // collator holds equal, such as "a.lst" and "A.lst", fall back to byte order, which puts
    // "A.lst" first.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int c = keys[a].compare(keys[b]);
        return c != 0 ? c < 0 : out[a].name < out[b].name;
    });
    std::vector<FolderEntry> sorted;
    sorted.reserve(out.size());
    for (std::size_t i : order) sorted.push_back(std::move(out[i]));
    return sorted;
}

DirectoryList::DirectoryList(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    // The view does not take ownership of a delegate; the parent given here is what deletes it.
    setItemDelegate(new IndentingDelegate(this));
    connect(this, &QListWidget::itemActivated, this, &DirectoryList::Open);
}

bool DirectoryList::SetPath(const std::string& folder, bool notify) {
    const std::string clean = CleanFolder(folder);
    std::error_code ec;
    if (clean.empty() || !fs::is_directory(fs::path(clean), ec)) return false;
    // A folder whose entries cannot be read is refused, as one that cannot be entered.
    fs::directory_iterator readable(fs::path(clean), ec);
    // This probe lacks the skip_permission_denied option that ListFolder uses, so a forbidden
    // folder sets ec instead of looking empty. On any refusal path_ and the rows stay as they
    // were.
    if (ec || !MakeCurrent(clean)) return false;
    path_ = clean;
    Fill();
    if (notify) emit Changed();
    return true;
}

void DirectoryList::Fill() {
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [this](const QIcon& icon, const QString& label, const std::string& path, int indent) {
        auto* item = new QListWidgetItem(icon, label, this);
        // Kept as a byte array, since a trip through decoded text could alter a name that is not
        // valid in the expected encoding.
        item->setData(Qt::UserRole, QByteArray::fromStdString(path));
        item->setData(kDepthRole, indent);
        return item;
    };
    std::string walked = "/";
    int depth = 0;
    QListWidgetItem* current = add(open, QStringLiteral("/"), walked, depth);
    std::size_t from = 1;
    // For "/home/lab" this adds "/home" at depth 1 and "/home/lab" at depth 2, and the subfolders
    // follow at depth 3. For "/" the loop does not run and the subfolders sit at depth 1.
    while (from < path_.size()) {
        std::size_t to = path_.find('/', from);
        if (to == std::string::npos) to = path_.size();
        const std::string part = path_.substr(from, to - from);
        if (!part.empty()) {
            walked = JoinFolder(walked, part);
            current = add(open, DecodeText(part), walked, ++depth);
        }
        from = to + 1;
    }
    for (const FolderEntry& sub : ListFolder(path_, true, {}))
        add(closed, sub.shown, JoinFolder(path_, sub.name), depth + 1);
    // Selects the row of path_ itself. This does not emit itemActivated, so it does not lead back
    // into Open.
    setCurrentItem(current);
}

void DirectoryList::Open(QListWidgetItem* item) {
    if (!item) return;
    // Copied out first, because SetPath refills the list and thereby deletes the item.
    const std::string target = item->data(Qt::UserRole).toByteArray().toStdString();
    if (target == path_) return;
    SetPath(target);
}

FileList::FileList(QWidget* parent) : QListWidget(parent) { setUniformItemSizes(true); }

void FileList::SetDirectory(const std::string& folder) {
    directory_ = CleanFolder(folder);
    MakeCurrent(directory_);
    Refresh();
}

void FileList::SetMask(const std::string& mask) {
    mask_ = mask;
    Refresh();
}

void FileList::Refresh() {
    clear();
    names_.clear();
    // An empty folder is what a failed CleanFolder leaves; the list then stays empty.
    if (directory_.empty()) return;
    std::vector<FolderEntry> files = ListFolder(directory_, false, SplitMasks(mask_));
    QStringList shown;
    shown.reserve(static_cast<qsizetype>(files.size()));
    names_.reserve(files.size());
    for (FolderEntry& f : files) {
        shown << f.shown;
        names_.push_back(std::move(f.name));
    }
    // The rows come last, so any slot that runs while they are added already finds their names.
    addItems(shown);
}

std::string FileList::SelectedFullName() const {
    const QListWidgetItem* item = currentItem();
    const int row = currentRow();
    // A current item need not be selected, so both are checked before the row is used as an index
    // into names_.
    if (!item || !item->isSelected() || row < 0 || static_cast<std::size_t>(row) >= names_.size()) return {};
    return JoinFolder(directory_, names_[static_cast<std::size_t>(row)]);
}

void FileList::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    // The release that ends a double click is not another click.
    if (afterDoubleClick_) {
        afterDoubleClick_ = false;
        return;
    }
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint())) emit FileClicked();
}

void FileList::keyPressEvent(QKeyEvent* event) {
    // Noted before the base class acts on the key; a key that leaves the row where it was, such as
    // Up on the first row, reports no click.
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    // Moving the selection with the keyboard selects a file as a click does.
    if (currentRow() != before && currentItem()) emit FileClicked();
}

void FileList::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton || !itemAt(event->position().toPoint())) return;
    // Qt sends press, release, double click, release, so the first release has already emitted
    // FileClicked. The flag is set before the signal so that it holds even if a slot handles the
    // last release before returning.
    afterDoubleClick_ = true;
    emit FileDoubleClicked();
}

}  // namespace qelvo::qt
