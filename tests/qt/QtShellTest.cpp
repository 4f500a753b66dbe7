/*
 * Checks how QtShell::Execute tells programs from things to open: a program is started directly
 * with its parameters split, while documents, folders and web addresses go to the desktop. The
 * fixture holds a small script that writes its arguments to a file, and a URL handler that
 * collects what would have been opened. A test then looks at the script's output, the collected
 * URLs, or both.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "fakes/Fakes.h"
#include "adapters/qt/QtShell.h"

namespace qelvo::qt {
namespace {

namespace fs = std::filesystem;

// Catches what would go to the desktop's associated application.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() {
        // Qt finds the slot by its name, so Open has to stay a slot of a Q_OBJECT class. The
        // handlers hold for the whole process, which is why the destructor takes them back.
        for (const char* scheme : {"file", "http"}) QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~OpenedUrls() override {
        for (const char* scheme : {"file", "http"}) QDesktopServices::unsetUrlHandler(scheme);
    }
    std::vector<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class QtShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A program that writes its arguments, one a line, into its working folder.
        folder.Write("bin/args", "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.tmp && mv args.tmp args.txt\n");
        // The script needs the executable bit to be started. It writes args.tmp and renames it, so
        // a test that sees args.txt sees all of it.
        fs::permissions(folder.path() / "bin/args", fs::perms::owner_all);
        fs::create_directory(folder.path() / "work");
    }
    test::TempFolder folder;
    OpenedUrls opened;
    QtShell shell;
};

TEST_F(QtShellTest, StartsAProgramWithItsParametersSplitAndNoShell) {
    const fs::path out = folder.path() / "work/args.txt";
    shell.Execute((folder.path() / "bin/args").string(), "a \"b c\" ; touch injected $(touch injected2) `x`",
                  (folder.path() / "work").string());
    ASSERT_TRUE(test::ProcessUntil([&] { return fs::exists(out); })) << "the program did not run";
    // Quotes group "b c" and vanish; otherwise blanks split, so $(touch injected2) arrives as two
    // plain arguments and nothing is expanded.
    EXPECT_EQ(Read(out), "a\nb c\n;\ntouch\ninjected\n$(touch\ninjected2)\n`x`\n");
    EXPECT_FALSE(fs::exists(folder.path() / "work/injected"));
    EXPECT_FALSE(fs::exists(folder.path() / "work/injected2"));
    // A shell could also have run in the current folder instead of the one passed in.
    EXPECT_FALSE(fs::exists(folder.path() / "injected"));
    EXPECT_TRUE(opened.urls.empty());
}

TEST_F(QtShellTest, ARelativeProgramRunsInTheCurrentFolderWithoutADirectory) {
    fs::current_path(folder.path() / "work");
    shell.Execute("../bin/args", "x", "");
    ASSERT_TRUE(test::ProcessUntil([&] { return fs::exists(folder.path() / "work/args.txt"); }));
    EXPECT_EQ(Read(folder.path() / "work/args.txt"), "x\n");
}

TEST_F(QtShellTest, DocumentsAndUrlsGoToTheDesktop) {
    folder.Write("results.txt", "r");
    folder.Write("marked.txt", "plain text with the executable bit");
    fs::permissions(folder.path() / "marked.txt", fs::perms::owner_all);
    shell.Execute("results.txt", "ignored", "");
    shell.Execute("marked.txt", "", "");
    shell.Execute("work", "", "");
    shell.Execute("http://example.invalid/page", "", "");
    // Read without handling events first: the URLs must have been handed over by the time Execute
    // returns. The ASSERT also protects the indexing below.
    ASSERT_EQ(opened.urls.size(), 4u);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(QString::fromStdString((folder.path() / "results.txt").string())));
    // The executable bit alone does not make a text file a program.
    EXPECT_EQ(opened.urls[1], QUrl::fromLocalFile(QString::fromStdString((folder.path() / "marked.txt").string())));
    EXPECT_EQ(opened.urls[2], QUrl::fromLocalFile(QString::fromStdString((folder.path() / "work").string())));
    EXPECT_EQ(opened.urls[3], QUrl("http://example.invalid/page"));
}

TEST_F(QtShellTest, NothingThereDoesNothing) {
    // An empty name, an unknown command, a missing path and a Windows path: each call must return
    // without throwing.
    for (const char* name : {"", "no-such-program-here-at-all", "missing/file.txt", "C:\\Windows\\notepad.exe"})
        shell.Execute(name, "a b", "");
    EXPECT_TRUE(opened.urls.empty());
}

}  // namespace
}  // namespace qelvo::qt

#include "QtShellTest.moc"
