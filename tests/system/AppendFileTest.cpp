#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fakes/Fakes.h"
#include "system/AppendFile.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// Counts the write calls, and fails the one numbered `failAt` after letting `written`
// bytes of it through.
class CountingWrites : public WriteFilter {
public:
    std::optional<Fault> BeforeWrite(std::size_t bytes) override {
        sizes.push_back(bytes);
        if (static_cast<int>(sizes.size()) != failAt) return std::nullopt;
        return Fault{written, "No space left on device"};
    }
    std::vector<std::size_t> sizes;
    int failAt = 0;
    std::size_t written = 0;
};

TEST(AppendFile, ATornTailGetsItsLineEndInTheSameWriteAsTheRecord) {
    // One-byte files too: the byte looked at is the last, not the one before it.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"", "r\r\n"},        {"x", "x\r\nr\r\n"},    {"\r", "\r\nr\r\n"},         {"\n", "\nr\r\n"},
        {"ab", "ab\r\nr\r\n"}, {"a\r", "a\r\nr\r\n"}, {"a\r\n", "a\r\nr\r\n"}, {"\r\n", "\r\nr\r\n"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.Write("f.txt", c.before);
        CountingWrites writes;
        AppendOptions options;
        options.filter = &writes;
        ASSERT_TRUE(AppendToFile(folder.path() / "f.txt", std::vector<std::string_view>{"r", "\r\n"}, options).ok());
        EXPECT_EQ(folder.Read("f.txt"), c.after) << c.before;
        EXPECT_EQ(writes.sizes.size(), 1u) << c.before;
    }
}

TEST(AppendFile, AWriteThatFailsPartWayIsTakenBack) {
    // Part of the record, or of the torn tail's line end before it, reached the file: all
    // of it goes again, so the file ends as it was.
    for (const char* before : {"", "old\r\n", "x"}) {
        for (const std::size_t written : {0u, 1u, 2u, 5u}) {
            TempFolder folder;
            if (*before) folder.Write("f.txt", before);
            CountingWrites writes;
            writes.failAt = 1;
            writes.written = written;
            AppendOptions options;
            options.filter = &writes;
            const AppendResult r = AppendToFile(folder.path() / "f.txt", std::string_view("record\r\n"), options);
            EXPECT_EQ(r.status, AppendResult::Status::WriteFailed);
            EXPECT_EQ(r.reason, "No space left on device");
            EXPECT_EQ(r.left, 0u);
            EXPECT_EQ(folder.Read("f.txt"), before) << before << ", " << written << " bytes";
        }
    }
}

TEST(AppendFile, TheQuestionsAskedBeforehandGetTheAppendsOwnAnswer) {
    // The dry run asks these instead of appending: each answer must be the append's own.
    TempFolder folder;
    folder.Write("there.txt", "x");
    fs::create_directory(folder.path() / "adir");
    std::vector<fs::path> paths = {folder.path() / "there.txt", folder.path() / "new.txt", folder.path() / "adir",
                                   folder.path() / "missing" / "x.txt", folder.path() / "there.txt" / "x.txt"};
#if !defined(_WIN32)
    ASSERT_EQ(mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
    paths.push_back(folder.path() / "pipe");
    paths.push_back("/dev/null");
#endif
    for (const fs::path& path : paths) {
        const AppendResult asked = CanAppendTo(path);
        const AppendResult done = AppendToFile(path, std::string_view("r\r\n"));
        EXPECT_EQ(asked.status, done.status) << path << ": " << asked.reason << " / " << done.reason;
        EXPECT_EQ(asked.reason, done.reason) << path;
    }
}

#if !defined(_WIN32)
TEST(AppendFile, ARealShortWriteIsTakenBack) {
    // The size limit lets the first bytes in and fails the write of the rest.
    TempFolder folder;
    folder.Write("f.txt", "old\r\n");
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = 9;
    setrlimit(RLIMIT_FSIZE, &limit);
    const AppendResult r = AppendToFile(folder.path() / "f.txt", std::string_view("a longer record\r\n"));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(r.status, AppendResult::Status::WriteFailed);
    EXPECT_FALSE(r.reason.empty());
    EXPECT_EQ(folder.Read("f.txt"), "old\r\n");
}

TEST(AppendFile, NoPipeOrDeviceIsOpenedOrWaitedOn) {
    // A FIFO with no reader would hold the open for ever; one with a reader would take the
    // record away from the file. Both are refused before anything is written.
    TempFolder folder;
    const fs::path pipe = folder.path() / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    CountingWrites writes;
    AppendOptions options;
    options.filter = &writes;
    for (const bool reader : {false, true}) {
        const int fd = reader ? ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        const AppendResult r = AppendToFile(pipe, std::string_view("record\r\n"), options);
        EXPECT_EQ(r.status, AppendResult::Status::NotRegular) << reader;
        EXPECT_NE(r.reason.find("pipe"), std::string::npos) << r.reason;
        if (fd >= 0) {
            char got[16];
            EXPECT_LE(::read(fd, got, sizeof got), 0) << "nothing reached the reader";
            ::close(fd);
        }
    }
    for (const char* device : {"/dev/null", "/dev/zero"}) {
        const AppendResult r = AppendToFile(device, std::string_view("record\r\n"), options);
        EXPECT_EQ(r.status, AppendResult::Status::NotRegular) << device;
    }
    const AppendResult r = AppendToFile(folder.path(), std::string_view("record\r\n"), options);
    EXPECT_EQ(r.status, AppendResult::Status::NotRegular);
    EXPECT_NE(r.reason.find("folder"), std::string::npos) << r.reason;
    EXPECT_TRUE(writes.sizes.empty());
}
#endif

}  // namespace
}  // namespace qelvo
