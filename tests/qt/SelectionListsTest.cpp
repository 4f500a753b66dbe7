/*
 * Checks the drive, folder and file lists of the main window, from the plain functions beneath
 * them up to the widgets. Mount table text becomes a list of volumes, a folder is matched to its
 * volume, and masks decide which files are shown. The window tests then move through a temporary
 * folder and compare three things that must agree: the rows shown, the path the window returns and
 * the current folder of the process. RecordingEvents shows which moves are reported to the form
 * and which stay silent.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "fakes/Fakes.h"
#include "adapters/qt/MainWindow.h"
#include "adapters/qt/SelectionLists.h"
#include "qt/QtTestSupport.h"

namespace qelvo::qt {
namespace {

namespace fs = std::filesystem;
using test::RecordingEvents;

TEST(MountPoints, RootFirstThenRealVolumesWithoutPseudoFileSystems) {
    const std::string mounts =
        "overlay / overlay rw,relatime 0 0\n"
        "proc /proc proc rw,nosuid 0 0\n"
        "tmpfs /dev tmpfs rw,nosuid 0 0\n"
        "sysfs /sys sysfs ro 0 0\n"
        "/dev/sda1 /boot ext4 rw 0 0\n"
        "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n"
        "server:/export /mnt/data nfs4 rw 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n"
        "tmpfs /run/user/1000 tmpfs rw 0 0\n"
        "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
        "garbage\n";
    // The root leads and the rest keep the order of the table. Left out are the pseudo file
    // systems, /boot although it is a real ext4 volume, the second /home, and the line with too
    // few fields. The escape \040 becomes a blank.
    EXPECT_EQ(ParseMountPoints(mounts), (std::vector<std::string>{"/", "/media/usb stick", "/home", "/mnt/data"}));
    // With nothing to parse there is still a root to choose.
    EXPECT_EQ(ParseMountPoints(""), (std::vector<std::string>{"/"}));
}

TEST(MountPoints, AFolderBelongsToTheDeepestVolumeAboveIt) {
    const std::vector<std::string> volumes = {"/", "/home", "/home/ann/usb", "/mnt"};
    const struct {
        const char* folder;
        const char* volume;
    } cases[] = {{"/", "/"},       {"/etc", "/"},           {"/home", "/home"}, {"/home/ann", "/home"},
                 {"/homework", "/"}, {"/home/ann/usb/x", "/home/ann/usb"}, {"/mnt", "/mnt"}};
    // Whole path parts are compared, so /homework belongs to / and not to /home. The folder x lies
    // below three of the volumes, and the longest path wins.
    for (const auto& c : cases) EXPECT_EQ(VolumeOf(volumes, c.folder), c.volume) << c.folder;
}

TEST(FileMasks, MatchCaseBlindWithStarsAndQuestionMarks) {
    const struct {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"run1.lst", "*.lst", true},      {"RUN1.LST", "*.lst", true},     {"run1.lst.bak", "*.lst", false},
        {"lst", "*.lst", false},          {"a.txt", "?.txt", true},        {"ab.txt", "?.txt", false},
        {"noext", "*", true},             {"gr\xFCn.lst", "*.LST", true},  {"\xFC.lst", "\xDC.lst", false},
        {"abc", "a*b*c", true},           {"abcb", "a*b", true},           {"acb", "a*bc", false},
        // Many stars against a long name that almost matches: no blow-up.
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*c", false},
    };
    // The mask has to cover the whole name, so run1.lst.bak fails *.lst. A star may have to give
    // up its first fit: in abcb, a*b matches only when the star takes "bc". Case is ignored for
    // ASCII letters only, since the bytes FC and DC stay different.
    for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;

    EXPECT_EQ(SplitMasks("*.bmp;*.txt"), (std::vector<std::string>{"*.bmp", "*.txt"}));
    EXPECT_EQ(SplitMasks("*.*"), (std::vector<std::string>{"*"})) << "every file, also one without a dot";
    // Splitting gives " *.lst " and a blank part; the first is trimmed, the second dropped.
    EXPECT_EQ(SplitMasks(" *.lst ; "), (std::vector<std::string>{"*.lst"}));
    EXPECT_TRUE(SplitMasks("").empty());
}

class SelectionListsInFolder : public testing::Test {
protected:
    void SetUp() override {
        // Mixed case, several extensions, a name without a dot and a hidden file give each mask
        // something to keep and something to leave out.
        for (const char* f : {"run1.lst", "B.LST", "notes.txt", "face.bmp", ".hidden.lst", "noext"})
            folder.Write(f, "x\n");
        fs::create_directories(folder.path() / "sub" / "deeper");
        fs::create_directories(folder.path() / ".git");
        // The current folder is reported with symbolic links resolved, so a temporary folder
        // reached through a link would not compare equal without this.
        root = QString::fromStdString(fs::canonical(folder.path()).string());
    }
    // Keeps the row order, so comparing the result checks the sorting as well as the filter.
    QStringList Files(const MainWindow& w) const {
        QStringList l;
        for (int i = 0; i < w.fileList()->count(); ++i) l << w.fileList()->item(i)->text();
        return l;
    }
    qelvo::test::TempFolder folder;
    QString root;
};

TEST_F(SelectionListsInFolder, TheFileListFiltersByMaskCaseBlind) {
    MainWindow w;
    w.SetFileListDirectory(root.toStdString());
    // No mask has been set yet, so this is the window's initial one, which lets only .lst files
    // through. The hidden .lst file stays out.
    EXPECT_EQ(Files(w), QStringList({"B.LST", "run1.lst"}));
    w.SetFileListMask("*.txt");
    EXPECT_EQ(Files(w), QStringList({"notes.txt"}));
    w.SetFileListMask("*.*");
    EXPECT_EQ(Files(w), QStringList({"B.LST", "face.bmp", "noext", "notes.txt", "run1.lst"}));
    w.SetFileListMask("*.bmp;*.txt");
    EXPECT_EQ(Files(w), QStringList({"face.bmp", "notes.txt"}));
    EXPECT_EQ(QDir::currentPath(), root) << "the file list's folder is the current folder";

    EXPECT_EQ(w.FileListSelectedFullName(), "") << "nothing selected";
    // Rows count from 0, and the last mask left face.bmp and notes.txt.
    w.fileList()->setCurrentRow(1);
    EXPECT_EQ(w.FileListSelectedFullName(), (root + "/notes.txt").toStdString());
}

TEST_F(SelectionListsInFolder, TheFolderListShowsThePathAndTheSubfolders) {
    MainWindow w;
    RecordingEvents events;
    // Connected before the first move, so that the empty record below proves the move was silent.
    w.SetEvents(&events);
    ASSERT_TRUE(w.SetDirectoryListDrive(root.toStdString()));
    EXPECT_EQ(w.DirectoryListPath(), root.toStdString());
    EXPECT_EQ(QDir::currentPath(), root);
    EXPECT_TRUE(events.calls.empty()) << "the form's own moves report themselves";

    DirectoryList* list = w.directoryList();
    // For a root of /tmp/x there are 2 parts and 4 rows: "/", "/tmp", "/tmp/x" and "sub". Row 2,
    // the folder itself, is current, and sub has depth 3. Neither .git nor the nested "deeper"
    // gets a row.
    const int parts = static_cast<int>(root.split('/', Qt::SkipEmptyParts).size());
    ASSERT_EQ(list->count(), parts + 2) << "root, each part of the path, then the one visible subfolder";
    EXPECT_EQ(list->item(0)->data(Qt::UserRole).toString(), QStringLiteral("/"));
    EXPECT_EQ(list->item(parts)->data(Qt::UserRole).toString(), root);
    EXPECT_EQ(list->currentRow(), parts);
    EXPECT_EQ(list->item(parts + 1)->text(), QStringLiteral("sub"));
    EXPECT_EQ(list->item(parts + 1)->data(DirectoryList::kDepthRole).toInt(), parts + 1);

    // Opening a subfolder moves there, makes it current and reports the change.
    emit list->itemActivated(list->item(parts + 1));
    EXPECT_EQ(w.DirectoryListPath(), (root + "/sub").toStdString());
    EXPECT_EQ(QDir::currentPath(), root + "/sub");
    EXPECT_EQ(events.calls, (std::vector<std::string>{"DirectoryListBox1Change"}));
    // The recorder is declared after the window and so destroyed before it; disconnecting keeps
    // the window from holding a dead pointer while it closes.
    w.SetEvents(nullptr);
}

TEST_F(SelectionListsInFolder, AFolderThatCannotBeReadIsRefused) {
    MainWindow w;
    ASSERT_TRUE(w.SetDirectoryListDrive(root.toStdString()));
    EXPECT_FALSE(w.SetDirectoryListDrive((root + "/missing").toStdString()));
    // A path that exists but is a file is refused like a missing one.
    EXPECT_FALSE(w.SetDirectoryListDrive((root + "/notes.txt").toStdString()));
    EXPECT_EQ(w.DirectoryListPath(), root.toStdString()) << "the lists keep what they showed";
}

TEST_F(SelectionListsInFolder, ClicksOnTheFileList) {
    MainWindow w;
    RecordingEvents events;
    w.SetEvents(&events);
    w.SetFileListDirectory(root.toStdString());
    w.show();
    // The row positions used below need a window that has been shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Item views take mouse events on their viewport, not on the list widget itself.
    QWidget* viewport = w.fileList()->viewport();
    const QPoint second = w.fileList()->visualItemRect(w.fileList()->item(1)).center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, second);
    EXPECT_EQ(w.FileListSelectedFullName(), (root + "/run1.lst").toStdString());
    EXPECT_EQ(events.calls, (std::vector<std::string>{"FileListBox1Click"}));
    events.calls.clear();

    // A double click: the first click previews, the double click starts (from the event loop),
    // and the release that ends it is no further click.
    // (A real double click arrives as press, release, press, double click, release.)
    QTest::mouseClick(viewport, Qt::LeftButton, {}, second);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, second);
    ASSERT_TRUE(test::ProcessUntil([&] { return events.calls.size() >= 2; }));
    // The wait above stops as soon as two calls are in; one more pass gives a surplus click the
    // chance to appear before the exact comparison.
    QApplication::processEvents();
    EXPECT_EQ(events.calls, (std::vector<std::string>{"FileListBox1Click", "FileListBox1DblClick"}));
    events.calls.clear();

    // Clicking the empty space below the files selects nothing.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() - 3));
    EXPECT_TRUE(events.calls.empty());
    w.SetEvents(nullptr);
}

// Batteries written on Windows carry Windows-1252 names: they are listed, shown decoded,
// and handed back by their own bytes.
TEST_F(SelectionListsInFolder, NamesThatAreNotUtf8AreShownDecodedAndKeepTheirBytes) {
    folder.Write("gr\xFCn.lst", "x\n");           // Windows-1252
    folder.Write("m\xC3\xBCller.lst", "x\n");      // UTF-8
    fs::create_directories(folder.path() / "\xC4rger");
    const std::string rootBytes = root.toStdString();
    MainWindow w;
    ASSERT_TRUE(w.SetDirectoryListDrive(rootBytes));
    w.SetFileListDirectory(rootBytes);
    // Both spellings of the umlaut look the same on screen, although one is the byte FC and the
    // other the bytes C3 BC.
    EXPECT_EQ(Files(w), QStringList({"B.LST", QString::fromStdU16String(u"gr\u00FCn.lst"),
                                     QString::fromStdU16String(u"m\u00FCller.lst"), "run1.lst"}));
    w.fileList()->setCurrentRow(1);
    // The name must come back as stored: encoding the shown text as UTF-8 would give C3 BC, which
    // names no file in this folder.
    EXPECT_EQ(w.FileListSelectedFullName(), rootBytes + "/gr\xFCn.lst");
    w.fileList()->setCurrentRow(2);
    EXPECT_EQ(w.FileListSelectedFullName(), rootBytes + "/m\xC3\xBCller.lst");

    DirectoryList* list = w.directoryList();
    QListWidgetItem* odd = nullptr;
    // Searched by the decoded text, because the row depends on how deep the temporary folder lies.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == QString::fromStdU16String(u"\u00C4rger")) odd = list->item(i);
    ASSERT_NE(odd, nullptr) << "the folder is listed";
    emit list->itemActivated(odd);
    EXPECT_EQ(w.DirectoryListPath(), rootBytes + "/\xC4rger");
    EXPECT_EQ(fs::current_path().string(), rootBytes + "/\xC4rger");
    EXPECT_EQ(list->item(list->currentRow())->text(), QString::fromStdU16String(u"\u00C4rger"));
}

TEST(DriveList, ADriveThatCannotBeReadPutsTheListBackOnTheDriveBefore) {
    MainWindow w;
    RecordingEvents events;
    w.SetEvents(&events);
    const std::string drive = w.SelectedDrive(), folderBefore = w.DirectoryListPath();
    // The second argument is the item's data, the drive as bytes; the first is only the text
    // shown.
    w.driveCombo()->addItem(QStringLiteral("/qelvo-no-such-drive"), QByteArray("/qelvo-no-such-drive"));
    w.driveCombo()->setCurrentIndex(w.driveCombo()->count() - 1);
    ASSERT_EQ(w.SelectedDrive(), "/qelvo-no-such-drive");
    EXPECT_FALSE(w.SetDirectoryListDrive(w.SelectedDrive()));
    EXPECT_EQ(w.SelectedDrive(), drive);
    EXPECT_EQ(w.DirectoryListPath(), folderBefore);
    // The one call comes from setCurrentIndex above; putting the old drive back must not add
    // another.
    EXPECT_EQ(events.calls, (std::vector<std::string>{"DriveComboBox1Change"})) << "going back is no new choice";
    w.SetEvents(nullptr);
}

TEST(DriveList, HoldsTheRootAndShowsTheVolumeOfTheCurrentFolder) {
    MainWindow w;
    ASSERT_GE(w.driveCombo()->count(), 1);
    EXPECT_EQ(w.driveCombo()->itemText(0), QStringLiteral("/"));
    const std::vector<std::string> volumes = MountedVolumes();
    // Worked out with the same two functions from the current folder, so the test does not depend
    // on how the machine is mounted.
    EXPECT_EQ(w.SelectedDrive(), VolumeOf(volumes, QDir::currentPath().toStdString()));
}

}  // namespace
}  // namespace qelvo::qt
