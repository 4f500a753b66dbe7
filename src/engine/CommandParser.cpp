#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "engine/CommandTable.h"
#include "system/FileNames.h"
#include "engine/DateTimeText.h"
#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"
#include "engine/UserVariableStore.h"

namespace qelvo {

namespace {

using F = TformQelvoscript1;

std::string Item(F& f, int n) { return ItemN(n, f.state.sCommand); }

// Where a jump names its label and its script: "GOTO label script parameters...".
constexpr FileItems kScriptFile{FileKind::Script, 3, 0, FileJoin::Alone};
constexpr int kLabelItem = 2;

// The specs of the rows, by what their items are.
CommandSpec NamesFile(FileItems file, int label = 0) {
    CommandSpec spec;
    spec.file = file;
    spec.label = label;
    return spec;
}
CommandSpec Guards(int item, std::vector<ValueItem> values = {}) {
    CommandSpec spec;
    spec.guarded = item;
    spec.values = std::move(values);
    return spec;
}
CommandSpec TakesValues(std::vector<ValueItem> values) {
    CommandSpec spec;
    spec.values = std::move(values);
    return spec;
}
ValueItem Value(int item, ValueKind kind, const char* what, const char* ignored, bool andAfter = false) {
    ValueItem v;
    v.item = item;
    v.kind = kind;
    v.what = what;
    v.ignored = ignored;
    v.andAfter = andAfter;
    return v;
}
CommandSpec Draws(std::vector<ValueItem> values) {
    CommandSpec spec = TakesValues(std::move(values));
    spec.draws = true;
    return spec;
}
constexpr const char* kAttenuatorKept = "the attenuator is left as it is";

// One split of the run's command, for the handlers that read items past the third.
CommandItems RunItems(F& f) { return CommandItems::Of(f.state.sCommand); }

const std::vector<CommandRow> kCommandTable = {
    {" ASK PROMPT ", CommandRow::List, [](F& f, const CommandRow&) { f.Ask(f.state.sWord2, f.state.sWord3, Item(f, 4)); }},
    {"CALL", CommandRow::Exact, [](F& f, const CommandRow& r) { f.CallParser(r.spec); },
     NamesFile(kScriptFile, kLabelItem)},
    {"CONCAT", CommandRow::Exact, [](F& f, const CommandRow&) { f.ConcatCommand(f.state.sCommand); }},
    {" DELETE DELETEFILE DEL DELFILE FILEDELETE ", CommandRow::List,
     [](F& f, const CommandRow&) { f.DeleteParser(f.state.sWord2); }},
    {"DIV", CommandRow::Exact, [](F& f, const CommandRow&) { f.DivParser(f.state.sCommand); },
     TakesValues({Value(3, ValueKind::Number, "dividend", "nothing is stored"),
                  Value(4, ValueKind::Number, "divisor", "nothing is stored")})},
    {" DXSOUND BKGRND AUDIO ", CommandRow::List, [](F& f, const CommandRow&) { f.ParseDxSound(f.state.sCommand); },
     NamesFile({FileKind::SlotList, 2, 0, FileJoin::Alone})},
    {" EXIT RETURN ", CommandRow::List, [](F& f, const CommandRow&) { f.ExitToParentScript(); }},
    {" FORM FORMAT ", CommandRow::List, [](F& f, const CommandRow&) { f.FormatScreenLayout(f.state.sWord2); },
     TakesValues({Value(2, ValueKind::Layout, "layout", "the screen is cleared and an error is shown")})},
    {"GOTO", CommandRow::Exact, [](F& f, const CommandRow& r) { f.GotoParser(r.spec); },
     NamesFile(kScriptFile, kLabelItem)},
    {" HALT STOP QUIT ", CommandRow::List, [](F& f, const CommandRow&) { f.HaltCommand(); }},
    {"IF", CommandRow::Exact, [](F& f, const CommandRow& r) { f.IfParser(r.spec.guarded); },
     Guards(5, {Value(3, ValueKind::Operator, "operator", "an error is shown and the command it guards never runs")})},
    {"IFNO", CommandRow::ExactNo, [](F& f, const CommandRow& r) { f.ProcessCommandRemainder(r.spec.guarded); },
     Guards(2)},
    {"IFYES", CommandRow::ExactYes, [](F& f, const CommandRow& r) { f.ProcessCommandRemainder(r.spec.guarded); },
     Guards(2)},
    {"INC", CommandRow::Exact, [](F& f, const CommandRow&) { f.IncParser(f.state.sCommand); },
     TakesValues({Value(3, ValueKind::WholeNumber, "step", "the step is 1")})},
    {" INSTRUCT INST ", CommandRow::List,
     [](F& f, const CommandRow& r) { f.InstructiveAudio(RunItems(f).Item(r.spec.file.name)); },
     NamesFile({FileKind::Sound, 2, 0, FileJoin::Alone})},
    {" MESSAGE OK ", CommandRow::List, [](F& f, const CommandRow&) { f.MessageOK(f.state.sWord2); }},
    {" PIC PICT PICTURE ", CommandRow::List,
     [](F& f, const CommandRow& r) {
         const CommandItems items = RunItems(f);
         f.PicturePlacement(items.Item(r.spec.file.name), items.Item(3), items.Item(r.spec.file.with));
     },
     NamesFile({FileKind::Picture, 2, 4, FileJoin::PictureFolder})},
    {" PLAY PLAYWAVE SIGNAL SIG S ", CommandRow::List,
     [](F& f, const CommandRow& r) {
         const CommandItems items = RunItems(f);
         f.PlayWave(items.Item(r.spec.file.name), items.Item(r.spec.file.with));
     },
     NamesFile({FileKind::Sound, 2, 3, FileJoin::Prefix})},
    {" POINTER POINT ^ ", CommandRow::List, [](F& f, const CommandRow&) { f.PointerCommand(); }},
    {"SRESPONSETIMELIMIT", CommandRow::Exact,
     [](F& f, const CommandRow&) { f.state.sResponseTimeLimit = f.state.sWord2; },
     TakesValues({Value(2, ValueKind::Time, "time", "STIM waits without a limit")})},
    {"RAND", CommandRow::Exact, [](F& f, const CommandRow&) { f.RandParser(f.state.sCommand); },
     Draws({Value(2, ValueKind::WholeNumber, "range", "nothing is drawn and RAND keeps its value")})},
    {" RENAME REN RENAMEFILE FILERENAME RENFILE ", CommandRow::List,
     [](F& f, const CommandRow&) { f.RenameFileParser(f.state.sWord2, f.state.sWord3); }},
    {"RIGHT", CommandRow::Exact, [](F& f, const CommandRow&) { f.AttenuationSetting("50", f.state.sWord2); },
     TakesValues({Value(2, ValueKind::Attenuation, "level", kAttenuatorKept)})},
    {"LEFT", CommandRow::Exact, [](F& f, const CommandRow&) { f.AttenuationSetting(f.state.sWord2, "50"); },
     TakesValues({Value(2, ValueKind::Attenuation, "level", kAttenuatorKept)})},
    {"MONO", CommandRow::Exact,
     [](F& f, const CommandRow&) { f.AttenuationSetting(f.state.sWord2, f.state.sWord3); },
     TakesValues({Value(2, ValueKind::Attenuation, "left level", kAttenuatorKept),
                  Value(3, ValueKind::Attenuation, "right level", kAttenuatorKept)})},
    {" READ RD ", CommandRow::List, [](F& f, const CommandRow&) { f.ReadUserResponse(f.state.sWord2); },
     TakesValues({Value(2, ValueKind::Time, "time", "the READ waits without a limit")})},
    {" SAVE OUTPUT WRITE ", CommandRow::List, [](F& f, const CommandRow&) { f.SaveCustomOutput(f.state.sCommand); },
     NamesFile({FileKind::Result, 2, 0, FileJoin::Alone})},
    {" SET $ ", CommandRow::List, [](F& f, const CommandRow&) { f.SetUserVariable(f.state.sCommand); }},
    {"START", CommandRow::Exact,
     [](F& f, const CommandRow&) { f.StartExecutable(f.state.sWord2, f.state.sWord3, Item(f, 4)); }},
    {"STIM", CommandRow::Exact, [](F& f, const CommandRow& r) { f.StimulusAudio(RunItems(f).Item(r.spec.file.name)); },
     NamesFile({FileKind::Sound, 2, 0, FileJoin::Alone})},
    {" SUM ADD ", CommandRow::List, [](F& f, const CommandRow&) { f.SumParser(f.state.sCommand); },
     TakesValues({Value(3, ValueKind::Number, "operand", "it is left out of the sum", true)})},
    {" MUL MULT MULTIPLY ", CommandRow::List,
     [](F& f, const CommandRow&) { f.MultiplicationParser(f.state.sCommand); },
     TakesValues({Value(3, ValueKind::Number, "operand", "it is left out of the product", true)})},
    {"TEXT", CommandRow::Exact, [](F& f, const CommandRow&) { f.ShowRichText(f.state.sCommand); }},
    {" TEXTPICT TEXTPIC TEXTP TXTPIC TXTP TPICT TPIC ", CommandRow::List,
     [](F& f, const CommandRow&) { f.TextPict(f.state.sCommand); }},
    {" TROUBLE NTROUBLESHOOTING ", CommandRow::List, [](F& f, const CommandRow&) { f.TroubleCommand(); },
     TakesValues({Value(2, ValueKind::Level, "level", "the level is left as it is")})},
    {" WAIT W ", CommandRow::List, [](F& f, const CommandRow&) { f.Wait(f.state.sWord2); },
     TakesValues({Value(2, ValueKind::Time, "time", "the pause lasts 2 seconds")})},
    {" YESNO YN ", CommandRow::List, [](F& f, const CommandRow&) { f.YesNoMessageBox(f.state.sWord2); }},
};

// padded is " " + sWord1 + " ", made once per command: IsInList over every row.
bool Matches(const CommandRow& row, const InterpreterState& s, const std::string& padded) {
    switch (row.match) {
        case CommandRow::List: return std::string_view(row.words).find(padded) != std::string_view::npos;
        case CommandRow::Exact: return s.sWord1 == row.words;
        case CommandRow::ExactYes: return s.sWord1 == row.words && s.sYesNo == "yes";
        case CommandRow::ExactNo: return s.sWord1 == row.words && s.sYesNo == "no";
    }
    return false;
}

// The rows that list each command word, in table order: for a word without blanks these
// are exactly the rows Matches accepts before the yes/no test, so the scan is skipped.
const std::unordered_map<std::string, std::vector<const CommandRow*>>& RowsByWord() {
    static const std::unordered_map<std::string, std::vector<const CommandRow*>> byWord = [] {
        std::unordered_map<std::string, std::vector<const CommandRow*>> m;
        for (const CommandRow& row : kCommandTable) {
            if (row.match != CommandRow::List) {
                m[row.words].push_back(&row);
                continue;
            }
            const std::string_view words(row.words);
            for (std::size_t i = 0; i < words.size();) {
                const std::size_t end = std::min(words.find(' ', i), words.size());
                if (end > i) {
                    std::vector<const CommandRow*>& rows = m[std::string(words.substr(i, end - i))];
                    if (rows.empty() || rows.back() != &row) rows.push_back(&row);
                }
                i = end + 1;
            }
        }
        return m;
    }();
    return byWord;
}

bool YesNoHolds(const CommandRow& row, const InterpreterState& s) {
    switch (row.match) {
        case CommandRow::ExactYes: return s.sYesNo == "yes";
        case CommandRow::ExactNo: return s.sYesNo == "no";
        default: return true;
    }
}

// "HH:MM:SS" as TimeText writes it, for fields of at most two digits; false otherwise.
bool TwoDigitTime(const LocalDateTime& t, char (&text)[8]) {
    const int fields[3] = {t.hour, t.minute, t.second};
    for (int k = 0; k < 3; ++k) {
        if (fields[k] < 0 || fields[k] > 99) return false;
        text[3 * k] = static_cast<char>('0' + fields[k] / 10);
        text[3 * k + 1] = static_cast<char>('0' + fields[k] % 10);
        if (k < 2) text[3 * k + 2] = ':';
    }
    return true;
}

// Appends the command with each word that starts with a percent sign replaced by the
// value valueOf gives: word by word, as WordN splits, each word after one blank.
template <class Lookup>
void AppendExpansion(const std::string& text, std::string& out, Lookup&& valueOf) {
    ForEachWordSpan(text, [&](std::size_t i, std::size_t end) {
        out += ' ';
        if (text[i] == '%')
            valueOf(std::string_view(text).substr(i, end - i), out);
        else
            out.append(text, i, end - i);
    });
}

// The "time" variable before every command. Its slot, found once, is written in place
// when no message would be shown; the first stamp, and every stamp at the levels that
// show messages, goes through SetUserVariable.
void StampTime(F& f) {
    InterpreterState& s = f.state;
    const LocalDateTime now = f.ports.clock.Now();
    char text[8];
    if (!f.Tracing(3) && TwoDigitTime(now, text)) {
        int& slot = s.nTimeVariableSlot;
        if (slot <= 0 || slot > s.nUserVariableCount || s.UserVariableNames[static_cast<std::size_t>(slot)] != "TIME")
            slot = FindUserVariableSlot(s, "TIME");
        if (slot > 0) {
            s.UserVariableValues[static_cast<std::size_t>(slot)].assign(text, sizeof text);
            return;
        }
    }
    f.SetUserVariable("set time " + TimeText(now));
}

}  // namespace

const std::vector<CommandRow>& CommandTable() { return kCommandTable; }

const CommandRow* CommandRowFor(const std::string& word) {
    // The check and the dry run ask for every command they meet: a word of the table is
    // looked up by its hash, the first row that holds it winning, as the scan below finds it.
    const auto& byWord = RowsByWord();
    // A word without blanks is found in a list only as one of its words.
    if (!word.empty() && word.find_first_of(" \t") == std::string::npos) {
        const auto it = byWord.find(word);
        return it == byWord.end() ? nullptr : it->second.front();
    }
    const std::string padded = " " + word + " ";
    for (const CommandRow& row : kCommandTable) {
        const bool hit = row.match == CommandRow::List ? std::string_view(row.words).find(padded) != std::string_view::npos
                                                       : word == row.words;
        if (hit) return &row;
    }
    return nullptr;
}

bool TroubleLevel(const std::string& word, int& level) {
    if (IsInList(word, " 1 ON BEGIN BEGINS START STARTS "))
        level = 1;
    else if (IsInList(word, " 0 OFF END ENDS STOP STOPS "))
        level = 0;
    else if (IsSmallWholeNumber(word))
        level = static_cast<int>(NumberValue(word));
    else
        return false;
    return true;
}

namespace {

const std::vector<SlotSubcommand> kSlotSubcommands = {
    {"/PLAY", [](F& f, const std::string&) { f.StartPlaying(); }, false},
    {"/STOP", [](F& f, const std::string&) { f.StopPlaying(); }, false},
    {"/LOOP", [](F& f, const std::string&) { f.StartLooping(); }, false},
    {"/LEFT", [](F& f, const std::string&) { f.PanLeft(); }, false},
    {"/RIGHT", [](F& f, const std::string&) { f.PanRight(); }, false},
    {"/CENTER", [](F& f, const std::string&) { f.PanCenter(); }, false},
    {"/INCREASE", [](F& f, const std::string&) { f.VolumeIncrease(); }, false},
    {"/DECREASE", [](F& f, const std::string&) { f.VolumeDecrease(); }, false},
    // A value that is no number changes nothing.
    {"/DB", [](F& f, const std::string& value) { if (IsNumber(value)) f.dxDB(static_cast<double>(NumberValue(value))); },
     true},
};

}  // namespace

const std::vector<SlotSubcommand>& SlotSubcommands() { return kSlotSubcommands; }

const SlotSubcommand* SlotSubcommandFor(const std::string& upperItem) {
    for (const SlotSubcommand& s : kSlotSubcommands)
        if (upperItem == s.word) return &s;
    return nullptr;
}

void TformQelvoscript1::CommandParser() {
    InterpreterState& s = state;
    // A command that checks a file, opens it and identifies it asks the system once.
    const CommandLookUps lookUps;
    Trace(4, [&] { return "Tonvik nTroubleshooting CommandParser\rRaw Command:\r" + s.sCommand; });
    if (!Tracing(2)) {
        // No lookup shows a message at these levels: expand into the state's buffer.
        s.sExpansion.clear();
        AppendExpansion(s.sCommand, s.sExpansion, [&](std::string_view name, std::string& out) {
            if (const std::string* value = FindUserVariableValue(s, name)) out += *value;
        });
        s.sCommand.swap(s.sExpansion);
        // The raw command is done with: a long one gives its memory back at once.
        if (s.sExpansion.capacity() > (std::size_t{1} << 20)) std::string().swap(s.sExpansion);
    } else {
        s.sCommand = ExpandedCommand(s.sCommand);
    }
    Trace(3, [&] { return "QelvoScript nTroubleshooting CommandParser\rExpanded Command:\r" + s.sCommand; });
    // Only the first three items are read, into the words' own buffers: a long command is
    // not split whole just to find its first words.
    {
        ItemCursor cursor(s.sCommand);
        cursor.Next(s.sWord1);
        cursor.Next(s.sWord2);
        cursor.Next(s.sWord3);
        UpperCaseInPlace(s.sWord1);
    }
    Trace(3, [&] {
        return "QelvoScript nTroubleshooting CommandParser\rword1: " + s.sWord1 + "\r" + "word2: " + s.sWord2 + "\r" +
               "word3: " + s.sWord3 + "\r" + "item4: " + ItemN(4, s.sCommand) + "\r" + "item5: " + ItemN(5, s.sCommand);
    });
    EventLog(s.sCommand);
    StampTime(*this);
    ports.monitor.Dispatched(s.sWord1, s.sCommand);
    if (s.sWord1.find(' ') == std::string::npos) {
        const auto& byWord = RowsByWord();
        const auto it = byWord.find(s.sWord1);
        if (it == byWord.end()) return;
        for (const CommandRow* row : it->second) {
            if (YesNoHolds(*row, s)) {
                row->handler(*this, *row);
                return;
            }
        }
        return;
    }
    const std::string padded = " " + s.sWord1 + " ";
    for (const CommandRow& row : kCommandTable) {
        if (Matches(row, s, padded)) {
            row.handler(*this, row);
            return;
        }
    }
}

std::string TformQelvoscript1::ExpandedCommand(const std::string& text) {
    std::string result;
    result.reserve(text.size() + 16);
    AppendExpansion(text, result,
                    [&](std::string_view name, std::string& out) { out += GetUserVariable(std::string(name)); });
    return result;
}

void TformQelvoscript1::ProcessCommandRemainder(int k) {
    InterpreterState& s = state;
    // The guarding command moves to its own buffer; the guarded one is built in sCommand.
    s.sGuardingCommand.swap(s.sCommand);
    const CommandRow guarding{"", CommandRow::Exact, nullptr, Guards(k)};
    const CommandItems guarded = GuardedCommand(guarding, CommandItems::Of(s.sGuardingCommand));
    std::string& word = s.sCommand;
    word = UpperCase(guarded.Item(1));
    if (word.empty()) return;
    for (int n = 2; n <= guarded.Count(); ++n) {
        word += " \"";
        word += guarded.Item(n);
        word += '"';
    }
    // Each guarded command is dispatched from inside the one that guards it. A line of
    // thousands of conditions would run out of stack (and take time growing with the
    // square of its length), so the chain is refused past a fixed depth, as CALL is.
    if (s.nConditionDepth >= InterpreterState::kNestedConditionDepth) {
        MessageAbortIgnore("Tonvik error! ProcessCommandRemainder\rToo many nested conditions: the limit is " +
                           std::to_string(InterpreterState::kNestedConditionDepth) + " levels");
        return;
    }
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
    } guard(s.nConditionDepth);
    CommandParser();
}

void TformQelvoscript1::TroubleCommand() {
    InterpreterState& s = state;
    s.sWord2 = UpperCase(s.sWord2);
    TroubleLevel(s.sWord2, s.nTroubleshooting);
}

void TformQelvoscript1::HaltCommand() {
    state.NoteSessionEnd(InterpreterState::SessionEnd::Completed);
    DumpEventLog();
    ports.window.Close();
}

}  // namespace qelvo
