#pragma once
#include <filesystem>
#include <string>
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

private:
    void Split(const std::string& content);
    bool open_ = false;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

}  // namespace qelvo
