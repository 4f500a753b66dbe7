/*
 * Follows a command from its text to its effect: % words are expanded, TIME is stamped, the first
 * item is looked up in the command table, and the command runs. A guarded command such as IFYES
 * builds a new command from its remainder and sends it through the same path. The tests work on a
 * Rig, which holds the form, its state and fakes for dialogs, clock, window and folder;
 * rig.Command sends one command and rig.Run a whole script. Table tests make a new Rig for each
 * case, so that variables, levels and answers do not carry over.
 */
#include <gtest/gtest.h>

#include "engine/CommandTable.h"
#include "engine/TextTools.h"
#include "fakes/Fakes.h"

namespace qelvo {
namespace {

using test::Rig;

TEST(CommandTable, HoldsTheThirtySevenRowsInTheirOrder) {
    const auto& table = CommandTable();
    // An ASSERT, because the fixed indexes below would read past the end of a shorter table.
    ASSERT_EQ(table.size(), 37u);
    EXPECT_STREQ(table.front().words, " ASK PROMPT ");
    EXPECT_STREQ(table[9].words, " HALT STOP QUIT ");
    EXPECT_STREQ(table[11].words, "IFNO");
    EXPECT_STREQ(table[19].words, "SRESPONSETIMELIMIT");
    EXPECT_STREQ(table[22].words, "RIGHT");
    EXPECT_STREQ(table.back().words, " YESNO YN ");
    for (const auto& row : table) {
        // Exact words are compared with the upper-cased first item, so they must be upper case.
        const std::string w = row.words;
        EXPECT_EQ(w, UpperCase(w));
        if (row.match == CommandRow::List) {
            // The outer blanks give the first and last word of a list the same delimiters as the
            // words between them.
            EXPECT_EQ(w.front(), ' ');
            EXPECT_EQ(w.back(), ' ');
        }
    }
}

// The row of a word, as the check and the dry run look it up: every word of the table finds
// the first row that holds it, and nothing else finds one.
TEST(CommandTable, EveryWordFindsTheFirstRowThatHoldsIt) {
    const auto& table = CommandTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // A List row holds several words between blanks and is split; another row holds one word
        // and is taken as it is.
        const std::vector<std::string> words =
            table[i].match == CommandRow::List ? Words(table[i].words) : std::vector<std::string>{table[i].words};
        for (const std::string& w : words) {
            const CommandRow* found = CommandRowFor(w);
            ASSERT_NE(found, nullptr) << w;
            // The row found may come before row i when two rows hold the same word, but never
            // after it. Both pointers go into the same table, so comparing them compares row
            // positions.
            EXPECT_LE(found, &table[i]) << w;
            // An earlier row counts only if it really holds the word, as one of a list or as its
            // single word.
            EXPECT_TRUE(found == &table[i] || IsInList(w, found->words) || w == found->words) << w;
        }
    }
    // The lookup matches whole words and does not change case: "text" finds nothing, so a caller
    // must pass upper case. Part of a word, a longer word and a word with a blank at either end
    // find nothing too.
    for (const char* other : {"", "PICTUR", "text", "ASKX", "SK", " TEXT", "TEXT "}) EXPECT_EQ(CommandRowFor(other), nullptr) << other;
}

TEST(CommandParser, RecognisesCommandWordsInAnyCaseAndEveryAlias) {
    const struct {
        const char* command;
        const char* variable;
        const char* value;
    } cases[] = {
        {"set A 1", "A", "1"},
        {"Set A 2", "A", "2"},
        {"$ A 3", "A", "3"},
        {"SRESPONSETIMELIMIT 5", nullptr, "5"},
        {"sresponsetimelimit 6", nullptr, "6"},
        {"sResponseTimeLimit 7", nullptr, "7"},
        {"sResponseTimeLimit", nullptr, ""},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.Command(c.command);
        // Rows without a variable set the response time limit, which lives in the state; with no
        // second item it becomes the empty string.
        if (c.variable)
            EXPECT_EQ(rig.Var(c.variable), c.value) << c.command;
        else
            EXPECT_EQ(rig.state().sResponseTimeLimit, c.value) << c.command;
    }
}

// A command word is found among the words of its row, whether it is the row's first, a
// later alias, a guarded word whose yes/no does or does not hold, or a quoted word with a
// blank that spells a row's words in a row.
TEST(CommandParser, FindsTheRowOfEveryKindOfCommandWord) {
    // Quotes keep a blank inside the command word. "set $" matches once upper-cased, because SET
    // and $ stand next to each other in that order in their row; "$ set" has the order wrong, and
    // "SET " carries a blank too many.
    const struct {
        const char* yesno;
        const char* command;
        bool sets;
    } cases[] = {
        {"", "ADD A 2 3", true},
        {"yes", "IFYES SET A 5", true},
        {"no", "IFYES SET A 5", false},
        {"no", "IFNO SET A 5", true},
        {"yes", "IFNO SET A 5", false},
        {"", "\"set $\" A 5", true},
        {"", "\"$ set\" A 5", false},
        {"", "\"SET \" A 5", false},
        {"", "SETT A 5", false},
        {"", "\"SET\" A 5", true},
    };
    for (const auto& c : cases) {
        Rig rig;
        // The answer is put straight into the state, so no YESNO box has to be shown first.
        rig.state().sYesNo = c.yesno;
        rig.Command(c.command);
        // ADD gives 2 + 3 = 5, the same value the SET rows store, so one comparison serves them
        // all.
        EXPECT_EQ(rig.HasVar("A") && rig.Var("A") == "5", c.sets) << c.command << " with " << c.yesno;
    }
}

TEST(CommandParser, MessageAliasesShowItemTwo) {
    for (const char* word : {"MESSAGE", "message", "OK", "ok"}) {
        Rig rig;
        // MESSAGE shows its second item alone: "world" is a third item and is left out.
        rig.Command(std::string(word) + " Hello world");
        ASSERT_EQ(rig.dialogs.shown.size(), 1u) << word;
        EXPECT_EQ(rig.dialogs.shown[0].text, "Hello");
    }
}

TEST(CommandParser, UnknownWordsLabelsAndEmptyCommandsOnlyStampTheTime) {
    // No question has been answered here, so IFYES and IFNO both fail to hold and their SET does
    // not run.
    for (const char* command : {":START", "REM a remark", "", "   ", "IFYES", "IFNO SET A 1", "IFYES SET A 1"}) {
        Rig rig;
        rig.Command(command);
        EXPECT_TRUE(rig.dialogs.shown.empty()) << command;
        EXPECT_FALSE(rig.HasVar("A")) << command;
        EXPECT_EQ(rig.Var("TIME"), "14:05:10") << command;  // the fake clock starts at 14:05:09 + 1 s
    }
}

TEST(CommandParser, TheCommandWordMayComeFromAVariable) {
    Rig rig;
    rig.Command("SET CMD SET");
    // Expansion comes before the lookup, so the table is searched for SET and not for "%CMD".
    rig.Command("%CMD B 4");
    EXPECT_EQ(rig.Var("B"), "4");
}

// The stamp is rewritten before every command, over whatever a script stored in TIME.
TEST(CommandParser, TimeIsStampedAgainOverAValueTheScriptStored) {
    Rig rig;
    // The stamp comes before the command runs, which is why the script's own value survives until
    // the next command.
    rig.Command("SET TIME noon");
    EXPECT_EQ(rig.Var("TIME"), "noon");
    rig.Command("SET B %time");
    EXPECT_EQ(rig.Var("B"), "noon");  // expanded before the stamp
    EXPECT_EQ(rig.Var("TIME"), "14:05:10");
    // The clock counts in milliseconds: 3,600,000 is one hour, taking 14:05:10 to 15:05:10.
    rig.clock.Advance(3'600'000);
    rig.Command("REM");
    EXPECT_EQ(rig.Var("TIME"), "15:05:10");
}

TEST(CommandParser, TimeIsStampedAfterExpansion) {
    Rig rig;
    rig.Command("SET A 1");
    rig.clock.Advance(5000);
    rig.Command("SET B %time");
    // %time was replaced while TIME still held the stamp of the first command; the new stamp, five
    // seconds later, came after that.
    EXPECT_EQ(rig.Var("B"), "14:05:10");
    EXPECT_EQ(rig.Var("TIME"), "14:05:15");
}

TEST(ExpandedCommand, ReplacesWholeWordsThatBeginWithPercent) {
    Rig rig;
    rig.Command("SET S 7");
    rig.Command("SET TWO a b");
    // Quotes keep the comma in the name, so "X," and X are two variables.
    rig.Command("SET \"X,\" comma");
    rig.Command("SET X plain");
    // Each item is written out after one blank, which gives the leading blank and shrinks runs of
    // blanks and tabs, even within quotes. A name runs to the next blank: %S" is looked up with
    // its quote mark, is unknown and vanishes together with it, while a blank before the quote
    // lets %S become 7. A word that starts with a bracket or a quote is left alone, because % is
    // not its first character.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"TEXT \"a   b\"", " TEXT \"a b\""},
        {"TEXT %S", " TEXT 7"},
        {"TEXT %s %%S", " TEXT 7 7"},
        {"TEXT %UNKNOWN", " TEXT "},
        {"TEXT % %%", " TEXT  "},
        {"TEXT \"Score: %S\"", " TEXT \"Score: "},
        {"TEXT \"Score: %S \"", " TEXT \"Score: 7 \""},
        {"TEXT (%S) \"%S\"", " TEXT (%S) \"%S\""},
        {"TEXT %X,", " TEXT comma"},
        {"TEXT %TWO", " TEXT a b"},
        {"%AUTHOR %$T %5", " Pelorin | ?"},
        {"\tTEXT\t\tx ", " TEXT x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(rig.form->ExpandedCommand(c.in), c.out) << c.in;
}

TEST(ProcessCommandRemainder, QuotesEachFollowingItemAndSkipsThen) {
    Rig rig;
    // Level 1 switches the event log on, which is how the rebuilt commands can be read back.
    rig.state().nTroubleshooting = 1;
    rig.state().sYesNo = "yes";
    rig.Command("IFYES THEN SET X \"a b\" c");
    rig.Command("IFYES set Y 1,2");
    rig.Command("IFYES THEN");
    rig.Command("IFYES");
    // Entry 1 is the guarded command and entry 2 its remainder, sent as a command of its own. The
    // items are quoted again so that "a b" remains one item, and the command word is upper-cased
    // without quotes.
    const auto& log = rig.state().EventLogTexts;
    EXPECT_EQ(log[1], " IFYES THEN SET X \"a b\" c");
    EXPECT_EQ(log[2], " SET \"X\" \"a b\" \"c\"");
    EXPECT_EQ(log[3], " IFYES set Y 1,2");
    EXPECT_EQ(log[4], " SET \"Y\" \"1\" \"2\"");
    // Two entries each for the first two commands, and one each for the last two, which leave
    // nothing to run: 2 + 2 + 1 + 1 = 6.
    EXPECT_EQ(rig.state().nEventLogCount, 6);
    // SET joins its remaining items with single blanks, so the split between "a b" and c is no
    // longer visible.
    EXPECT_EQ(rig.Var("X"), "a b c");
    EXPECT_EQ(rig.Var("Y"), "1 2");
}

TEST(ProcessCommandRemainder, IfNoRunsOnlyAfterTheAnswerNo) {
    Rig rig;
    // Before any answer IFNO does not hold: no answer is not the same as the answer no.
    rig.Command("IFNO SET A 1");
    EXPECT_FALSE(rig.HasVar("A"));
    // The fake dialog takes its answers from this queue, so the answer has to be there before
    // YESNO asks.
    rig.dialogs.answers.push_back(DialogButton::No);
    rig.Command("YESNO Again?");
    rig.Command("IFYES SET A yes");
    rig.Command("IFNO SET A no");
    EXPECT_EQ(rig.Var("A"), "no");
    rig.Command("SET YESNO yes");  // the variable is not the answer
    rig.Command("IFNO SET B no");
    EXPECT_EQ(rig.Var("B"), "no");
}

TEST(Trouble, SetsTheLevelFromWordsAndSmallWholeNumbers) {
    const struct {
        const char* command;
        int level;
    } cases[] = {
        {"TROUBLE on", 1},     {"TROUBLE begins", 1}, {"nTroubleshooting 3", 3}, {"trouble 2", 2},
        {"TROUBLE stop", 0},   {"TROUBLE OFF", 0},    {"TROUBLE maybe", 9},      {"TROUBLE 99999", 9},
        {"TROUBLE 2.5", 9},    {"TROUBLE 1e0", 9},    {"TROUBLE", 9},            {"TROUBLE -1", -1},
        {"TROUBLE +4", 4},
    };
    for (const auto& c : cases) {
        Rig rig;
        // Starting from 9 shows which words leave the level alone: fractions, exponents, 99999,
        // unknown words and a missing item keep 9, while a sign before a whole number is accepted.
        rig.state().nTroubleshooting = 9;
        rig.dialogs.answers.assign(100, DialogButton::OK);
        rig.Command(c.command);
        EXPECT_EQ(rig.state().nTroubleshooting, c.level) << c.command;
    }
}

TEST(Trouble, TracesShowTheRawAndExpandedCommandAtTheirLevels) {
    Rig rig;
    rig.state().nTroubleshooting = 4;
    // The first box must show %AUTHOR as typed, the later ones its value. The trace of the items
    // ends with the fifth, so the "e" is not listed.
    rig.Command("ZZZ %AUTHOR b, c d e");
    const auto texts = rig.dialogs.Texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Tonvik nTroubleshooting CommandParser\rRaw Command:\rZZZ %AUTHOR b, c d e");
    EXPECT_EQ(texts[2], "QelvoScript nTroubleshooting CommandParser\rExpanded Command:\r ZZZ Pelorin b, c d e");
    EXPECT_EQ(texts[3],
              "QelvoScript nTroubleshooting CommandParser\rword1: ZZZ\rword2: Pelorin\rword3: b\ritem4: c\ritem5: d");
}

TEST(Trouble, LevelMinusOneShowsNothingAndKeepsNoLog) {
    Rig rig;
    // HALT is included because it writes the log out when there are entries; at level -1 there
    // must be none.
    rig.Run("TROUBLE -1\rSET A 1\rHALT\r");
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_FALSE(rig.folder.Exists("TonvikEventLog.txt"));
}

TEST(Halt, WritesTheLogClosesTheWindowAndFinishesTheLine) {
    Rig rig;
    // HALT takes effect between lines, so SET Y after the bar still runs and the next line does
    // not.
    rig.Run("TROUBLE 1\rSET X 5\rHALT | SET Y 1\rSET Z 1\r");
    EXPECT_TRUE(rig.window.closed);
    EXPECT_EQ(rig.Var("Y"), "1");
    EXPECT_FALSE(rig.HasVar("Z"));
    const std::string log = rig.folder.Read("TonvikEventLog.txt");
    EXPECT_NE(log.find("\t SET X 5\r\n"), std::string::npos);
    EXPECT_NE(log.find("\t HALT\r\n"), std::string::npos);
    EXPECT_EQ(log.find("TROUBLE"), std::string::npos);  // recorded before it raised the level
}

}  // namespace
}  // namespace qelvo
