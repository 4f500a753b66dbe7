/*
 * Gathers findings about script commands that a run would ignore, alter or stop at. CheckScripts
 * makes one Checker and calls Run, which vets the named file and then passes itself to ScriptWalk
 * as the visitor. During the walk, Line collects labels and Command picks the checks that the
 * command's table row asks for; their findings go through Add into the shared result_. Jumps are
 * only recorded on the way and judged after the walk, because a label may stand further down or in
 * a script not yet read. ReportCheck turns the finished result into text and an exit status.
 */
#include "walk/ScriptCheck.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "engine/CommandTable.h"
#include "engine/CommandWords.h"
#include "engine/InterpreterState.h"
#include "engine/ScriptFile.h"
#include "engine/TextTools.h"
#include "presentation/LayoutNames.h"
#include "system/FileNames.h"
#include "variables/IfOperators.h"
#include "walk/ScriptWalk.h"
#include "system/SystemFiles.h"

namespace qelvo {

namespace fs = std::filesystem;

namespace {

// Uses to_chars, so the decimal point is a dot whatever the locale: Fixed(0.5, 3) gives "0.500". A
// value whose digits do not fit the 64 bytes gives "?" instead of a cut number.
std::string Fixed(double value, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

// A decoder's reason is shown whole up to this: its end tells what the file claims.
constexpr std::size_t kMessageBytes = 400;

// The default limit keeps names inside a message short. Callers pass kMessageBytes for reasons and
// npos for the file path that starts a report line, which must stay whole to be of use.
std::string Printable(const std::string& text, std::size_t most = 80) { return PrintableText(text, most); }

std::string Quoted(const std::string& text) {
    // Appended rather than concatenated: GCC 12 warns falsely about operator+ on a literal here.
    std::string quoted(1, '"');
    quoted += Printable(text);
    quoted += '"';
    return quoted;
}

// The words of `text` whose unquoted part holds a comma between two other characters (two
// digits, with `digitsOnly`): the run splits each there into two items. Words that begin
// with '%' are built from variables and are passed over.
std::vector<std::string> WordsSplitByComma(std::string_view text, bool digitsOnly) {
    std::vector<std::string> found;
    // A comma beside a blank, a quote or another comma parts items that were meant to be apart, so
    // "1,,2" and "1, 2" are not reported.
    const auto separator = [](char ch) { return ch == ' ' || ch == '\t' || ch == ',' || ch == '"'; };
    const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    bool quoted = false;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t') && !quoted) ++i;
        // The scan moves by blank-separated words, and a blank inside quotes does not end one. An
        // unclosed quote therefore runs to the end of the text, and no comma after it counts.
        const std::size_t begin = i;
        bool splits = false;
        for (; i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t')); ++i) {
            if (text[i] == '"') quoted = !quoted;
            // Commas at either end of the word have no character on one side. This test also keeps
            // the reads at i - 1 and i + 1 inside the text.
            if (quoted || text[i] != ',' || i == begin || i + 1 >= text.size()) continue;
            const char before = text[i - 1], after = text[i + 1];
            if (separator(before) || separator(after)) continue;
            // With digitsOnly, "0,5" is reported and "a,b" is not; without it both are. One hit
            // marks the whole word, so "1,2,3" is returned once.
            if (!digitsOnly || (digit(before) && digit(after))) splits = true;
        }
        // Trailing blanks leave begin at the end of the text. splits is false then, and testing it
        // first keeps text[begin] from being read there.
        if (splits && text[begin] != '%') found.emplace_back(text.substr(begin, i - begin));
    }
    return found;
}

// Why an append to `path` would fail, as SAVE appends; "" when it would not. Nothing is
// written: a file that exists is opened for appending and closed at once, which leaves it
// as it was, and a FIFO is never opened (that would wait for a reader).
std::string AppendRefusal(const fs::path& path) {
    std::error_code ec;
    // The error code is not looked at: a status that cannot be had counts as not existing, and the
    // folder is judged instead.
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status)) {
        if (fs::is_directory(status)) return "is a folder";
        if (!fs::is_regular_file(status)) return "is no regular file (a FIFO or a device)";
        // The type tests must come before this open: only a regular file gets here. Append mode
        // matters too, as a plain output open would empty the file.
        if (!std::ofstream(path, std::ios::binary | std::ios::app)) return "cannot be appended to (it is read-only)";
        return {};
    }
    // A bare file name has an empty parent path, which is_directory would reject, so "." stands in
    // for it.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec)) return "is in a folder that does not exist (" + Printable(folder.string()) + ")";
    return {};
}

// The visitor that reports findings: what a run would do otherwise than the script means.
class Checker : public ScriptVisitor {
public:
    // Both arguments are kept by reference and must outlive the Checker.
    Checker(MediaProbe& probe, const CheckOptions& options) : probe_(probe), options_(options) {}

    CheckResult Run(const std::string& scriptName);

    void ScriptBegins(const WalkedScript& script) override {
        State(script);
        result_.scriptFiles.push_back(script.path.string());
    }
    void ScriptUnreadable(const WalkedScript& script, const std::string& why) override {
        Add(script.display, 0, "the script file cannot be read: " + Printable(why, kMessageBytes));
        State(script).labelsFull = true;
    }
    void Line(const WalkedLine& line) override;
    void NulByte(const WalkedScript& script, std::uint64_t line) override {
        Add(script.display, line, "holds a NUL byte, so this is no text script; the rest of the file is not checked");
        State(script).labelsFull = true;  // its labels are not all known: jumps into it are not judged
    }
    void Command(const WalkedCommand& c) override;
    void TooDeep(const WalkedCommand& c) override {
        Add(c.script.display, c.line,
            "conditions nested more than " + Decimal(InterpreterState::kNestedConditionDepth) +
                " deep: a run refuses the command");
    }

private:
    // What is known of one script's labels. labelsFull means the set may be incomplete, so a label
    // missing from it proves nothing and Run skips the jumps into that script.
    struct ScriptState {
        std::unordered_set<std::string> labels;
        bool labelsFull = false;
    };
    // A jump kept for judging after the walk. It holds copies of the names, since the
    // WalkedCommand it came from belongs to the walk.
    struct LabelUse {
        std::string target;  // key of the script searched
        std::string targetDisplay;
        std::string label;   // upper case, with its colon
        std::string file;
        std::uint64_t line;
    };

    // Creates the entry on first mention. The reference stays good while other scripts are added,
    // because an unordered_map does not move its elements when it grows.
    ScriptState& State(const WalkedScript& script) { return states_[script.key]; }
    void Add(const std::string& file, std::uint64_t line, std::string message, bool note = false);
    // Counts a name that only a run can know. It goes to Add as a note, so it is listed but leaves
    // the problem count, and with it the exit status, alone.
    void Note(const std::string& file, std::uint64_t line, const std::string& what, const std::string& shown) {
        ++result_.notChecked;
        Add(file, line, what + " built from variables: " + Printable(shown), true);
    }
    void CheckValue(const WalkedCommand& c, const std::string& word, const ValueItem& value, int n);
    void CheckCommas(const WalkedCommand& c, const std::string& word);
    void CheckResultFile(const WalkedCommand& c);
    void CheckJump(const WalkedCommand& c);
    void CheckFile(const WalkedCommand& c, const std::string& word);
    void CheckText(const CommandItems& c, const WalkedScript& s, std::uint64_t line);
    void CheckPicture(const ScriptWalk& walk, const std::string& name, const WalkedScript& s, std::uint64_t line);
    void CheckSound(const ScriptWalk& walk, const std::string& name, bool slot, const WalkedScript& s,
                    std::uint64_t line);

    MediaProbe& probe_;
    const CheckOptions& options_;
    CheckResult result_;
    std::unordered_map<std::string, ScriptState> states_;
    std::vector<LabelUse> labelUses_;
    // Probe results by resolved path, failures included. A file used by many commands is decoded
    // once, while each command that uses it still gets its own finding.
    std::unordered_map<std::string, PictureProbe> pictures_;
    std::unordered_map<std::string, WaveProbe> waves_;
    // Per file, how many findings were put in the list and how many were only counted after the
    // limit was reached.
    std::unordered_map<std::string, std::size_t> listed_, unlisted_;
    bool drawNoted_ = false;  // the unseeded RAND is said once
};

// The one way into result_.findings. Problems are counted before the limit is tested, so the total
// and the exit status stay right when the list is cut. Notes take up places under the same limit:
// with a limit of 1000, 990 problems and 15 notes leave 5 entries unlisted.
void Checker::Add(const std::string& file, std::uint64_t line, std::string message, bool note) {
    if (!note) ++result_.problems;
    if (listed_[file] >= options_.mostFindingsPerFile) {
        ++unlisted_[file];
        return;
    }
    ++listed_[file];
    result_.findings.push_back({file, line, std::move(message), note});
}

// Results, labels and probe caches pile up in the members, so a Checker serves one call. The early
// returns set readable to false, which ReportCheck turns into status 2; a script reached later
// that cannot be read is an ordinary finding instead.
CheckResult Checker::Run(const std::string& scriptName) {
    const fs::path top = ResolveScriptPath(scriptName);
    std::error_code ec;
    if (scriptName.empty() || !fs::exists(top, ec)) {
        result_.readable = false;
        result_.error = "Cannot find script file " + scriptName;
        return result_;
    }
    if (!fs::is_regular_file(top, ec)) {
        result_.readable = false;
        result_.error = scriptName + " is no file";
        return result_;
    }
    // Tries a read through the same file access the walk will use, so a file that exists but
    // cannot be opened is refused here and not reported as a checked script.
    if (!(options_.files ? *options_.files : DirectFileAccess()).Read(top, 0).ok()) {
        result_.readable = false;
        result_.error = "Cannot open script file " + scriptName;
        return result_;
    }
    // Compared in upper case, so ".lst" and ".Lst" both pass. A wrong ending is a finding, not a
    // refusal: the contents are still checked.
    const std::string extension = UpperCase(top.extension().string());
    if (extension != ".LST" && extension != ".TXT")
        Add(top.string(), 0, "the name does not end in .lst or .txt, so a run refuses it");
    // Names are taken from the script's folder, as a run (which makes that folder current) takes them.
    WalkOptions walkOptions;
    // The folder and the bare file name are handed over apart: for exp/main.lst the walk gets
    // folder "exp" and name "main.lst", and names inside the script are looked up from "exp".
    walkOptions.folder = top.parent_path();
    walkOptions.longestLine = options_.longestLine;
    walkOptions.files = options_.files;
    ScriptWalk walk(walkOptions);
    walk.Walk(top.filename().string(), *this);
    for (const LabelUse& use : labelUses_) {
        // An empty label is the marker CheckJump leaves when it stops recording, not a jump.
        if (use.label.empty()) continue;
        const ScriptState& target = states_[use.target];
        // A script with an incomplete label set is passed over, so "not defined" is said only
        // where the whole set is known.
        if (target.labelsFull || target.labels.count(use.label)) continue;
        Add(use.file, use.line, "label " + Printable(use.label) + " is not defined in " + use.targetDisplay);
    }
    // Label findings were added last and belong between the others, hence the sort. It is stable,
    // so findings on one line keep the order in which the checks made them.
    std::stable_sort(result_.findings.begin(), result_.findings.end(),
                     [](const CheckFinding& a, const CheckFinding& b) {
                         return a.file != b.file ? a.file < b.file : a.line < b.line;
                     });
    // What was not listed is said once, at the end of its file's findings.
    std::vector<CheckFinding> sorted;
    // Room for the findings plus one closing entry per file with unlisted ones. The pushes below
    // therefore never reallocate, and the reference `file` into the last element stays valid.
    sorted.reserve(result_.findings.size() + unlisted_.size());
    for (std::size_t i = 0; i < result_.findings.size(); ++i) {
        sorted.push_back(std::move(result_.findings[i]));
        const std::string& file = sorted.back().file;
        // Compares with the next finding, which has not been moved from yet. With 1005 findings
        // and a limit of 1000, the file's 1000th entry is followed by "5 more findings", carrying
        // that entry's line number. The extra entry bypasses Add and does not raise the problem
        // count.
        const bool lastOfFile = i + 1 == result_.findings.size() || result_.findings[i + 1].file != file;
        const auto more = unlisted_.find(file);
        if (lastOfFile && more != unlisted_.end())
            sorted.push_back({file, sorted.back().line,
                              Decimal(more->second) + " more findings in this file are not listed", false});
    }
    result_.findings = std::move(sorted);
    result_.scripts = walk.ScriptCount();
    return result_;
}

void Checker::Line(const WalkedLine& line) {
    const std::string& display = line.script.display;
    if (line.fullLength > line.text.size())
        Add(display, line.number,
            "the line is " + Decimal(line.fullLength) + " bytes long; only its first " + Decimal(options_.longestLine) +
                " are checked");
    // Labels as a jump finds them: by the line's first item, or by its first word.
    ScriptState& s = State(line.script);
    // Both keys are stored, since a jump may find the line by either. Where they are the same, the
    // second is dropped as already present.
    for (const ScriptText::LabelKey key : {ScriptText::LabelKey::FirstItem, ScriptText::LabelKey::FirstWord}) {
        std::string label = ScriptText::LabelKeyOf(line.text, key);
        if (label.empty() || label[0] != ':' || s.labels.count(label)) continue;
        // Known labels were skipped above, so a repeated one cannot trip the limit. labelsFull
        // makes the note appear once per script, and after a NUL byte or a failed read not at all.
        if (s.labels.size() >= options_.mostLabelsPerFile) {
            if (!s.labelsFull)
                Add(display, line.number,
                    "more than " + Decimal(options_.mostLabelsPerFile) + " labels: jumps into this file are not checked",
                    true);
            s.labelsFull = true;
            continue;
        }
        s.labels.insert(std::move(label));
    }
}

void Checker::Command(const WalkedCommand& c) {
    const CommandItems& items = c.items;
    const std::string& display = c.script.display;
    // With the command word itself unknown until the run, no table row applies, so nothing else
    // about the command can be judged.
    if (items.Built(1)) {
        Note(display, c.line, "command word", items.Item(1));
        return;
    }
    const std::string word = UpperCase(items.Item(1));
    // A word without a row is reported only when IsUnknownCommandWord says so; other such words
    // pass in silence.
    if (!c.row) {
        if (IsUnknownCommandWord(word, c.firstWord)) Add(display, c.line, UnknownCommandWordMessage(items.Item(1), word));
        return;
    }
    for (const ValueItem& value : c.row->spec.values) {
        // With andAfter the check covers this item and all that follow: item 3 of a six-item
        // command gives 3 to 6. The max keeps the first one checked even when the command is too
        // short to hold it, so that a missing value can be reported.
        const int last = value.andAfter ? std::max(items.Count(), value.item) : value.item;
        for (int n = value.item; n <= last; ++n) CheckValue(c, word, value, n);
    }
    if (c.depth == 0) CheckCommas(c, word);
    // Said once for the whole check, not once per script: one seed option settles it for every
    // drawing command.
    if (c.row->spec.draws && !options_.seedGiven && !drawNoted_) {
        drawNoted_ = true;
        Add(display, c.line, word + ": every run draws the same sequence; give --seed N (or --seed random) per subject");
    }
    if (c.row->spec.file.kind == FileKind::Script)
        CheckJump(c);
    else if (c.row->spec.file.kind == FileKind::Result)
        CheckResultFile(c);
    else if (c.row->spec.file.kind != FileKind::None)
        CheckFile(c, word);
    // Looked up on the first call and then compared by address, which spares a string comparison
    // for each command.
    static const CommandRow* const text = CommandRowFor("TEXT");
    if (c.row == text) CheckText(items, c.script, c.line);
}

// Judges one item by the kind its table row gives it. Cases that set `problem` and break share the
// ending at the bottom, which appends what the run does about it; cases whose message already says
// so add it themselves and return.
void Checker::CheckValue(const WalkedCommand& c, const std::string& word, const ValueItem& value, int n) {
    const std::string& item = c.items.Item(n);
    // A value built from variables cannot be judged. Only a layout name is noted as unchecked; the
    // other kinds are passed over without a note.
    if (c.items.Built(n)) {
        if (value.kind == ValueKind::Layout) Note(c.script.display, c.line, "layout name", item);
        return;
    }
    const std::string upper = UpperCase(item);
    const std::string named = word + " " + value.what + " " + Quoted(item);
    std::string problem;
    switch (value.kind) {
        case ValueKind::Number:
            // A missing number is no finding here, unlike a missing level, layout or operator
            // below.
            if (!item.empty() && !IsNumber(item)) problem = named + " is no number";
            break;
        case ValueKind::WholeNumber:
            if (!item.empty() && !IsSmallWholeNumber(item)) problem = named + " is no whole number";
            break;
        case ValueKind::Attenuation:
            if (item.empty()) break;  // taken as 0
            if (!IsSmallWholeNumber(item)) {
                // "x" or "2.5" ends here with the shared ending, while a whole number out of range
                // is clamped by the run: 60 is reported as taken as 50, and -3 as taken as 0.
                problem = named + " is no whole number from 0 to 50";
            } else if (const long double level = NumberValue(item); level < 0 || level > 50) {
                Add(c.script.display, c.line,
                    named + " is outside 0 to 50: it is taken as " + (level < 0 ? "0" : "50"));
                return;
            }
            break;
        case ValueKind::Time:
            if (!item.empty() && !IsNumber(item)) problem = named + " is no number";
            break;
        case ValueKind::Level: {
            int level = 0;
            if (upper.empty())
                problem = word + " without a level changes nothing";
            else if (!TroubleLevel(upper, level))
                problem = named + " is no whole number: " + value.ignored;
            if (!problem.empty()) {
                Add(c.script.display, c.line, problem);
                return;
            }
            break;
        }
        case ValueKind::Layout: {
            // Only the first word of the item is the layout name; whatever follows it is not
            // judged.
            const std::string name = UpperCase(WordN(1, item));
            if (name.empty())
                problem = word + " without a layout name";
            else if (!IsLayoutName(name))
                problem = word + " " + Quoted(name) + " is no layout";
            break;
        }
        case ValueKind::Operator:
            if (upper.empty())
                problem = word + " without an operator";
            else if (!IsIfOperator(upper))
                problem = word + " " + value.what + " " + Quoted(upper) + " is no operator";
            break;
    }
    if (!problem.empty()) Add(c.script.display, c.line, problem + ": " + value.ignored);
}

void Checker::CheckCommas(const WalkedCommand& c, const std::string& word) {
    // A result's fields are split at every comma; elsewhere a comma between two digits is
    // most likely a decimal comma ("0,5") that the run takes as two numbers.
    const bool anyComma = c.row->spec.file.kind == FileKind::Result;
    // For a result command "a,b" is reported as well as "0,5"; for the others only the latter.
    // Each split word gets its own finding.
    for (const std::string& split : WordsSplitByComma(c.text, !anyComma))
        Add(c.script.display, c.line,
            word + ": the comma in " + Quoted(split) +
                " splits it into two items; put the item in quotes if it is one");
}

void Checker::CheckResultFile(const WalkedCommand& c) {
    const FileItems& file = c.row->spec.file;
    const std::string& name = c.items.Item(file.name);
    if (c.items.Built(file.name)) {
        Note(c.script.display, c.line, "result file name", name);
        return;
    }
    if (name.empty()) return;  // a SAVE without a file writes nothing
    // Resolved through the walk, so a relative name is tested in the folder the run would write
    // to.
    const std::string why = AppendRefusal(c.walk.Resolve(name));
    if (!why.empty())
        Add(c.script.display, c.line, "result file " + Quoted(name) + " " + why + ": SAVE would end the run");
}

// Script name and label are judged apart: a jump with a missing script still gets its label noted
// when that is built from variables. A literal label is recorded only when the walk has a target
// script to search.
void Checker::CheckJump(const WalkedCommand& c) {
    const std::string& display = c.script.display;
    const int labelItem = c.row->spec.label;
    const std::string& label = c.items.Item(labelItem);
    const std::string file = NamedFile(c.row->spec.file, c.items);
    switch (c.target) {
        case WalkedCommand::Target::Built: Note(display, c.line, "script name", file); break;
        case WalkedCommand::Target::Missing:
            Add(display, c.line, "script file " + Quoted(file) + " does not exist");
            break;
        default: break;
    }
    if (c.items.Built(labelItem)) {
        Note(display, c.line, "label", label);
        return;
    }
    if (label.empty() || label == "." || !c.reached) return;
    std::string wanted = UpperCase(label);
    // Gives the label the form used in the label sets: "next" and ":next" are both looked up as
    // ":NEXT".
    if (wanted[0] != ':') wanted.insert(wanted.begin(), ':');
    if (labelUses_.size() >= options_.mostLabelUses) {
        // Equality holds just once, because the empty entry pushed below takes the size past the
        // limit. Further jumps then return without a word, and Run skips that entry.
        if (labelUses_.size() == options_.mostLabelUses) {
            Add(display, c.line,
                "more than " + Decimal(options_.mostLabelUses) + " jumps: labels of further ones are not checked",
                true);
            labelUses_.push_back({});  // the mark that this was said
        }
        return;
    }
    labelUses_.push_back({c.reached->key, c.reached->display, wanted, display, c.line});
}

void Checker::CheckFile(const WalkedCommand& c, const std::string& word) {
    const std::string& display = c.script.display;
    const FileItems& file = c.row->spec.file;
    const CommandItems& items = c.items;
    if (file.kind == FileKind::SlotList) {
        ForEachSlotItem(
            items, file.name,
            [&](int k) {
                const std::string& name = items.Item(k);
                // The order of these branches counts: this one takes literal names only, and the
                // next keeps names built from variables away from CheckSound, which would look for
                // them on disk.
                if (!items.Built(k) && !name.empty() && name[0] == '/' && !c.walk.IsFile(name)) {
                    // A mistyped subcommand is taken as a file name, and its load ends the run.
                    Add(display, c.line,
                        word + " " + Quoted(name) + " is no subcommand and no file: loading it as a sound ends the run");
                } else if (items.Built(k)) {
                    Note(display, c.line, "sound name", name);
                } else {
                    CheckSound(c.walk, name, true, c.script, c.line);
                }
            },
            [&](const SlotSubcommand& sub, int value) {
                // The one value a subcommand takes is a level in decibels.
                if (value == 0 || items.Built(value) || IsNumber(items.Item(value))) return;
                Add(display, c.line,
                    word + " " + sub.word + " " + Quoted(items.Item(value)) +
                        " is no number: the slot's level is left as it is");
            });
        return;
    }
    const std::string& name = items.Item(file.name);
    const std::string& with = items.Item(file.with);
    const char* what = file.kind == FileKind::Picture ? "picture name" : "sound name";
    // The file name may be made of two items, and one built from variables is enough to leave the
    // whole unknown. The note shows both parts.
    if (!FileItemsAll(file, [&](int n) { return !items.Built(n); })) {
        Note(display, c.line, what, with.empty() ? name : with + " " + name);
        return;
    }
    // Only when both parts are empty is no file named; with either present, NamedFile's result
    // goes to the file check.
    if (name.empty() && with.empty()) {
        Add(display, c.line,
            word + (file.kind == FileKind::Picture ? " names no picture file: \"File does not exist\" is shown"
                                                   : " names no sound file: nothing plays"));
        return;
    }
    if (file.kind == FileKind::Picture)
        CheckPicture(c.walk, NamedFile(file, items), c.script, c.line);
    else
        CheckSound(c.walk, NamedFile(file, items), false, c.script, c.line);
}

void Checker::CheckText(const CommandItems& c, const WalkedScript& s, std::uint64_t line) {
    // Item 1 is the command word. An option is followed by two items, so after one the loop moves
    // on by three: in TEXT /P L 40 abc, item 2 is judged with items 3 and 4, and the scan goes on
    // at item 5.
    int i = 2;
    while (i <= c.Count()) {
        const std::string& item = c.Item(i);
        const std::string upper = UpperCase(item);
        // Options are known by their first two characters in either case. An item built from
        // variables is stepped over alone, as it cannot be told whether it is an option.
        if (c.Built(i) || !(StartsWith(upper, "/P") || StartsWith(upper, "/I"))) {
            ++i;
            continue;
        }
        const std::string& first = c.Item(i + 1);
        const std::string& second = c.Item(i + 2);
        if (StartsWith(upper, "/P")) {
            // Both items must be literal, or neither is judged. The value is tested before the
            // aspect and the first fault ends it, so one /P gives at most one finding: /P X 120 is
            // reported for the 120 only.
            if (!c.Built(i + 1) && !c.Built(i + 2)) {
                std::string where = "TEXT " + Printable(item);
                for (const std::string* part : {&first, &second})
                    if (!part->empty()) where += " " + Printable(*part);
                if (second.empty() || !IsNumber(second)) {
                    Add(s.display, line, where + ": the value is no number; the box is not moved");
                } else if (const long double v = NumberValue(second); v < 0 || v > 100) {
                    Add(s.display, line, where + ": the value is outside 0 to 100; the box is not moved");
                } else {
                    const std::string aspect = UpperCase(first);
                    if (!(StartsWith(aspect, "T") || StartsWith(aspect, "H") || StartsWith(aspect, "L") ||
                          StartsWith(aspect, "W")))
                        Add(s.display, line, where + ": the aspect is none of T, H, L, W; the box is not moved");
                }
            }
        } else if (!c.Built(i + 1) && !IsSmallWholeNumber(first)) {
            Add(s.display, line,
                "TEXT " + Printable(item) + (first.empty() ? "" : " " + Printable(first)) +
                    ": the line number is no whole number; nothing is inserted");
        }
        // Done for options that could not be judged too, so their items are not mistaken for
        // further options.
        i += 3;
    }
}

void Checker::CheckPicture(const ScriptWalk& walk, const std::string& name, const WalkedScript& s,
                           std::uint64_t line) {
    // Existence is tested before the cache, so the probe is called only for files that are there,
    // and a missing file gets its own message.
    if (!walk.IsFile(name)) {
        Add(s.display, line, "picture file " + Quoted(name) + " does not exist");
        return;
    }
    const fs::path path = walk.Resolve(name);
    auto it = pictures_.find(path.string());
    if (it == pictures_.end()) it = pictures_.emplace(path.string(), probe_.ProbePicture(path)).first;
    if (!it->second.ok)
        Add(s.display, line, "picture file " + Quoted(name) + " does not decode: " + Printable(it->second.error, kMessageBytes));
}

// `slot` only changes what a missing file is said to lead to: a slot load ends the run, any other
// use just stays silent.
void Checker::CheckSound(const ScriptWalk& walk, const std::string& name, bool slot, const WalkedScript& s,
                         std::uint64_t line) {
    if (!walk.IsFile(name)) {
        Add(s.display, line,
            "sound file " + Quoted(name) + " does not exist: " + (slot ? "loading it ends the run" : "nothing plays"));
        return;
    }
    const fs::path path = walk.Resolve(name);
    auto it = waves_.find(path.string());
    if (it == waves_.end()) it = waves_.emplace(path.string(), probe_.ProbeWave(path, options_.deviceRate)).first;
    const WaveProbe& w = it->second;
    std::string format;
    // A wave can have a readable header and still fail to decode; the format is then added to the
    // error. The length is frames over rate, so 22050 frames at 44100 Hz give "0.500 s", and a
    // rate of 0 gives 0.000 instead of a division by zero.
    if (w.haveFormat) {
        format = Decimal(static_cast<std::uint64_t>(w.rate)) + " Hz, " + Decimal(static_cast<std::uint64_t>(w.channels)) +
                 (w.channels == 1 ? " channel, " : " channels, ") +
                 Fixed(w.rate > 0 ? static_cast<double>(w.frames) / w.rate : 0.0, 3) + " s";
    }
    if (!w.ok) {
        Add(s.display, line,
            "sound file " + Quoted(name) + " does not decode: " + Printable(w.error, kMessageBytes) +
                (format.empty() ? "" : " (its header says " + format + ")"));
    } else if (w.needsConversion) {
        Add(s.display, line,
            "sound file " + Quoted(name) + " (" + format + ") is converted to the device rate of " +
                Decimal(static_cast<std::uint64_t>(options_.deviceRate)) + " Hz when it is loaded");
    }
}

}  // namespace

// A new Checker for each call, so counts, labels and probe results do not carry over from one
// check to the next.
CheckResult CheckScripts(const std::string& scriptName, MediaProbe& probe, const CheckOptions& options) {
    Checker checker(probe, options);
    return checker.Run(scriptName);
}

int ReportCheck(const CheckResult& result, const std::string& scriptName, std::ostream& out, std::ostream& err) {
    if (!result.readable) {
        // Nothing goes to `out` in this case, so a reader of the findings sees an empty list and
        // must go by the status or `err`.
        err << "check: " << Printable(result.error) << "\n";
        return 2;
    }
    for (const CheckFinding& f : result.findings)
        out << Printable(f.file, std::string::npos) << ':' << f.line << ": " << (f.note ? "not checked: " : "") << f.message << '\n';
    // Flushed before the summary is written, so the findings come first when both streams lead to
    // the same terminal.
    out.flush();
    err << "check of " << scriptName << ": " << result.problems << (result.problems == 1 ? " finding" : " findings")
        << " in " << result.scripts << (result.scripts == 1 ? " script file" : " script files") << "; "
        << result.notChecked << (result.notChecked == 1 ? " name" : " names")
        << " built from variables not checked\n";
    // Notes do not count: a script whose only entries are names built from variables still gives
    // 0.
    return result.problems > 0 ? 1 : 0;
}

}  // namespace qelvo
