#pragma once
#include <string>

namespace qelvo {

// Watches a run from the inside: what the dispatcher meets, what a command could not find,
// when a READ waits and how it ended. The interactive program watches nothing; the dry run
// answers, counts and reports.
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
    // A READ began to wait for a response: with a time limit, or until one comes.
    virtual void ResponseBegan(bool timeLimited) { (void)timeLimited; }
    // A READ ended: answered by the subject, or by its time limit. A READ that the closing
    // of the window ended reports no end: no response came.
    virtual void ResponseEnded(bool answered) { (void)answered; }
};

// Watches nothing. Holds no state.
RunMonitor& NoRunMonitor();

}  // namespace qelvo
