/*
 * Cuts a byte stream into lines through one fixed buffer of 65536 bytes. Next scans from pos_ to
 * end_ and calls Fill when the two meet, so a line may span several chunks: the stored part stops
 * growing at longest_ bytes while fullLength_ counts on. Once finished_ is set, further calls
 * return false.
 */
#include "check/ScriptLines.h"

#include <algorithm>
#include <cstring>

namespace qelvo {

namespace {
constexpr std::size_t kChunk = 1 << 16;
}

ScriptLines::ScriptLines(std::istream& in, std::size_t longestLine)
    : in_(in), longest_(std::max<std::size_t>(longestLine, 1)), buffer_(kChunk) {}

bool ScriptLines::Fill() {
    if (!in_) return false;
    in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    pos_ = 0;
    end_ = static_cast<std::size_t>(in_.gcount());
    if (atStart_ && end_ > 0) {
        atStart_ = false;
        if (end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
    }
    return end_ > 0;
}

bool ScriptLines::Next(std::string& line) {
    line.clear();
    cut_ = false;
    fullLength_ = 0;
    if (finished_) return false;
    for (;;) {
        if (pos_ == end_ && !Fill()) {
            finished_ = true;
            if (fullLength_ == 0) return false;
            break;
        }
        // The bytes up to the next one that ends a line or the file.
        const char* begin = buffer_.data() + pos_;
        const char* stop = begin;
        const char* const last = buffer_.data() + end_;
        while (stop != last && *stop != '\r' && *stop != '\n' && *stop != '\x1A' && *stop != '\0') ++stop;
        const std::size_t run = static_cast<std::size_t>(stop - begin);
        if (line.size() < longest_) line.append(begin, std::min(run, longest_ - line.size()));
        fullLength_ += run;
        pos_ += run;
        if (stop == last) continue;
        const char c = *stop;
        ++pos_;
        // Text before either byte still comes out as a last line; a NUL gives even an empty one,
        // and false follows on the next call.
        if (c == '\x1A' || c == '\0') {
            finished_ = true;
            sawNul_ = c == '\0';
            if (fullLength_ == 0 && c == '\x1A') return false;
            break;
        }
        if (c == '\r') {
            // The LF of a CR LF pair may be the first byte of the next chunk; without this refill
            // the pair would count as two lines.
            if (pos_ == end_) Fill();
            if (pos_ < end_ && buffer_[pos_] == '\n') ++pos_;
        }
        break;
    }
    cut_ = fullLength_ > longest_;
    ++lineNumber_;
    return true;
}

}  // namespace qelvo
