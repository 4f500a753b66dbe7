// Runs every script fixture in this folder on the fakes and compares what it wrote.
//
// A fixture is NAME.lst. Its lines of the form
//     REM expect-file <file the script writes> <expected file beside the fixture>
// name the results to compare byte for byte ("REM" is no command, so the line does
// nothing when the script runs). Files in the folder NAME.files/, if there is one,
// are copied next to the script first (sub-scripts, folders for results). A fixture
// run shows no dialog box at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ScriptFile.h"
#include "engine/TextTools.h"
#include "fakes/Fakes.h"
#include "system/FileNames.h"

namespace qelvo {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = QELVO_TEST_SCRIPTS;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> FixtureNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kFixtures))
        if (entry.is_regular_file() && entry.path().extension() == ".lst") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Printable form of a byte text, for failure messages.
std::string Shown(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\f') out += "\\f";
        else out += c;
    }
    return out;
}

class ScriptFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptFixture, WritesTheExpectedFiles) {
    const std::string name = GetParam();
    const fs::path script = kFixtures / (name + ".lst");
    const std::string text = ReadFile(script);

    struct Expectation {
        std::string written, expected;
    };
    std::vector<Expectation> expectations;
    ScriptFile lines;  // split as the interpreter splits it
    lines.OpenFromText(text);
    while (!lines.AtEnd()) {
        const std::vector<std::string> w = Words(std::string(lines.ReadLine()));
        if (w.size() == 4 && UpperCase(w[0]) == "REM" && w[1] == "expect-file") expectations.push_back({w[2], w[3]});
    }
    ASSERT_FALSE(expectations.empty()) << name << ".lst names no expected file";

    test::Rig rig;
    const fs::path extra = kFixtures / (name + ".files");
    // Entry by entry: fs::copy of a folder onto an existing one is not portable.
    if (fs::is_directory(extra))
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(extra)) {
            const fs::path to = rig.folder.path() / e.path().lexically_relative(extra);
            if (e.is_directory())
                fs::create_directories(to);
            else
                fs::copy_file(e.path(), to);
        }
    fs::copy_file(script, rig.folder.path() / script.filename());
    rig.state().sScriptFileName = script.filename().string();
    rig.form->RunScriptGuarded();

    for (const auto& t : rig.dialogs.Texts()) ADD_FAILURE() << name << " showed a dialog: " << Shown(t);
    EXPECT_EQ(rig.state().nCallDepth, 0) << name;
    for (const Expectation& e : expectations) {
        const fs::path written = ResolveScriptPath(e.written);
        ASSERT_TRUE(fs::is_regular_file(written)) << name << " wrote no " << e.written;
        const std::string got = ReadFile(written);
        const std::string want = ReadFile(kFixtures / e.expected);
        EXPECT_EQ(got, want) << name << ": " << e.written << " differs from " << e.expected << "\n--- got:\n"
                             << Shown(got) << "\n--- expected:\n" << Shown(want);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ScriptFixture, ::testing::ValuesIn(FixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string id = info.param;
                             for (char& c : id)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return id;
                         });

}  // namespace
}  // namespace qelvo
