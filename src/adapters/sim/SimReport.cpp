/*
 * Folds repeated warnings into one counted entry through a map from text to list position.
 */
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
    // Must come before the push: the size now is the new entry's position.
    index_.emplace(text, warnings_.size());
    warnings_.push_back({text, where ? where() : std::string(), 1});
}

}  // namespace qelvo::sim
