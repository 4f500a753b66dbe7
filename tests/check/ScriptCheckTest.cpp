/*
 * Runs the script checker on small scripts in a temporary folder and compares its findings,
 * printed as lines of text, with the expected ones. CheckRig writes a script and passes a fake
 * media probe and the options to CheckScripts; Lines turns the result into strings, and ExpectEach
 * repeats that for a table of one-line scripts. The probe answers by file name without opening
 * anything, so picture and sound files need only exist. Files, probe answers and options must be
 * in place before the check runs. The messages are compared word for word, so rewording one in the
 * checker means changing it here too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "walk/ScriptCheck.h"
#include "engine/CommandWords.h"
#include "fakes/Fakes.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace qelvo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// Decodes nothing: answers by the file's name, and counts what it was asked.
class FakeProbe : public MediaProbe {
public:
    // Keyed by the bare name without its folder, so files of the same name in different folders
    // would get the same answer. A test fills the maps before it runs the check.
    std::map<std::string, PictureProbe> pictures;  // by file name; others decode
    std::map<std::string, WaveProbe> waves;        // by file name; others are 44100 Hz stereo
    // One entry per probe call, pictures and sounds together, so a count of 2 for a name means the
    // checker asked again instead of keeping the first answer.
    std::vector<std::string> asked;

    // The call is recorded before the lookup, so files set up to fail are counted as well. A name
    // not in the map decodes as a 2 by 2 picture with no error text.
    PictureProbe ProbePicture(const fs::path& file) override {
        asked.push_back(file.filename().string());
        const auto it = pictures.find(file.filename().string());
        if (it != pictures.end()) return it->second;
        return PictureProbe{true, 2, 2, ""};
    }
    // The second argument is ignored: whether a sound needs conversion is what the test put into
    // the map, not something worked out here. The default is one second of sound, 44100 frames at
    // 44100 Hz, which gives no finding.
    WaveProbe ProbeWave(const fs::path& file, int) override {
        asked.push_back(file.filename().string());
        const auto it = waves.find(file.filename().string());
        if (it != waves.end()) return it->second;
        WaveProbe w;
        w.ok = w.haveFormat = true;
        w.rate = 44100;
        w.channels = 2;
        w.frames = 44100;
        return w;
    }
};

// The findings as the report prints them, notes marked.
std::vector<std::string> Lines(const CheckResult& r) {
    std::vector<std::string> out;
    for (const CheckFinding& f : r.findings)
        out.push_back(f.file + ":" + std::to_string(f.line) + ": " + (f.note ? "not checked: " : "") + f.message);
    return out;
}

// Folder, probe and options live as long as the rig. A second Check on the same rig therefore sees
// the files written earlier and the options as last set, and probe.asked goes on growing.
struct CheckRig {
    TempFolder folder;
    FakeProbe probe;
    CheckOptions options;
    // Writes the script and then checks it by the same relative name, which relies on relative
    // names resolving inside the temporary folder while the rig lives. Files that the script calls
    // or plays must be written beforehand, since a missing one is itself a finding.
    CheckResult Check(const std::string& script, const std::string& name = "main.lst") {
        folder.Write(name, script);
        return CheckScripts(name, probe, options);
    }
    std::vector<std::string> Found(const std::string& script) { return Lines(Check(script)); }
};

// One finding expected for one line, or none ("").
struct LineCase {
    // The expected text leaves out the place: ExpectEach puts "main.lst:1: " in front of it, so a
    // row has to be a script whose finding falls on its first line.
    const char* line;
    const char* expected;
};

// A fresh rig per row keeps what the checker says once per check, such as the RAND finding, from
// being used up by an earlier row. a.bmp is there for rows that need an existing file; the fake
// probe accepts it as a sound as well as a picture.
void ExpectEach(const std::vector<LineCase>& cases, const CheckOptions& options = {}) {
    for (const LineCase& c : cases) {
        CheckRig rig;
        rig.options = options;
        rig.folder.Write("a.bmp", "x");
        const std::vector<std::string> found = rig.Found(c.line);
        if (std::string(c.expected).empty()) {
            EXPECT_TRUE(found.empty()) << c.line << " gave " << (found.empty() ? "" : found[0]);
        } else {
            // ASSERT_EQ returns from this helper, so a row with the wrong number of findings also
            // ends the rows after it. The index below needs the one element this guarantees.
            ASSERT_EQ(found.size(), 1u) << c.line;
            EXPECT_EQ(found[0], std::string("main.lst:1: ") + c.expected) << c.line;
        }
    }
}

// A guess depends on the length of the word and the number of edits. TETX has four letters, where
// one edit is allowed, and still gets TEXT, so a swap of two neighbouring letters counts as one
// edit. XYZZY has no command near enough and gets the finding without a guess.
TEST(CheckCommandWords, UnknownWordsAreFoundWithTheNearestCommand) {
    ExpectEach({
        {"PICTUR a.bmp", "unknown command word \"PICTUR\": the command does nothing; did you mean PICTURE?"},
        {"formatt 2", "unknown command word \"formatt\": the command does nothing; did you mean FORMAT?"},
        {"TETX hello", "unknown command word \"TETX\": the command does nothing; did you mean TEXT?"},
        {"STIMM a.wav", "unknown command word \"STIMM\": the command does nothing; did you mean STIM?"},
        {"XYZZY 1", "unknown command word \"XYZZY\": the command does nothing"},
        // A word of two letters is near too many others for a guess.
        {"QQ", "unknown command word \"QQ\": the command does nothing"},
        {"PIC a.bmp | REED 2", "unknown command word \"REED\": the command does nothing; did you mean READ?"},
        // The command an IF guards is a command too.
        {"IF 1 = 1 THEN MESAGE x", "unknown command word \"MESAGE\": the command does nothing; did you mean MESSAGE?"},
        {"IFYES THEN PLAYY a.wav", "unknown command word \"PLAYY\": the command does nothing; did you mean PLAY?"},
    });
}

// An empty script and items made of blanks between bars are no commands, so they give nothing.
// Letter case does not matter, quotes around a command word are taken off before it is looked up,
// and a label may have blanks before its colon.
TEST(CheckCommandWords, RemarksLabelsAndEveryWordOfTheTablePass) {
    ExpectEach({
        {"REM counts the trials", ""},
        {"rem lower case", ""},
        {"REMARK x", ""},
        {"COMMENT x", ""},
        {"NOTE x", ""},
        {"* second block", ""},
        {"// a remark", ""},
        {"# a remark", ""},
        {":START", ""},
        {"  :Trial2 | text hi", ""},
        {"$ X 5", ""},  // punctuation that is a command word
        {"^ A B", ""},
        {"sresponsetimelimit 3", ""},
        {"nTroubleshooting 1", ""},
        {"IFYES TEXT hi", ""},
        {"IFNO", ""},
        {"", ""},
        {"   |  | ", ""},
        {"\"TEXT\" hi", ""},
    });
}

TEST(CheckCommandWords, ACommandWordFromAVariableIsNotChecked) {
    CheckRig rig;
    const CheckResult r = rig.Check("%CMD hello");
    EXPECT_EQ(Lines(r), (std::vector<std::string>{"main.lst:1: not checked: command word built from variables: %CMD"}));
    // A note raises notChecked and leaves problems alone. ReportCheck gives status 0 when there
    // are notes but no problems, so a script that builds names from variables can still pass.
    EXPECT_EQ(r.problems, 0u);
    EXPECT_EQ(r.notChecked, 1u);
}

// Findings come by file name, then by line, whatever order the walk met them in: the called
// file's come first here, and a label found missing only after the walk sits at its line.
TEST(CheckOrder, FindingsAreSortedByFileThenLineAcrossFiles) {
    CheckRig rig;
    rig.folder.Write("a.lst", "BOGUSA\r\nEXIT\r\nBOGUSB\r\n");
    const CheckResult r = rig.Check("BOGUS1\r\nCALL NOWHERE a.lst\r\nBOGUS3\r\n");
    std::vector<std::string> places;
    // The first ": " comes after the line number, so "a.lst:3: unknown ..." is cut to "a.lst:3"
    // and the test does not depend on the messages.
    for (const std::string& line : Lines(r)) places.push_back(line.substr(0, line.find(": ")));
    EXPECT_EQ(places, (std::vector<std::string>{"a.lst:1", "a.lst:3", "main.lst:1", "main.lst:2", "main.lst:3"}))
        << ::testing::PrintToString(Lines(r));
}

// Calls SuggestCommandWord directly, without a script; an empty string means no guess. MULTIPY and
// DXSUND each lack one letter, and PICTURES has one too many. In the table, SEP becomes SET by one
// replacement, while WAXXT needs two edits to become WAIT, dropping an X and turning the other
// into I, which five letters allow.
TEST(CheckSuggestions, DistanceOneOrTwoOnly) {
    EXPECT_EQ(SuggestCommandWord("MULTIPY"), "MULTIPLY");
    EXPECT_EQ(SuggestCommandWord("DXSUND"), "DXSOUND");
    EXPECT_EQ(SuggestCommandWord("RNDOM"), "");  // RAND is three edits away
    EXPECT_EQ(SuggestCommandWord("PICTURES"), "PICTURE");
    // By length: none below 3 letters, one edit at 3 and 4, two from 5 on.
    const struct {
        const char* word;
        const char* suggestion;
    } cases[] = {
        {"WX", ""},   {"SEP", "SET"},   {"QXT", ""},        // 2 and 3 letters
        {"SETT", "SET"}, {"WAXX", ""},                      // 4: WAIT is two edits away
        {"WAXXT", "WAIT"}, {"WAXITT", "WAIT"}, {"WQXXQ", ""},  // 5 and 6
    };
    for (const auto& c : cases) EXPECT_EQ(SuggestCommandWord(c.word), c.suggestion) << c.word;
}

// Each finding says what the run does with the bad item, and that differs by command: WAIT takes
// the number at the front of "2s" and pauses 2 seconds, while READ with "x" waits without a limit.
// An item that is a variable gives nothing here, not even a note. FORMAT looks at its first word
// and ignores the rest, and the IF rows show that THEN may be left out.
TEST(CheckArguments, LayoutsOperatorsTimesAndLevels) {
    ExpectEach({
        {"FORMAT 2", ""},
        {"format four", ""},
        {"FORM bigone", ""},
        {"FORMAT 2 extra words", ""},
        {"FORMAT scriptselect", ""},
        {"FORMAT big", "FORMAT \"BIG\" is no layout: the screen is cleared and an error is shown"},
        {"FORMAT", "FORMAT without a layout name: the screen is cleared and an error is shown"},
        {"IF 1 <> 2 THEN TEXT x", ""},
        {"IF a not b THEN TEXT x", ""},
        {"IF 1 => 1 TEXT x", ""},
        {"IF 1 EQ 1 THEN TEXT x", "IF operator \"EQ\" is no operator: an error is shown and the command it guards never runs"},
        {"IF 1", "IF without an operator: an error is shown and the command it guards never runs"},
        {"IF %A = %B THEN TEXT x", ""},
        {"READ 2.5", ""},
        {"READ", ""},
        {"RD -1", ""},
        {"READ x", "READ time \"x\" is no number: the READ waits without a limit"},
        {"WAIT 0.25", ""},
        {"W 2s", "W time \"2s\" is no number: the pause lasts 2 seconds"},
        {"WAIT %PAUSE", ""},
        {"SRESPONSETIMELIMIT soon", "SRESPONSETIMELIMIT time \"soon\" is no number: STIM waits without a limit"},
        {"TROUBLE on", ""},
        {"TROUBLE -1", ""},
        {"TROUBLE 3", ""},
        {"TROUBLE maybe", "TROUBLE level \"maybe\" is no whole number: the level is left as it is"},
        {"TROUBLE 2.5", "TROUBLE level \"2.5\" is no whole number: the level is left as it is"},
        {"TROUBLE", "TROUBLE without a level changes nothing"},
    });
}

// /P takes an aspect and a value, and /I takes a line number and a text. The range includes both
// ends, so 100 passes and 101 does not. When items are missing, the message quotes just the
// switch, as in "TEXT /P: the value is no number".
TEST(CheckArguments, TextSwitchesTakeTheirItems) {
    ExpectEach({
        {"TEXT /P T 75 /P H 25 /P L 10 /P W 80 /S", ""},
        {"TEXT /Pos Top 100", ""},
        {"TEXT /I 0 first", ""},
        {"TEXT /P T abc", "TEXT /P T abc: the value is no number; the box is not moved"},
        {"TEXT /P T 101", "TEXT /P T 101: the value is outside 0 to 100; the box is not moved"},
        {"TEXT /P X 50", "TEXT /P X 50: the aspect is none of T, H, L, W; the box is not moved"},
        {"TEXT hello /P", "TEXT /P: the value is no number; the box is not moved"},
        {"TEXT /I", "TEXT /I: the line number is no whole number; nothing is inserted"},
        {"TEXT /I 2.5 x", "TEXT /I 2.5: the line number is no whole number; nothing is inserted"},
        // The items a switch takes are not switches of their own: "/P" here is the text inserted.
        {"TEXT /I 1 /P", ""},
        {"TEXT /P T %TOP", ""},
    });
}

TEST(CheckLabels, LabelsAreFoundAsAJumpFindsThem) {
    CheckRig rig;
    const std::vector<std::string> found = rig.Found(
        ":top\r\n"
        "  :Second,x\r\n"
        ":third word\r\n"
        "GOTO TOP | GOTO :top | GOTO second | GOTO THIRD | GOTO . | GOTO\r\n"
        "CALL Sub . a b\r\n"
        ":SUB\r\n"
        "IF 1 = 1 THEN GOTO NOWHERE\r\n"
        "GOTO %NEXT\r\n");
    EXPECT_EQ(found, (std::vector<std::string>{
                         "main.lst:7: label :NOWHERE is not defined in main.lst",
                         "main.lst:8: not checked: label built from variables: %NEXT",
                     }));
}

TEST(CheckLabels, ScriptsReachedByNameAreWalkedOnceEach) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows matches letter case itself: the same script named in two spellings is not yet known as one";
#endif
    CheckRig rig;
    rig.folder.Write("sub.lst", ":RUN\r\nXYZZY\r\nCALL BACK main.lst\r\nEXIT\r\n");
    rig.folder.Write("other.lst", "TEXT only\r\n");
    // sub.lst is reached twice in two spellings, yet its XYZZY is reported once, and the finding
    // for the missing label uses the spelling on disk. The jump from sub.lst back to :BACK in
    // main.lst must neither start a second walk nor give a finding.
    const CheckResult r = rig.Check(
        ":BACK\r\n"
        "CALL Run sub.lst 5 x\r\n"
        "CALL Gone SUB.LST\r\n"   // found case-blind, but has no such label
        "GOTO . other.lst\r\n"
        "GOTO . missing.lst\r\n"
        "CALL START %SCRIPT\r\n");
    EXPECT_EQ(Lines(r), (std::vector<std::string>{
                            "main.lst:3: label :GONE is not defined in sub.lst",
                            "main.lst:5: script file \"missing.lst\" does not exist",
                            "main.lst:6: not checked: script name built from variables: %SCRIPT",
                            "sub.lst:2: unknown command word \"XYZZY\": the command does nothing",
                        }));
    // main.lst, sub.lst and other.lst. The missing script and the one named by a variable are not
    // counted.
    EXPECT_EQ(r.scripts, 3u);
}

TEST(CheckLabels, ScriptsThatCallThemselvesAndLabelsThatNameThemselvesEnd) {
    CheckRig rig;
    rig.folder.Write("b.lst", "CALL . main.lst\r\nGOTO LOOP main.lst\r\n");
    // Each of these jumps leads back into a script that is already being walked, so a walk that
    // did not remember where it had been would go on for ever.
    const CheckResult r = rig.Check(
        ":LOOP | GOTO LOOP\r\n"
        "CALL LOOP main.lst\r\n"
        "CALL . ./main.lst\r\n"
        "GOTO . b.lst\r\n"
        "GOTO :SELF | :SELF\r\n");
    // ":SELF" after a bar is no label line: only the first item or word of a line is.
    EXPECT_EQ(Lines(r), (std::vector<std::string>{"main.lst:5: label :SELF is not defined in main.lst"}));
    // "main.lst" and "./main.lst" count as one script; b.lst is the second.
    EXPECT_EQ(r.scripts, 2u);
}

TEST(CheckMedia, MissingAndUndecodableFilesAreNamed) {
    CheckRig rig;
    for (const char* f : {"face.bmp", "broken.bmp", "tone.wav", "slow.wav", "bad.wav", "pics/a.bmp", "snd/b.wav"})
        rig.folder.Write(f, "x");
    // The checker appends the probe's own error text to its finding, so the picture's name appears
    // twice in the expected line.
    rig.probe.pictures["broken.bmp"] = PictureProbe{false, 0, 0, "Cannot show the picture file broken.bmp: bad"};
    WaveProbe slow;
    // The file is usable, but the conversion is a finding all the same. Its length is frames
    // divided by rate: 33075 / 22050 = 1.500 s.
    slow.ok = slow.haveFormat = slow.needsConversion = true;
    slow.rate = 22050;
    slow.channels = 1;
    slow.frames = 33075;
    rig.probe.waves["slow.wav"] = slow;
    WaveProbe bad;
    // ok is not set here, but haveFormat is, so the finding adds what the header claims after the
    // error: 1073741820 frames / 44100 Hz = 24347.887 s.
    bad.haveFormat = true;
    bad.rate = 44100;
    bad.channels = 2;
    bad.frames = 1073741820;
    bad.error = "it is truncated";
    rig.probe.waves["bad.wav"] = bad;
    // The last item of PIC and PLAY here names a folder, with or without a slash or backslash at
    // its end. In DXSOUND, -6 belongs to /DB and must not be looked up as a file, while an item
    // that is no subcommand is taken as a sound to load. A missing file has a different outcome by
    // command: PLAY stays silent, DXSOUND ends the run.
    const std::vector<std::string> found = rig.Found(
        "PIC face.bmp | PIC broken.bmp | PIC gone.bmp | PIC\r\n"
        "PIC a.bmp 1 pics | PIC a.bmp 2 pics\\ | PIC A.BMP 1 PICS/\r\n"
        "PLAY tone.wav | STIM slow.wav | INSTRUCT bad.wav | S gone.wav | PLAY b.wav snd\\\r\n"
        "DXSOUND tone.wav /LOOP /DB -6 /left /PLAY lost.wav /LOPP\r\n"
        "PIC %FACE | PLAY %1.wav | DXSOUND %NOISE /STOP | STIM\r\n");
    EXPECT_EQ(found, (std::vector<std::string>{
                         "main.lst:1: picture file \"broken.bmp\" does not decode: Cannot show the picture file "
                         "broken.bmp: bad",
                         "main.lst:1: picture file \"gone.bmp\" does not exist",
                         "main.lst:1: PIC names no picture file: \"File does not exist\" is shown",
                         "main.lst:3: sound file \"slow.wav\" (22050 Hz, 1 channel, 1.500 s) is converted to the "
                         "device rate of 44100 Hz when it is loaded",
                         "main.lst:3: sound file \"bad.wav\" does not decode: it is truncated (its header says 44100 "
                         "Hz, 2 channels, 24347.887 s)",
                         "main.lst:3: sound file \"gone.wav\" does not exist: nothing plays",
                         "main.lst:4: sound file \"lost.wav\" does not exist: loading it ends the run",
                         "main.lst:4: DXSOUND \"/LOPP\" is no subcommand and no file: loading it as a sound ends the run",
                         "main.lst:5: not checked: picture name built from variables: %FACE",
                         "main.lst:5: not checked: sound name built from variables: %1.wav",
                         "main.lst:5: not checked: sound name built from variables: %NOISE",
                         "main.lst:5: STIM names no sound file: nothing plays",
                     }));
    // Each file is decoded once, however often it is named.
    EXPECT_EQ(std::count(rig.probe.asked.begin(), rig.probe.asked.end(), "a.bmp"), 1);
    // PLAY and DXSOUND both name tone.wav, so the kept answer is shared between commands.
    EXPECT_EQ(std::count(rig.probe.asked.begin(), rig.probe.asked.end(), "tone.wav"), 1);
}

// A decoder's reason is a message, not a word of the script: it is shown whole, with the
// size the file claims at its end.
TEST(CheckMedia, ADecodersReasonIsShownWhole) {
    CheckRig rig;
    rig.folder.Write("cut.png", "x");
    rig.folder.Write("cut.wav", "x");
    // At 92 characters this is longer than the 80 at which an overlong script word is cut with
    // "...", so it shows that the cut is not applied to reasons.
    const std::string why =
        "Cannot show the picture file cut.png: Unable to read image data (it claims 400 x 300 pixels)";
    rig.probe.pictures["cut.png"] = PictureProbe{false, 0, 0, why};
    // haveFormat is not set here, unlike for bad.wav above, and the expected line ends with the
    // error and has no "its header says" part.
    WaveProbe cut;
    cut.error = "it is truncated: its data chunk claims 4294967280 bytes but the file holds 4000 bytes";
    rig.probe.waves["cut.wav"] = cut;
    EXPECT_EQ(rig.Found("PIC cut.png | PLAY cut.wav\r\n"),
              (std::vector<std::string>{"main.lst:1: picture file \"cut.png\" does not decode: " + why,
                                        "main.lst:1: sound file \"cut.wav\" does not decode: " + cut.error}));
}

TEST(CheckMedia, NamesAreTakenFromTheScriptsFolderWithWindowsSpelling) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows matches letter case and both separators itself: names come back as written";
#endif
    CheckRig rig;
    // The case on disk differs from both scripts' spelling, and the scripts use backslashes, so
    // each name has to be matched part by part below the folder of the script. Part2.LST is found
    // the same way from "part2.lst".
    rig.folder.Write("exp/Sounds/Tone.WAV", "x");
    rig.folder.Write("exp/Part2.LST", "PLAY sounds\\tone.wav\r\n");
    rig.folder.Write("exp/main.lst", "PLAY SOUNDS\\TONE.WAV | GOTO . part2.lst\r\n");
    rig.folder.Write("tone.wav", "x");
    rig.folder.Write("exp2/main.lst", "PLAY tone.wav\r\n");  // beside the program, not the script
    const CheckResult r = CheckScripts("exp/main.lst", rig.probe, rig.options);
    EXPECT_EQ(Lines(r), (std::vector<std::string>{}));
    EXPECT_EQ(r.scripts, 2u);
    // The script's own name is given with a backslash and comes back as "exp2/main.lst". The
    // tone.wav one folder up must not satisfy the PLAY.
    EXPECT_EQ(Lines(CheckScripts("exp2\\main.lst", rig.probe, rig.options)),
              (std::vector<std::string>{"exp2/main.lst:1: sound file \"tone.wav\" does not exist: nothing plays"}));
}

TEST(CheckBadInput, TheScriptItselfCannotBeRead) {
    CheckRig rig;
    // A folder with a script's extension: its name passes, so it has to be refused because it
    // cannot be read as a file.
    fs::create_directories(rig.folder.path() / "folder.lst");
    for (const char* name : {"missing.lst", "folder.lst", ""}) {
        const CheckResult r = CheckScripts(name, rig.probe, rig.options);
        EXPECT_FALSE(r.readable) << name;
        std::ostringstream out, err;
        // Status 2 stands for a script that could not be read, apart from 1 for findings and 0 for
        // none. The message goes to the error stream and the report stays empty.
        EXPECT_EQ(ReportCheck(r, name, out, err), 2) << name;
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find(name), std::string::npos) << err.str();
    }
    EXPECT_EQ(Lines(rig.Check("TEXT x", "run.lst.bak")),
              (std::vector<std::string>{"run.lst.bak:0: the name does not end in .lst or .txt, so a run refuses it"}));
    EXPECT_TRUE(Lines(rig.Check("TEXT x", "RUN.TXT")).empty());
}

// The check reads scripts as the run does, through the file port: a port that sees every
// read sees the check's, and one that faults a read makes the script unreadable for it too.
TEST(CheckBadInput, ScriptsAreReadThroughTheFilePort) {
    CheckRig rig;
    test::FaultyFiles files;
    // The options hold a plain pointer to a local object, so files has to outlive each check made
    // with them.
    rig.options.files = &files;
    rig.folder.Write("sub.lst", "TEXT from sub\r\n");
    const std::string main = "CALL . sub.lst\r\nTEXT x\r\n";
    const CheckResult whole = rig.Check(main);
    EXPECT_EQ(whole.scripts, 2u);
    // The text after << is built only if the expectation fails, so [0] is not taken from an empty
    // vector.
    EXPECT_TRUE(Lines(whole).empty()) << Lines(whole)[0];
    EXPECT_GE(files.reads, 2) << "both scripts are read through the port";
    // From here on the port faults the read. main.lst cannot be read, so the walk does not get as
    // far as sub.lst and a single finding remains.
    files.shortRead = 4;
    EXPECT_EQ(Lines(rig.Check(main)),
              (std::vector<std::string>{"main.lst:0: the script file cannot be read: Cannot read script file main.lst: "
                                        "Input/output error"}));
}

TEST(CheckBadInput, ABinaryFileEndsAtItsFirstNulByte) {
    CheckRig rig;
    std::string binary = "\x89PNG-ish\x01\x02\xFF\xFE";
    binary += '\n';
    // The explicit length of 15 keeps the bytes after the first NUL, where a plain literal would
    // end. The literal is split after \x7F because E is a hex digit and would be read as part of
    // the escape.
    binary += std::string("\x7F" "ELF\0\0\0\x02garbage", 15);
    // 37 is odd, so any 256 steps in a row run through every byte value, line ends and NUL
    // included. These bytes come after the first NUL and must add no findings.
    for (int i = 0; i < 1000; ++i) binary += static_cast<char>((i * 37) & 0xFF);
    binary = "GOTO BEYOND\r\n" + binary + "\r\n:BEYOND\r\n";
    const std::vector<std::string> found = rig.Found(binary);
    // The label past the NUL byte is not known, so the jump to it is not judged either way.
    EXPECT_EQ(found, (std::vector<std::string>{
                         "main.lst:2: unknown command word \"\\x89PNG-ish\\x01\\x02\\xFF\\xFE\": the command does nothing",
                         "main.lst:3: holds a NUL byte, so this is no text script; the rest of the file is not checked",
                     }));
}

TEST(CheckBadInput, AHugeSparseScriptStopsAtItsHoleAtOnce) {
    CheckRig rig;
    rig.folder.Write("huge.lst", "TEXT fine\r\nXYZZY\r\n");
    // A gigabyte that takes no room on disk: the hole reads as NUL bytes.
    fs::resize_file(rig.folder.path() / "huge.lst", std::uintmax_t{1} << 30);
    const CheckResult r = CheckScripts("huge.lst", rig.probe, rig.options);
    EXPECT_EQ(Lines(r), (std::vector<std::string>{
                            "huge.lst:2: unknown command word \"XYZZY\": the command does nothing",
                            "huge.lst:3: holds a NUL byte, so this is no text script; the rest of the file is not checked",
                        }));
}

TEST(CheckBadInput, LongLinesAreCutAndFindingsCapped) {
    CheckRig rig;
    rig.options.longestLine = 1024;
    rig.options.mostFindingsPerFile = 3;
    // "TEXT " and 5000 letters make 5005 bytes; the line end is not counted in the message.
    std::string script = "TEXT " + std::string(5000, 'a') + "\r\n";
    for (int i = 0; i < 10; ++i) script += "XYZZY\r\n";
    const CheckResult r = rig.Check(script);
    const std::vector<std::string> found = Lines(r);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0], "main.lst:1: the line is 5005 bytes long; only its first 1024 are checked");
    EXPECT_EQ(found[2], "main.lst:3: unknown command word \"XYZZY\": the command does nothing");
    EXPECT_EQ(found[3], "main.lst:3: 8 more findings in this file are not listed");
    // Findings that are not listed still count as problems; the line that sums them up does not.
    EXPECT_EQ(r.problems, 11u);
}

TEST(CheckBadInput, LabelsAndJumpsAreBoundedToo) {
    CheckRig rig;
    rig.options.mostLabelsPerFile = 2;
    rig.options.mostLabelUses = 3;
    // The third label passes the limit of 2, and from then on no jump into this file is judged, so
    // NOWHERE gives no finding. GOTO Q is the fourth jump and brings the second note; GOTO R adds
    // no further one.
    const CheckResult r = rig.Check(":A\r\n:B\r\n:C\r\nGOTO A | GOTO B | GOTO NOWHERE | GOTO Q | GOTO R\r\n");
    EXPECT_EQ(Lines(r), (std::vector<std::string>{
                            "main.lst:3: not checked: more than 2 labels: jumps into this file are not checked",
                            "main.lst:4: not checked: more than 3 jumps: labels of further ones are not checked",
                        }));
    rig.options.mostLabelsPerFile = 100;
    EXPECT_EQ(Lines(rig.Check(":A\r\nGOTO A | GOTO B | GOTO C | GOTO D\r\n")),
              (std::vector<std::string>{
                  "main.lst:2: not checked: more than 3 jumps: labels of further ones are not checked",
                  "main.lst:2: label :B is not defined in main.lst",
                  "main.lst:2: label :C is not defined in main.lst",
              }));
}

TEST(CheckBadInput, LineEndsAndTheEndOfFileByteAreTheInterpreters) {
    // The byte 1A ends the script for the interpreter, so the unknown word behind it is not looked
    // at.
    ExpectEach({{"TEXT one\x1AXYZZY after the end of the file", ""}});
    CheckRig rig;
    // A run skips a byte-order mark at the start, so the label behind it is found.
    EXPECT_EQ(rig.Found("\xEF\xBB\xBF:START | XYZZY\r\nGOTO START\r\n"),
              (std::vector<std::string>{
                  "main.lst:1: unknown command word \"XYZZY\": the command does nothing",
              }));
    EXPECT_EQ(rig.Found("TEXT a\r\n\r\nTEXT b\rTEXT c\nXYZZY\r\n"),
              (std::vector<std::string>{"main.lst:5: unknown command word \"XYZZY\": the command does nothing"}));
}

// The check reads a script as the run does, whole; a line of many megabytes is looked at
// only to the limit, and the lines after it are checked as usual.
TEST(CheckBadInput, ALineOfManyMegabytesIsCheckedOnlyToTheLimit) {
    CheckRig rig;
    // 16 << 20 is 16777216 bytes, and the limit in the options' default is 1 << 20 = 1048576. What
    // is kept is one huge unknown word, shown by its first 80 letters and "...". The last line has
    // no line end and is checked all the same.
    const std::string script = std::string(std::size_t{16} << 20, 'x') + "\r\nXYZZY last";
    const std::vector<std::string> found = rig.Found(script);
    EXPECT_EQ(found, (std::vector<std::string>{
                         "main.lst:1: the line is 16777216 bytes long; only its first 1048576 are checked",
                         "main.lst:1: unknown command word \"" + std::string(80, 'x') + "...\": the command does nothing",
                         "main.lst:2: unknown command word \"XYZZY\": the command does nothing",
                     }));
}

TEST(CheckReport, SortedByFileAndLineWithTheStatus) {
    CheckRig rig;
    rig.folder.Write("a_sub.lst", "XYZZY\r\n");
    const CheckResult r = rig.Check("GOTO LOST\r\nCALL . a_sub.lst\r\nPICTUR x\r\n");
    std::ostringstream out, err;
    // Status 1 means findings. They go to the output stream and the count to the error stream, so
    // the list can be redirected by itself.
    EXPECT_EQ(ReportCheck(r, "main.lst", out, err), 1);
    EXPECT_EQ(out.str(),
              "a_sub.lst:1: unknown command word \"XYZZY\": the command does nothing\n"
              "main.lst:1: label :LOST is not defined in main.lst\n"
              "main.lst:3: unknown command word \"PICTUR\": the command does nothing; did you mean PICTURE?\n");
    EXPECT_EQ(err.str(), "check of main.lst: 3 findings in 2 script files; 0 names built from variables not checked\n");

    // Names built from variables are listed, but are no findings.
    std::ostringstream out2, err2;
    // A note by itself leaves the status at 0, though it is still printed in the list.
    EXPECT_EQ(ReportCheck(rig.Check("PIC %F\r\nTEXT fine\r\n"), "main.lst", out2, err2), 0);
    EXPECT_EQ(out2.str(), "main.lst:1: not checked: picture name built from variables: %F\n");
}

// Every number item a command reads, one row per command and item kind: a literal that is
// no such number is what the run silently ignores or clamps.
TEST(CheckNumbers, EveryNumberItemThatIsNoNumberIsFound) {
    // Without a seed the RAND rows would also give the finding that every run draws the same
    // sequence, and each row may have one at most.
    CheckOptions seeded;
    seeded.seedGiven = true;
    ExpectEach(
        {
            {"DXSOUND a.bmp /DB -6", ""},
            {"DXSOUND a.bmp /DB -20dB", "DXSOUND /DB \"-20dB\" is no number: the slot's level is left as it is"},
            {"BKGRND a.bmp /db loud /PLAY", "BKGRND /DB \"loud\" is no number: the slot's level is left as it is"},
            {"DXSOUND a.bmp /DB %LEVEL", ""},
            {"MONO 10 20", ""},
            {"MONO 10.5 10", "MONO left level \"10.5\" is no whole number from 0 to 50: the attenuator is left as it is"},
            {"MONO 10 60", "MONO right level \"60\" is outside 0 to 50: it is taken as 50"},
            {"LEFT abc", "LEFT level \"abc\" is no whole number from 0 to 50: the attenuator is left as it is"},
            {"RIGHT -5", "RIGHT level \"-5\" is outside 0 to 50: it is taken as 0"},
            {"LEFT", ""},
            {"RIGHT %ATT", ""},
            {"SUM X 1 2 3.5", ""},
            {"SUM X 1 2x", "SUM operand \"2x\" is no number: it is left out of the sum"},
            {"ADD X %A 2x", "ADD operand \"2x\" is no number: it is left out of the sum"},
            {"MUL X 2 three", "MUL operand \"three\" is no number: it is left out of the product"},
            {"DIV X 6 2", ""},
            {"DIV X six 2", "DIV dividend \"six\" is no number: nothing is stored"},
            {"DIV X 6 two", "DIV divisor \"two\" is no number: nothing is stored"},
            {"INC N 2", ""},
            {"INC N", ""},
            {"INC N 1.5", "INC step \"1.5\" is no whole number: the step is 1"},
            {"RAND 10", ""},
            {"RAND PICK 2", "RAND range \"PICK\" is no whole number: nothing is drawn and RAND keeps its value"},
            {"RAND %N", ""},
            // Behind a condition, as everywhere.
            {"IF 1 = 1 THEN LEFT x", "LEFT level \"x\" is no whole number from 0 to 50: the attenuator is left as it is"},
        },
        seeded);
}

TEST(CheckNumbers, ARandWithoutASeedIsSaidOnce) {
    CheckRig rig;
    const std::string finding =
        "main.lst:2: RAND: every run draws the same sequence; give --seed N (or --seed random) per subject";
    EXPECT_EQ(rig.Found("TEXT x\r\nRAND 4 | RAND 4\r\nRAND 2\r\n"), (std::vector<std::string>{finding}));
    rig.options.seedGiven = true;
    EXPECT_TRUE(rig.Found("TEXT x\r\nRAND 4 | RAND 4\r\n").empty());
}

// A comma inside an unquoted item splits it: in a result's fields always, elsewhere where it
// stands between two digits (a decimal comma).
TEST(CheckCommas, ACommaThatSplitsAnItemIsFound) {
    // In "a, b,c" the comma followed by a blank is an ordinary separator, and only "b,c" is
    // reported. "a.bmp,2" passes because PIC has no result fields and the comma does not stand
    // between two digits. Items in quotes, items made of variables and remarks are left alone.
    ExpectEach({
        {"SAVE out.txt Anna M,S2", "SAVE: the comma in \"M,S2\" splits it into two items; put the item in quotes if it is one"},
        {"OUTPUT out.txt \"M,S2\" 3", ""},
        {"SAVE out.txt a, b,c", "SAVE: the comma in \"b,c\" splits it into two items; put the item in quotes if it is one"},
        {"SET X 0,5", "SET: the comma in \"0,5\" splits it into two items; put the item in quotes if it is one"},
        {"SET X 0.5", ""},
        {"PIC a.bmp,2", ""},
        {"SAVE out.txt %NAME,%CODE", ""},
        {"REM 1,5 is fine in a remark", ""},
    });
}

TEST(CheckResults, AResultFileThatCannotBeAppendedToEndsTheRun) {
    CheckRig rig;
    fs::create_directories(rig.folder.path() / "results.txt");
    rig.folder.Write("sub/old.txt", "1\t\r\n");
    // sub/new.txt does not exist, but its folder does, so SAVE could create it and there is
    // nothing to report.
    EXPECT_EQ(rig.Found("SAVE results.txt a\r\n"
                        "SAVE nofolder/out.txt a\r\n"
                        "SAVE sub/old.txt a | SAVE sub/new.txt a | SAVE %FILE a\r\n"),
              (std::vector<std::string>{
                  "main.lst:1: result file \"results.txt\" is a folder: SAVE would end the run",
                  "main.lst:2: result file \"nofolder/out.txt\" is in a folder that does not exist (nofolder): SAVE "
                  "would end the run",
                  "main.lst:3: not checked: result file name built from variables: %FILE",
              }));
    EXPECT_EQ(rig.folder.Read("sub/old.txt"), "1\t\r\n");  // the check writes nothing
    EXPECT_FALSE(rig.folder.Exists("sub/new.txt"));
}

#if !defined(_WIN32)
TEST(CheckResults, AFifoOrAReadOnlyFileIsNoResultFile) {
    CheckRig rig;
    // Opening a FIFO for writing can wait until someone reads from it, so the finding has to come
    // from the file's type; a check that tried to open it could hang here.
    ASSERT_EQ(mkfifo((rig.folder.path() / "pipe.txt").c_str(), 0600), 0);
    rig.folder.Write("locked.txt", "");
    fs::permissions(rig.folder.path() / "locked.txt", fs::perms::owner_read | fs::perms::group_read);
    std::vector<std::string> expected = {
        "main.lst:1: result file \"pipe.txt\" is no regular file (a FIFO or a device): SAVE would end the run"};
    // Whoever may write to any file (root) appends to a read-only one too.
    if (!std::ofstream(rig.folder.path() / "locked.txt", std::ios::app))
        expected.push_back("main.lst:2: result file \"locked.txt\" cannot be appended to (it is read-only): SAVE would "
                           "end the run");
    EXPECT_EQ(rig.Found("SAVE pipe.txt a\r\nSAVE locked.txt a\r\n"), expected);
}
#endif

}  // namespace
}  // namespace qelvo
