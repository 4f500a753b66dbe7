#pragma once
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace qelvo {

// How a run came to an end before its script did, as the interpreter saw it.
struct RunStop {
    enum class Why {
        Error,  // an error escaped a command
        Abort,  // Abort was chosen in an error box
    };
    Why why = Why::Error;
    std::string message;  // the error's or the box's text
    std::string file;     // the script file running at the time
    int line = 0;         // its line number (0 before the first line)
};

// "run ended by an error: MESSAGE (file F, line N)", or "run ended by Abort: ..." for Abort.
std::string RunStopText(const RunStop& stop);

// Watches a run from the inside: what the dispatcher meets, what a command could not find,
// which scripts were read, what was written, when a READ waits and how it ended, how the
// run ended. The interactive program keeps the session record from these; the dry run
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
    // A script file was opened to be run (also each time a CALL or a jump opens it again).
    virtual void ScriptOpened(const std::string& name, const std::filesystem::path& path) {
        (void)name;
        (void)path;
    }
    // One SAVE record of `fields` fields was appended to the result file.
    virtual void RecordWritten(const std::string& name, const std::filesystem::path& path, std::size_t fields) {
        (void)name;
        (void)path;
        (void)fields;
    }
    // A READ began to wait for a response: with a time limit, or until one comes.
    virtual void ResponseBegan(bool timeLimited) { (void)timeLimited; }
    // A READ ended: answered by the subject, or by its time limit. A READ that the closing
    // of the window ended reports no end: no response came.
    virtual void ResponseEnded(bool answered) { (void)answered; }
    // The run ends now, before its script's end.
    virtual void RunStopped(const RunStop& stop) { (void)stop; }
};

// Watches nothing. Holds no state.
RunMonitor& NoRunMonitor();

// Hands every report to each of several monitors, in order.
class RunMonitors : public RunMonitor {
public:
    RunMonitors(std::initializer_list<RunMonitor*> monitors) : monitors_(monitors) {}
    void Dispatched(const std::string& word1, const std::string& command) override {
        for (RunMonitor* m : monitors_) m->Dispatched(word1, command);
    }
    void FileNotFound(const std::string& kind, const std::string& name) override {
        for (RunMonitor* m : monitors_) m->FileNotFound(kind, name);
    }
    void ScriptOpened(const std::string& name, const std::filesystem::path& path) override {
        for (RunMonitor* m : monitors_) m->ScriptOpened(name, path);
    }
    void RecordWritten(const std::string& name, const std::filesystem::path& path, std::size_t fields) override {
        for (RunMonitor* m : monitors_) m->RecordWritten(name, path, fields);
    }
    void ResponseBegan(bool timeLimited) override {
        for (RunMonitor* m : monitors_) m->ResponseBegan(timeLimited);
    }
    void ResponseEnded(bool answered) override {
        for (RunMonitor* m : monitors_) m->ResponseEnded(answered);
    }
    void RunStopped(const RunStop& stop) override {
        for (RunMonitor* m : monitors_) m->RunStopped(stop);
    }

private:
    std::vector<RunMonitor*> monitors_;
};

}  // namespace qelvo
