#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace qelvo {

// A time of day (fraction of a day) as the event log writes it: 23 characters,
// " 5.85520833333333E-0001".
std::string EventLogTimeText(double fractionOfDay);

// Appends text to out with each carriage return and line feed written as the language's
// escapes #13 and #10 (and each tab as #09 when tabsToo), so that it stays on one line.
void AppendWithLineBreaksEscaped(std::string& out, const std::string& text, bool tabsToo);

// Lines that wait to be written, oldest first, in one buffer so that handing them all
// to the file costs nothing however many there are. Past the capacity the oldest go.
class LineBacklog {
public:
    explicit LineBacklog(std::size_t capacity) : capacity_(capacity) {}
    void Add(std::string_view line);
    std::string_view Text() const { return std::string_view(text_).substr(start_); }
    std::size_t Lines() const { return lengths_.size(); }
    bool Empty() const { return lengths_.empty(); }
    std::size_t Dropped() const { return dropped_; }
    void Clear();

private:
    std::size_t capacity_;
    std::string text_;
    std::size_t start_ = 0;  // text_ before it belongs to dropped lines
    std::deque<std::size_t> lengths_;
    std::size_t dropped_ = 0;
};

}  // namespace qelvo
