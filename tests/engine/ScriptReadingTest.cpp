/*
 * Follows script text from bytes to commands. ScriptFile splits the text into lines, each line is
 * cut at its bars and dispatched, OpenScript changes files and sets ME and DATE, and ScriptCache
 * decides whether a text parsed earlier can be used again. The lower parts are called directly
 * with text; the rest run through a Rig, where rig.Run starts a script named test.lst and relative
 * names are found in the rig's temporary folder. Refusals and errors are read back as boxes from
 * the fake dialogs.
 */
#include <gtest/gtest.h>

#include <new>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/ScriptFile.h"
#include "fakes/Fakes.h"
#include "system/SystemMemory.h"

namespace qelvo {
namespace {

using test::Rig;

// Reads until AtEnd and copies each line into a string of its own, so the result does not depend
// on the ScriptFile, which ends with the function.
std::vector<std::string> AllLines(const std::string& content) {
    ScriptFile f;
    f.OpenFromText(content);
    std::vector<std::string> lines;
    while (!f.AtEnd()) lines.emplace_back(f.ReadLine());
    return lines;
}

TEST(ScriptFileLines, EachLineEndFormEndsOneLine) {
    using V = std::vector<std::string>;
    // CR followed by LF is one line end, but LF followed by CR is two, with an empty line between.
    // An end after the last line adds no further line. Literals are split after \x1A because a
    // following "c" would be read as another hex digit, and the NUL case gives its length because
    // a plain C string would stop at the NUL.
    const struct {
        const char* name;
        std::string content;
        V lines;
    } cases[] = {
        {"CR", "a\rb\r", V{"a", "b"}},
        {"CRLF", "a\r\nb\r\n", V{"a", "b"}},
        {"LF", "a\nb\n", V{"a", "b"}},
        {"mixed", "a\r\nb\nc\rd", V{"a", "b", "c", "d"}},
        {"CR then LF twice", "a\r\n\nb", V{"a", "", "b"}},
        {"LF CR is two ends", "a\n\rb", V{"a", "", "b"}},
        {"only CRs", "\r\r\r", V{"", "", ""}},
        {"only LFs", "\n\n", V{"", ""}},
        {"last line without end", "x\ry", V{"x", "y"}},
        {"0x1A ends the file", std::string("a\rb\x1A" "c\rd\r"), V{"a", "b"}},
        {"0x1A first", std::string("\x1A" "a\r"), V{}},
        {"empty file", "", V{}},
        {"NUL bytes kept", std::string("a\0b\r", 4), V{std::string("a\0b", 3)}},
        {"CR at the end before 0x1A", std::string("a\r\x1A\n"), V{"a"}},
        {"a byte-order mark is no part of the first line", "\xEF\xBB\xBFSET A 1\r\nb", V{"SET A 1", "b"}},
        {"only a byte-order mark", "\xEF\xBB\xBF", V{}},
        {"a mark elsewhere is kept", "a\r\xEF\xBB\xBF" "b", V{"a", "\xEF\xBB\xBF" "b"}},
        {"half a mark is kept", "\xEF\xBB" "a", V{"\xEF\xBB" "a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(AllLines(c.content), c.lines) << c.name;
}

TEST(ScriptFileLines, CloseReportsWhetherAFileWasOpen) {
    ScriptFile f;
    // With nothing open Close returns 103, otherwise 0; the OpenScript trace further down shows
    // the same numbers.
    EXPECT_EQ(f.Close(), 103);
    f.OpenFromText("a");
    EXPECT_EQ(f.Close(), 0);
    // A closed file counts as at its end, so a reading loop stops.
    EXPECT_TRUE(f.AtEnd());
}

// Every dispatched command, read back from the event log at level 1.
std::vector<std::string> Dispatched(Rig& rig, const std::string& script) {
    // This TROUBLE does not appear in the result, because the level is still 0 when it is
    // dispatched. The log is written out and emptied at its hundredth entry, so the script passed
    // in must stay below that.
    rig.Run("TROUBLE 1\r" + script);
    std::vector<std::string> out;
    for (int i = 1; i <= rig.state().nEventLogCount; ++i) out.push_back(rig.state().EventLogTexts[i]);
    return out;
}

TEST(ParseScriptLine, CutsAtEveryBarAndDispatchesTheRest) {
    using V = std::vector<std::string>;
    // Quotes do not protect a bar, and a bar at the end leaves one empty command. In the first
    // GOTO row the old line has 16 characters and its first bar is at 7, so the walk goes on at 8
    // in ":Y | SET C 3 | SET D 4". Up to the bar at 13 that gives " C 3"; positions 14 and 15 give
    // " S", and there the old length is used up. In the second row the new line, ":X", is already
    // shorter than 8, which leaves one empty command.
    const struct {
        const char* line;
        V commands;
    } cases[] = {
        {"TEXT a|SET B 2|", V{" TEXT a", " SET B 2", ""}},
        {"||", V{"", "", ""}},
        {"SET X \"a|b\"", V{" SET X \"a", " b\""}},
        {"  SET   Y  1  ", V{" SET Y 1"}},
        // A jump replaces the line being cut: the walk goes on over the new line from the
        // next position, up to the old length, and stops at the end of a shorter new line.
        {"GOTO Y | SET A 1\r:Y | SET C 3 | SET D 4\r", V{" GOTO Y", " C 3", " S"}},
        {"GOTO X | SET A 1 | SET B 2\r:X\r", V{" GOTO X", ""}},
    };
    for (const auto& c : cases) {
        Rig rig;
        EXPECT_EQ(Dispatched(rig, c.line), c.commands) << c.line;
    }
}

TEST(ReadScriptFile, CountsEmptyLinesAndRunsEveryLine) {
    Rig rig;
    rig.Run("SET A 1\r\n\r\nSET B 2\nSET C 3\rSET D %C");
    EXPECT_EQ(rig.Var("A"), "1");
    EXPECT_EQ(rig.Var("B"), "2");
    EXPECT_EQ(rig.Var("D"), "3");
    // The empty line counts, and so does the last one, which has no line end.
    EXPECT_EQ(rig.state().nLineCount, 5);
    EXPECT_TRUE(rig.dialogs.shown.empty());
}

TEST(ReadScriptFile, StopsAtTheSubstituteCharacter) {
    Rig rig;
    rig.Run(std::string("SET A 1\r\n\x1A" "SET B 2\r\n"));
    EXPECT_EQ(rig.Var("A"), "1");
    EXPECT_FALSE(rig.HasVar("B"));
}

TEST(ReadScriptFile, StopsBeforeTheNextLineOnceTheWindowCloses) {
    Rig rig;
    rig.Run("SET A 1 | HALT | SET B 2\rSET C 3\r");
    EXPECT_TRUE(rig.window.closed);
    EXPECT_FALSE(rig.state().bRunning);
    EXPECT_EQ(rig.Var("B"), "2");  // the rest of the line still runs
    EXPECT_FALSE(rig.HasVar("C"));
}

TEST(StartScript, RefusesNamesWithoutAScriptExtension) {
    // The last extension decides, in any case: "a.b.lst" passes and "run.lst.bak" does not. A dot
    // in the folder part does not count, whichever separator follows it.
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {
        {"RUN.TXT", true},        {"run.Lst", true},        {"a.b.lst", true},
        {"run.lst.bak", false},   {"run", false},           {"folder.lst\\run", false},
        {"folder.lst/run", false},
#if !defined(_WIN32)  // a drive-relative name there, that no test folder can hold
        {"c:run", false},
#endif
    };
    for (const auto& c : cases) {
        Rig rig;
        // The file is written for the refused names too, so a refusal comes from the name and not
        // from a missing file.
        rig.folder.Write(c.name, "SET RAN yes\r");
        rig.state().sScriptFileName = c.name;
        rig.form->RunScriptGuarded();
        if (c.accepted) {
            EXPECT_EQ(rig.Var("RAN"), "yes") << c.name;
            // The variable keeps the name as it was given, with its case.
            EXPECT_EQ(rig.Var("InitialScript"), c.name);
        } else {
            ASSERT_EQ(rig.dialogs.shown.size(), 1u) << c.name;
            EXPECT_EQ(rig.dialogs.shown[0].text, "Please select a .TXT or .LST Script file before starting.");
            EXPECT_EQ(rig.dialogs.shown[0].kind, DialogKind::Warning);
            EXPECT_FALSE(rig.HasVar("RAN"));
        }
    }
}

TEST(StartScript, OkLeavesTheWindowAndCancelEndsTheProgram) {
    {
        Rig rig;
        rig.form->RunScriptGuarded();  // no name at all
        ASSERT_EQ(rig.dialogs.shown.size(), 1u);
        EXPECT_EQ(rig.dialogs.shown[0].text, "Please select a Script file from the list before starting.");
        EXPECT_FALSE(rig.window.closed);
        EXPECT_TRUE(rig.window.changes.empty());
    }
    {
        Rig rig;
        rig.state().nTroubleshooting = 1;
        // A held entry shows that Cancel writes the log out before the program ends, as HALT does.
        rig.form->EventLog("held");
        rig.dialogs.answers.push_back(DialogButton::Cancel);
        rig.form->RunScriptGuarded();
        EXPECT_TRUE(rig.window.closed);
        EXPECT_FALSE(rig.state().bRunning);
        EXPECT_TRUE(rig.folder.Read("TonvikEventLog.txt").find("\theld\r\n") != std::string::npos);
    }
}

TEST(StartScript, ANewRunStartsWithAnEmptyCallStack) {
    Rig rig;
    // Stands for a run that ended inside nested calls; left as it is, the depth would carry over
    // into the next script.
    rig.state().nCallDepth = 3;
    rig.Run("SET A 1\r");
    EXPECT_EQ(rig.state().nCallDepth, 0);
}

TEST(OpenScript, SetsMeAndDateAndResetsTheLineCount) {
    Rig rig;
    // ME is set when the script is opened, so the first line can already use it.
    rig.Run("SET A %me\r");
    EXPECT_EQ(rig.Var("A"), "test.lst");
    EXPECT_EQ(rig.Var("DATE"), "2001\\06\\15");
    // The first variables a run creates come right after the sixteen predefined ones.
    EXPECT_EQ(rig.state().UserVariableNames[17], "INITIALSCRIPT");
    EXPECT_EQ(rig.state().UserVariableNames[18], "ME");
    EXPECT_EQ(rig.state().UserVariableNames[19], "DATE");
    EXPECT_EQ(rig.state().UserVariableNames[20], "TIME");
    EXPECT_EQ(rig.state().UserVariableNames[21], "A");
}

TEST(OpenScript, ShowsTheCloseTraceAtLevelOneWithTheCloseErrorNumber) {
    Rig rig;
    rig.state().nTroubleshooting = 1;
    rig.folder.Write("a.lst", "");
    // The first call finds nothing open and gets 103 from Close; the second closes the a.lst
    // opened by the first and gets 0.
    rig.form->OpenScript("a.lst");
    rig.form->OpenScript("a.lst");
    ASSERT_EQ(rig.dialogs.shown.size(), 2u);
    EXPECT_EQ(rig.dialogs.shown[0].text, "Tonvik nTroubleshooting OpenScript\rCloseFile Error # 103");
    EXPECT_EQ(rig.dialogs.shown[1].text, "Tonvik nTroubleshooting OpenScript\rCloseFile Error # 0");
}

TEST(OpenScript, AMissingFileIsReportedAndTheCurrentFileKept) {
    Rig rig;
    rig.Run("SET A 1\rPOINTER X Y\r");  // leaves test.lst open at its end
    // A count the script did not reach, so the test can tell that the message and the state both
    // kept it.
    rig.state().nLineCount = 7;
    rig.form->OpenScript("nothere.lst");
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].text, "Cannot find script file nothere.lst\rfile:test.lst\rline#:7");
    EXPECT_EQ(rig.dialogs.shown[0].kind, DialogKind::Error);
    EXPECT_EQ(rig.state().sScriptFileName, "test.lst");
    EXPECT_EQ(rig.state().nLineCount, 7);
}

TEST(StartScript, AMissingScriptWithIgnoreReadsNothing) {
    Rig rig;
    rig.state().sScriptFileName = "gone.lst";
    rig.form->RunScriptGuarded();
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].text.rfind("Cannot find script file gone.lst", 0), 0u);
    // Opening failed, so not one line was counted.
    EXPECT_EQ(rig.state().nLineCount, 0);
}

TEST(StartScript, WindowsStyleNamesFindTheFile) {
    Rig rig;
    rig.folder.Write("Sub/Run1.LST", "SET A 1\r");
    // Both the backslash and the case differ from the file on disk, Sub/Run1.LST.
    rig.state().sScriptFileName = "sub\\run1.lst";
    rig.form->RunScriptGuarded();
    EXPECT_EQ(rig.Var("A"), "1");
}

TEST(BadScripts, BinaryFilesLongLinesAndHugeCommandsRunToTheirEnd) {
    {
        Rig rig;
        std::string binary;
        // 37 is odd, so i * 37 + 11 passes through all 256 byte values in each 256 steps, sixteen
        // times over. 0x1A is replaced by 1 because it would end the file before SET END is
        // reached.
        for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37 + 11) % 256 == 0x1A ? 1 : (i * 37 + 11) % 256);
        rig.Run(binary + "\rSET END 1\r");
        EXPECT_EQ(rig.Var("END"), "1");
    }
    {
        Rig rig;
        rig.Run("SET LONG " + std::string(10 * 1024 * 1024, 'x') + "\rSET END 1\r");
        EXPECT_EQ(rig.Var("LONG").size(), 10u * 1024 * 1024);
        EXPECT_EQ(rig.Var("END"), "1");
    }
    {
        Rig rig;
        std::string command = "SET MANY";
        for (int i = 0; i < 100000; ++i) command += " a";
        rig.Run(command + "\rSET END 1\r");
        // 100000 letters with 99999 blanks between them make 199999 characters.
        EXPECT_EQ(rig.Var("MANY").size(), 2u * 100000 - 1);
        EXPECT_EQ(rig.Var("END"), "1");
    }
}

TEST(BadScripts, AScriptTooLargeForMemoryIsRefusedNamingTheFileAndTheCause) {
    Rig rig;
    const std::uint64_t memory = PhysicalMemoryBytes();
    if (memory == 0) GTEST_SKIP() << "the system does not tell its memory";
    // Sparse: it takes no room on the disk.
    rig.folder.Write("huge.lst", "");
    // As large as the whole memory, so that it cannot be held on whatever machine runs the test.
    std::filesystem::resize_file(rig.folder.path() / "huge.lst", memory);
    rig.state().sScriptFileName = "huge.lst";
    rig.form->RunScriptGuarded();
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    const std::string& text = rig.dialogs.shown[0].text;
    EXPECT_EQ(text.rfind("Cannot hold script file huge.lst in memory: it is ", 0), 0u) << text;
    EXPECT_NE(text.find("this machine has"), std::string::npos) << text;
}

// The allocator's failure inside a line (a line too long for the memory left) ends the run
// with a message that names the line and its size, not with the allocator's bare word.
TEST(BadScripts, ALineThatRunsOutOfMemoryEndsTheRunNamingTheLine) {
    Rig rig;
    bool thrown = false;
    // Throws from the first box only: the error is itself reported in a box, and that second one
    // has to get through.
    rig.dialogs.onShow = [&](const MessageRequest&) {
        if (thrown) return;
        thrown = true;
        throw std::bad_alloc();
    };
    rig.Run("SET A 1\rMESSAGE hello\rSET B 2\r");
    ASSERT_EQ(rig.dialogs.shown.size(), 2u);
    // The size is given in whole megabytes and never as 0: the 13 characters of "MESSAGE hello"
    // show as 1 MB.
    EXPECT_EQ(rig.dialogs.shown[1].text,
              "Cannot hold line 2 of script file test.lst in memory: its 1 MB need more memory than is free");
    EXPECT_EQ(rig.Var("A"), "1");
    EXPECT_FALSE(rig.HasVar("B"));
}

TEST(ScriptCache, AReturnKeepsTheParsedCallerWhileItIsUnchanged) {
    Rig rig;
    rig.folder.Write("sub.lst", "EXIT\r\n");
    rig.folder.Write("main.lst", "CALL . sub.lst\r\nCALL . sub.lst\r\nSAVE trace.txt done\r\n");
    rig.form->OpenScript("main.lst");
    // Remembers which parsed text main.lst has now. The run below opens main.lst again and returns
    // to it twice; the same pointer at its end means the text was not parsed anew.
    const ScriptText* caller = rig.state().scriptFile.Text();
    rig.state().sScriptFileName = "main.lst";
    rig.form->RunScriptGuarded();
    // Proves that both calls came back and the last line ran; each saved field is followed by a
    // tab.
    EXPECT_EQ(rig.folder.Read("trace.txt"), "done\t\r\n");
    EXPECT_EQ(rig.state().scriptFile.Text(), caller) << "read anew though unchanged";
}

TEST(ScriptCache, AScriptChangedOnDiskIsReadAnew) {
    // In place and at once, so the size stays and the timestamps may well stay too (they
    // move in steps of a few milliseconds): the new lines must still be read.
    Rig rig;
    const auto path = rig.folder.path() / "s.lst";
    // Whether two writes fall into the same timestamp step is a matter of luck, so the case is
    // tried twenty times.
    for (int i = 0; i < 20; ++i) {
        rig.folder.Write("s.lst", "SET A old\r\n");
        rig.form->OpenScript("s.lst");
        {
            // Opening for both reading and writing does not truncate, so this stays the same file
            // with the same size. The inner block closes it, which puts the bytes in place before
            // the script is opened again.
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            // Offset 6 is where "old" starts in "SET A old".
            f.seekp(6);
            f.write("new", 3);
        }
        rig.form->OpenScript("s.lst");
        ASSERT_EQ(std::string(rig.state().scriptFile.ReadLine()), "SET A new") << "try " << i;
    }
    // Replaced by another file of the same size, with the old file's time.
    rig.form->OpenScript("s.lst");
    const auto time = std::filesystem::last_write_time(path);
    rig.folder.Write("t.lst", "SET A 3rd\r\n");
    // Size and time now match the old file, so neither of them can give the replacement away.
    std::filesystem::last_write_time(rig.folder.path() / "t.lst", time);
    std::filesystem::rename(rig.folder.path() / "t.lst", path);
    rig.form->OpenScript("s.lst");
    EXPECT_EQ(std::string(rig.state().scriptFile.ReadLine()), "SET A 3rd");
}

// A file system whose timestamps did not move: every version of a file looks the same,
// written at the time set here.
std::int64_t gWrittenAtNs = 0;
// Passed to ScriptCache in place of the real lookup. It ignores the path, so a changed file has
// the same identity as before, and the bytes are the one thing that can show the change.
std::optional<FileIdentity> SameIdentityEveryTime(const std::filesystem::path&) {
    FileIdentity id;
    id.size = 12;
    id.modifiedNs = gWrittenAtNs;
    return id;
}

TEST(ScriptCache, AFileWrittenJustBeforeItWasReadIsComparedByItsBytes) {
    test::TempFolder folder;
    // Nanoseconds since the system clock's epoch, the scale in which modifiedNs is filled in
    // above.
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const struct {
        const char* name;
        std::int64_t writtenAt;
        const char* second;  // the line read after the file changed
    } cases[] = {
        {"written just now: the change is seen", now, "SET A new"},
        // Long settled, the identity is trusted: a change that kept it is not looked for.
        {"written an hour ago", now - 3'600'000'000'000, "SET A old"},
    };
    for (const auto& c : cases) {
        gWrittenAtNs = c.writtenAt;
        // A new cache for each case, so that the text of the previous one is not found.
        ScriptCache cache(SameIdentityEveryTime);
        folder.Write("s.lst", "SET A old\r\n");
        const auto first = cache.Load("s.lst");
        // Even where the bytes are compared, an equal file must give back the same parsed object
        // and not a new copy.
        EXPECT_EQ(cache.Load("s.lst"), first) << c.name << ": the same bytes keep the parsed text";
        folder.Write("s.lst", "SET A new\r\n");
        EXPECT_EQ(cache.Load("s.lst")->Line(0), c.second) << c.name;
    }
}

TEST(RunErrors, AnErrorThatEscapesACommandEndsTheRunWithAnErrorBox) {
    Rig rig;
    std::filesystem::create_directory(rig.folder.path() / "results");  // no result file can be written there
    // The error leaves the line being cut, so neither HALT after the bar nor the next line is
    // reached.
    rig.Run("SET A 1\rSAVE results a | HALT\rSET B 2\r");
    ASSERT_FALSE(rig.dialogs.shown.empty());
    const auto& box = rig.dialogs.shown.back();
    EXPECT_EQ(box.kind, DialogKind::Error);
    EXPECT_NE(box.text.find("results"), std::string::npos);
    EXPECT_FALSE(rig.HasVar("B"));
    EXPECT_FALSE(rig.window.closed);  // the rest of the line, HALT, did not run
}

TEST(RunErrors, AScriptThatCannotBeReadToItsEndRunsNoneOfItsLines) {
    // The read stops short with an I/O error: what came before is no whole script, and
    // running its first half could write results that the second half would not.
    std::string sub = "SAVE out.txt sub\r";
    // Makes sub.lst longer than the 60 bytes that can be read below: its SAVE line has 17 and the
    // fifty SETs add 440. Its SAVE lies within the readable part, so running the part that was
    // read would show in out.txt.
    for (int i = 0; i < 50; ++i) sub += "SET X " + std::to_string(i) + "\r";
    const struct {
        const char* start;  // the script started
        const char* left;   // what out.txt holds afterwards
    } cases[] = {
        {"sub.lst", ""},
        {"main.lst", "before\t\r\n"},  // calls sub.lst: the lines after the CALL do not run
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.folder.Write("sub.lst", sub);
        rig.folder.Write("main.lst", "SAVE out.txt before\rCALL . sub.lst\rSAVE out.txt after\r");
        // main.lst has 20 + 15 + 19 = 54 bytes and is still read whole.
        rig.files.shortRead = 60;  // main.lst is shorter, sub.lst longer
        rig.state().sScriptFileName = c.start;
        rig.form->RunScriptGuarded();
        ASSERT_FALSE(rig.dialogs.shown.empty()) << c.start;
        const auto& box = rig.dialogs.shown.back();
        EXPECT_EQ(box.kind, DialogKind::Error);
        EXPECT_NE(box.text.find("Cannot read script file"), std::string::npos) << box.text;
        EXPECT_NE(box.text.find("sub.lst"), std::string::npos) << box.text;
        // A missing out.txt counts as empty, which is right for the case where sub.lst is started
        // directly and nothing may be saved.
        EXPECT_EQ(rig.folder.Exists("out.txt") ? rig.folder.Read("out.txt") : "", c.left) << c.start;
        EXPECT_FALSE(rig.HasVar("X")) << c.start;
    }
}

TEST(ProgramStart, ARelativeNameWithAFolderRunsFromThatFolder) {
    Rig rig;
    rig.folder.Write("sub/run1.lst", "SET A 1\r");
    rig.form->RunAtProgramStart("sub\\run1.lst");
    EXPECT_EQ(rig.Var("A"), "1");
    EXPECT_EQ(std::filesystem::path(rig.Var("ME")).filename(), "run1.lst");
    // The folder part of the name has become the current folder. canonical resolves links in the
    // temporary path, which could otherwise make two spellings of one folder differ.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(rig.folder.path() / "sub"));
}

TEST(ProgramStart, DefaultLstRunsWhenNoNameIsGivenAndANameGivenBeatsIt) {
    const struct {
        const char* argument;
        const char* ran;
    } cases[] = {{"", "default"}, {"other.lst", "other"}};
    for (const auto& c : cases) {
        test::TempFolder folder;
        folder.Write("default.lst", "SET RAN default\r");
        folder.Write("other.lst", "SET RAN other\r");
        Rig rig;  // its own folder is current now; go back to the one with default.lst
        std::filesystem::current_path(folder.path());
        // Finds default.lst in the current folder and puts its name in the state, so the current
        // folder has to be set before this call. A name passed to RunAtProgramStart then replaces
        // it.
        rig.form->SetDefaults();
        EXPECT_EQ(rig.state().sScriptFileName, "default.lst");
        rig.form->RunAtProgramStart(c.argument);
        EXPECT_EQ(rig.Var("RAN"), c.ran) << c.argument;
    }
}

TEST(ProgramStart, NoNameAndNoDefaultRunsNothing) {
    Rig rig;
    // Unlike RunScriptGuarded without a name, which shows a box asking for a script, a program
    // start without one leaves the window as it is.
    rig.form->RunAtProgramStart("");
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_TRUE(rig.window.changes.empty());
}

}  // namespace
}  // namespace qelvo
