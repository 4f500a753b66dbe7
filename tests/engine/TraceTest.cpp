// Every troubleshooting trace with the level it appears from: at that level it is shown once,
// one level lower neither it nor another trace of its kind is.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fakes/Fakes.h"

namespace qelvo::test {
namespace {

// The level is the lowest at which the trace appears, and the text is the whole message, values
// included.
struct TraceRow {
    int level;
    std::function<void(Rig&)> action;
    std::string text;
};

// The command is captured by copy because the returned function runs long after the parameter is
// gone.
std::function<void(Rig&)> Command(const std::string& command) {
    return [command](Rig& rig) { rig.Command(command); };
}

// READ with the limit, answered by a click after 10 ms when it waits without one.
std::function<void(Rig&)> Read(const std::string& limit) {
    return [limit](Rig& rig) {
        // The click has to be scheduled before the read starts, since a read without a limit would
        // otherwise wait with nothing to end it. It refers to the rig, so it must run while that
        // rig still exists.
        rig.pump.After(10, [&] { rig.form->Image1Click(); });
        rig.form->ReadUserResponse(limit);
    };
}

// One action serves two rows: the first open yields error 103 from its close, the second yields 0.
void OpenTwice(Rig& rig) {
    rig.folder.Write("a.lst", "");
    rig.form->OpenScript("a.lst");  // nothing open yet: the close reports its error
    rig.form->OpenScript("a.lst");
}

void CallAndReturn(Rig& rig) {
    rig.folder.Write("sub.lst", ":RUN\rSET DONE 1\r");
    // The call stands on the third line of the main script, which is why both the call and the
    // return trace give 3.
    rig.folder.Write("main.lst", "SET A 1\rSET B 2\rCALL Run sub.lst\r");
    rig.state().sScriptFileName = "main.lst";
    const int level = rig.state().nTroubleshooting;
    rig.form->RunScriptGuarded();
    rig.state().nTroubleshooting = level;
}

const std::vector<TraceRow>& Rows() {
    // Several rows share an action, because one command can show different traces at different
    // levels. The expected numbers depend on the state the rig starts with: SID is variable 2 and
    // a new one becomes number 17, so changing the rig's preset variables changes these texts. An
    // empty limit and a limit of 0 both wait indefinitely.
    static const std::vector<TraceRow> rows = {
        {4, Command("ZZZ %AUTHOR b, c d e"), "Tonvik nTroubleshooting CommandParser\rRaw Command:\rZZZ %AUTHOR b, c d e"},
        {3, Command("ZZZ %AUTHOR b, c d e"),
         "QelvoScript nTroubleshooting CommandParser\rExpanded Command:\r ZZZ Pelorin b, c d e"},
        {3, Command("ZZZ %AUTHOR b, c d e"),
         "QelvoScript nTroubleshooting CommandParser\rword1: ZZZ\rword2: Pelorin\rword3: b\ritem4: c\ritem5: d"},
        {1, OpenTwice, "Tonvik nTroubleshooting OpenScript\rCloseFile Error # 103"},
        {1, OpenTwice, "Tonvik nTroubleshooting OpenScript\rCloseFile Error # 0"},
        {2, Command("LEFT 60"), "Tonvik nTroubleshooting AttenuationConversion\rOut of Range: 60"},
        {2, Command("MONO abc"), "Tonvik nTroubleshooting AttenuationConversion\r sRequest not an integer: abc"},
        {4, Command("MONO 2.5 10"), "attempting to set attenuation to: \r2.5\r10"},
        {2, [](Rig& rig) { rig.form->GetUserVariableN("NEW"); },
         "nTroubleshooting GetUserVariableN:\rcan not find user variable: NEW"},
        {3, [](Rig& rig) { rig.form->GetUserVariableN("sid"); },
         "nTroubleshooting GetUserVariableN:\rfound user variable: SID\rat #   2"},
        {2, [](Rig& rig) { rig.form->SetUserVariable("set %% x"); },
         "nTroubleshooting SetUserVariable:\rerror setting variable:%%"},
        {2, [](Rig& rig) { rig.form->SetUserVariable("set new 1"); },
         "nTroubleshooting SetUserVariable:\rnamed: NEW\rnew at #  17"},
        {3, [](Rig& rig) { rig.form->SetUserVariable("set new 1"); },
         "nTroubleshooting SetUserVariable:\rsetting variable:\rNEW\r1"},
        {2, Command("SUM T 1 %SID"), "nTroubleshooting SumParser:\r SUM T 1 unknown"},
        {2, Command("MUL T 2"), "nTroubleshooting MiltiplicationParser:\r MUL T 2"},
        {2, Command("DIV T 1 2"), "nTroubleshooting DivParser:\r DIV T 1 2"},
        {2, Command("RAND 6"), "nTroubleshooting RandParser:\r RAND 6"},
        {3, Command("INC N"), "Tonvik nTroubleshooting IncParser \rlooking for variable named: N"},
        {2, CallAndReturn, "nTroubleshooting CallParser \rdepth: 1\rmain.lst\r3"},
        {2, CallAndReturn,
         "Tonvik nTroubleshooting ExitToParentScript\rReturning to parent script\rmain.lst\rline # 3"},
        {2, Command("IF 1.5 = 1"), "IF treated numerically\rdifference is:\r0.5"},
        {2, Command("IF abc == abd"), "IF treated as strings\rdifference is:\r-1"},
        {2, Read("2"), "begin waiting for sResponse: 2"},
        {3, Read(""), "begin waiting indef"},
        {3, Read("0"), "begin waiting indef"},
        {3, [](Rig& rig) { rig.form->Wait("0.25"); }, "begin waiting 0.25"},
        {2, [](Rig& rig) { rig.form->KeyPressed('a'); }, "key pressed:\r\"a\" #97"},
    };
    return rows;
}

std::vector<std::string> ShownAt(const TraceRow& row, int level) {
    // A fresh rig for each run keeps variables and dialogs of one row out of the next. The level
    // is set before the action, and a stock of OK answers is laid in for the dialogs it brings up.
    Rig rig;
    rig.state().nTroubleshooting = level;
    rig.dialogs.answers.assign(100, DialogButton::OK);
    row.action(rig);
    return rig.dialogs.Texts();
}

// What a trace is about without its values: its first two lines, each up to its first colon.
std::string Kind(const std::string& text) {
    // For "Out of Range: 60" as second line the kind keeps "Out of Range", so the same trace with
    // another value still compares equal. A line without a colon is kept whole.
    std::string kind;
    std::size_t start = 0;
    for (int line = 0; line < 2 && start <= text.size(); ++line) {
        const std::size_t end = std::min(text.find('\r', start), text.size());
        const std::string part = text.substr(start, end - start);
        kind += part.substr(0, part.find(':')) + '\r';
        // In a one-line text this puts start beyond the size, which ends the loop before substr
        // could throw.
        start = end + 1;
    }
    return kind;
}

TEST(Trace, EachTraceIsShownOnceFromItsLevelAndNotBelow) {
    for (const TraceRow& row : Rows()) {
        SCOPED_TRACE(row.text);
        const std::vector<std::string> at = ShownAt(row, row.level);
        // At its own level the exact text must appear once; one level lower the kind is compared
        // instead, so a trace that merely shows other values is caught too.
        EXPECT_EQ(std::count(at.begin(), at.end(), row.text), 1);
        for (const std::string& shown : ShownAt(row, row.level - 1))
            EXPECT_NE(Kind(shown), Kind(row.text)) << "shown one level lower: " << shown;
    }
}

TEST(Trace, ACommandThatDoesNothingShowsNoTraceOfItsOwn) {
    const TraceRow rows[] = {
        {2, Command("DIV T 1 x"), "nTroubleshooting DivParser:\r DIV T 1 x"},
        {2, Command("SUM"), "nTroubleshooting SumParser:\r SUM"},
    };
    // Level 4 is the highest in the table, so a missing trace here is due to the command having no
    // effect, not to a level set too low.
    for (const TraceRow& row : rows)
        for (const std::string& shown : ShownAt(row, 4)) EXPECT_NE(Kind(shown), Kind(row.text)) << shown;
}

}  // namespace
}  // namespace qelvo::test
