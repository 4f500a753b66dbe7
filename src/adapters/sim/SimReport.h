#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qelvo::sim {

// What the dry run saw, collected by the headless ports and printed at the end.
class SimReport {
public:
    std::uint64_t commands = 0;
    std::uint64_t readsAnswered = 0;
    std::uint64_t readsTimedOut = 0;
    std::uint64_t forcedKeys = 0;  // READs without a limit that the subject could not answer
    std::uint64_t messages = 0, yesNo = 0, asks = 0, ignored = 0, warningBoxes = 0;
    std::vector<std::string> starts;  // START commands, reported instead of run (the first kMostWarnings)
    std::uint64_t startCount = 0;
    std::vector<std::string> runErrors;
    bool stoppedByCommandLimit = false;
    bool stoppedByClockLimit = false;
    int stoppedBySignal = 0;  // the signal that ended the dry run, 0 when none

    // Where the script is at the moment (file:line), for the warnings.
    std::function<std::string()> where;

    // A warning; the same text met again is counted, not repeated. Past kMostWarnings
    // different texts (a loop that builds a new text each time) the rest are only counted.
    void Warn(const std::string& text);
    static constexpr std::size_t kMostWarnings = 500;
    std::uint64_t unlistedWarnings = 0;
    struct Warning {
        std::string text, firstPlace;
        std::uint64_t times = 0;
    };
    const std::vector<Warning>& warnings() const { return warnings_; }

private:
    std::vector<Warning> warnings_;
    std::map<std::string, std::size_t> index_;
};

}  // namespace qelvo::sim
