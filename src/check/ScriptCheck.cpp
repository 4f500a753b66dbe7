/*
 * Checks a script and the scripts its jumps lead to without running them, and reports commands,
 * labels and media files that would fail in a run. Run puts the named script in a queue; Walk
 * reads each queued file, collects its labels and passes every command through Expand to
 * CheckCommand, which picks the check by command table row. Jumps add further files to the queue,
 * and their labels are judged only after the queue is empty, when the label sets are filled. Words
 * that come from variables cannot be known here, so names built from them are counted as not
 * checked. ReportCheck then prints the findings and turns the result into an exit code.
 */
#include "check/ScriptCheck.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "check/ScriptLines.h"
#include "engine/CommandFiles.h"
#include "engine/CommandTable.h"
#include "engine/CommandWords.h"
#include "engine/InterpreterState.h"
#include "engine/TextTools.h"
#include "system/FileNames.h"
#include "presentation/LayoutNames.h"
#include "variables/IfOperators.h"

namespace qelvo {

namespace fs = std::filesystem;

namespace {

// Stands, with the number of the word between two of them, for a word that expansion
// would replace. It holds no separator, so it takes the place of exactly one item. A byte
// 0x01 of the script itself (binary files have them) is kept as the mark around an 'r'.
constexpr char kMark = '\x01';

// The largest 64-bit value has 20 digits, so 24 bytes hold every result and the error code needs
// no test.
std::string Decimal(std::uint64_t n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

// In fixed notation a huge value can need more than 64 characters; to_chars then reports an error
// and a question mark stands in for the number.
std::string Fixed(double value, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

// A decoder's reason is shown whole up to this: its end tells what the file claims.
constexpr std::size_t kMessageBytes = 400;

std::string Printable(const std::string& text, std::size_t most = 80) { return PrintableText(text, most); }

std::string Quoted(const std::string& text) {
    // Appended rather than concatenated: GCC 12 warns falsely about operator+ on a literal here.
    std::string quoted(1, '"');
    quoted += Printable(text);
    quoted += '"';
    return quoted;
}

// A command as expansion leaves it, each %word standing for one item.
struct Command {
    // The items may hold marks. The number inside a mark is an index into variableWords, so the
    // two lists must travel together.
    std::vector<std::string> items;
    std::vector<std::string> variableWords;

    bool Variable(const std::string& text) const {
        // Marks come in pairs: look at what each pair holds.
        for (std::size_t i = text.find(kMark); i != std::string::npos;) {
            // A digit after the opening mark means the number of a %word. An 'r' there stands for
            // a 0x01 byte of the script itself, which does not make the text variable.
            if (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') return true;
            const std::size_t close = text.find(kMark, i + 1);
            if (close == std::string::npos) break;
            i = text.find(kMark, close + 1);
        }
        return false;
    }
    // An index past the end gives an empty string, so callers can test for a missing item without
    // checking the count. The static string keeps the returned reference valid.
    const std::string& Item(std::size_t index) const {  // 0-based: item 1 is the command word
        static const std::string none;
        return index < items.size() ? items[index] : none;
    }
    // The text with each mark turned back into the word it stands for.
    std::string Shown(const std::string& text) const {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != kMark) {
                out += text[i];
                continue;
            }
            const std::size_t close = text.find(kMark, i + 1);
            if (close == std::string::npos) break;
            // The 'r' pair is one byte of the script, so a single 0x01 goes out and the scan moves
            // on to the closing mark.
            if (text[i + 1] == 'r') {
                out += kMark;
                i = close;
                continue;
            }
            std::size_t k = 0;
            // Reads the decimal index between the marks: for the digits 1 and 2, k goes from 0 to
            // 1 and then to 12.
            for (std::size_t j = i + 1; j < close; ++j) k = k * 10 + static_cast<std::size_t>(text[j] - '0');
            if (k < variableWords.size()) out += variableWords[k];
            i = close;
        }
        return out;
    }
};

// Replaces each word that starts with % by a numbered mark and only then splits into items. In
// GOTO %next the second item becomes mark, 0, mark, and variableWords[0] holds %next. A % further
// inside a word stays as written.
Command Expand(const std::string& text) {
    Command c;
    std::string expanded;
    // Word by word, as a run expands.
    ForEachWordSpan(text, [&](std::size_t i, std::size_t end) {
        expanded += ' ';
        if (text[i] == '%') {
            expanded += kMark;
            expanded += Decimal(c.variableWords.size());
            expanded += kMark;
            c.variableWords.push_back(text.substr(i, end - i));
        } else {
            for (std::size_t k = i; k < end; ++k) {
                if (text[k] == kMark)
                    expanded += "\x01r\x01";
                else
                    expanded += text[k];
            }
        }
    });
    c.items = Items(expanded);
    return c;
}

std::string FirstWordUpper(const std::string& line) { return UpperCase(WordN(1, line)); }

// The rows the check looks at, found in the command table by one of their words.
struct Rows {
    // Rows are compared by address, so any words that share a row get the same check. Should the
    // table lack one of these words, its pointer is null and matches nothing, because CheckCommand
    // leaves on a null row before it compares.
    const CommandRow* jump = CommandRowFor("GOTO");
    const CommandRow* call = CommandRowFor("CALL");
    const CommandRow* format = CommandRowFor("FORMAT");
    const CommandRow* ifRow = CommandRowFor("IF");
    const CommandRow* ifYes = CommandRowFor("IFYES");
    const CommandRow* ifNo = CommandRowFor("IFNO");
    const CommandRow* text = CommandRowFor("TEXT");
    const CommandRow* read = CommandRowFor("READ");
    const CommandRow* wait = CommandRowFor("WAIT");
    const CommandRow* limit = CommandRowFor("SRESPONSETIMELIMIT");
    const CommandRow* trouble = CommandRowFor("TROUBLE");
    const CommandRow* picture = CommandRowFor("PICTURE");
    const CommandRow* play = CommandRowFor("PLAY");
    const CommandRow* stim = CommandRowFor("STIM");
    const CommandRow* instruct = CommandRowFor("INSTRUCT");
    const CommandRow* slots = CommandRowFor("DXSOUND");
};

const Rows& TheRows() {
    // Looked up once, at the first call, rather than during static initialization, when the
    // command table might not be ready.
    static const Rows rows;
    return rows;
}

// Serves one call of Run: counts, caches and the queue are never reset. It keeps references to the
// probe and the options, so both must outlive it.
class Checker {
public:
    Checker(MediaProbe& probe, const CheckOptions& options) : probe_(probe), options_(options) {}

    CheckResult Run(const std::string& scriptName);

private:
    struct ScriptState {
        std::string key;  // the file's canonical path
        std::string display;
        fs::path path;
        std::unordered_set<std::string> labels;
        // Set when the label set is incomplete, through a NUL byte, a read error or too many
        // labels. A label missing from such a set proves nothing, so Run does not report it.
        bool labelsFull = false;
        // Number of the last line read, used to place a read error.
        std::uint64_t lines = 0;
    };
    // A jump held back until the queue is empty, since its label may stand further down or in a
    // file not yet read.
    struct LabelUse {
        std::string target;  // key of the script searched
        std::string label;   // upper case, with its colon
        std::string file;
        std::uint64_t line;
    };

    void Add(const std::string& file, std::uint64_t line, std::string message, bool note = false);
    void Note(const std::string& file, std::uint64_t line, const std::string& what, const std::string& shown) {
        // Counted before Add, so the total stays right even when the file's list is full and the
        // note is not shown.
        ++result_.notChecked;
        Add(file, line, what + " built from variables: " + Printable(shown), true);
    }
    fs::path Resolve(const std::string& name) const;
    static bool IsFile(const fs::path& p) {
        // With the error code the call does not throw; a path that cannot be examined counts as no
        // file.
        std::error_code ec;
        return fs::is_regular_file(p, ec);
    }
    std::string Enqueue(const fs::path& resolved);
    void Walk(const std::string& key);
    void CheckCommand(const Command& c, const std::string& firstWord, const ScriptState& s, std::uint64_t line,
                      int depth);
    void CheckGuarded(const Command& c, std::size_t index, const ScriptState& s, std::uint64_t line, int depth);
    void CheckJump(const Command& c, const ScriptState& s, std::uint64_t line);
    void CheckText(const Command& c, const ScriptState& s, std::uint64_t line);
    void CheckPicture(const std::string& name, const ScriptState& s, std::uint64_t line);
    void CheckSound(const std::string& name, bool slot, const ScriptState& s, std::uint64_t line);

    MediaProbe& probe_;
    const CheckOptions& options_;
    CheckResult result_;
    std::string base_;  // folder of the script named: names are taken from there
    // Must be a container whose references survive insertion: Walk holds a reference to one entry
    // while a jump in that file makes Enqueue add others.
    std::map<std::string, ScriptState> scripts_;
    std::deque<std::string> pending_;
    std::vector<LabelUse> labelUses_;
    // Probe results by resolved path, so a picture or sound named on many lines is decoded once.
    std::unordered_map<std::string, PictureProbe> pictures_;
    std::unordered_map<std::string, WaveProbe> waves_;
    // Findings per file that were listed, and those left out once the limit was reached.
    std::unordered_map<std::string, std::size_t> listed_, unlisted_;
};

// Every finding that is not a note raises the problem count, listed or not, so the exit code does
// not depend on the listing limit.
void Checker::Add(const std::string& file, std::uint64_t line, std::string message, bool note) {
    if (!note) ++result_.problems;
    if (listed_[file] >= options_.mostFindingsPerFile) {
        ++unlisted_[file];
        return;
    }
    ++listed_[file];
    result_.findings.push_back({file, line, std::move(message), note});
}

// Names are taken from the folder of the script the check began with, also inside scripts reached
// by jumps. With base_ "tests", a.lst becomes tests/a.lst, while a name with a leading slash or
// backslash is used as it stands.
fs::path Checker::Resolve(const std::string& name) const {
    const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\');
    return ResolveScriptPath(base_.empty() || absolute ? name : base_ + "/" + name);
}

std::string Checker::Enqueue(const fs::path& resolved) {
    std::error_code ec;
    // The canonical path makes different spellings of one file share a key. If it cannot be
    // formed, the absolute path takes its place.
    fs::path key = fs::weakly_canonical(resolved, ec);
    if (ec) key = fs::absolute(resolved, ec);
    const std::string k = key.string();
    // Only a key seen for the first time is queued. Scripts that jump to each other are thus read
    // once each, and the loop in Run comes to an end.
    if (scripts_.find(k) == scripts_.end()) {
        ScriptState& s = scripts_[k];
        s.key = k;
        s.display = resolved.string();
        s.path = resolved;
        pending_.push_back(k);
    }
    return k;
}

// Problems with the named script itself end the check with readable set to false. The same
// problems in a script reached by a jump become ordinary findings.
CheckResult Checker::Run(const std::string& scriptName) {
    const fs::path top = ResolveScriptPath(scriptName);
    std::error_code ec;
    if (scriptName.empty() || !fs::exists(top, ec)) {
        result_.readable = false;
        result_.error = "Cannot find script file " + scriptName;
        return result_;
    }
    if (!IsFile(top)) {
        result_.readable = false;
        result_.error = scriptName + " is no file";
        return result_;
    }
    // Opened here only as a test; Walk opens the file again to read it.
    if (!std::ifstream(top, std::ios::binary)) {
        result_.readable = false;
        result_.error = "Cannot open script file " + scriptName;
        return result_;
    }
    base_ = top.parent_path().string();
    const std::string topKey = Enqueue(top);
    const std::string extension = UpperCase(top.extension().string());
    if (extension != ".LST" && extension != ".TXT")
        Add(scripts_[topKey].display, 0, "the name does not end in .lst or .txt, so a run refuses it");
    while (!pending_.empty()) {
        const std::string key = pending_.front();
        pending_.pop_front();
        Walk(key);
    }
    for (const LabelUse& use : labelUses_) {
        // The entry CheckJump adds as a mark at the limit has no label and is no jump.
        if (use.label.empty()) continue;
        const ScriptState& target = scripts_[use.target];
        if (target.labelsFull || target.labels.count(use.label)) continue;
        Add(use.file, use.line, "label " + Printable(use.label) + " is not defined in " + target.display);
    }
    // Findings arrive in the order files and commands were read, so they are grouped by file and
    // line here. The stable sort keeps those of one line in the order they were found.
    std::stable_sort(result_.findings.begin(), result_.findings.end(),
                     [](const CheckFinding& a, const CheckFinding& b) {
                         return a.file != b.file ? a.file < b.file : a.line < b.line;
                     });
    // What was not listed is said once, at the end of its file's findings.
    std::vector<CheckFinding> sorted;
    // Leaves room for one closing entry for each file with unlisted findings.
    sorted.reserve(result_.findings.size() + unlisted_.size());
    for (std::size_t i = 0; i < result_.findings.size(); ++i) {
        sorted.push_back(std::move(result_.findings[i]));
        const std::string& file = sorted.back().file;
        // Looks ahead at the next finding, which is still intact because only entries up to i have
        // been moved from. The closing entry is pushed directly, not through Add, so it does not
        // change the problem count.
        const bool lastOfFile = i + 1 == result_.findings.size() || result_.findings[i + 1].file != file;
        const auto more = unlisted_.find(file);
        if (lastOfFile && more != unlisted_.end())
            sorted.push_back({file, sorted.back().line,
                              Decimal(more->second) + " more findings in this file are not listed", false});
    }
    result_.findings = std::move(sorted);
    result_.scripts = scripts_.size();
    return result_;
}

// Reads one script line by line. The key must already be in scripts_, as Enqueue makes sure before
// it queues it.
void Checker::Walk(const std::string& key) {
    ScriptState& s = scripts_[key];
    std::ifstream in(s.path, std::ios::binary);
    if (!in) {
        Add(s.display, 0, "the script file cannot be opened");
        return;
    }
    ScriptLines lines(in, options_.longestLine);
    std::string line;
    while (lines.Next(line)) {
        const std::uint64_t n = lines.LineNumber();
        s.lines = n;
        if (lines.SawNul()) {
            Add(s.display, n, "holds a NUL byte, so this is no text script; the rest of the file is not checked");
            s.labelsFull = true;  // its labels are not all known: jumps into it are not judged
            break;
        }
        if (lines.Cut())
            Add(s.display, n,
                "the line is " + Decimal(lines.FullLength()) + " bytes long; only its first " +
                    Decimal(options_.longestLine) + " are checked");
        // Labels as a jump finds them: by the line's first item, or by its first word.
        for (std::string label : {UpperCase(ItemN(1, line)), FirstWordUpper(line)}) {
            // Both forms are often the same text; the second is then found in the set and skipped.
            // Labels are stored in upper case with their colon, the form CheckJump builds.
            if (label.empty() || label[0] != ':' || s.labels.count(label)) continue;
            if (s.labels.size() >= options_.mostLabelsPerFile) {
                // The flag also keeps this note to one per file, however many more labels follow.
                if (!s.labelsFull)
                    Add(s.display, n,
                        "more than " + Decimal(options_.mostLabelsPerFile) +
                            " labels: jumps into this file are not checked",
                        true);
                s.labelsFull = true;
                continue;
            }
            s.labels.insert(std::move(label));
        }
        // Cuts the line at each bar: A|B gives the commands A and B. Each piece is expanded alone,
        // so its variable numbers begin at 0, and an empty piece has no items and is passed over
        // by CheckCommand.
        std::size_t start = 0;
        for (;;) {
            const std::size_t bar = line.find('|', start);
            const std::string command = line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            CheckCommand(Expand(command), WordN(1, command), s, n, 0);
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
    }
    if (lines.ReadError()) {
        Add(s.display, s.lines + 1, "the script file cannot be read to its end");
        s.labelsFull = true;
    }
}

// Finds the row for the command word and runs the check that belongs to it; a row without a branch
// here passes unchecked. The depth is 0 for a command as written and grows by one with each
// condition around it.
void Checker::CheckCommand(const Command& c, const std::string& firstWord, const ScriptState& s,
                           std::uint64_t line, int depth) {
    if (c.items.empty()) return;
    const std::string& first = c.items[0];
    // The word may turn into any command at run time, so nothing after it can be judged either.
    if (c.Variable(first)) {
        Note(s.display, line, "command word", c.Shown(first));
        return;
    }
    const std::string word = UpperCase(first);
    const CommandRow* row = CommandRowFor(word);
    if (!row) {
        // Having no row is not enough for a finding: IsUnknownCommandWord decides, from the
        // upper-case item and the first word as written.
        if (IsUnknownCommandWord(word, firstWord)) Add(s.display, line, UnknownCommandWordMessage(c.Shown(first), word));
        return;
    }
    // Whether an item is variable must be asked of c.Item, not of this text, in which the marks
    // have already become plain words.
    const Rows& r = TheRows();
    // Items as written: a mark of the script's own 0x01 bytes turned back.
    const std::string item2 = c.Shown(c.Item(1));
    if (row == r.jump || row == r.call) {
        CheckJump(c, s, line);
    } else if (row == r.format) {
        if (c.Variable(c.Item(1))) {
            Note(s.display, line, "layout name", item2);
            return;
        }
        const std::string name = UpperCase(WordN(1, item2));
        if (IsLayoutName(name)) return;
        Add(s.display, line,
            name.empty() ? word + " without a layout name: the screen is cleared and an error is shown"
                         : word + " " + Quoted(name) + " is no layout: the screen is cleared and an error is shown");
    } else if (row == r.ifRow) {
        // In IF a op b GOTO :end the operator is the item at index 2 and the guarded command
        // starts at index 4. A wrong operator is reported, yet the guarded command is still
        // checked.
        const std::string op = UpperCase(c.Shown(c.Item(2)));
        if (!c.Variable(c.Item(2)) && !IsIfOperator(op))
            Add(s.display, line,
                (op.empty() ? std::string("IF without an operator") : "IF operator " + Quoted(op) + " is no operator") +
                    ": an error is shown and the command it guards never runs");
        CheckGuarded(c, 4, s, line, depth);
    } else if (row == r.ifYes || row == r.ifNo) {
        // These conditions take no operands, so the guarded command follows at once.
        CheckGuarded(c, 1, s, line, depth);
    } else if (row == r.text) {
        CheckText(c, s, line);
    } else if (row == r.read || row == r.wait || row == r.limit) {
        // A missing time is accepted, and one from a variable is passed over without a note.
        if (item2.empty() || c.Variable(c.Item(1)) || IsNumber(item2)) return;
        const char* effect = row == r.read   ? "the READ waits without a limit"
                             : row == r.wait ? "the pause lasts 2 seconds"
                                             : "STIM waits without a limit";
        Add(s.display, line, word + " time " + Quoted(item2) + " is no number: " + effect);
    } else if (row == r.trouble) {
        // Only the return value of TroubleLevel matters here; the level it fills in is not used.
        int level = 0;
        const std::string value = UpperCase(item2);
        if (c.Variable(c.Item(1)) || TroubleLevel(value, level)) return;
        Add(s.display, line,
            value.empty() ? word + " without a level changes nothing"
                          : word + " level " + Quoted(item2) + " is no whole number: the level is left as it is");
    } else if (row == r.picture) {
        const std::string& file = item2;
        const std::string folder = c.Shown(c.Item(3));
        // One variable part is enough to make the file unknown, and the two parts together give a
        // single note.
        if (c.Variable(c.Item(1)) || c.Variable(c.Item(3))) {
            Note(s.display, line, "picture name", folder.empty() ? file : folder + " " + file);
            return;
        }
        if (file.empty() && folder.empty()) {
            Add(s.display, line, word + " names no picture file: \"File does not exist\" is shown");
            return;
        }
        CheckPicture(PictureFileName(file, folder), s, line);
    } else if (row == r.play || row == r.stim || row == r.instruct) {
        // Only the PLAY row takes a prefix, from its third item. It is put straight in front of
        // the name: a.wav with the prefix snd/ is looked for as snd/a.wav.
        const std::string prefix = row == r.play ? c.Shown(c.Item(2)) : std::string();
        if (c.Variable(c.Item(1)) || (row == r.play && c.Variable(c.Item(2)))) {
            Note(s.display, line, "sound name", prefix.empty() ? item2 : prefix + " " + item2);
            return;
        }
        if (item2.empty() && prefix.empty()) {
            Add(s.display, line, word + " names no sound file: nothing plays");
            return;
        }
        CheckSound(prefix + item2, false, s, line);
    } else if (row == r.slots) {
        for (std::size_t k : SlotNameItems(c.items)) {
            // An item with a leading slash may also be an absolute path. If that file exists, the
            // item goes on to CheckSound like any other name.
            if (!c.items[k].empty() && c.items[k][0] == '/' && !IsFile(Resolve(c.Shown(c.items[k])))) {
                // A mistyped subcommand is taken as a file name, and its load ends the run.
                Add(s.display, line,
                    word + " " + Quoted(c.Shown(c.items[k])) +
                        " is no subcommand and no file: loading it as a sound ends the run");
                continue;
            }
            if (c.Variable(c.items[k]))
                Note(s.display, line, "sound name", c.Shown(c.items[k]));
            else
                CheckSound(c.Shown(c.items[k]), true, s, line);
        }
    }
}

void Checker::CheckGuarded(const Command& c, std::size_t index, const ScriptState& s, std::uint64_t line,
                           int depth) {
    // THEN is optional and is stepped over. A condition with nothing after it guards no command
    // and gives no finding.
    if (index < c.items.size() && UpperCase(c.items[index]) == "THEN") ++index;
    if (index >= c.items.size()) return;
    // Also bounds the recursion between CheckGuarded and CheckCommand, however many conditions a
    // line strings together.
    if (depth + 1 >= InterpreterState::kNestedConditionDepth) {
        Add(s.display, line,
            "conditions nested more than " + Decimal(InterpreterState::kNestedConditionDepth) +
                " deep: a run refuses the command");
        return;
    }
    Command guarded;
    // Copied whole although the leading items are dropped, because the marks in the remaining
    // items still hold indexes into the full list.
    guarded.variableWords = c.variableWords;
    guarded.items.assign(c.items.begin() + static_cast<std::ptrdiff_t>(index), c.items.end());
    guarded.items[0] = UpperCase(guarded.items[0]);
    CheckCommand(guarded, c.items[index], s, line, depth + 1);
}

// The script part is handled before the label, so a file named by a jump is queued and checked
// even when the label comes from a variable.
void Checker::CheckJump(const Command& c, const ScriptState& s, std::uint64_t line) {
    const std::string label = c.Shown(c.Item(1));
    const std::string file = c.Shown(c.Item(2));
    std::string target;
    bool targetKnown = true;
    if (c.Variable(c.Item(2))) {
        Note(s.display, line, "script name", file);
        targetKnown = false;
    } else if (!file.empty() && file != ".") {
        const fs::path resolved = Resolve(file);
        if (IsFile(resolved)) {
            target = Enqueue(resolved);
        } else {
            Add(s.display, line, "script file " + Quoted(file) + " does not exist");
            targetKnown = false;
        }
    } else {
        target = s.key;
    }
    if (c.Variable(c.Item(1))) {
        Note(s.display, line, "label", label);
        return;
    }
    // Without a label there is nothing to look up, and without a known script there is nowhere to
    // look.
    if (label.empty() || label == "." || !targetKnown) return;
    // Brings the label into the form Walk stores: end becomes :END.
    std::string wanted = UpperCase(label);
    if (wanted[0] != ':') wanted.insert(wanted.begin(), ':');
    if (labelUses_.size() >= options_.mostLabelUses) {
        // The empty entry pushed below lifts the size past the limit, so this test holds only once
        // and the note is not repeated for later jumps.
        if (labelUses_.size() == options_.mostLabelUses) {
            Add(s.display, line,
                "more than " + Decimal(options_.mostLabelUses) + " jumps: labels of further ones are not checked",
                true);
            labelUses_.push_back({});  // the mark that this was said
        }
        return;
    }
    labelUses_.push_back({target, wanted, s.display, line});
}

// Looks for the /P and /I options among the items and checks the values after them; other items
// are text and are stepped over one at a time.
void Checker::CheckText(const Command& c, const ScriptState& s, std::uint64_t line) {
    std::size_t i = 1;
    while (i < c.items.size()) {
        const std::string& item = c.items[i];
        const std::string upper = UpperCase(item);
        if (c.Variable(item) || !(StartsWith(upper, "/P") || StartsWith(upper, "/I"))) {
            ++i;
            continue;
        }
        const std::string first = c.Shown(c.Item(i + 1));
        const std::string second = c.Shown(c.Item(i + 2));
        if (StartsWith(upper, "/P")) {
            // If either value comes from a variable, the whole option is passed over without a
            // note.
            if (!c.Variable(c.Item(i + 1)) && !c.Variable(c.Item(i + 2))) {
                std::string where = "TEXT " + Printable(c.Shown(item));
                for (const std::string* part : {&first, &second})
                    if (!part->empty()) where += " " + Printable(*part);
                // The three tests run in the order number, range, aspect, and only the first that
                // fails is reported.
                if (second.empty() || !IsNumber(second)) {
                    Add(s.display, line, where + ": the value is no number; the box is not moved");
                } else if (const long double v = NumberValue(second); v < 0 || v > 100) {
                    Add(s.display, line, where + ": the value is outside 0 to 100; the box is not moved");
                } else {
                    const std::string aspect = UpperCase(first);
                    // Only the first letter counts, in either case, so T and top both pass.
                    if (!(StartsWith(aspect, "T") || StartsWith(aspect, "H") || StartsWith(aspect, "L") ||
                          StartsWith(aspect, "W")))
                        Add(s.display, line, where + ": the aspect is none of T, H, L, W; the box is not moved");
                }
            }
        } else if (!c.Variable(c.Item(i + 1)) && !IsSmallWholeNumber(first)) {
            Add(s.display, line,
                "TEXT " + Printable(c.Shown(item)) + (first.empty() ? "" : " " + Printable(first)) +
                    ": the line number is no whole number; nothing is inserted");
        }
        // Steps over the option and two items after it: in TEXT /P1 T 50 hello the option stands
        // at index 1 and the scan goes on at 4.
        i += 3;
    }
}

void Checker::CheckPicture(const std::string& name, const ScriptState& s, std::uint64_t line) {
    const fs::path path = Resolve(name);
    if (!IsFile(path)) {
        Add(s.display, line, "picture file " + Quoted(name) + " does not exist");
        return;
    }
    auto it = pictures_.find(path.string());
    // Failures are cached too, so a broken picture is decoded once but reported on each line that
    // names it.
    if (it == pictures_.end()) it = pictures_.emplace(path.string(), probe_.ProbePicture(path)).first;
    if (!it->second.ok)
        Add(s.display, line, "picture file " + Quoted(name) + " does not decode: " + Printable(it->second.error, kMessageBytes));
}

// The slot flag changes only what a missing file is said to cause.
void Checker::CheckSound(const std::string& name, bool slot, const ScriptState& s, std::uint64_t line) {
    const fs::path path = Resolve(name);
    if (!IsFile(path)) {
        Add(s.display, line,
            "sound file " + Quoted(name) + " does not exist: " + (slot ? "loading it ends the run" : "nothing plays"));
        return;
    }
    auto it = waves_.find(path.string());
    // The path alone is enough as a key, since the device rate stays the same for the whole check.
    if (it == waves_.end()) it = waves_.emplace(path.string(), probe_.ProbeWave(path, options_.deviceRate)).first;
    const WaveProbe& w = it->second;
    std::string format;
    if (w.haveFormat) {
        // For example, 88200 frames at 44100 Hz in two channels read as 44100 Hz, 2 channels,
        // 2.000 s. A rate of 0 gives 0.000 s instead of a division by zero.
        format = Decimal(static_cast<std::uint64_t>(w.rate)) + " Hz, " + Decimal(static_cast<std::uint64_t>(w.channels)) +
                 (w.channels == 1 ? " channel, " : " channels, ") +
                 Fixed(w.rate > 0 ? static_cast<double>(w.frames) / w.rate : 0.0, 3) + " s";
    }
    if (!w.ok) {
        Add(s.display, line,
            "sound file " + Quoted(name) + " does not decode: " + Printable(w.error, kMessageBytes) +
                (format.empty() ? "" : " (its header says " + format + ")"));
    } else if (w.needsConversion) {
        // Such a file plays, but the finding is no note, so it counts as a problem and affects the
        // exit code.
        Add(s.display, line,
            "sound file " + Quoted(name) + " (" + format + ") is converted to the device rate of " +
                Decimal(static_cast<std::uint64_t>(options_.deviceRate)) + " Hz when it is loaded");
    }
}

}  // namespace

CheckResult CheckScripts(const std::string& scriptName, MediaProbe& probe, const CheckOptions& options) {
    // A fresh Checker for each call, so no counts or cached probes carry over from an earlier
    // check.
    Checker checker(probe, options);
    return checker.Run(scriptName);
}

// Returns 2 when the named script could not be read, 1 when there are problems and 0 otherwise;
// notes alone leave it at 0. Findings go to out and the summary to err, so the list can be
// redirected alone.
int ReportCheck(const CheckResult& result, const std::string& scriptName, std::ostream& out, std::ostream& err) {
    if (!result.readable) {
        err << "check: " << Printable(result.error) << "\n";
        return 2;
    }
    for (const CheckFinding& f : result.findings)
        out << Printable(f.file, std::string::npos) << ':' << f.line << ": " << (f.note ? "not checked: " : "") << f.message << '\n';
    // Flushed before the summary is written, so that the findings come first when both streams end
    // in the same place.
    out.flush();
    err << "check of " << scriptName << ": " << result.problems << (result.problems == 1 ? " finding" : " findings")
        << " in " << result.scripts << (result.scripts == 1 ? " script file" : " script files") << "; "
        << result.notChecked << (result.notChecked == 1 ? " name" : " names")
        << " built from variables not checked\n";
    return result.problems > 0 ? 1 : 0;
}

}  // namespace qelvo
