/*
 * Runs DELETE, RENAME and START commands against a temporary folder with real files. The Rig's
 * file layer counts the calls that reach it and can be told to fail, its shell records what it is
 * handed, and its dialogs are kept in a list. The tests can therefore check together what became
 * of the files, what was asked of the system and what the user was shown. Silence is part of the
 * expected behaviour: apart from traces, a box appears only when a rename would hit an existing
 * file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fakes/Fakes.h"

namespace qelvo {
namespace {

using test::Rig;
namespace fs = std::filesystem;

TEST(Delete, RemovesAnExistingFileUnderEveryAlias) {
    const struct {
        const char* command;
        const char* file;  // created before, gone after
    } cases[] = {
        {"DELETE out.txt", "out.txt"},     {"DELETEFILE out.txt", "out.txt"}, {"DEL out.txt", "out.txt"},
        {"DELFILE out.txt", "out.txt"},    {"FILEDELETE out.txt", "out.txt"}, {"del OUT.TXT", "out.txt"},
        {"DELETE Sub\\Out.TXT", "sub/out.txt"},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.folder.Write(c.file, "x");
        rig.Command(c.command);
        // A name that was not found would be passed over just as silently as a successful delete,
        // so only the missing file proves that OUT.TXT led to out.txt.
        EXPECT_FALSE(rig.folder.Exists(c.file)) << c.command;
        EXPECT_TRUE(rig.dialogs.shown.empty()) << c.command;
    }
}

TEST(Delete, LeavesEverythingElseAloneSilently) {
    const char* commands[] = {"DELETE missing.txt", "DELETE", "DELETE folder", "DELETE \"\"", "DELETE keep.txt2"};
    for (const char* command : commands) {
        Rig rig;
        rig.folder.Write("keep.txt", "x");
        // The folder is empty on purpose: std::filesystem::remove deletes empty folders as well,
        // so the command has to make sure that it has a file before it.
        fs::create_directory(rig.folder.path() / "folder");
        rig.Command(command);
        EXPECT_TRUE(rig.folder.Exists("keep.txt")) << command;
        EXPECT_TRUE(fs::is_directory(rig.folder.path() / "folder")) << command;
        EXPECT_TRUE(rig.dialogs.shown.empty()) << command;
    }
}

TEST(Rename, MovesTheFileUnderEveryAlias) {
    for (const char* word : {"RENAME", "REN", "RENAMEFILE", "FILERENAME", "RENFILE", "rename"}) {
        Rig rig;
        rig.folder.Write("a.txt", "content");
        rig.Command(std::string(word) + " a.txt b.txt");
        EXPECT_FALSE(rig.folder.Exists("a.txt")) << word;
        EXPECT_EQ(rig.folder.Read("b.txt"), "content") << word;
        EXPECT_TRUE(rig.dialogs.shown.empty()) << word;
    }
}

TEST(Rename, WindowsStyleNames) {
    Rig rig;
    rig.folder.Write("Data/Run.TXT", "content");
    fs::create_directory(rig.folder.path() / "Old");
    // The old name is found whatever its letter case. Of the new name only the folder exists, so
    // OLD becomes Old while run1.txt is created as written.
    rig.Command("RENAME data\\run.txt OLD\\run1.txt");
    EXPECT_EQ(rig.folder.Read("Old/run1.txt"), "content");
    EXPECT_FALSE(rig.folder.Exists("Data/Run.TXT"));
}

// The new name is checked before the old one: gone.txt does not exist, yet the message is about
// b.txt. The message repeats names as the script wrote them, so it says B.TXT although the file
// found is b.txt.
TEST(Rename, NeverReplacesAnExistingFile) {
    const struct {
        const char* command;
        const char* message;
    } cases[] = {
        {"RENAME a.txt b.txt", "file a.txt cannot be renamed because b.txt already exists"},
        {"RENAME a.txt B.TXT", "file a.txt cannot be renamed because B.TXT already exists"},
        {"RENAME gone.txt b.txt", "file gone.txt cannot be renamed because b.txt already exists"},
        {"RENAME a.txt x#13y#09b.txt", nullptr},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.folder.Write("a.txt", "A");
        rig.folder.Write("b.txt", "B");
        rig.folder.Write("x#13y#09b.txt", "X");
        // Level 0 shows that this message does not depend on the troubleshooting level.
        rig.state().nTroubleshooting = 0;
        rig.Command(c.command);
        EXPECT_EQ(rig.folder.Read("a.txt"), "A") << c.command;
        EXPECT_EQ(rig.folder.Read("b.txt"), "B") << c.command;
        ASSERT_EQ(rig.dialogs.shown.size(), 1u) << c.command;
        // A null message marks the row whose box differs from the name as written: #13 becomes a
        // carriage return and #09 a tab.
        if (c.message) {
            EXPECT_EQ(rig.dialogs.shown[0].text, c.message);
        } else {
            // The message goes through MessageOK, which expands the escapes in the names.
            EXPECT_EQ(rig.dialogs.shown[0].text, "file a.txt cannot be renamed because x\ry\tb.txt already exists");
        }
    }
}

// A folder under the new name is not an existing file, so the rename fails without the box of the
// test above. A folder as the old name is left alone, although the system itself could rename it.
TEST(Rename, FailuresAreSilent) {
    const char* commands[] = {"RENAME none.txt b.txt", "RENAME a.txt nofolder\\b.txt", "RENAME a.txt", "RENAME",
                              "RENAME a.txt folder", "RENAME folder f2"};
    for (const char* command : commands) {
        Rig rig;
        rig.folder.Write("a.txt", "A");
        fs::create_directory(rig.folder.path() / "folder");
        rig.Command(command);
        EXPECT_EQ(rig.folder.Read("a.txt"), "A") << command;
        EXPECT_TRUE(fs::is_directory(rig.folder.path() / "folder")) << command;
        EXPECT_FALSE(rig.folder.Exists("b.txt")) << command;
        EXPECT_FALSE(rig.folder.Exists("f2")) << command;
        EXPECT_TRUE(rig.dialogs.shown.empty()) << command;
    }
}

TEST(FileCommands, AFailedDeleteOrRenameIsSilentAndTheRunGoesOn) {
    // The system refuses (a file in use, no permission): nothing is shown at any level, and
    // the next command runs.
    for (const int level : {0, 4}) {
        Rig rig;
        // Both failures are switched on before the run, while a.txt really exists and b.txt does
        // not, so the commands get past their own checks and reach the file layer.
        rig.files.failRemove = true;
        rig.files.failRename = true;
        rig.folder.Write("a.txt", "A");
        rig.Run("TROUBLE " + std::to_string(level) + "\rDELETE a.txt\rRENAME a.txt b.txt\rSAVE out.txt after\r");
        // The counts prove that both calls were made once and not retried; without them, commands
        // that did nothing at all would pass as well.
        EXPECT_EQ(rig.files.removes, 1);
        EXPECT_EQ(rig.files.renames, 1);
        EXPECT_EQ(rig.folder.Read("a.txt"), "A");
        EXPECT_FALSE(rig.folder.Exists("b.txt"));
        // The SAVE at the end of the script shows that the run got past both failures.
        EXPECT_EQ(rig.folder.Read("out.txt"), "after\t\r\n");
        if (level == 0) {
            EXPECT_TRUE(rig.dialogs.shown.empty());
        }
        // At level 4 boxes may appear, so the test looks at their wording and kind instead of
        // their number.
        for (const auto& shown : rig.dialogs.shown) {  // the level's traces only
            EXPECT_EQ(shown.text.find("cannot"), std::string::npos) << shown.text;
            EXPECT_NE(shown.kind, DialogKind::Error) << shown.text;
        }
    }
}

TEST(FileCommands, NothingIsAskedOfTheSystemWhenThereIsNothingToDo) {
    // A missing file is not deleted or renamed, and an existing new name stops the rename
    // before the system is asked.
    Rig rig;
    rig.folder.Write("b.txt", "B");
    rig.Command("DELETE none.txt");
    rig.Command("RENAME none.txt c.txt");
    rig.Command("RENAME none.txt b.txt");
    EXPECT_EQ(rig.files.removes, 0);
    EXPECT_EQ(rig.files.renames, 0);
    // The one box comes from the third command, whose new name exists; the two before it stay
    // silent.
    EXPECT_EQ(rig.dialogs.shown.size(), 1u);
}

// A quoted item reaches the shell as one string, so "-a -b" is not split and the semicolon in "x;
// rm -rf y" is passed on as plain text. Items left out arrive empty, and even a bare START makes a
// call. A name that is not found goes on as written: C:\data keeps its backslash, where
// ResolveScriptPath would put a slash.
TEST(Start, HandsFileParametersAndFolderToTheShellWhole) {
    const struct {
        const char* command;
        const char* file;
        const char* parameters;
        const char* directory;
    } cases[] = {
        {"START prog.exe \"-a -b\" C:\\data", "prog.exe", "-a -b", "C:\\data"},
        {"START \"my file.txt\"", "my file.txt", "", ""},
        {"START", "", "", ""},
        {"START editor results.txt", "editor", "results.txt", ""},
#if defined(_WIN32)  // the system finds it as written
        {"START Docs\\READ.ME \"x; rm -rf y\" docs", "Docs\\READ.ME", "x; rm -rf y", "docs"},
#else
        {"START Docs\\READ.ME \"x; rm -rf y\" docs", "Docs/read.me", "x; rm -rf y", "Docs"},  // found here
#endif
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.folder.Write("Docs/read.me", "x");
        rig.Command(c.command);
        ASSERT_EQ(rig.shell.calls.size(), 1u) << c.command;
        EXPECT_EQ(rig.shell.calls[0].file, c.file) << c.command;
        EXPECT_EQ(rig.shell.calls[0].parameters, c.parameters) << c.command;
        EXPECT_EQ(rig.shell.calls[0].directory, c.directory) << c.command;
        EXPECT_TRUE(rig.dialogs.shown.empty()) << c.command;
    }
}

TEST(Start, SomethingThatDoesNotExistIsPassedOnAndTheRunGoesOn) {
    Rig rig;
    // Refusing names that are not in the folder would also stop commands such as editor in the
    // table above, so the decision is left to the shell. The SET after it shows that the script
    // continues.
    rig.Run("START nothing-here.exe\rSET AFTER 1\r");
    ASSERT_EQ(rig.shell.calls.size(), 1u);
    EXPECT_EQ(rig.shell.calls[0].file, "nothing-here.exe");
    EXPECT_EQ(rig.Var("AFTER"), "1");
}

}  // namespace
}  // namespace qelvo
