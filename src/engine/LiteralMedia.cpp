#include "engine/LiteralMedia.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "engine/CommandFiles.h"
#include "engine/ScriptFile.h"
#include "engine/TextTools.h"
#include "system/FileIdentity.h"
#include "system/FileNames.h"
#include "platform/ScriptError.h"

namespace qelvo {

namespace fs = std::filesystem;

namespace {

// Guards against a web of scripts that would make the walk itself the slow part of a start.
constexpr std::size_t kMostScripts = 1000;
// A script larger than this is not walked: that would slow the start for little.
constexpr std::uintmax_t kLargestScript = std::uintmax_t{256} << 20;
// IF ... THEN IF ... nests; the dispatcher refuses past 100 levels, so nothing deeper runs.
constexpr int kMostGuards = 100;

// The items of a command that %-expansion cannot change. Expansion replaces whole words
// that begin with '%', so the items before the first such word are as written; an item
// cut by that word (a quote still open) is not.
struct Literal {
    std::vector<std::string> items;
    bool complete = true;  // no item was left out
};

Literal LiteralItems(const std::string& command) {
    std::size_t cut = command.size();
    for (std::size_t i = 0; i < command.size(); ++i) {
        const bool wordStart = i == 0 || command[i - 1] == ' ' || command[i - 1] == '\t';
        if (wordStart && command[i] == '%') {
            cut = i;
            break;
        }
    }
    const std::string literal = command.substr(0, cut);
    std::vector<std::string> items = Items(literal);
    std::size_t quotes = 0;
    for (char c : literal) quotes += c == '"';
    const bool lastCut = cut < command.size() && !literal.empty() &&
                         (quotes % 2 == 1 || (literal.back() != ' ' && literal.back() != '\t' && literal.back() != ','));
    if (lastCut && !items.empty()) items.pop_back();
    return {std::move(items), cut == command.size()};
}

class Walk {
public:
    explicit Walk(ScriptCache& cache) : cache_(cache) {}
    LiteralMedia media;

    void Script(const std::string& name) {
        if (!namesMet_.insert("c" + name).second || !ScriptFileExists(name)) return;
        scripts_.push_back(ResolveScriptPath(name));
    }

    void Run() {
        while (!scripts_.empty() && seenScripts_.size() < kMostScripts) {
            const fs::path path = scripts_.front();
            scripts_.pop_front();
            if (!FirstTime(seenScripts_, path)) continue;
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(path, ec);
            if (ec || size > kLargestScript) continue;
            std::shared_ptr<const ScriptText> text;
            try {
                text = cache_.Load(path);
            } catch (const ScriptError&) {
                continue;  // unreadable, or too large to hold: the run says so when it opens it
            } catch (const std::bad_alloc&) {
                continue;
            }
            Commands(text->Bytes());
        }
    }

private:
    // A file met under two spellings (case, backslashes, links) is one file.
    static std::string Key(const fs::path& path) {
        if (const auto id = IdentifyFile(path)) return std::to_string(id->device) + ":" + std::to_string(id->inode);
        std::error_code ec;
        const fs::path absolute = fs::absolute(path, ec);
        return (ec ? path : absolute).lexically_normal().string();
    }
    bool FirstTime(std::set<std::string>& seen, const fs::path& path) { return seen.insert(Key(path)).second; }

    // Every line end and every '|' ends a command; 0x1A ends the file. Only commands whose
    // first word can name a file are split into items, so a long script is walked quickly.
    void Commands(const std::string& content) {
        const std::size_t end = std::min(content.find('\x1a'), content.size());
        std::size_t start = 0;
        while (start < end) {
            std::size_t stop = start;
            while (stop < end && content[stop] != '|' && content[stop] != '\r' && content[stop] != '\n') ++stop;
            const std::string_view command(content.data() + start, stop - start);
            if (MayNameFiles(command)) {
                const std::string text(command);
                Command(LiteralItems(text), 0, text, 0);
            }
            start = stop + 1;
        }
    }

    // The first word, upper-cased, where it is short enough to be a command; else empty.
    static std::string_view FirstWord(std::string_view command, char (&word)[10], std::size_t& after) {
        std::size_t i = 0;
        while (i < command.size() && (command[i] == ' ' || command[i] == '\t' || command[i] == ',')) ++i;
        std::size_t n = 0;
        for (; i < command.size() && command[i] != ' ' && command[i] != '\t' && command[i] != ',' && command[i] != '"';
             ++i) {
            if (n == sizeof word - 1) return {};
            const char c = command[i];
            word[n++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        after = i;
        return {word, n};
    }

    static bool MayNameFiles(std::string_view command, int depth = 0) {
        char buffer[10];
        std::size_t after = 0;
        const std::string_view w = FirstWord(command, buffer, after);
        if (w.empty()) return !command.empty() && command.find('"') != std::string_view::npos;  // quotes: split to see
        static constexpr std::string_view kWords[] = {"PIC",  "PICT",     "PICTURE", "PLAY",    "PLAYWAVE",
                                                      "SIGNAL", "SIG",    "S",       "STIM",    "INSTRUCT",
                                                      "INST", "DXSOUND",  "BKGRND",  "AUDIO",   "GOTO",
                                                      "CALL"};
        for (std::string_view k : kWords)
            if (w == k) return true;
        if (depth >= kMostGuards) return false;
        if (w == "IFYES" || w == "IFNO") {
            std::string_view rest = command.substr(after);
            char b2[10];
            std::size_t after2 = 0;
            if (FirstWord(rest, b2, after2) == "THEN") rest = rest.substr(after2);
            return MayNameFiles(rest, depth + 1);
        }
        if (w == "IF") {
            const std::size_t then = ThenWord(command);
            return then == std::string_view::npos || MayNameFiles(command.substr(then), depth + 1);
        }
        return false;
    }

    // items[first] is the command word.
    void Command(const Literal& command, std::size_t first, const std::string& text, int depth) {
        const std::vector<std::string>& items = command.items;
        if (first >= items.size()) return;
        // Items 1 .. n are all known, as written.
        auto known = [&](std::size_t n) { return command.complete || first + n <= items.size(); };
        auto item = [&](std::size_t n) { return first + n - 1 < items.size() ? items[first + n - 1] : std::string(); };
        const std::string word = UpperCase(items[first]);
        if (IsInList(word, " PIC PICT PICTURE ")) {
            if (!known(4)) return;
            Add(media.pictures, seenPictures_, PictureFileName(item(2), item(4)));
        } else if (IsInList(word, " PLAY PLAYWAVE SIGNAL SIG S ")) {
            if (known(3)) Add(media.sounds, seenSounds_, item(3) + item(2));
        } else if (word == "STIM" || IsInList(word, " INSTRUCT INST ")) {
            if (known(2)) Add(media.sounds, seenSounds_, item(2));
        } else if (IsInList(word, " DXSOUND BKGRND AUDIO ")) {
            for (std::size_t k : SlotNameItems(items, first)) Add(media.sounds, seenSounds_, items[k]);
        } else if (word == "GOTO" || word == "CALL") {
            const std::string file = item(3);
            if (known(3) && !file.empty() && file != ".") Script(file);
        } else if (depth < kMostGuards && (word == "IFYES" || word == "IFNO")) {
            // The guarded command, from the 2nd item, after an optional THEN.
            std::size_t next = first + 1;
            if (next < items.size() && UpperCase(items[next]) == "THEN") ++next;
            Command(command, next, text, depth + 1);
        } else if (depth < kMostGuards && word == "IF") {
            // Conditions compare variables, so the items before the guarded command are
            // seldom literal; the command is the text after THEN when there is one.
            const std::size_t then = ThenWord(text);
            if (then != std::string::npos)
                Command(LiteralItems(text.substr(then)), 0, text.substr(then), depth + 1);
            else if (known(5))
                Command(command, first + 4, text, depth + 1);
        }
    }

    // Where the text after the first word THEN (any case) begins; npos when there is none.
    static std::size_t ThenWord(std::string_view text) {
        const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
        for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
            if ((text[i] | 0x20) != 't' || (i > 0 && !separator(text[i - 1]))) continue;
            if (i + 4 < text.size() && !separator(text[i + 4])) continue;
            if ((text[i + 1] | 0x20) == 'h' && (text[i + 2] | 0x20) == 'e' && (text[i + 3] | 0x20) == 'n') return i + 4;
        }
        return std::string_view::npos;
    }

    void Add(std::vector<fs::path>& list, std::set<std::string>& seen, const std::string& name) {
        // A long script names the same few files over and over: each name is resolved once.
        if (name.empty() || !namesMet_.insert((&list == &media.pictures ? "p" : "s") + name).second ||
            !ScriptFileExists(name))
            return;
        fs::path path = ResolveScriptPath(name);
        if (FirstTime(seen, path)) list.push_back(std::move(path));
    }

    ScriptCache& cache_;
    std::deque<fs::path> scripts_;
    std::set<std::string> seenScripts_, seenPictures_, seenSounds_;
    std::unordered_set<std::string> namesMet_;
};

}  // namespace

LiteralMedia FindLiteralMedia(const std::string& scriptName, ScriptCache* cache) {
    ScriptCache own;
    Walk walk(cache ? *cache : own);
    walk.Script(scriptName);
    walk.Run();
    return std::move(walk.media);
}

}  // namespace qelvo
