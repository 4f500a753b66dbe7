#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace qelvo {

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
