#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/Fakes.h"
#include "system/FileIdentity.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;

// A cache keyed by identity must see every way a lab replaces a stimulus file.
TEST(FileIdentity, EveryReplacementOfAFileChangesIt) {
    test::TempFolder folder;
    folder.Write("a.bmp", "AAAA");
    folder.Write("b.bmp", "BBBB");
    const fs::path a = folder.path() / "a.bmp", b = folder.path() / "b.bmp";
    const auto before = IdentifyFile(a);
    ASSERT_TRUE(before);
    EXPECT_EQ(before, IdentifyFile(a));
    EXPECT_EQ(before->size, 4u);

    // Renamed over by a file of the same size, with the same modification time.
    fs::last_write_time(b, fs::last_write_time(a));
    fs::rename(b, a);
    const auto renamed = IdentifyFile(a);
    ASSERT_TRUE(renamed);
    EXPECT_NE(before, renamed);

    // Rewritten in place, then given its old modification time back. File times are as coarse
    // as the kernel's tick: let the file system's clock move on first, so the change time can differ.
    const auto stamp = fs::last_write_time(a);
    for (int i = 0; i < 100000; ++i) {
        folder.Write("tick", "x");
        if (fs::last_write_time(folder.path() / "tick") != stamp) break;
    }
    folder.Write("a.bmp", "CCCC");
    fs::last_write_time(a, stamp);
    EXPECT_NE(renamed, IdentifyFile(a));
}

TEST(FileIdentity, NothingForMissingFilesAndFolders) {
    test::TempFolder folder;
    EXPECT_FALSE(IdentifyFile(folder.path() / "missing.bmp"));
    EXPECT_FALSE(IdentifyFile(folder.path()));
}

}  // namespace
}  // namespace qelvo
