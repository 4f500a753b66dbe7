/*
 * Tests the FileAccess that DirectFileAccess returns against real files in a TempFolder. Rename
 * has to refuse a taken name, an empty name and a missing source, leaving the old file as it was.
 * Read has to say whether it stopped before the end of the file, and to give a reason when the
 * file cannot be opened.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "fakes/Fakes.h"
#include "platform/FileAccess.h"
#include "system/SystemFiles.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

TEST(FileAccess, RenameNeverReplacesWhatIsAtTheNewName) {
    // A dangling link exists too: renaming onto it would replace the link, and a later
    // write through the old name could then land where the link pointed.
    TempFolder folder;
    folder.Write("old.txt", "data");
    fs::create_directory(folder.path() / "adir");
    std::error_code ec;
    fs::create_symlink(folder.path() / "nowhere" / "x.txt", folder.path() / "dangling", ec);
    // Some systems do not let ordinary users make links. The skip leaves the whole test, so the
    // plain renames below are not run either.
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    FileAccess& files = DirectFileAccess();
    // fs::exists follows links and would call the dangling one free, so it alone cannot protect
    // this name.
    for (const char* target : {"dangling", "adir"}) {
        EXPECT_FALSE(files.Rename("old.txt", target)) << target;
        EXPECT_EQ(folder.Read("old.txt"), "data") << target;
    }
    EXPECT_TRUE(fs::is_symlink(folder.path() / "dangling"));
    EXPECT_FALSE(fs::exists(folder.path() / "nowhere"));
    EXPECT_TRUE(files.Rename("old.txt", "new.txt"));
    EXPECT_EQ(folder.Read("new.txt"), "data");
    EXPECT_FALSE(folder.Exists("old.txt"));
    EXPECT_FALSE(files.Rename("missing.txt", "other.txt"));
    EXPECT_FALSE(files.Rename("new.txt", ""));
}

TEST(FileAccess, ReadsWholeFilesOrTheirBeginning) {
    TempFolder folder;
    const std::string bytes(200000, 'b');
    folder.Write("f.txt", bytes);
    FileAccess& files = DirectFileAccess();
    const fs::path path = files.ForReading("F.TXT");  // found case-blind
    ReadResult whole = files.Read(path);
    ASSERT_TRUE(whole.ok()) << whole.reason;
    EXPECT_EQ(whole.bytes, bytes);
    EXPECT_FALSE(whole.more);
    // more says that bytes remain beyond the limit: 199999 leaves one, 200000 leaves none. A limit
    // of 0 fetches nothing but still succeeds.
    const struct {
        std::size_t most;
        std::size_t got;
        bool more;
    } cases[] = {{0, 0, true}, {10, 10, true}, {199999, 199999, true}, {200000, 200000, false}, {300000, 200000, false}};
    for (const auto& c : cases) {
        const ReadResult r = files.Read(path, c.most);
        ASSERT_TRUE(r.ok()) << c.most;
        EXPECT_EQ(r.bytes.size(), c.got) << c.most;
        EXPECT_EQ(r.more, c.more) << c.most;
    }
    const ReadResult missing = files.Read(folder.path() / "missing.txt");
    EXPECT_EQ(missing.status, ReadResult::Status::OpenFailed);
    EXPECT_FALSE(missing.reason.empty());
}

}  // namespace
}  // namespace qelvo
