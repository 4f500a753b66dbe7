#pragma once
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace qelvo {

// Reads a script from a stream line by line with the line ends of the interpreter (CR,
// CR LF, or LF alone; a byte 0x1A ends the file), holding one line at a time and at most
// `longestLine` bytes of it, so that a huge or binary file costs no more memory than a
// normal one. A UTF-8 byte-order mark at the start is dropped.
class ScriptLines {
public:
    ScriptLines(std::istream& in, std::size_t longestLine);

    // The next line into `line`; false at the end of the file, or after a NUL byte.
    bool Next(std::string& line);
    std::uint64_t LineNumber() const { return lineNumber_; }  // of the line last given, from 1
    // The line last given was cut at `longestLine` bytes; this is its full length.
    bool Cut() const { return cut_; }
    std::uint64_t FullLength() const { return fullLength_; }
    // A NUL byte ended the reading: no text script holds one.
    bool SawNul() const { return sawNul_; }
    bool ReadError() const { return in_.bad(); }

private:
    bool Fill();
    std::istream& in_;
    std::size_t longest_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, end_ = 0;
    bool atStart_ = true;
    bool finished_ = false;
    bool sawNul_ = false;
    bool cut_ = false;
    std::uint64_t fullLength_ = 0;
    std::uint64_t lineNumber_ = 0;
};

}  // namespace qelvo
