#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "engine/CommandTable.h"
#include "platform/FileAccess.h"

namespace qelvo {

class ScriptCache;
class ScriptWalk;

// One script a walk reached. The same file reached under two names (another spelling, a
// link) is one script: it is keyed by its identity on disk, as the script cache keys it.
struct WalkedScript {
    std::string key;
    std::string display;  // the name it was first reached by, resolved
    std::filesystem::path path;
};

// One line of a script, as the run reads it (its line ends, the end-of-file byte, a
// byte-order mark dropped), cut to the walk's longest line.
struct WalkedLine {
    const WalkedScript& script;
    std::uint64_t number;  // from 1
    std::string_view text;
    std::size_t fullLength;
};

// One command as a walk meets it, before anything runs: a part of a line between bars, or
// the command a condition guards.
struct WalkedCommand {
    const ScriptWalk& walk;
    const WalkedScript& script;
    std::uint64_t line;
    const CommandRow* row;      // nullptr: the first item is no command word (or is built)
    const CommandItems& items;  // item 1 is the command word as written
    std::string_view text;      // the command as written (a guarded one: the line's command)
    std::string firstWord;      // the first blank-separated word as written
    int depth;                  // conditions around it
    // What the script item of a jump names.
    enum class Target { None, Same, Reached, Missing, Built } target = Target::None;
    const WalkedScript* reached = nullptr;  // with Same and Reached
};

// What a walk tells as it goes. Each visitor keeps what it is after.
class ScriptVisitor {
public:
    virtual ~ScriptVisitor() = default;
    // True when the visitor takes item n as the run will see it. A name it does not take is
    // left alone (a jump to a script named so is not followed).
    virtual bool Takes(const CommandItems& items, int n) const { return !items.Built(n); }
    // False: commands of this row (nullptr: of no row) are of no interest, and are not split.
    virtual bool Wants(const CommandRow* row) const {
        (void)row;
        return true;
    }
    virtual void ScriptBegins(const WalkedScript& script) { (void)script; }
    virtual void ScriptUnreadable(const WalkedScript& script, const std::string& why) {
        (void)script;
        (void)why;
    }
    virtual void Line(const WalkedLine& line) { (void)line; }
    // The line holds a NUL byte: no text script does, and the rest of the file is not walked.
    virtual void NulByte(const WalkedScript& script, std::uint64_t line) {
        (void)script;
        (void)line;
    }
    virtual void Command(const WalkedCommand& command) = 0;
    // The command `guarding` guards one that a run refuses: conditions are nested too deep.
    virtual void TooDeep(const WalkedCommand& guarding) { (void)guarding; }
};

struct WalkOptions {
    std::filesystem::path folder;  // names are taken from here; empty: the current folder
    std::size_t mostScripts = std::numeric_limits<std::size_t>::max();
    std::uintmax_t largestScript = std::numeric_limits<std::uintmax_t>::max();  // larger ones are passed over
    std::size_t longestLine = std::numeric_limits<std::size_t>::max();          // bytes of a line looked at
    FileAccess* files = nullptr;  // where the scripts' bytes are read, as the run reads them; nullptr: the system
};

// Walks the commands of a script and of every script it reaches by a name its visitor
// takes (GOTO and CALL with a script item), each script once, in the order first met:
// lines as the run reads them, commands split at '|', and the commands that conditions
// guard, down to the run's limit of nested conditions. Nothing runs.
class ScriptWalk {
public:
    // Scripts are read through `cache` when one is given (the run then finds them there),
    // else through the options' file port.
    explicit ScriptWalk(const WalkOptions& options, ScriptCache* cache = nullptr);

    // Walks `scriptName` and what it reaches; a script that cannot be read is told to the visitor.
    void Walk(const std::string& scriptName, ScriptVisitor& visitor);

    // The path a name written in a script opens, and whether it is a regular file now.
    std::filesystem::path Resolve(const std::string& name) const;
    bool IsFile(const std::string& name) const;
    std::size_t ScriptCount() const { return scripts_.size(); }

    // The items of one command as a walk sees them: each word that begins with '%' is one
    // item, built from variables.
    static CommandItems Split(const std::string& command);

    // The key of "the same file": its device and inode, as the script cache finds a file
    // again; a file the system cannot identify, by its full name.
    static std::string FileKey(const std::filesystem::path& path);

private:
    const WalkedScript* Enqueue(const std::filesystem::path& resolved);
    void WalkScript(const WalkedScript& script, ScriptVisitor& visitor);
    void CommandAt(const WalkedScript& script, std::uint64_t line, std::string_view text, const CommandItems& items,
                   const std::string& firstWord, int depth, ScriptVisitor& visitor);

    WalkOptions options_;
    FileAccess& files_;
    ScriptCache* cache_;
    std::map<std::string, WalkedScript> scripts_;
    std::deque<const WalkedScript*> pending_;
};

}  // namespace qelvo
