#include "system/LineBacklog.h"

namespace qelvo {

void LineBacklog::Add(std::string_view line) {
    text_ += line;
    lengths_.push_back(line.size());
    if (lengths_.size() <= capacity_) return;
    start_ += lengths_.front();
    lengths_.pop_front();
    ++dropped_;
    // The dropped lines' bytes go once they are half the buffer: each byte moves at most once.
    if (start_ > text_.size() / 2) {
        text_.erase(0, start_);
        start_ = 0;
    }
}

void LineBacklog::Clear() {
    text_.clear();
    start_ = 0;
    lengths_.clear();
    dropped_ = 0;
}

}  // namespace qelvo
