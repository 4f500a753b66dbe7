#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakes/Fakes.h"
#include "system/AppendFile.h"
#include "system/SignalEnd.h"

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

// A file kept open between appends must end exactly as the plain appends leave it: the line
// end of a torn tail (at the first append, and after a record that did not end its line), a
// write that fails part-way taken back, and the appends after it.
TEST(AppendFile, AHeldFileEndsAsThePlainAppendsLeaveIt) {
    const std::vector<std::string_view> records[] = {{"a"}, {"b", "\r\n"}, {"c\r"}, {"d"}, {"\r\n"}, {"e"}};
    for (const char* before : {"", "old\r\n", "torn", "cr\r"}) {
        for (const std::size_t failing : {0u, 2u, 4u}) {  // the append whose write fails part-way (0: none)
            TempFolder folder;
            if (*before) {
                folder.Write("plain.txt", before);
                folder.Write("held.txt", before);
            }
            HeldAppendFile held(folder.path() / "held.txt");
            for (std::size_t i = 0; i < std::size(records); ++i) {
                CountingWrites plainWrites, heldWrites;
                for (CountingWrites* w : {&plainWrites, &heldWrites}) {
                    w->failAt = i + 1 == failing ? 1 : 0;
                    w->written = 1;
                }
                AppendOptions plainOptions, heldOptions;
                plainOptions.filter = &plainWrites;
                heldOptions.filter = &heldWrites;
                const AppendResult plain = AppendToFile(folder.path() / "plain.txt", records[i], plainOptions);
                const AppendResult kept = held.Append(records[i], heldOptions);
                EXPECT_EQ(kept.status, plain.status) << before << ", append " << i;
                EXPECT_EQ(heldWrites.sizes, plainWrites.sizes) << before << ", append " << i;
            }
            EXPECT_EQ(folder.Read("held.txt"), folder.Read("plain.txt")) << before << ", failing " << failing;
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

// As the hosts take the termination signals: the first is only noted (a command that never
// returns would keep it from being taken), a second ends the process.
constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP};
extern "C" void AsTheHostsDo(int number) { (void)FirstEndingSignal(number, kEnding); }

// Raises SIGTERM this many times before the write it stands in front of.
class SignalsWhileWriting : public WriteFilter {
public:
    explicit SignalsWhileWriting(int times) : times_(times) {}
    std::optional<Fault> BeforeWrite(std::size_t) override {
        for (int i = 0; i < times_; ++i) std::raise(SIGTERM);
        return std::nullopt;
    }

private:
    int times_;
};

// Runs `body` in a child process that takes the signals as the hosts do, with its standard
// error in `err`; gives its exit status, or minus the signal that killed it.
int InChild(const fs::path& err, const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        ForgetEndingSignals();
        for (int s : kEnding) std::signal(s, AsTheHostsDo);
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 2) < 0) _exit(99);
        body();
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return 999;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(SecondSignal, EndsTheProcessBetweenTwoRecordsNeverWithinOne) {
    TempFolder folder;
    const std::string said = "qelvoscript: ended at once by a second signal 15; the records written stay, the event "
                             "log's held entries are lost\n";
    struct Case {
        const char* what;
        int before, during;  // SIGTERMs before the append, and while it writes
        int status;          // the child's exit status; negative: killed by that signal
        const char* file;    // what the file holds after
        bool says;           // the standard error says why
    };
    const Case cases[] = {
        {"one: only noted", 1, 0, 0, "a record\r\nthe next\r\n", false},
        {"the second while a record is written: it is written whole, nothing after it", 0, 2, 128 + SIGTERM,
         "a record\r\n", true},
        {"the second between two records: at once", 2, 0, 128 + SIGTERM, "", true},
        {"a third while the record still is not written: the default action", 1, 2, -SIGTERM, "", true},
    };
    for (const Case& c : cases) {
        const fs::path file = folder.path() / "r.txt", err = folder.path() / "err.txt";
        fs::remove(file);
        const int status = InChild(err, [&] {
            for (int i = 0; i < c.before; ++i) std::raise(SIGTERM);
            SignalsWhileWriting signals(c.during);
            AppendOptions options;
            options.filter = &signals;
            (void)AppendToFile(file, std::string_view("a record\r\n"), options);
            (void)AppendToFile(file, std::string_view("the next\r\n"));
        });
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(folder.Exists("r.txt") ? folder.Read("r.txt") : "", c.file) << c.what;
        EXPECT_EQ(folder.Read("err.txt"), c.says ? said : "") << c.what;
    }
}
#endif

}  // namespace
}  // namespace qelvo
