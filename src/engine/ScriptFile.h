#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace qelvo {

// The open script, held in memory from the moment it is opened so that jumps
// never go back to the disk.
//
// Line ends: a carriage return, a carriage return with a line feed, or a line
// feed alone each end a line (the last form so that scripts written with Linux
// editors run as written). A byte 0x1A ends the file.
class ScriptFile {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // How a line is matched against a label: by its first item (blank, tab and
    // comma separate, quotes group) or by its first word (blank and tab separate).
    enum class LabelKey { FirstItem, FirstWord };

    // Reads the whole file. Throws ScriptError when it exists but cannot be read.
    void Open(const std::filesystem::path& path);
    void OpenFromText(const std::string& content);  // for previews and tests
    // Returns the error number a close reports: 0 when a file was open, 103 when none was.
    int Close();
    bool IsOpen() const { return open_; }
    // True when there is no line left (also when no file is open).
    bool AtEnd() const { return !open_ || next_ >= lines_.size(); }
    // The next line; call only when !AtEnd().
    const std::string& ReadLine() { return lines_[next_++]; }
    void Rewind() { next_ = 0; }
    // Number of the line last read (lines count from 1); moving makes line n + 1 the next one.
    std::size_t Position() const { return next_; }
    void MoveTo(std::size_t linesRead) { next_ = linesRead < lines_.size() ? linesRead : lines_.size(); }
    std::size_t LineCount() const { return lines_.size(); }
    const std::string& Line(std::size_t index) const { return lines_[index]; }  // 0-based

    // The 0-based index of the first line at or after `from` whose first item (or
    // first word), upper-cased, equals `label` exactly; npos when there is none.
    // Gives what a line-by-line search would, without walking the lines.
    std::size_t FindLabel(const std::string& label, std::size_t from, LabelKey key) const;

private:
    using LabelIndex = std::unordered_map<std::string, std::vector<std::size_t>>;
    void Split(const std::string& content);
    void BuildLabelIndex() const;
    bool open_ = false;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    // Built on the first label search after an open. Only keys that begin with a
    // colon are indexed: every label sought has one.
    mutable bool indexed_ = false;
    mutable LabelIndex byItem_, byWord_;
};

}  // namespace qelvo
