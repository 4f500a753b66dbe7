#include "walk/ScriptWalk.h"

#include <cstring>
#include <optional>
#include <memory>
#include <new>
#include <system_error>

#include "engine/InterpreterState.h"
#include "engine/ScriptFile.h"
#include "engine/TextTools.h"
#include "platform/ScriptError.h"
#include "system/FileIdentity.h"
#include "system/FileNames.h"
#include "system/SystemFiles.h"

namespace qelvo {

namespace fs = std::filesystem;

namespace {

// Stands, with the number of the word between two of them, for a word that expansion
// would replace. It holds no separator, so it takes the place of exactly one item. A byte
// 0x01 of the script itself (binary files have them) is kept as the mark around an 'r'.
constexpr char kMark = '\x01';

// The text of an item with each mark turned back into the word it stands for; `built`
// tells whether one of them was a word to expand.
std::string Shown(const std::string& text, const std::vector<std::string>& words, bool& built) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != kMark) {
            out += text[i];
            continue;
        }
        const std::size_t close = text.find(kMark, i + 1);
        if (close == std::string::npos) break;
        if (text[i + 1] == 'r') {
            out += kMark;
            i = close;
            continue;
        }
        std::size_t k = 0;
        for (std::size_t j = i + 1; j < close; ++j) k = k * 10 + static_cast<std::size_t>(text[j] - '0');
        if (k < words.size()) out += words[k];
        built = true;
        i = close;
    }
    return out;
}

// The first item of a command, upper-cased, as cheaply as can be: it selects the row.
std::string FirstItemUpper(const std::string& command) {
    std::string first;
    ItemCursor(command).Next(first);
    return UpperCase(std::move(first));
}

// True when the text ends with a line end (or holds nothing): a byte after it begins a new line.
bool EndsALine(const ScriptText& text) {
    const std::string& bytes = text.Bytes();
    return text.LineCount() == 0 || bytes.back() == '\n' || bytes.back() == '\r';
}

// Where the first NUL byte of the bytes is, when one comes before the end-of-file byte.
std::optional<std::size_t> FirstNulByte(std::string_view bytes) {
    const std::size_t nul = bytes.find('\0');
    if (nul == std::string_view::npos) return std::nullopt;
    const std::size_t eof = bytes.find('\x1A');
    if (eof < nul) return std::nullopt;
    return nul;
}

}  // namespace

std::string ScriptWalk::FileKey(const fs::path& path) {
    if (const auto id = IdentifyFile(path)) return std::to_string(id->device) + ":" + std::to_string(id->inode);
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal().string();
}

ScriptWalk::ScriptWalk(const WalkOptions& options, ScriptCache* cache)
    : options_(options), files_(options.files ? *options.files : DirectFileAccess()), cache_(cache) {}

CommandItems ScriptWalk::Split(const std::string& text) {
    std::vector<std::string> words;
    std::string expanded;
    // Word by word, as a run expands.
    ForEachWordSpan(text, [&](std::size_t i, std::size_t end) {
        expanded += ' ';
        if (text[i] == '%') {
            expanded += kMark;
            expanded += std::to_string(words.size());
            expanded += kMark;
            words.push_back(text.substr(i, end - i));
        } else {
            for (std::size_t k = i; k < end; ++k) {
                if (text[k] == kMark)
                    expanded += "\x01r\x01";
                else
                    expanded += text[k];
            }
        }
    });
    std::vector<std::string> items = Items(expanded);
    std::vector<bool> built(items.size(), false);
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (items[k].find(kMark) == std::string::npos) continue;
        bool b = false;
        items[k] = Shown(items[k], words, b);
        built[k] = b;
    }
    return CommandItems(std::move(items), std::move(built));
}

fs::path ScriptWalk::Resolve(const std::string& name) const {
    const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\');
    const std::string folder = options_.folder.string();
    return ResolveScriptPath(folder.empty() || absolute ? name : folder + "/" + name);
}

bool ScriptWalk::IsFile(const std::string& name) const {
    std::error_code ec;
    return !name.empty() && fs::is_regular_file(Resolve(name), ec);
}

const WalkedScript* ScriptWalk::Enqueue(const fs::path& resolved) {
    const std::string key = FileKey(resolved);
    const auto found = scripts_.find(key);
    if (found != scripts_.end()) return &found->second;
    if (scripts_.size() >= options_.mostScripts) return nullptr;
    WalkedScript& s = scripts_[key];
    s.key = key;
    s.display = resolved.string();
    s.path = resolved;
    pending_.push_back(&s);
    return &s;
}

void ScriptWalk::Walk(const std::string& scriptName, ScriptVisitor& visitor) {
    if (scriptName.empty()) return;
    const fs::path top = options_.folder.empty() ? ResolveScriptPath(scriptName) : Resolve(scriptName);
    if (!Enqueue(top)) return;
    while (!pending_.empty()) {
        const WalkedScript* script = pending_.front();
        pending_.pop_front();
        WalkScript(*script, visitor);
    }
}

void ScriptWalk::WalkScript(const WalkedScript& script, ScriptVisitor& visitor) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(script.path, ec);
    if (!ec && size > options_.largestScript) return;
    ScriptFile file;
    std::optional<std::size_t> nul;
    try {
        // A binary file has a NUL byte early on: its first block tells, and a huge one (a
        // disk image, a sparse file) is read no further. A text file is then read whole.
        constexpr std::size_t kFirstBlock = std::size_t{1} << 16;
        const bool more = file.OpenBeginning(script.path, kFirstBlock, files_);
        nul = FirstNulByte(file.Text()->Bytes());
        if (!nul && (more || cache_)) {
            file.Open(script.path, cache_, files_);
            nul = FirstNulByte(file.Text()->Bytes());
        }
        if (nul) file.OpenFromText(file.Text()->Bytes().substr(0, *nul));
    } catch (const ScriptError& e) {
        visitor.ScriptUnreadable(script, e.what());
        return;
    } catch (const std::bad_alloc&) {
        visitor.ScriptUnreadable(script, "it is too large to hold in memory");
        return;
    }
    visitor.ScriptBegins(script);
    std::string command;
    for (std::size_t index = 0; index < file.LineCount(); ++index) {
        const std::uint64_t number = index + 1;
        const std::string_view full = file.Line(index);
        // The line the NUL byte cuts is no command: the walk ends before it.
        if (nul && index + 1 == file.LineCount() && !EndsALine(*file.Text())) break;
        const std::string_view text = full.substr(0, options_.longestLine);
        visitor.Line({script, number, text, full.size()});
        // Every '|' ends a command, as the run's walk of a line does.
        std::size_t start = 0;
        for (;;) {
            const std::size_t bar = text.find('|', start);
            command.assign(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
            const std::string firstWord = WordN(1, command);
            // Commands of no interest to the visitor are not split: a long script is walked quickly.
            const CommandRow* row = firstWord.empty() || firstWord[0] == '%' ? nullptr : CommandRowFor(FirstItemUpper(command));
            if (visitor.Wants(row) || (row && (row->spec.guarded != 0 || row->spec.file.kind == FileKind::Script)))
                CommandAt(script, number, command, Split(command), firstWord, 0, visitor);
            if (bar == std::string_view::npos) break;
            start = bar + 1;
        }
    }
    if (nul) visitor.NulByte(script, file.LineCount() + (EndsALine(*file.Text()) ? 1 : 0));
}

void ScriptWalk::CommandAt(const WalkedScript& script, std::uint64_t line, std::string_view text,
                           const CommandItems& items, const std::string& firstWord, int depth, ScriptVisitor& visitor) {
    if (items.Count() == 0) return;
    const CommandRow* row = items.Built(1) ? nullptr : CommandRowFor(UpperCase(items.Item(1)));
    if (!visitor.Wants(row) && !(row && (row->spec.guarded != 0 || row->spec.file.kind == FileKind::Script))) return;
    WalkedCommand c{*this, script, line, row, items, text, firstWord, depth};
    if (row && row->spec.file.kind == FileKind::Script) {
        const FileItems& file = row->spec.file;
        const std::string name = NamedFile(file, items);
        if (!FileItemsAll(file, [&](int n) { return visitor.Takes(items, n); })) {
            c.target = WalkedCommand::Target::Built;
        } else if (name.empty() || name == ".") {
            c.target = WalkedCommand::Target::Same;
            c.reached = &script;
        } else if (!IsFile(name)) {
            c.target = WalkedCommand::Target::Missing;
        } else {
            c.reached = Enqueue(Resolve(name));
            // Past the walk's number of scripts a jump is not followed.
            c.target = c.reached ? WalkedCommand::Target::Reached : WalkedCommand::Target::None;
        }
    }
    if (visitor.Wants(row)) visitor.Command(c);
    if (!row || row->spec.guarded == 0) return;
    const CommandItems guarded = GuardedCommand(*row, items);
    if (guarded.Count() == 0) return;
    // The run refuses a guarded command past this many conditions around it.
    if (depth >= InterpreterState::kNestedConditionDepth) {
        visitor.TooDeep(c);
        return;
    }
    CommandAt(script, line, text, guarded, guarded.Item(1), depth + 1, visitor);
}

}  // namespace qelvo
