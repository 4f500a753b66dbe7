#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/CommandTable.h"
#include "engine/InterpreterState.h"
#include "engine/TextTools.h"
#include "fakes/Fakes.h"
#include "walk/LiteralMedia.h"
#include "walk/ScriptCheck.h"
#include "system/SystemFiles.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;
using Files = std::set<std::string>;

std::string Canonical(const fs::path& p) {
    std::error_code ec;
    const fs::path c = fs::canonical(p, ec);
    return ec ? std::string() : c.string();
}

// The run's file port, recording every file a read opens that exists. A result file is
// appended to, not read: it is left out.
class RecordingFiles : public SystemFiles {
public:
    fs::path ForReading(const std::string& name) override {
        const fs::path p = SystemFiles::ForReading(name);
        if (const std::string c = Canonical(p); !c.empty()) opened_.insert(c);
        return p;
    }
    AppendResult Append(const std::string& name, const std::vector<std::string_view>& pieces,
                        const AppendOptions& options) override {
        AppendResult result = SystemFiles::Append(name, pieces, options);
        appended_.insert(Canonical(SystemFiles::ForReading(name)));
        return result;
    }
    Files Opened() const {
        Files read = opened_;
        for (const std::string& f : appended_) read.erase(f);
        return read;
    }

private:
    Files opened_, appended_;
};

// The check's decoders, recording what they are asked to decode; everything decodes.
class RecordingProbe : public MediaProbe {
public:
    Files asked;
    PictureProbe ProbePicture(const fs::path& file) override {
        asked.insert(Canonical(file));
        return PictureProbe{true, 2, 2, ""};
    }
    WaveProbe ProbeWave(const fs::path& file, int) override {
        asked.insert(Canonical(file));
        WaveProbe w;
        w.ok = w.haveFormat = true;
        w.rate = 44100;
        w.channels = 2;
        w.frames = 4410;
        return w;
    }
};

// The names each kind of file item is written with, and what is joined to them.
struct Naming {
    std::string name, with;
    bool opens = true;  // false: the items name no file the run opens
};

std::vector<Naming> NamingsFor(const FileItems& file) {
    switch (file.kind) {
        case FileKind::Picture:
            return {{"a.bmp", ""}, {"A.BMP", ""}, {"pics\\a.bmp", ""}, {"a.bmp", "pics"}, {"a.bmp", "pics\\"},
                    {"a.bmp", "pics/"}, {"A.bmp", "PICS"}};
        case FileKind::Sound:
            if (file.join == FileJoin::Prefix) return {{"x.wav", ""}, {"x.wav", "snd\\"}, {"x.wav", "snd/"}, {"X.WAV", "SND\\"}};
            return {{"x.wav", ""}, {"snd\\x.wav", ""}, {"SND/X.wav", ""}};
        case FileKind::SlotList:
            // The value of /DB is never a name, whatever it holds.
            return {{"x.wav", ""}, {"/DB -6 x.wav", ""}, {"x.wav /LOOP /DB -6 /LEFT snd\\x.wav /PLAY", ""},
                    {"/db x.wav", "", false}};
        case FileKind::Script: return {{"sub.lst", ""}, {".", "", false}, {"SUB.LST", ""}, {"dir\\sub.lst", ""}};
        // Appended to, never read: no reader opens it.
        case FileKind::Result: return {{"out.txt", "", false}};
        case FileKind::None: break;
    }
    return {};
}

// A command of `word` whose file items hold `n`, the items between them "1" (a box, a label ".").
std::string CommandFor(const std::string& word, const CommandSpec& spec, const Naming& n) {
    const FileItems& file = spec.file;
    const int last = n.with.empty() ? file.name : std::max(file.name, file.with);
    std::string command = word;
    for (int k = 2; k <= last; ++k) {
        command += ' ';
        if (k == file.name)
            command += n.name;
        else if (k == file.with)
            command += n.with;
        else
            command += k == spec.label ? "." : "1";
    }
    return command;
}

// The command alone, and guarded by IF and IFYES with and without THEN, one inside the
// other in both orders, and with THEN after the command (the items of a guard may be built
// from variables).
std::vector<std::string> Guarded(const std::string& command) {
    return {command,
            "IF 1 = 1 THEN " + command,
            "IF 1 = 1 " + command,
            "ifyes then " + command,
            "IFYES " + command,
            "IF 1 = 1 THEN IFYES THEN " + command,
            "IFYES IF 1 = 1 THEN " + command,
            "SET V 1 | IF %V = 1 " + command + " THEN"};
}

struct Readers {
    Files run, check, readAhead;
};

Readers ReadAll(const std::string& line) {
    Readers r;
    RecordingFiles files;
    test::Rig rig(files);
    for (const char* f : {"a.bmp", "pics/a.bmp", "x.wav", "snd/x.wav", "sub.lst", "dir/sub.lst"})
        rig.folder.Write(f, f == std::string("sub.lst") || f == std::string("dir/sub.lst") ? "REM reached\r\n" : "x");
    rig.folder.Write("test.lst", line + "\r\n");
    const std::string top = Canonical("test.lst");
    {
        RecordingProbe probe;
        const CheckResult check = CheckScripts("test.lst", probe);
        r.check = probe.asked;
        for (const std::string& s : check.scriptFiles) r.check.insert(Canonical(s));
    }
    {
        const LiteralMedia media = FindLiteralMedia("test.lst");
        for (const auto* list : {&media.pictures, &media.sounds, &media.scripts})
            for (const fs::path& p : *list) r.readAhead.insert(Canonical(p));
    }
    rig.state().sYesNo = "yes";
    rig.state().sResponseTimeLimit = "0";
    rig.Run(line + "\r\n");
    r.run = files.Opened();
    for (Files* s : {&r.run, &r.check, &r.readAhead}) s->erase(top);
    return r;
}

std::string Shown(const Files& files) {
    std::string out;
    for (const std::string& f : files) out += " " + fs::path(f).filename().string() + "(" + fs::path(f).parent_path().filename().string() + ")";
    return out.empty() ? " nothing" : out;
}

// Every word of every row of the command table that names a file, so that a new row or
// synonym is covered without a line here: the check probes exactly what the run opens, and
// the read-ahead reads nothing the run does not.
TEST(ThreeReaders, TheCheckProbesWhatTheRunOpensAndTheReadAheadNoMore) {
    int lines = 0;
    for (const CommandRow& row : CommandTable()) {
        if (row.spec.file.kind == FileKind::None) continue;
        const std::vector<std::string> words = row.match == CommandRow::List ? Words(row.words) : std::vector<std::string>{row.words};
        for (const std::string& word : words) {
            for (const Naming& n : NamingsFor(row.spec.file)) {
                for (const std::string& line : Guarded(CommandFor(word, row.spec, n))) {
                    const Readers r = ReadAll(line);
                    ++lines;
                    EXPECT_EQ(r.check, r.run) << line << "\n  run:" << Shown(r.run) << "\n  check:" << Shown(r.check);
                    for (const std::string& f : r.readAhead) {
                        EXPECT_TRUE(r.run.count(f)) << line << ": read ahead but not opened: " << f;
                    }
                    // Literal names, all of them there: the run opens something.
                    // A THEN after the command is an item of it (PLAY takes it as its prefix).
                    if (!line.ends_with(" THEN")) {
                        EXPECT_EQ(r.run.empty(), !n.opens) << line;
                    }
                }
            }
        }
    }
    EXPECT_GT(lines, 0);
}

// What a run refused before mends: the read-ahead found nothing behind a condition whose
// THEN comes last.
TEST(ThreeReaders, TheReadAheadFindsACommandGuardedWithTheThenAtTheEnd) {
    const Readers r = ReadAll("SET V 1 | IF %V = 1 PIC a.bmp THEN");
    ASSERT_EQ(r.run.size(), 1u);
    EXPECT_EQ(r.readAhead, r.run);
    EXPECT_EQ(r.check, r.run);
}

// A line of exactly the run's limit of conditions runs; one more is refused, by the run and
// by the check alike.
TEST(ThreeReaders, TheCheckRefusesNestedConditionsWhereTheRunDoes) {
    const int limit = InterpreterState::kNestedConditionDepth;
    for (const int depth : {limit - 1, limit, limit + 1}) {
        std::string line;
        for (int k = 0; k < depth; ++k) line += "IF 1 = 1 THEN ";
        line += "PIC a.bmp";
        const Readers r = ReadAll(line);
        const bool runs = depth <= limit;
        EXPECT_EQ(r.run.size(), runs ? 1u : 0u) << depth;
        EXPECT_EQ(r.check, r.run) << depth;
        test::TempFolder folder;
        folder.Write("a.bmp", "x");
        folder.Write("main.lst", line + "\r\n");
        RecordingProbe probe;
        const CheckResult check = CheckScripts("main.lst", probe);
        EXPECT_EQ(check.problems, runs ? 0u : 1u) << depth;
        if (!runs) {
            ASSERT_EQ(check.findings.size(), 1u);
            EXPECT_EQ(check.findings[0].message, "conditions nested more than 100 deep: a run refuses the command");
        }
    }
}

// The same script reached under a second name (a hard link) is one script: walked once,
// its findings reported once.
TEST(ThreeReaders, AScriptReachedUnderASecondNameIsWalkedOnce) {
    test::TempFolder folder;
    folder.Write("sub.lst", "XYZZY\r\nPIC a.bmp\r\n");
    folder.Write("a.bmp", "x");
    std::error_code ec;
    fs::create_hard_link(folder.path() / "sub.lst", folder.path() / "again.lst", ec);
    if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
    folder.Write("main.lst", "CALL . sub.lst\r\nCALL . again.lst\r\nCALL . ./SUB.LST\r\n");
    RecordingProbe probe;
    const CheckResult check = CheckScripts("main.lst", probe);
    EXPECT_EQ(check.scripts, 2u);
    ASSERT_EQ(check.problems, 1u);
    EXPECT_EQ(check.findings[0].message, "unknown command word \"XYZZY\": the command does nothing");
    const LiteralMedia media = FindLiteralMedia("main.lst");
    EXPECT_EQ(media.scripts.size(), 2u);
    EXPECT_EQ(media.pictures.size(), 1u);
}

}  // namespace
}  // namespace qelvo
