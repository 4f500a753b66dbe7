/*
 * Tests the dialogs and the session record used on a console, with a temporary file in place of
 * the error stream and real files in a temporary folder. A SessionRecorder writes a start line
 * when the first script opens, gathers the scripts, records, reads and the error it is told of,
 * and writes an end line at Finish. The tests read the record back and look for pieces of JSON
 * text in it. Some of them change the time zone, locale or file size limit of the whole process
 * and put it back before they judge the result.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "adapters/console/ConsoleDialogs.h"
#include "adapters/console/SessionRecord.h"
#include "system/Sha256.h"

namespace qelvo::console {
namespace {

namespace fs = std::filesystem;

// What was written to a stream, read back.
class Capture {
public:
    // The system deletes a tmpfile when it is closed, so nothing is left behind on disk.
    Capture() : file_(std::tmpfile()) {}
    ~Capture() { std::fclose(file_); }
    std::FILE* file() { return file_; }
    // Gives everything written since the start, however often it is called. The code under test
    // writes through the same stream, so its buffer is flushed before the rewind; reading on to
    // the end of the file lets later writes follow on directly.
    std::string Text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string t;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) t.append(buf, n);
        return t;
    }

private:
    std::FILE* file_;
};

class Folder {
public:
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer and not a literal.
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "qelvo-console-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    // One test takes away the right to write to the folder, and its entries cannot be removed
    // until that is given back. The error_code overloads keep the destructor from throwing.
    ~Folder() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    // The stream is a temporary and closes at the end of its statement, so the content is on disk
    // before the path is returned.
    fs::path Write(const std::string& name, const std::string& content) const {
        std::ofstream(path_ / name, std::ios::binary) << content;
        return path_ / name;
    }

private:
    fs::path path_;
};

// Splits at '\n' in binary mode, so the size is the number of records in a session file and the
// text is compared byte for byte.
std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Without a display every box closes as its close button would, at once, and says so: a
// box that waited would hang a headless run for ever.
TEST(ConsoleDialogs, EachBoxClosesAsItsCloseButtonWouldAndSaysItsText) {
    // Three of the requests are answered with the last button they name. The Error request has
    // None there, and it is answered Ignore rather than Abort, so a script goes on. A carriage
    // return in the text becomes " / ", which keeps a box on one line of output.
    struct Case {
        MessageRequest request;
        DialogButton answer;
        const char* said;
    } cases[] = {
        {{DialogKind::Information, "Information", "hello\rthere", {DialogButton::OK}, DialogButton::OK, DialogButton::OK},
         DialogButton::OK,
         "information box \"Information\" answered OK: hello / there"},
        {{DialogKind::Confirmation, "Confirm", "go on?", {DialogButton::Yes, DialogButton::No}, DialogButton::Yes,
          DialogButton::No},
         DialogButton::No,
         "answered No: go on?"},
        {{DialogKind::Error, "Error", "bad\rfile:a.lst\rline#:3", {DialogButton::Abort, DialogButton::Ignore},
          DialogButton::None, DialogButton::None},
         DialogButton::Ignore,
         "error box \"Error\" answered Ignore: bad / file:a.lst / line#:3"},
        {{DialogKind::Warning, "Warning", "Please select", {DialogButton::OK, DialogButton::Cancel}, DialogButton::OK,
          DialogButton::Cancel},
         DialogButton::Cancel,
         "answered Cancel"},
    };
    for (const Case& c : cases) {
        // A new capture per case, so the text of an earlier box cannot satisfy a later search.
        Capture err;
        ConsoleDialogs dialogs(err.file(), "qelvoscript");
        EXPECT_EQ(dialogs.ShowMessage(c.request), c.answer) << c.request.text;
        EXPECT_NE(err.Text().find(c.said), std::string::npos) << err.Text();
    }
    Capture err;
    ConsoleDialogs dialogs(err.file(), "qelvoscript");
    // Cancel: the ASK command then takes its default answer.
    EXPECT_FALSE(dialogs.InputBox("May I ask...", "Your code?", "S01").has_value());
    EXPECT_NE(err.Text().find("default \"S01\": Your code?"), std::string::npos) << err.Text();
}

TEST(SessionRecord, JsonStringsEscapeWhatJsonCannotHoldAndKeepNonUtf8Bytes) {
    EXPECT_EQ(JsonString("a \"b\" \\c"), "\"a \\\"b\\\" \\\\c\"");
    EXPECT_EQ(JsonString("tab\there\r\n"), "\"tab\\u0009here\\u000d\\u000a\"");
    EXPECT_EQ(JsonString("Gr\xc3\xbc\xc3\x9f"), "\"Gr\xc3\xbc\xc3\x9f\"");  // UTF-8 stays as it is
    EXPECT_EQ(JsonString("Gr\xfc\xdf"), "\"Gr\\u00fc\\u00df\"");            // a Windows-1252 name
}

TEST(SessionRecord, TimesAreIsoWithTheZonesOffset) {
    const char* old = std::getenv("TZ");
    // Copied, because setenv below may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    // In a POSIX TZ value the sign counts westward, so -5:30 lies east of UTC. 1500 ms after the
    // epoch is 00:00:01.500 UTC, which is 05:30:01.500 there.
    setenv("TZ", "XYZ-5:30", 1);  // five and a half hours east of UTC
    tzset();
    const std::string t = IsoLocalTime(std::chrono::system_clock::from_time_t(0) + std::chrono::milliseconds(1500));
    // Put back before the comparison, so a failure does not leave the other tests in this zone.
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
    EXPECT_EQ(t, "1970-01-01T05:30:01.500+05:30");
}

// The tests below look for these values as literal text, so a change here has to be followed in
// the fields they expect.
SessionFacts SomeFacts() {
    SessionFacts f;
    f.commandLine = {"qelvoscript", "--seed", "random", "run.lst"};
    f.version = "0.1";
    f.revision = "abc123";
    f.seed = 4242;
    f.seedSource = "random";
    f.audio = AudioFacts{"jack", "system:playback_1,system:playback_2", 48000, 256, 5.333, true, "software"};
    f.screen = ScreenFacts{1920, 1080, 60, ""};
    return f;
}

// The start line is written when the first script is opened, beside it; the end line has
// the same session id and every field; a session whose program died has its start line only.
TEST(SessionRecord, AStartLineBesideTheScriptThenAnEndLineWithTheSameSession) {
    Folder folder;
    const fs::path script = folder.Write("run.lst", "SAVE results.txt a\r\n");
    const fs::path block = folder.Write("block.lst", "READ\r\n");
    Capture err;
    SessionRecorder recorder(SomeFacts(), SessionRecorder::Place::ScriptFolder, {}, err.file(), "qelvoscript");
    // With Place::ScriptFolder the path is not known until a script has opened, so file() is empty
    // up to then.
    EXPECT_TRUE(recorder.file().empty());
    recorder.ScriptOpened("run.lst", script);
    const fs::path record = folder.path() / "qelvoscript-sessions.jsonl";
    EXPECT_EQ(recorder.file(), record);
    std::vector<std::string> lines = Lines(record);
    // The start line has to be on disk already, before Finish; it is what a program that dies
    // leaves behind.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("{\"record\":\"start\",\"session\":\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"sha256\":\"" + Sha256OfFile(script).value() + "\""), std::string::npos);
    EXPECT_NE(lines[0].find("\"seed\":4242,\"seed_source\":\"random\""), std::string::npos);
    EXPECT_NE(lines[0].find("\"command_line\":[\"qelvoscript\",\"--seed\",\"random\",\"run.lst\"]"), std::string::npos);
    EXPECT_EQ(lines[0].find("\"end\""), std::string::npos) << "the start line claims an end";

    recorder.ScriptOpened("block.lst", block);
    recorder.ScriptOpened("run.lst", script);  // returned to: listed once
    // Written records are added up per file: two for results.txt and one for other.txt. The three
    // ResponseEnded calls below count as two reads answered and one timed out.
    recorder.RecordWritten("results.txt", folder.path() / "results.txt", 3);
    recorder.RecordWritten("results.txt", folder.path() / "results.txt", 3);
    recorder.RecordWritten("other.txt", folder.path() / "other.txt", 1);
    recorder.ResponseEnded(true);
    recorder.ResponseEnded(false);
    recorder.ResponseEnded(true);
    // Prints the error at once and keeps it, so it has to come before Finish and Summary, which
    // both repeat it with its file and line.
    recorder.RunStopped({RunStop::Why::Error, "Cannot show the picture file face.bmp", "block.lst", 7});
    EXPECT_NE(err.Text().find("qelvoscript: run ended by an error: Cannot show the picture file face.bmp (file "
                              "block.lst, line 7)"),
              std::string::npos)
        << err.Text();
    recorder.Finish({1, "ended by an error", 0});
    lines = Lines(record);
    ASSERT_EQ(lines.size(), 2u);
    // Of these 44 characters the first 11 are the key with its colon and opening quote, and the
    // rest come from the id onward.
    const std::string session = lines[0].substr(lines[0].find("\"session\""), 44);
    EXPECT_NE(lines[1].find(session), std::string::npos) << "not the same session";
    for (const char* field :
         {"\"record\":\"end\"", "\"mode\":\"run\",\"dry_run\":false", "\"program\":{\"version\":\"0.1\",\"revision\":\"abc123\"}",
          "\"audio\":{\"driver\":\"jack\",\"device\":\"system:playback_1,system:playback_2\",\"open\":true,\"rate\":48000,"
          "\"buffer_frames\":256,\"latency_ms\":5.333,\"attenuator\":\"software\"}",
          "\"screen\":{\"width\":1920,\"height\":1080,\"refresh_hz\":60,\"vsync\":null}",
          "{\"name\":\"block.lst\",\"path\":", "\"records\":2}", "{\"name\":\"other.txt\",",
          "\"reads\":{\"answered\":2,\"timed_out\":1}", "\"dialogs\":0",
          "\"ended\":{\"how\":\"ended by an error\",\"exit_status\":1,\"signal\":null,\"error\":{\"kind\":\"error\","
          "\"message\":\"Cannot show the picture file face.bmp\",\"file\":\"block.lst\",\"line\":7}}"})
        EXPECT_NE(lines[1].find(field), std::string::npos) << field << "\n" << lines[1];
    // The second search starts one character past the first hit, so it can find only another entry
    // for run.lst.
    EXPECT_EQ(lines[1].find("\"name\":\"run.lst\"", lines[1].find("\"name\":\"run.lst\"") + 1), std::string::npos)
        << "a script opened twice is listed twice";
    // Takes the same ending as Finish and adds the counts gathered so far. The doubled "ended" in
    // the expected text is the label followed by the reason given here.
    const std::string summary = recorder.Summary({1, "ended by an error", 0});
    for (const char* part : {"qelvoscript: summary: READs 2 answered, 1 timed out\n",
                             "qelvoscript: summary: records 2 to results.txt (",
                             "qelvoscript: summary: records 1 to other.txt (",
                             "qelvoscript: summary: ended ended by an error: Cannot show the picture file face.bmp "
                             "(file block.lst, line 7) (exit status 1)\n"})
        EXPECT_NE(summary.find(part), std::string::npos) << part << "\n" << summary;
}

// A locale whose decimal separator is a comma, as a German lab's machine has: made for the
// test when the machine has none (a fresh one has only C), from the system's locale sources.
bool UseCommaLocale(const fs::path& dir) {
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
    const std::string make = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    (void)std::system(make.c_str());  // warnings give a non-zero status with a usable locale
    // LOCPATH tells the C library to look for the locale just made in dir. It stays set on return,
    // so the caller has to unset it, and dir must exist while the locale is being loaded.
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

// The toolkit takes the user's locale; the record's numbers must stay JSON numbers under it.
TEST(SessionRecord, NumbersKeepTheirPointUnderADecimalCommaLocale) {
    Folder folder;
    // Copied, because a later setlocale may overwrite the string it returned.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_TRUE(UseCommaLocale(folder.path())) << "no de_DE locale can be made (package locales)";
    char probe[16];
    // Shows that the locale really writes a comma. Without this the test could pass under a locale
    // with a point and prove nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const std::string shown = probe;
    const fs::path script = folder.Write("run.lst", "READ\r\n");
    Capture err;
    SessionFacts facts = SomeFacts();
    // The rate of 60 from SomeFacts prints without a separator, so a value with a fraction is
    // needed here.
    facts.screen = ScreenFacts{1920, 1080, 59.94, ""};
    {
        SessionRecorder recorder(facts, SessionRecorder::Place::ScriptFolder, {}, err.file(), "qelvoscript");
        recorder.ScriptOpened("run.lst", script);
        recorder.Finish({0, "ended", 0});
    }
    // Restored before the next ASSERT, which would leave the test on failure and keep the comma
    // for the tests after it.
    std::setlocale(LC_NUMERIC, saved.c_str());
    unsetenv("LOCPATH");
    ASSERT_EQ(shown, "1,5") << "the locale did not take";
    const std::vector<std::string> lines = Lines(folder.path() / "qelvoscript-sessions.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("\"latency_ms\":5.333,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"refresh_hz\":59.94,"), std::string::npos) << lines[1];
}

TEST(SessionRecord, ASecondSessionAppendsAndNoneWritesNothing) {
    Folder folder;
    const fs::path script = folder.Write("run.lst", "HALT\r\n");
    Capture err;
    // Two sessions with a start and an end line each make 4 lines; a recorder that overwrote the
    // file would leave 2.
    for (int i = 0; i < 2; ++i) {
        SessionRecorder recorder(SomeFacts(), SessionRecorder::Place::ScriptFolder, {}, err.file(), "qelvoscript");
        recorder.ScriptOpened("run.lst", script);
        recorder.Finish({0, "end of script or HALT", 0});
    }
    EXPECT_EQ(Lines(folder.path() / "qelvoscript-sessions.jsonl").size(), 4u);
    // With Place::None the same calls are accepted and write nothing: the file stays at 4 lines
    // and no warning is printed.
    SessionRecorder none(SomeFacts(), SessionRecorder::Place::None, {}, err.file(), "qelvoscript");
    none.ScriptOpened("run.lst", script);
    none.Finish({0, "end of script or HALT", 0});
    EXPECT_EQ(Lines(folder.path() / "qelvoscript-sessions.jsonl").size(), 4u);
    EXPECT_EQ(err.Text(), "");
}

// A record that cannot be written costs a warning, never the session.
TEST(SessionRecord, AFolderThatCannotBeWrittenIsAWarningAndTheRunGoesOn) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    Folder folder;
    const fs::path script = folder.Write("run.lst", "HALT\r\n");
    // The folder can still be entered and read, so the script opens, but no new file can be
    // created in it. Folder's destructor gives the right back.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    Capture err;
    SessionRecorder recorder(SomeFacts(), SessionRecorder::Place::ScriptFolder, {}, err.file(), "qelvoscript");
    recorder.ScriptOpened("run.lst", script);
    recorder.RecordWritten("results.txt", folder.path() / "results.txt", 1);
    recorder.Finish({0, "end of script or HALT", 0});
    EXPECT_NE(err.Text().find("warning: the session record"), std::string::npos) << err.Text();
    EXPECT_NE(err.Text().find("the run goes on"), std::string::npos);
}

// A full disk, as a file size limit that the start line does not fit under. Also a
// record path that names a folder. Neither stops anything.
TEST(SessionRecord, AFullDiskOrAFolderInTheWayIsAWarning) {
    Folder folder;
    const fs::path script = folder.Write("run.lst", "HALT\r\n");
    {
        Capture err;
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit tiny = old;
        tiny.rlim_cur = 300;  // room for the warning, not for the start line
        // Writing past the limit raises SIGXFSZ, which ends the process by default; when it is
        // ignored, the write fails with an error instead. Only the soft limit is lowered, so it
        // can be raised again afterwards.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &tiny);
        SessionRecorder recorder(SomeFacts(), SessionRecorder::Place::ScriptFolder, {}, err.file(), "qelvoscript");
        recorder.ScriptOpened("run.lst", script);
        // The limit holds for the whole process, the test's own output included, so it is lifted
        // before anything is judged.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        EXPECT_NE(err.Text().find("warning: the session record"), std::string::npos) << err.Text();
    }
    {
        Capture err;
        fs::create_directory(folder.path() / "in-the-way.jsonl");
        // With Place::File the record goes to the path given here and not beside the script. That
        // path is a folder, so opening it for writing fails.
        SessionRecorder recorder(SomeFacts(), SessionRecorder::Place::File, folder.path() / "in-the-way.jsonl",
                                 err.file(), "qelvoscript");
        recorder.ScriptOpened("run.lst", script);
        recorder.Finish({0, "end of script or HALT", 0});
        const std::string t = err.Text();
        EXPECT_NE(t.find("in-the-way.jsonl cannot be written"), std::string::npos) << t;
        EXPECT_NE(t.find("the run goes on"), std::string::npos) << t;
    }
}

// A record file named on the command line says the program ran even when no script ever
// opened (a missing script): the script folder alone would not know where to write.
TEST(SessionRecord, ANamedFileGetsBothLinesWhenNoScriptOpened) {
    Folder folder;
    Capture err;
    SessionRecorder recorder(SomeFacts(), SessionRecorder::Place::File, folder.path() / "all.jsonl", err.file(),
                             "qelvoscript");
    // No ScriptOpened came before, so Finish has to write the start line as well as the end line,
    // and the list of scripts is empty.
    recorder.Finish({1, "ended by Abort", 0});
    const std::vector<std::string> lines = Lines(folder.path() / "all.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"record\":\"start\""), std::string::npos);
    EXPECT_NE(lines[1].find("\"scripts\":[]"), std::string::npos);
}

}  // namespace
}  // namespace qelvo::console
