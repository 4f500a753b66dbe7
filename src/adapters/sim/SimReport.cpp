#include "adapters/sim/SimReport.h"

namespace qelvo::sim {

void SimReport::Warn(const std::string& text) {
    const auto found = index_.find(text);
    if (found != index_.end()) {
        ++warnings_[found->second].times;
        return;
    }
    if (warnings_.size() >= kMostWarnings) {
        ++unlistedWarnings;
        return;
    }
    index_.emplace(text, warnings_.size());
    warnings_.push_back({text, where ? where() : std::string(), 1});
}

std::string OneLine(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += " / ";
        } else if (c == '\t') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace qelvo::sim
