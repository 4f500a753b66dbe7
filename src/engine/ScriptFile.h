#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/FileAccess.h"
#include "system/SystemFiles.h"
#include "system/FileIdentity.h"

namespace qelvo {

// The bytes of a script and where its lines begin, split once and never changed after;
// shared by the open script and the cache of parsed scripts.
//
// Line ends: a carriage return, a carriage return with a line feed, or a line feed alone
// each end a line (the last form so that scripts written with Linux editors run as
// written). A byte 0x1A ends the file. A UTF-8 byte-order mark at the start is no part of
// the first line (some editors put one there).
class ScriptText {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    enum class LabelKey { FirstItem, FirstWord };

    explicit ScriptText(std::string bytes);
    const std::string& Bytes() const { return bytes_; }
    std::size_t LineCount() const { return starts_.size() - 1; }
    std::string_view Line(std::size_t index) const;  // 0-based, without its line end
    // The 0-based index of the first line at or after `from` whose first item (or first
    // word), upper-cased, equals `label` exactly; npos when there is none.
    std::size_t FindLabel(const std::string& label, std::size_t from, LabelKey key) const;
    // What a label search compares with `label` on a line: its first item, or its first
    // word, upper-cased.
    static std::string LabelKeyOf(std::string_view line, LabelKey key);

private:
    using LabelIndex = std::unordered_map<std::string, std::vector<std::size_t>>;
    void BuildLabelIndex() const;
    std::string bytes_;
    std::vector<std::size_t> starts_;  // one per line, then the end of the last line's end
    // Built on the first label search, and kept with the text. Only keys that begin with
    // a colon are indexed: every label sought has one.
    mutable bool indexed_ = false;
    mutable LabelIndex byItem_, byWord_;
};

// Parsed scripts by path, so that a return to a long caller (or a second call of the
// same script) does not read and split it again. A file is read anew whenever its
// identity (device, inode, size, modification and change times) differs from the one it
// had when read, and also while its last change is too recent for the file system's
// timestamps to tell a further change apart: then its bytes are compared.
class ScriptCache {
public:
    using Identify = std::optional<FileIdentity> (*)(const std::filesystem::path&);
    explicit ScriptCache(Identify identify = IdentifyFile) : identify_(identify) {}
    // Where the bytes are read from from now on (the file port of the run).
    void ReadThrough(FileAccess& files) { files_ = &files; }
    // The text of the file, from the cache when it is unchanged. Throws ScriptError
    // when it exists but cannot be read or held in memory.
    std::shared_ptr<const ScriptText> Load(const std::filesystem::path& path);
    void Clear() { entries_.clear(); }

    static constexpr std::size_t kMaxEntries = 32;
    static constexpr std::uint64_t kMaxBytes = 1ull << 30;

private:
    struct Entry {
        std::string key;
        FileIdentity identity;
        std::int64_t readAtNs = 0;  // the wall clock when it was read
        std::shared_ptr<const ScriptText> text;
    };
    void Remember(Entry entry);
    Identify identify_;
    FileAccess* files_ = &DirectFileAccess();
    std::list<Entry> entries_;  // most recently used first
};

// The open script: a shared text and the reading position in it.
class ScriptFile {
public:
    static constexpr std::size_t npos = ScriptText::npos;
    using LabelKey = ScriptText::LabelKey;

    // Reads the whole file: through the cache when one is given (which reads through the port
    // it was given), else through `files`. Throws ScriptError when it exists but cannot be
    // read or held in memory.
    void Open(const std::filesystem::path& path, ScriptCache* cache = nullptr, FileAccess& files = DirectFileAccess());
    // Reads no more than the first `maxBytes` of the file (not through the cache), for a
    // preview that lists only the beginning of what may be a huge file. Returns true when
    // the file holds more than was read.
    bool OpenBeginning(const std::filesystem::path& path, std::size_t maxBytes, FileAccess& files = DirectFileAccess());
    void OpenFromText(const std::string& content);  // for previews, tests and the text part of a binary file
    // Returns the error number a close reports: 0 when a file was open, 103 when none was.
    int Close();
    bool IsOpen() const { return text_ != nullptr; }
    // True when there is no line left (also when no file is open).
    bool AtEnd() const { return !text_ || next_ >= text_->LineCount(); }
    // The next line; call only when !AtEnd().
    std::string_view ReadLine() { return text_->Line(next_++); }
    void Rewind() { next_ = 0; }
    // Number of the line last read (lines count from 1); moving makes line n + 1 the next one.
    std::size_t Position() const { return next_; }
    void MoveTo(std::size_t linesRead) { next_ = linesRead < LineCount() ? linesRead : LineCount(); }
    std::size_t LineCount() const { return text_ ? text_->LineCount() : 0; }
    std::string_view Line(std::size_t index) const { return text_->Line(index); }  // 0-based
    std::size_t FindLabel(const std::string& label, std::size_t from, LabelKey key) const {
        return text_ ? text_->FindLabel(label, from, key) : npos;
    }
    const ScriptText* Text() const { return text_.get(); }

private:
    std::shared_ptr<const ScriptText> text_;
    std::size_t next_ = 0;
};

}  // namespace qelvo
