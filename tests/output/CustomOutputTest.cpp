#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/Fakes.h"

namespace qelvo {
namespace {

using test::Rig;
namespace fs = std::filesystem;

TEST(Save, WritesTabEndedFieldsAndACrLfRecordEnd) {
    // The fake clock stands at 2001-06-15 14:05:10 during these commands.
    const struct {
        std::vector<std::string> commands;
        std::string file;  // what out.txt holds afterwards
    } cases[] = {
        {{"SAVE out.txt"}, "\r\n"},
        {{"SAVE out.txt a b"}, "a\tb\t\r\n"},
        {{"SAVE out.txt a b", "OUTPUT out.txt a b"}, "a\tb\t\r\na\tb\t\r\n"},
        {{"SAVE out.txt \"x, y\" z"}, "x, y\tz\t\r\n"},
        {{"WRITE out.txt /date /Time /STAMP"}, "2001\\06\\15\t14:05:10\t20010615140510\t\r\n"},
        {{"SAVE out.txt /PAGE a /eject"}, "\fa\t\f\r\n"},
        {{"SAVE out.txt /other /DATEX"}, "/other\t/DATEX\t\r\n"},
        {{"SAVE out.txt %SID %X %R"}, "unknown\t?\t\r\n"},  // X is empty: its field vanishes
        {{"SAVE out.txt 0.734 1,5"}, "0.734\t1\t5\t\r\n"},
        {{"SET V \"p q\"", "SAVE out.txt %V"}, "p\tq\t\r\n"},  // a value with a blank is two items
    };
    for (const auto& c : cases) {
        Rig rig;
        for (const auto& command : c.commands) rig.Command(command);
        EXPECT_EQ(rig.folder.Read("out.txt"), c.file) << c.commands.back();
        EXPECT_TRUE(rig.dialogs.shown.empty()) << c.commands.back();
    }
}

TEST(Save, AHundredThousandFieldsMakeOneRecord) {
    Rig rig;
    std::string command = "SAVE out.txt";
    for (int k = 0; k < 100000; ++k) command += " x";
    rig.Command(command);
    std::string record;
    for (int k = 0; k < 100000; ++k) record += "x\t";
    EXPECT_EQ(rig.folder.Read("out.txt"), record + "\r\n");
}

TEST(Save, WithoutAFileNameDoesNothing) {
    for (const char* command : {"SAVE", "SAVE \"\"", "SAVE ,,"}) {
        Rig rig;
        rig.Command(command);
        EXPECT_TRUE(fs::is_empty(rig.folder.path())) << command;
    }
}

TEST(Save, AppendsToWhatIsThereAndNeverTruncates) {
    // A torn last record (a kill or power cut during a write) gets its line end first,
    // so that the new record stays a line of its own.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"", "new\t\r\n"},
        {"old\t\r\n", "old\t\r\nnew\t\r\n"},
        {"old line without end", "old line without end\r\nnew\t\r\n"},
        {"torn after CR\r", "torn after CR\r\nnew\t\r\n"},
        {"written elsewhere\n", "written elsewhere\nnew\t\r\n"},
        {"page\f", "page\f\r\nnew\t\r\n"},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.folder.Write("out.txt", c.before);
        rig.Command("SAVE out.txt new");
        EXPECT_EQ(rig.folder.Read("out.txt"), c.after) << c.before;
    }
}

TEST(Save, LineBreaksAndTabsInsideAFieldAreWrittenAsEscapes) {
    Rig rig;
    rig.form->SetUserVariable("set V a\rb\nc\r\nd");
    rig.Command("SAVE out.txt %V x");
    rig.form->SaveCustomOutput(" SAVE out.txt \"tab\there\" /other\r");
    EXPECT_EQ(rig.folder.Read("out.txt"), "a#13b#10c#13#10d\tx\t\r\ntab#09here\t/other#13\t\r\n");
}

TEST(Save, TheEnterKeyAsAnAnswerKeepsTheRecordOneLine) {
    Rig rig;
    rig.pump.After(300, [&] { rig.form->KeyPressed('\r'); });
    rig.Run("READ 5\rSAVE out.txt S01 %R %RT\r");
    EXPECT_EQ(rig.folder.Read("out.txt"), "S01\t#13\t0.3\t\r\n");
}

TEST(Save, WindowsStyleNamesReachTheFolderThatIsThere) {
    Rig rig;
    fs::create_directory(rig.folder.path() / "Results");
    rig.Command("SAVE results\\S01.txt a");
    rig.Command("SAVE RESULTS\\s01.TXT b");  // the same file, found case-blind
    EXPECT_EQ(rig.folder.Read("Results/S01.txt"), "a\t\r\nb\t\r\n");
}

// Runs the command as a script line, where a run-ending error is caught and shown.
void WriteScript(Rig& rig, const std::string& command) {
    rig.folder.Write("test.lst", command + "\rSET AFTER 1\r");
    rig.state().sScriptFileName = "test.lst";
}

std::string RunError(Rig& rig, const std::string& command) {
    if (!command.empty()) WriteScript(rig, command);
    rig.form->RunScriptGuarded();
    EXPECT_EQ(rig.Var("AFTER"), "") << "the run went on after «" << command << "»";
    for (const auto& r : rig.dialogs.shown)
        if (r.kind == DialogKind::Error) return r.text;
    return {};
}

TEST(Save, AFileThatCannotBeOpenedEndsTheRun) {
    const struct {
        const char* command;
        const char* name;
    } cases[] = {
        {"SAVE nofolder\\out.txt a", "nofolder\\out.txt"},
        {"SAVE adir a", "adir"},
    };
    for (const auto& c : cases) {
        Rig rig;
        fs::create_directory(rig.folder.path() / "adir");
        const std::string error = RunError(rig, c.command);
        EXPECT_NE(error.find(c.name), std::string::npos) << c.command << ": " << error;
        EXPECT_FALSE(rig.folder.Exists("nofolder"));
    }
}

TEST(Save, OnlyRegularFilesAreWrittenAndNothingWaitsForAReader) {
#if defined(_WIN32)
    GTEST_SKIP() << "no FIFOs or /dev there";
#else
    // A FIFO without a reader would hold the open forever; a device or a folder is no
    // result file either. Each ends the run at once with a message naming it.
    const struct {
        const char* command;
        const char* name;
        const char* reason;
    } cases[] = {
        {"SAVE pipe a", "pipe", "pipe"},
        {"SAVE adir a", "adir", "folder"},
        {"SAVE /dev/null a", "/dev/null", "device"},
    };
    for (const auto& c : cases) {
        Rig rig;
        ASSERT_EQ(mkfifo((rig.folder.path() / "pipe").c_str(), 0600), 0);
        fs::create_directory(rig.folder.path() / "adir");
        const std::string error = RunError(rig, c.command);
        EXPECT_NE(error.find(c.name), std::string::npos) << c.command << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.command << ": " << error;
    }
#endif
}

TEST(Save, AReadOnlyFileEndsTheRun) {
    Rig rig;
    rig.folder.Write("ro.txt", "kept\r\n");
    fs::permissions(rig.folder.path() / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
    if (std::ofstream(rig.folder.path() / "ro.txt", std::ios::binary | std::ios::app))
        GTEST_SKIP() << "permissions do not bind this user";
    EXPECT_NE(RunError(rig, "SAVE ro.txt a").find("ro.txt"), std::string::npos);
    EXPECT_EQ(rig.folder.Read("ro.txt"), "kept\r\n");
}

#if !defined(_WIN32)
// Limits the size of files this process may write, for the life of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST(Save, AWriteCutShortByTheSystemEndsTheRunAndLeavesNoPartOfTheRecord) {
    // A real short write: the size limit lets the first bytes of the record in and refuses
    // the rest. The records before stay, and the file ends where the failed record began.
    for (const std::string before : {"", "old\t\r\n"}) {
        Rig rig;
        if (!before.empty()) rig.folder.Write("out.txt", before);
        std::string error;
        WriteScript(rig, "SAVE out.txt abcd efgh ijkl");
        {
            const FileSizeLimit limit(before.size() + 10);
            error = RunError(rig, "");
        }
        EXPECT_NE(error.find("out.txt"), std::string::npos) << error;
        EXPECT_EQ(rig.folder.Read("out.txt"), before);
    }
}
#else
TEST(Save, AWriteCutShortByTheSystemEndsTheRunAndLeavesNoPartOfTheRecord) {
    GTEST_SKIP() << "Windows has no per-process limit on file sizes to make a write fail";
}
#endif

TEST(Save, AFileThatRefusesWritesEndsTheRun) {
    Rig rig;
    // Opens for appending, even for the superuser, and fails every write.
    if (!fs::exists("/proc/version")) GTEST_SKIP() << "no /proc here";
    EXPECT_NE(RunError(rig, "SAVE /proc/version a").find("/proc/version"), std::string::npos);
}

TEST(Save, AFullDiskEndsTheRunAtThatRecordAndLeavesTheRecordsBefore) {
    // However much of the failing record reached the disk, none of it stays: the next
    // record after the run would otherwise be merged into a torn one.
    for (const std::size_t torn : {0u, 1u, 3u, 100u}) {
        Rig rig;
        rig.files.failAppend = 2;
        rig.files.tornBytes = torn;
        rig.folder.Write("test.lst", "SAVE out.txt a b\rSAVE out.txt c d\rSET AFTER 1\r");
        rig.state().sScriptFileName = "test.lst";
        const std::string error = RunError(rig, "");
        EXPECT_NE(error.find("out.txt"), std::string::npos) << error;
        EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
        EXPECT_EQ(rig.folder.Read("out.txt"), "a\tb\t\r\n") << torn << " bytes torn";
    }
}

TEST(Save, AFileTheSystemWillNotOpenEndsTheRunNamingTheFileAndTheCause) {
    Rig rig;
    rig.folder.Write("out.txt", "kept\t\r\n");
    rig.files.refuseOpen = true;
    const std::string error = RunError(rig, "SAVE out.txt a");
    EXPECT_EQ(error, "Cannot open the result file out.txt for appending: Permission denied");
    EXPECT_EQ(rig.folder.Read("out.txt"), "kept\t\r\n");
}

TEST(Save, EachRecordIsOneWriteWhateverTheFileEndsWith) {
    // One write call per record: a record written in pieces could be torn between them,
    // and a torn tail's line end written apart from the record could stay alone.
    const struct {
        const char* before;
        std::string command;
    } cases[] = {
        {nullptr, "SAVE out.txt a b /DATE /PAGE"},
        {"old line without end", "SAVE out.txt a"},
        {"x", "SAVE out.txt"},
        {nullptr, "SAVE out.txt"},
    };
    std::string many = "SAVE out.txt";
    for (int k = 0; k < 50000; ++k) many += " x";
    for (const auto& c : cases) {
        for (const std::string& command : {c.command, many}) {
            Rig rig;
            if (c.before) rig.folder.Write("out.txt", c.before);
            rig.Command(command);
            rig.Command(command);
            EXPECT_EQ(rig.files.appends, 2) << command.substr(0, 40);
            EXPECT_EQ(rig.files.writes, 2) << command.substr(0, 40);
        }
    }
}

TEST(Save, ResultsAreSyncedUnlessTheRunSaysNot) {
    for (const bool sync : {true, false}) {
        Rig rig;
        rig.state().bSyncResults = sync;
        rig.Command("SAVE out.txt a");
        ASSERT_EQ(rig.files.appendOptions.size(), 1u);
        EXPECT_EQ(rig.files.appendOptions[0].sync, sync);
        EXPECT_TRUE(rig.files.appendOptions[0].endTornLine);
    }
}

}  // namespace
}  // namespace qelvo
