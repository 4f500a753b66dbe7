#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/TextTools.h"
#include "fakes/Fakes.h"

namespace qelvo {
namespace {

using test::Rig;
using V = std::vector<std::string>;

// The records of trace.txt, in order, their fields joined by "-": the scripts
// below mark what ran with "SAVE trace.txt <tag> [%variables]".
V Trace(Rig& rig) {
    V records;
    std::string cur;
    for (char c : rig.folder.Read("trace.txt")) {
        if (c == '\t') {
            cur += '-';
        } else if (c == '\n') {
            if (!cur.empty() && cur.back() == '-') cur.pop_back();
            records.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    return records;
}

std::string Join(const V& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

TEST(GotoLabel, SearchesForwardThenWrapsOnce) {
    const struct {
        const char* name;
        V script;
        V ran;
    } cases[] = {
        {"wraps to the label above",
         {":TOP", "SAVE trace.txt 2 | INC N", "IF %N < 3 THEN GOTO TOP", "SAVE trace.txt 4"},
         {"2", "2", "2", "4"}},
        {"any case and with or without colon",
         {"GOTO top", "SAVE trace.txt 2", ":Top", "SAVE trace.txt 4 | GOTO :tOp2", "SAVE trace.txt 5", ":top2",
          "SAVE trace.txt 7"},
         {"4", "7"}},
        {"first label after the current line wins",
         {"SET N 0 | SAVE trace.txt 1", ":A", "SAVE trace.txt 3", "IF %N = 1 THEN GOTO END", "INC N | GOTO A", "SAVE trace.txt 6",
          ":A", "SAVE trace.txt 8", "GOTO A", ":END"},
         {"1", "3", "8", "3"}},
        {"label commands after a bar do not run on a jump",
         {"GOTO L", ":L | SAVE trace.txt 2", "SAVE trace.txt 3"},
         {"3"}},
        {"blanks and tabs before the colon",
         {"GOTO X", "SAVE trace.txt 2", " \t:X", "SAVE trace.txt 4"},
         {"4"}},
        {"label on the last line ends the file",
         {"SAVE trace.txt 1", "GOTO LAST", "SAVE trace.txt 3", ":LAST"},
         {"1"}},
        {"a label line reached normally runs its commands",
         {":A | SAVE trace.txt 1", "SAVE trace.txt 2"},
         {"1", "2"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.Run(Join(c.script));
        EXPECT_EQ(Trace(rig), c.ran) << c.name;
        EXPECT_TRUE(rig.dialogs.shown.empty()) << c.name;
    }
}

TEST(GotoLabel, ForwardSearchTakesTheFirstItemTheWrappedOneTheFirstWord) {
    // ":A,x" is found by item (":A") going forward but not by word (":A,x") after the wrap.
    Rig forward;
    forward.Run(Join({"GOTO A", "SAVE trace.txt 2", ":A,x", "SAVE trace.txt 4"}));
    EXPECT_EQ(Trace(forward), (V{"4"}));
    EXPECT_TRUE(forward.dialogs.shown.empty());

    Rig wrapped;
    wrapped.Run(Join({":A,x", "SAVE trace.txt 2", "INC N | IF %N < 2 THEN GOTO A", "SAVE trace.txt 4"}));
    EXPECT_EQ(Trace(wrapped), (V{"2"}));
    ASSERT_EQ(wrapped.dialogs.shown.size(), 1u);

    // A quoted first item: found forward as :B, and after the wrap only by the word "\":B\"".
    Rig quoted;
    quoted.Run(Join({"GOTO B", "SAVE trace.txt 2", "\":b\"", "SAVE trace.txt 4"}));
    EXPECT_EQ(Trace(quoted), (V{"4"}));
}

TEST(GotoLabel, NotFoundLeavesTheFileAtItsEndWithTheMessage) {
    Rig rig;
    rig.Run(Join({"SAVE trace.txt 1", "GOTO nowhere | SAVE trace.txt x", "SAVE trace.txt 3", "SAVE trace.txt 4"}));
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].text,
              "Tonvik error! GoToScriptLabel\rCannot find label:\r:NOWHERE\rwithin file: \rtest.lst\rfile:test.lst\r"
              "line#:4");
    EXPECT_EQ(rig.state().nLineCount, 4);
    EXPECT_EQ(rig.state().sScriptLine, "SAVE trace.txt 4");
    EXPECT_EQ(rig.Var("ScriptLabel"), ":NOWHERE");
    // Lines 3 and 4 were passed over by the search, not run. The rest of the jump's
    // line is walked over the last line read, from the old position on: " 4" here.
    EXPECT_EQ(Trace(rig), (V{"1"}));
}

TEST(GotoLabel, ScriptLabelRecordsEachSearch) {
    const struct {
        const char* command;
        const char* label;  // nullptr: not created
    } cases[] = {
        {"GOTO", ":null"},   {"GOTO X", ":X"},       {"GOTO :x", ":X"},
        {"GOTO .", nullptr}, {"GOTO . other.lst", nullptr},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.folder.Write("other.lst", "SET A 1\r");
        rig.Command(c.command);
        if (c.label)
            EXPECT_EQ(rig.Var("ScriptLabel"), c.label) << c.command;
        else
            EXPECT_FALSE(rig.HasVar("ScriptLabel")) << c.command;
    }
}

TEST(GotoParameters, FillVariablesZeroToNineAndBeyond) {
    const struct {
        const char* command;
        V expected;  // values of 0, 1, 2, ..., 11
    } cases[] = {
        {"GOTO . . a b", {".:.", "a", "b", "", "", "", "", "", "", "", "", ""}},
        {"GOTO . . 1 2 3 4 5 6 7 8 9 10 11", {".:.", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
        {"GOTO . . \"x y\" z", {".:.", "x y", "z", "", "", "", "", "", "", "", "", ""}},
        {"GOTO .", {":.", "", "", "", "", "", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        Rig rig;
        for (int k = 1; k <= 9; ++k) rig.Command("SET " + std::to_string(k) + " old");
        rig.Command(c.command);
        for (std::size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ(rig.Var(std::to_string(k)), c.expected[k]) << c.command << " variable " << k;
        const bool hasTen = c.expected[10] != "";
        EXPECT_EQ(rig.HasVar("10"), hasTen) << c.command;
    }
}

TEST(GotoParameters, AFullVariableStoreRefusesOnceNotOncePerParameter) {
    Rig rig;
    std::string command = "GOTO . .";
    for (int k = 1; k <= 100000; ++k) command += " p" + std::to_string(k);
    rig.Command(command);
    EXPECT_EQ(rig.state().nUserVariableCount, 4000);
    EXPECT_EQ(rig.Var("9"), "p9");
    // 16 predefined variables and "time" leave slots 18 to 4000 for the parameters 10 to 3992.
    EXPECT_EQ(rig.Var("3992"), "p3992");
    EXPECT_FALSE(rig.HasVar("3993"));
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    const std::string& text = rig.dialogs.shown[0].text;
    EXPECT_EQ(text.substr(0, text.find("\rfile:")), "nTroubleshooting SetUserVariable:\rToo many user variables!");
}

TEST(GotoParameters, AFullStoreStillSetsTheParametersWhoseVariablesExist) {
    for (const char* jump : {"GOTO", "CALL"}) {
        Rig rig;
        rig.Command("SET 13 old13");
        for (int k = 1; rig.state().nUserVariableCount < rig.state().nUserVariableCapacity; ++k)
            rig.Command("SET fill" + std::to_string(k) + " x");
        std::string command = std::string(jump) + " . .";
        for (int k = 1; k <= 14; ++k) command += " a" + std::to_string(k);
        rig.Command(command);
        EXPECT_EQ(rig.Var("9"), "a9") << jump;
        EXPECT_FALSE(rig.HasVar("10")) << jump;
        EXPECT_FALSE(rig.HasVar("12")) << jump;
        EXPECT_EQ(rig.Var("13"), "a13") << jump;
        EXPECT_FALSE(rig.HasVar("14")) << jump;
        EXPECT_EQ(rig.dialogs.shown.size(), 1u) << jump;
    }
}

TEST(GotoParameters, VariableZeroNamesFileAndLabelAsWritten) {
    Rig rig;
    rig.Run(Join({"GOTO Loop . a b", ":LOOP"}));
    EXPECT_EQ(rig.Var("0"), ".:Loop");
    EXPECT_EQ(rig.Var("1"), "a");
    EXPECT_EQ(rig.Var("3"), "");
}

TEST(GotoFile, StartsAnotherFileAtItsFirstLineOrAtALabel) {
    Rig rig;
    rig.folder.Write("other.lst", "SAVE trace.txt o1\r:IN\rSAVE trace.txt o3\r");
    rig.Run(Join({"GOTO . other.lst", "SAVE trace.txt never"}));
    EXPECT_EQ(Trace(rig), (V{"o1", "o3"}));
    EXPECT_EQ(rig.state().sScriptFileName, "other.lst");
    EXPECT_EQ(rig.Var("me"), "other.lst");

    Rig labelled;
    labelled.folder.Write("other.lst", "SAVE trace.txt o1\r:IN\rSAVE trace.txt o3\r");
    labelled.Run(Join({"GOTO in other.lst", "SAVE trace.txt never"}));
    EXPECT_EQ(Trace(labelled), (V{"o3"}));
}

TEST(GotoFile, MissingFileIsReportedAndTheLabelSoughtHere) {
    Rig rig;
    rig.Run(Join({"GOTO HERE missing.lst", "SAVE trace.txt 2", ":HERE", "SAVE trace.txt 4"}));
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].text, "Cannot find script file missing.lst\rfile:test.lst\rline#:1");
    EXPECT_EQ(Trace(rig), (V{"4"}));
}

TEST(Call, ReturnsToTheLineAfterTheCall) {
    Rig rig;
    rig.folder.Write("sub.lst", "SAVE trace.txt s1\r:RUN\rSAVE trace.txt s3 %1 %2\rEXIT\rSAVE trace.txt never\r");
    rig.Run(Join({"SAVE trace.txt 1", "CALL Run sub.lst 5 x", "SAVE trace.txt 3 %0", "CALL . sub.lst",
                  "SAVE trace.txt 5"}));
    EXPECT_EQ(Trace(rig), (V{"1", "s3-5-x", "3-sub.lst:Run", "s1", "s3", "5"}));
    EXPECT_EQ(rig.state().nCallDepth, 0);
    EXPECT_EQ(rig.state().sScriptFileName, "test.lst");
    EXPECT_TRUE(rig.dialogs.shown.empty());
}

TEST(Call, EndOfTheCalledFileReturnsLikeExit) {
    Rig rig;
    rig.folder.Write("sub.lst", "SAVE trace.txt s1\r");
    rig.Run(Join({"CALL . sub.lst", "SAVE trace.txt 2", "CALL . sub.lst", "SAVE trace.txt 4"}));
    EXPECT_EQ(Trace(rig), (V{"s1", "2", "s1", "4"}));
}

TEST(Call, StackEntryAndTrace) {
    Rig rig;
    rig.folder.Write("sub.lst", ":RUN\rSET DONE 1\r");
    rig.folder.Write("main.lst", "SET A 1\rTROUBLE 2\rCALL Run sub.lst 5 x\rTROUBLE 0\r");
    rig.dialogs.onShow = [&](const MessageRequest& r) {
        if (r.text.find("CallParser") != std::string::npos) {
            EXPECT_EQ(rig.state().nCallDepth, 1);
            EXPECT_EQ(rig.state().CallStackFiles[1], "main.lst");
            EXPECT_EQ(rig.state().CallStackLines[1], 3);
        }
    };
    rig.state().sScriptFileName = "main.lst";
    rig.form->RunScriptGuarded();
    const auto texts = rig.dialogs.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "nTroubleshooting CallParser \rdepth: 1\rmain.lst\r3"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Tonvik nTroubleshooting ExitToParentScript\rReturning to parent script\rmain.lst\rline # 3"),
              texts.end());
}

TEST(Call, SameFileCallWithParametersAndNesting) {
    Rig rig;
    rig.Run(Join({"CALL Twice . a", "SAVE trace.txt end %1", "GOTO END", ":TWICE", "SAVE trace.txt t %1",
                  "CONCAT P %1 %1 | CALL Once . %P", "SAVE trace.txt t2 %1", "EXIT", ":ONCE", "SAVE trace.txt o %1",
                  "RETURN x y", ":END"}));
    EXPECT_EQ(Trace(rig), (V{"t-a", "o-aa", "t2-aa", "end-aa"}));
    EXPECT_EQ(rig.state().nCallDepth, 0);
}

TEST(Call, ExitInTheOutermostScriptIsIgnored) {
    Rig rig;
    rig.Run(Join({"SAVE trace.txt 1", "EXIT", "RETURN x y", "SAVE trace.txt 4"}));
    EXPECT_EQ(Trace(rig), (V{"1", "4"}));
    EXPECT_TRUE(rig.dialogs.shown.empty());
}

TEST(Call, MissingFileStillCountsAsALevel) {
    Rig rig;
    rig.Run(Join({"SAVE trace.txt 1", "CALL . missing.lst", "SAVE trace.txt 3"}));
    // The level stays: the end of this file returns to the line after the CALL once more.
    EXPECT_EQ(Trace(rig), (V{"1", "3", "3"}));
    EXPECT_EQ(rig.state().nCallDepth, 0);
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].text, "Cannot find script file missing.lst\rfile:test.lst\rline#:2");
}

TEST(Call, CallerShortenedBeforeTheReturn) {
    Rig rig;
    // The called script cuts its caller down to two lines; the return cannot find line 3.
    rig.folder.Write("sub.lst", "DELETE main.lst\rSAVE main.lst x\rSAVE main.lst y\r");
    rig.folder.Write("main.lst", "SAVE trace.txt 1\rSET X 1\rCALL . sub.lst\rSAVE trace.txt 4\r");
    rig.state().sScriptFileName = "main.lst";
    rig.form->RunScriptGuarded();
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].text,
              "Line # 3 could not be found within 2 lines of file main.lst\rfile:main.lst\rline#:2");
    EXPECT_EQ(Trace(rig), (V{"1"}));
    EXPECT_EQ(rig.state().nCallDepth, 0);
}

TEST(Call, DepthLimitRefusesTheEightyFirstLevel) {
    Rig rig;
    // Each level calls the next from the same file; every level saves its depth.
    rig.Run(Join({":TOP", "INC D | SAVE trace.txt %D | CALL TOP .", "SAVE trace.txt back"}));
    const V ran = Trace(rig);
    ASSERT_EQ(ran.size(), 81u + 81u) << "80 calls, the refused one, and one line 2 per level";
    EXPECT_EQ(ran[80], "81");
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].text.substr(0, rig.dialogs.shown[0].text.find("\rfile:")),
              "Tonvik error! CallParser\rToo many nested scripts: the limit is 80 levels");
    EXPECT_EQ(rig.state().nCallDepth, 0);
    EXPECT_EQ(rig.state().CallStackLines[80], 2);
}

TEST(Call, RefusedCallSetsNothing) {
    Rig rig;
    rig.state().nCallDepth = 80;
    rig.Command("CALL X other.lst a b");
    EXPECT_EQ(rig.state().nCallDepth, 80);
    EXPECT_EQ(rig.Var("0"), "?");
    EXPECT_EQ(rig.Var("1"), "?");
    EXPECT_FALSE(rig.HasVar("ScriptLabel"));
}

TEST(Call, ReturnsDoNotNestTheReadingLoop) {
    // A reading loop per return would make every round trip deeper on the stack, and
    // a long run of CALL and EXIT would overflow it. The stack depth at each return's
    // trace must stay the same: for the 25 returns at the end of the file, and for
    // the 25 by EXIT (which come from inside a command, so from deeper down).
    Rig rig;
    std::vector<const void*> depths;
    rig.dialogs.onShow = [&](const MessageRequest& r) {
        const char here = 0;
        if (r.text.find("Returning to parent script") != std::string::npos) depths.push_back(&here);
    };
    rig.Run(Join({"SET N 0", "TROUBLE 2", ":LOOP", "CALL SUB .", "IF %N < 50 THEN GOTO LOOP", "TROUBLE 0",
                  "SAVE trace.txt %N", "GOTO END", ":SUB", "INC N", "IF %N > 25 THEN EXIT", ":END"}));
    EXPECT_EQ(Trace(rig), (V{"50"}));
    ASSERT_EQ(depths.size(), 50u);
    for (std::size_t i = 0; i < depths.size(); ++i) EXPECT_EQ(depths[i], depths[i < 25 ? 0 : 25]) << "return " << i;
}

// The rest of a line whose EXIT returned from its middle runs once the caller has been
// read to its end, and it walks the line read last from the position after the bar:
// a reading loop of the caller ran inside the EXIT and the walk then went on.
TEST(ExitInMidLine, TheRestOfTheLineRunsAfterTheCallerEnds) {
    const struct {
        const char* name;
        std::string exitLine, lastLine;  // their first bars stand at the same position
    } cases[] = {
        {"EXIT", "EXIT          |" + std::string(40, 'x'), "SAVE out.txt m3|SAVE out.txt fromlast"},
        {"guarded EXIT", "IF 1 = 1 THEN EXIT|" + std::string(40, 'x'), "SAVE out.txt m3   |SAVE out.txt fromlast"},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.folder.Write("sub.lst", c.exitLine + "\r\n");
        rig.folder.Write("main.lst", Join({"CALL . sub.lst|SAVE out.txt fromcall", "SAVE out.txt m2", c.lastLine}));
        rig.state().sScriptFileName = "main.lst";
        rig.form->RunScriptGuarded();
        EXPECT_EQ(rig.folder.Read("out.txt"), "fromcall\t\r\nm2\t\r\nm3\t\r\nfromlast\t\r\nfromlast\t\r\n") << c.name;
        EXPECT_TRUE(rig.dialogs.shown.empty()) << c.name;
        EXPECT_TRUE(rig.state().PendingLineRests.empty()) << c.name;
    }
}

TEST(ExitInMidLine, RestsWaitForTheirOwnCallerAndRunInnermostFirst) {
    Rig rig;
    // b returns into a from mid-line, a into main; each rest walks the line read last
    // when its own caller's reading ends: b's rest after a's last line, a's after main's.
    // The EXIT lines are long: their length bounds the walk over the other line.
    const std::string pad(30, ' ');
    rig.folder.Write("b.lst", "EXIT |SAVE trace.txt never" + pad + "\r\n");
    rig.folder.Write("a.lst", "CALL . b.lst\r\nSAVE trace.txt a2\r\nEXIT |SAVE trace.txt never" + pad +
                                  "\r\nSAVE trace.txt a4\r\n");
    rig.folder.Write("main.lst", "CALL . a.lst\r\nSAVE trace.txt m2\r\nSET X 1 |SAVE trace.txt mlast\r\n");
    rig.state().sScriptFileName = "main.lst";
    rig.form->RunScriptGuarded();
    // a's EXIT line parks first; when main ends, it runs (mlast), then b's rest (mlast
    // again): the walk over main's last line, once per waiting rest.
    EXPECT_EQ(Trace(rig), (V{"a2", "m2", "mlast", "mlast", "mlast"}));
    EXPECT_EQ(rig.state().nCallDepth, 0);
}

TEST(ExitInMidLine, TenThousandRoundTripsNeitherNestNorOverflow) {
    // Every return parks the rest of its EXIT line; the C++ stack is as deep at the last
    // return as at the first, and every rest runs once the caller has ended.
    Rig rig;
    std::vector<const void*> depths;
    rig.dialogs.onShow = [&](const MessageRequest& r) {
        const char here = 0;
        if (r.text.find("Returning to parent script") != std::string::npos) depths.push_back(&here);
    };
    rig.folder.Write("sub.lst", "EXIT |" + std::string(30, ' ') + "SET X 1\r\n");
    // The first and the last return are traced.
    rig.Run(Join({"SET N 0", ":LOOP", "IF %N = 0 THEN TROUBLE 2 | IF %N = 9999 THEN TROUBLE 2", "CALL . sub.lst",
                  "TROUBLE 0 | INC N | IF %N < 10000 THEN GOTO LOOP", "GOTO END", ":END |     | INC DONE"}));
    EXPECT_EQ(rig.Var("N"), "10000");
    EXPECT_FALSE(rig.HasVar("X")) << "the rest is walked over the caller's last line, not the EXIT line";
    // Each walk over ":END |     | INC DONE" from the position after EXIT's bar.
    EXPECT_EQ(rig.Var("DONE"), "10000");
    ASSERT_EQ(depths.size(), 2u);
    EXPECT_EQ(depths[0], depths[1]);
    EXPECT_TRUE(rig.state().PendingLineRests.empty());
}

TEST(Call, ClosingTheWindowUnwindsEveryLevel) {
    Rig rig;
    rig.folder.Write("a.lst", "SAVE trace.txt a1\rCALL . b.lst\rSAVE trace.txt a3\r");
    rig.folder.Write("b.lst", "SAVE trace.txt b1 | HALT | SAVE trace.txt b1-rest\rSAVE trace.txt b2\r");
    rig.folder.Write("main.lst", "TROUBLE 2\rCALL . a.lst\rSAVE trace.txt m3\r");
    rig.state().sScriptFileName = "main.lst";
    rig.form->RunScriptGuarded();
    EXPECT_EQ(Trace(rig), (V{"a1", "b1", "b1-rest"}));
    EXPECT_EQ(rig.state().nCallDepth, 0);
    std::vector<std::string> returns;
    for (const auto& t : rig.dialogs.Texts())
        if (t.find("Returning to parent script") != std::string::npos) returns.push_back(t);
    EXPECT_EQ(returns, (V{"Tonvik nTroubleshooting ExitToParentScript\rReturning to parent script\ra.lst\rline # 2",
                          "Tonvik nTroubleshooting ExitToParentScript\rReturning to parent script\rmain.lst\rline # 2"}));
    EXPECT_EQ(rig.state().sScriptFileName, "main.lst");
    EXPECT_EQ(rig.state().nLineCount, 2);
}

TEST(GotoScriptLine, PositionsAfterLineNOrReportsTheShortFile) {
    const struct {
        int before;  // lines read first
        int n;
        int lineCount;
        const char* line;
        bool message;
    } cases[] = {
        {0, 3, 3, "c", false}, {4, 2, 2, "b", false}, {2, 2, 2, "b", false},
        {1, 5, 5, "e", false}, {0, 9, 5, "e", true},  {0, 0, 0, "", false},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.folder.Write("f.lst", "a\rb\rc\rd\re\r");
        rig.form->OpenScript("f.lst");
        for (int i = 0; i < c.before; ++i) {
            rig.state().sScriptLine = rig.state().scriptFile.ReadLine();
            ++rig.state().nLineCount;
        }
        if (c.before == 0) rig.state().sScriptLine.clear();
        rig.form->GotoScriptLine(c.n);
        EXPECT_EQ(rig.state().nLineCount, c.lineCount) << c.before << "->" << c.n;
        EXPECT_EQ(rig.state().scriptFile.Position(), static_cast<std::size_t>(c.lineCount)) << c.before << "->" << c.n;
        EXPECT_EQ(rig.state().sScriptLine, c.line) << c.before << "->" << c.n;
        EXPECT_EQ(!rig.dialogs.shown.empty(), c.message) << c.before << "->" << c.n;
        if (c.message) {
            EXPECT_EQ(rig.dialogs.shown[0].text,
                      "Line # 9 could not be found within 5 lines of file f.lst\rfile:f.lst\rline#:5");
        }
    }
}

// What reading line by line gives: the reference for the indexed search.
struct Found {
    bool ok;
    int lineCount;
    std::string line;
    std::size_t position;
};

Found LineByLine(const std::vector<std::string>& lines, std::size_t position, int lineCount, std::string lastLine,
                 const std::string& label) {
    for (std::size_t i = position; i < lines.size(); ++i) {
        ++lineCount;
        lastLine = lines[i];
        if (UpperCase(ItemN(1, lines[i])) == label) return {true, lineCount, lastLine, i + 1};
    }
    lineCount = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ++lineCount;
        lastLine = lines[i];
        if (UpperCase(WordN(1, lines[i])) == label) return {true, lineCount, lastLine, i + 1};
    }
    return {false, lineCount, lastLine, lines.size()};
}

TEST(GotoLabel, IndexedSearchGivesWhatReadingLineByLineGives) {
    std::mt19937 random(7);
    const std::vector<std::string> pieces = {":a", ":A", ":b", " :a", "\t:B", ":a,x", "\":a\"", ",:a", ":a x",
                                             "x :a", "", "SET X 1", ":c|y", "\"\" :b", ":A\"q\""};
    const std::vector<std::string> labels = {":A", ":B", ":C|Y", ":A,X", ":Z"};
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> lines(random() % 12);
        std::string text;
        for (auto& l : lines) {
            l = pieces[random() % pieces.size()];
            text += l + "\r\n";
        }
        Rig rig;
        rig.folder.Write("f.lst", text);
        rig.form->OpenScript("f.lst");
        const std::size_t start = lines.empty() ? 0 : random() % (lines.size() + 1);
        for (std::size_t i = 0; i < start; ++i) {
            rig.state().sScriptLine = rig.state().scriptFile.ReadLine();
            ++rig.state().nLineCount;
        }
        rig.state().sScriptLine = start ? lines[start - 1] : "before";
        const std::string label = labels[random() % labels.size()];
        const Found want = LineByLine(lines, start, static_cast<int>(start), rig.state().sScriptLine, label);
        rig.form->GotoScriptLabel(label);
        const std::string where = "round " + std::to_string(round) + " label " + label + " from " + std::to_string(start);
        EXPECT_EQ(rig.state().nLineCount, want.lineCount) << where;
        EXPECT_EQ(rig.state().sScriptLine, want.line) << where;
        EXPECT_EQ(rig.state().scriptFile.Position(), want.position) << where;
        EXPECT_EQ(rig.dialogs.shown.empty(), want.ok) << where;
    }
}

}  // namespace
}  // namespace qelvo
