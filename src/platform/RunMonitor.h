#pragma once
#include <string>

namespace qelvo {

// Watches a run from the inside: what the dispatcher meets and what a command could
// not find. The interactive program watches nothing; the dry run counts and reports.
class RunMonitor {
public:
    virtual ~RunMonitor() = default;
    // Before each dispatched command runs: its first item in upper case, and the command
    // as expansion left it (its first word tells a remark from a mistyped command).
    virtual void Dispatched(const std::string& word1, const std::string& command) {
        (void)word1;
        (void)command;
    }
    // A picture or sound named by a command matches no file; kind is "picture" or "sound".
    virtual void FileNotFound(const std::string& kind, const std::string& name) {
        (void)kind;
        (void)name;
    }
};

// Watches nothing. Holds no state.
RunMonitor& NoRunMonitor();

}  // namespace qelvo
