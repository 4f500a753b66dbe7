/*
 * Exercises the script selection form against a Rig of fakes. Tests write files into the rig's
 * folder, set what the window would report (mask, chosen file, folder or drive), then call the
 * form's handler directly and read back the window, dialogs, state and script variables. The
 * window's fields must be set before the handler call, because the handler takes the selection
 * from them. Rigs are built anew per test or per table row, but the current folder that the
 * browsing handlers change belongs to the whole process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fakes/Fakes.h"

namespace qelvo::test {
namespace {

namespace fs = std::filesystem;

// A selection window browsing the rig's folder, with one file chosen.
void Choose(Rig& rig, const std::string& mask, const std::string& file) {
    // The mask decides how a click previews the file; the file's own extension does not.
    rig.window.mask = mask;
    // An empty name has to stay empty: joining it to the folder would give the folder's path,
    // which no longer means that nothing is selected.
    rig.window.selectedFile = file.empty() ? std::string() : (rig.folder.path() / file).string();
}

// Returns a copy, so a listing taken before a click can be compared with the one after it.
std::vector<std::string> Preview(Rig& rig) { return rig.window[Control::mmoPreview].lines; }

TEST(TextPreview, ListsTheFileLineByLineAndMakesItTheScriptToRun) {
    Rig rig;
    rig.folder.Write("run1.lst", "SET a 1|SET b %X\r\n\r\nTEXT \"done\"\r\n");
    Choose(rig, "*.lst", "run1.lst");
    rig.form->FileListBox1Click();

    const std::string full = (rig.folder.path() / "run1.lst").string();
    // Three heading lines (caption, full path, blank) come before the file's text, so the file's
    // first line is at index 3. The text is raw: the | is not split and %X is not expanded.
    EXPECT_EQ(Preview(rig), (std::vector<std::string>{"Selected Script:", full, "", "SET a 1|SET b %X", "",
                                                     "TEXT \"done\""}));
    EXPECT_EQ(rig.state().sScriptFileName, full);
    // The blank line counts, but the final line end does not open a fourth line, and the three
    // heading lines are left out.
    EXPECT_EQ(rig.state().nLineCount, 3);
    EXPECT_EQ(rig.Var("me"), full);
    EXPECT_FALSE(rig.state().scriptFile.IsOpen());
    EXPECT_FALSE(rig.HasVar("a"));  // listed, not run

    // Nothing is selected again here: Start runs the script that the preview stored in
    // sScriptFileName.
    rig.form->btnStartClick();
    EXPECT_EQ(rig.Var("a"), "1");
    EXPECT_EQ(rig.Var("InitialScript"), full);
}

TEST(TextPreview, ShowsTheOpenTraceFromLevelOne) {
    Rig rig;
    rig.state().nTroubleshooting = 1;
    rig.folder.Write("run1.lst", "SET a 1\n");
    Choose(rig, "*.lst", "run1.lst");
    rig.form->FileListBox1Click();
    ASSERT_FALSE(rig.dialogs.shown.empty());
    // rfind with position 0 matches only at the start, so this checks a prefix and leaves the rest
    // of the trace text free.
    EXPECT_EQ(rig.dialogs.shown[0].text.rfind("Tonvik nTroubleshooting OpenScript", 0), 0u);
}

TEST(TextPreview, NoFileSelectedClearsTheScriptAndListsNothing) {
    Rig rig;
    // A name is set beforehand so that the clearing can be seen; with an empty one the check below
    // would pass even if the click did nothing.
    rig.state().sScriptFileName = "default.lst";
    Choose(rig, "*.lst", "");
    const std::vector<std::string> before = Preview(rig);
    rig.form->FileListBox1Click();
    EXPECT_EQ(rig.state().sScriptFileName, "");
    EXPECT_EQ(Preview(rig), before);
    EXPECT_TRUE(rig.dialogs.shown.empty());
}

// The file vanished after it was listed: nothing is read, and the script a run
// left open is neither read on nor closed.
TEST(TextPreview, VanishedFileIsReportedAndNothingIsRead) {
    Rig rig;
    rig.folder.Write("other.lst", "SET x 1\nSET y 2\n");
    // Leaves scriptFile open at position 0, the state that the failed preview must not disturb.
    rig.form->OpenScript("other.lst");
    Choose(rig, "*.lst", "gone.lst");
    rig.form->FileListBox1Click();

    const std::string full = (rig.folder.path() / "gone.lst").string();
    // The heading is written even though the file is gone; no line of text follows it.
    EXPECT_EQ(Preview(rig), (std::vector<std::string>{"Selected Script:", full, ""}));
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].text.rfind("Cannot find script file " + full, 0), 0u);
    EXPECT_TRUE(rig.state().scriptFile.IsOpen());
    EXPECT_EQ(rig.state().scriptFile.Position(), 0u);
}

TEST(TextPreview, AVeryLargeFileIsListedFromItsBeginningAndSaysWhereItStopped) {
    std::string lines;
    for (int i = 1; i <= 100000; ++i) lines += "SET n " + std::to_string(i) + "\r\n";
    // The single x puts every two-byte character at an odd offset. The one starting at 262143
    // would straddle the limit of 262144 bytes, so the preview must end after 262143, one byte
    // short of 256 KB.
    std::string umlauts = "x";
    for (int i = 0; i < 200000; ++i) umlauts += "\xC3\xA4";
    const std::string longer = "[Preview stopped after 256 KB; the file is longer.]";
    const struct {
        const char* name;
        std::string content;
        std::size_t listed;     // lines of the file in the preview
        std::string last;       // the preview's last line
        std::size_t firstLine;  // bytes of the file's first line shown
    } cases[] = {
        {"exactly1000.lst", lines.substr(0, lines.find("SET n 1001")), 1000, "SET n 1000", 7},
        {"long.lst", lines, 1000, "[Preview stopped after 1000 lines; the file is longer.]", 7},
        // A big binary under "Any file" has no line ends: its first 256 KB are shown.
        {"blob.bin", std::string(1 << 20, '\x01'), 1, longer, 256 * 1024},
        // Cut before a character that the 256 KB would split.
        {"umlauts.txt", umlauts, 1, longer, 256 * 1024 - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.folder.Write(c.name, c.content);
        Choose(rig, "*.*", c.name);
        rig.form->FileListBox1Click();
        const std::vector<std::string> shown = Preview(rig);
        // Only the stop notice begins with a bracket; the last line expected of a file listed
        // whole does not.
        const bool stopped = c.last.front() == '[';
        // Heading, listed lines and the notice if there is one: 3 + 1000 + 1 = 1004 for long.lst,
        // but 1003 for exactly1000.lst, where reaching the limit exactly is not a stop.
        ASSERT_EQ(shown.size(), 3 + c.listed + (stopped ? 1 : 0));
        EXPECT_EQ(shown[3], c.content.substr(0, c.firstLine));
        EXPECT_EQ(shown.back(), c.last);
        // Counts the file's lines only, neither the heading nor the notice.
        EXPECT_EQ(rig.state().nLineCount, static_cast<int>(c.listed));
        EXPECT_EQ(rig.state().sScriptFileName, (rig.folder.path() / c.name).string());
        EXPECT_FALSE(rig.state().scriptFile.IsOpen());
    }
}

// Only the beginning is read: a file far larger than the memory (sparse, so the disk
// holds only its first lines) is listed like any other long file, and a run still reads
// a script whole.
TEST(TextPreview, AFileLargerThanTheMemoryIsListedFromItsBeginning) {
    Rig rig;
    std::string lines;
    for (int i = 1; i <= 2000; ++i) lines += "SET n " + std::to_string(i) + "\r\n";
    rig.folder.Write("huge.lst", lines);
    std::error_code ec;
    // Grows the file to 1 TiB; the added part reads as zero bytes. The 2000 real lines come first,
    // so the line limit is met before the listing gets to the zeros.
    fs::resize_file(rig.folder.path() / "huge.lst", std::uintmax_t{1} << 40, ec);
    if (ec) GTEST_SKIP() << "no sparse file here: " << ec.message();
    Choose(rig, "*.lst", "huge.lst");
    rig.form->FileListBox1Click();
    const std::vector<std::string> shown = Preview(rig);
    ASSERT_EQ(shown.size(), 3u + 1000u + 1u);
    EXPECT_EQ(shown[3], "SET n 1");
    // Index 1002 is the three heading lines plus the 999 lines before this one.
    EXPECT_EQ(shown[1002], "SET n 1000");
    EXPECT_EQ(shown.back(), "[Preview stopped after 1000 lines; the file is longer.]");
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.Var("me"), (rig.folder.path() / "huge.lst").string());
    EXPECT_FALSE(rig.state().scriptFile.IsOpen());

    // A run of a previewed file reads it whole, not the beginning the preview read.
    rig.folder.Write("long.lst", lines + std::string(400 * 1024, ' ') + "\r\nSET last 1\r\n");
    Choose(rig, "*.lst", "long.lst");
    rig.form->FileListBox1Click();
    rig.form->btnStartClick();
    EXPECT_EQ(rig.Var("n"), "2000");
    // The 400 KB of spaces push this record past the 256 KB a preview reads, so it is set only if
    // the run read the file anew and whole.
    EXPECT_EQ(rig.Var("last"), "1");
}

TEST(FileClick, PreviewFollowsTheChosenFileTypeNotTheExtension) {
    Rig rig;
    rig.folder.Write("face.bmp", "BM-bytes");
    rig.folder.Write("tone.wav", "RIFF");
    // A marker: picture and sound previews must leave the script to run alone, only a text preview
    // replaces it.
    rig.state().sScriptFileName = "keep.lst";

    Choose(rig, "*.bmp", "face.bmp");
    rig.form->FileListBox1Click();
    EXPECT_EQ(rig.window[Control::Image1].picture.filename(), "face.bmp");
    EXPECT_EQ(rig.window[Control::Image1].left, 187);
    EXPECT_TRUE(rig.window[Control::Image1].visible);
    EXPECT_FALSE(rig.window[Control::mmoPreview].visible);
    EXPECT_FALSE(rig.window[Control::btnStart].enabled);
    EXPECT_EQ(rig.state().sScriptFileName, "keep.lst");

    Choose(rig, "*.wav", "tone.wav");
    rig.form->FileListBox1Click();
    ASSERT_EQ(rig.player.calls.size(), 1u);
    EXPECT_EQ(rig.player.calls[0].file.filename(), "tone.wav");
    // The click must not wait for the sound to end, or the window would stand still meanwhile.
    EXPECT_FALSE(rig.player.calls[0].wait);
    EXPECT_EQ(rig.state().sScriptFileName, "keep.lst");

    // Any file is listed as text, and Start then refuses it.
    Choose(rig, "*.*", "face.bmp");
    rig.form->FileListBox1Click();
    EXPECT_EQ(Preview(rig).back(), "BM-bytes");
    rig.form->btnStartClick();
    EXPECT_EQ(rig.dialogs.Texts().back(), "Please select a .TXT or .LST Script file before starting.");
}

TEST(FileClick, AfterAPicturePreviewAScriptStillBecomesTheOneToRunAndADoubleClickStartsIt) {
    Rig rig;
    rig.folder.Write("face.bmp", "BM");
    rig.folder.Write("run1.lst", "SET ran yes\n");
    Choose(rig, "*.bmp", "face.bmp");
    rig.form->FileListBox1Click();

    Choose(rig, "*.lst", "run1.lst");
    rig.form->FileListBox1Click();
    EXPECT_FALSE(rig.window[Control::mmoPreview].visible);  // the listing is behind the picture
    EXPECT_EQ(Preview(rig).back(), "SET ran yes");
    EXPECT_FALSE(rig.window[Control::btnStart].enabled);
    // The double click runs the script although btnStart is still disabled from the picture
    // preview, so it does not depend on the button's state.
    rig.form->FileListBox1DblClick();
    EXPECT_EQ(rig.Var("ran"), "yes");
}

TEST(FileClick, UndecodablePreviewIsShownAndTheWindowWaits) {
    Rig rig;
    rig.folder.Write("broken.bmp", "junk");
    rig.window.undecodable.insert("broken.bmp");
    Choose(rig, "*.bmp", "broken.bmp");
    // The decoding failure has to end inside the handler, as a dialog; the window stays open.
    EXPECT_NO_THROW(rig.form->FileListBox1Click());
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_NE(rig.dialogs.shown[0].text.find("broken.bmp"), std::string::npos);
    EXPECT_FALSE(rig.window.closed);
}

TEST(FileClick, MissingPictureGivesItsMessage) {
    Rig rig;
    Choose(rig, "*.bmp", "nope.bmp");
    rig.form->FileListBox1Click();
    EXPECT_EQ(rig.dialogs.Texts(),
              std::vector<std::string>{"File does not exist:\r" + (rig.folder.path() / "nope.bmp").string()});
}

TEST(FileClick, APicturePreviewThatFailsIsSaidOnStderrAndInTheEventLog) {
    const struct {
        const char* file;
        bool exists;
    } cases[] = {{"nope.bmp", false}, {"broken.bmp", true}};
    for (const auto& c : cases) {
        Rig rig;
        if (c.exists) {
            rig.folder.Write(c.file, "junk");
            // Two ways to fail, one per row: the file is absent, or it exists but the window
            // cannot decode it. Both must leave the same traces.
            rig.window.undecodable.insert(c.file);
        }
        rig.state().nTroubleshooting = 1;
        Choose(rig, "*.bmp", c.file);
        testing::internal::CaptureStderr();
        rig.form->FileListBox1Click();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("picture preview failed"), std::string::npos) << c.file << ": " << said;
        EXPECT_NE(said.find(c.file), std::string::npos) << said;
        bool logged = false;
        // Event log entries are numbered from 1, so the count itself is a valid index.
        for (int i = 1; i <= rig.state().nEventLogCount; ++i)
            logged = logged || rig.state().EventLogTexts[static_cast<std::size_t>(i)].find("picture preview failed") == 0;
        EXPECT_TRUE(logged) << c.file;
    }
}

TEST(Browsing, FolderListMovesTheFileListAndTheCurrentFolder) {
    Rig rig;
    rig.folder.Write("sub/face.bmp", "BM");
    rig.folder.Write("sub/run.lst", "FORMAT 1\nPIC face.bmp\n");
    const std::string sub = (rig.folder.path() / "sub").string();
    rig.window.directory = sub;
    rig.form->DirectoryListBox1Change();
    EXPECT_EQ(rig.window.fileListDirectory, sub);
    EXPECT_TRUE(fs::equivalent(fs::current_path(), sub));

    // A script started there finds its pictures there.
    rig.state().sScriptFileName = "run.lst";
    // Both run.lst and the face.bmp inside it are relative names, so they are found only if the
    // folder change moved the process's current folder too.
    rig.form->btnStartClick();
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.window[Control::Image1].picture.filename(), "face.bmp");
}

TEST(Browsing, FilterChangeSetsTheFileListMask) {
    Rig rig;
    rig.window.mask = "*.wav";
    rig.form->FilterComboBox1Change();
    EXPECT_EQ(rig.window.fileListMask, "*.wav");
}

TEST(Browsing, DriveChangeMovesTheListsOrSaysTheDiskIsNotAvailable) {
    struct Row {
        const char* drive;
        bool readable;
        const char* message;  // nullptr: the lists move
    } const rows[] = {
        {"a", false, "disk A: is not available"},
        {"a:", false, "disk A: is not available"},
        {"/media/Stick", false, "disk /media/Stick: is not available"},
        {"/no/such/mount", true, "disk /no/such/mount: is not available"},  // listed but not enterable
        {nullptr, true, nullptr},
    };
    for (const Row& row : rows) {
        Rig rig;
        // A row without a drive uses the rig's own folder, which is certain to exist and can be
        // entered.
        const std::string drive = row.drive ? row.drive : rig.folder.path().string();
        SCOPED_TRACE(drive);
        if (!row.readable) rig.window.unreadableDrives.insert(drive);
        rig.window.drive = drive;
        // A value no handler would produce, so a list that stayed where it was can be told from
        // one that moved.
        rig.window.directory = rig.window.fileListDirectory = "/previous";
        rig.form->DriveComboBox1Change();
        if (row.message) {
            EXPECT_EQ(rig.dialogs.Texts(), std::vector<std::string>{row.message});
            // A refused drive must leave the current folder as it was, not only the lists.
            EXPECT_TRUE(fs::equivalent(fs::current_path(), rig.folder.path()));
            EXPECT_EQ(rig.window.fileListDirectory, "/previous");
        } else {
            EXPECT_TRUE(rig.dialogs.shown.empty());
            EXPECT_EQ(rig.window.fileListDirectory, drive);
            EXPECT_TRUE(fs::equivalent(fs::current_path(), drive));
        }
    }
}

TEST(Buttons, CancelClosesTheWindowAndStartWithoutAScriptAsks) {
    Rig rig;
    rig.state().sScriptFileName.clear();
    // Queued before the click, for the dialog that Start is about to show.
    rig.dialogs.answers.push_back(DialogButton::OK);
    rig.form->btnStartClick();
    EXPECT_EQ(rig.dialogs.Texts(), std::vector<std::string>{"Please select a Script file from the list before starting."});
    EXPECT_FALSE(rig.window.closed);

    rig.form->btnCancelClick();
    EXPECT_TRUE(rig.window.closed);
    EXPECT_FALSE(rig.state().bRunning);
}

TEST(Buttons, StartShowsARunEndingErrorAndReturnsToTheWindow) {
    Rig rig;
    rig.folder.Write("broken.bmp", "junk");
    rig.window.undecodable.insert("broken.bmp");
    rig.folder.Write("run.lst", "PIC broken.bmp\nSET after 1\n");
    rig.state().sScriptFileName = "run.lst";
    EXPECT_NO_THROW(rig.form->btnStartClick());
    ASSERT_FALSE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.dialogs.shown.back().kind, DialogKind::Error);
    // The record after the failing PIC is never reached: the error ends the run instead of
    // skipping one record.
    EXPECT_FALSE(rig.HasVar("after"));
    EXPECT_FALSE(rig.window.closed);
}

// A script may show the selection window and wait; its Start, double click and previews
// must not replace the script that is running (its later records would be lost).
TEST(Buttons, DuringARunTheSelectionWindowStartsAndPreviewsNothing) {
    Rig rig;
    rig.folder.Write("other.lst", "SET other 1\n");
    rig.folder.Write("pic.bmp", "BM");
    // Scheduled before the run, so that the clicks arrive from inside it while the script waits
    // with the selection window shown.
    rig.pump.After(500, [&] {
        Choose(rig, "*.lst", "other.lst");
        rig.form->FileListBox1Click();
        rig.form->FileListBox1DblClick();
        Choose(rig, "*.bmp", "pic.bmp");
        rig.form->FileListBox1Click();
        rig.form->btnStartClick();
    });
    rig.Run("FORMAT SCRIPTSELECT\nWAIT 1\nSAVE out.txt done\n", "main.lst");
    EXPECT_FALSE(rig.HasVar("other"));
    // SAVE comes after the WAIT, so this output shows that the records behind the clicks were
    // still run.
    EXPECT_EQ(rig.folder.Read("out.txt"), "done\t\r\n");
    EXPECT_TRUE(rig.window[Control::Image1].picture.empty());
    EXPECT_EQ(rig.state().sScriptFileName, "main.lst");
    // Once the run is over the same clicks work again.
    Choose(rig, "*.lst", "other.lst");
    rig.form->FileListBox1Click();
    rig.form->btnStartClick();
    EXPECT_EQ(rig.Var("other"), "1");
}

}  // namespace
}  // namespace qelvo::test
