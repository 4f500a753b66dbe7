#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SoundOnset.h"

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
inline std::string RunStopText(const RunStop& stop) {
    return std::string(stop.why == RunStop::Why::Error ? "run ended by an error: " : "run ended by Abort: ") +
           stop.message + " (file " + stop.file + ", line " + std::to_string(stop.line) + ")";
}

// What a session's timeline shows besides the READs: what changed on the screen or in the
// sound, a WAIT, a box, and how each READ ended.
enum class RunEvent : std::uint8_t {
    PictureShown,   // handed to the window: a picture into box `box`
    LayoutSet,      // a layout (FORMAT), which also clears the boxes
    TextShown,      // a text into box `box` (0: TEXT's own box)
    SoundStarted,   // PLAY, STIM, INSTRUCT, a slot's play or loop (SoundBegan tells its start)
    SoundStopped,   // a slot stopped, or a play without a sound
    WaitBegan,
    WaitEnded,
    DialogOpened,
    DialogClosed,
    ResponseTaken,  // the READ's response, timed at `at`
    ReadTimedOut,   // the READ's time limit passed
};

// A frame of the stage reached the screen on the display's refresh: its onset (the
// display's time of that refresh, on Clock::Microseconds()) and the refresh's counter
// (MSC). `late` counts the refreshes it came after the one it was meant for (0: on time).
// A frame not seen to complete within two refreshes has no onset and no counter.
struct FrameReport {
    std::int64_t onset = -1;  // -1: not seen to complete
    std::uint64_t msc = 0;
    std::uint64_t late = 0;
    bool completed() const { return onset >= 0; }
};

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
    // The same, told with the moment RT counts from (on Clock::Microseconds(): after a change
    // of the stage, its frame's onset) and the sound whose onset the response is timed from
    // instead where the device measures it (STIM's; a default start: none). By default the
    // same as ResponseBegan.
    virtual void ResponseBeganFrom(bool timeLimited, SoundStart sound, std::int64_t start) {
        (void)sound;
        (void)start;
        ResponseBegan(timeLimited);
    }
    // A READ ended: answered by the subject, or by its time limit. A READ that the closing
    // of the window ended reports no end: no response came.
    virtual void ResponseEnded(bool answered) { (void)answered; }
    // The run ends now, before its script's end.
    virtual void RunStopped(const RunStop& stop) { (void)stop; }
    // Something the timeline shows happened now. `what` names it (a file, a layout, a text,
    // a response) and is valid only during the call; `box` is its box or slot number (0:
    // none); `at` is the moment it refers to on Clock::Microseconds() (a response's timing),
    // or -1 for now. Called on the command's path: an answer must cost next to nothing.
    virtual void Happened(RunEvent event, std::string_view what, int box, std::int64_t at) {
        (void)event;
        (void)what;
        (void)box;
        (void)at;
    }
    // A sound was started (PLAY, STIM, INSTRUCT, a slot's play or loop) by the call made at
    // `at` on Clock::Microseconds(); `start` tells its onset once the device knows it. INSTRUCT
    // reports when its sound has ended. By default the same as Happened(SoundStarted, ...).
    virtual void SoundBegan(std::string_view what, int box, SoundStart start, std::int64_t at) {
        (void)start;
        Happened(RunEvent::SoundStarted, what, box, at);
    }
    // A frame of the stage was presented (see FrameReport). Called on the run's thread.
    virtual void FrameShown(const FrameReport& frame) { (void)frame; }
};

// Watches nothing. Holds no state.
inline RunMonitor& NoRunMonitor() {
    static RunMonitor none;
    return none;
}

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
    void ResponseBeganFrom(bool timeLimited, SoundStart sound, std::int64_t start) override {
        for (RunMonitor* m : monitors_) m->ResponseBeganFrom(timeLimited, sound, start);
    }
    void ResponseEnded(bool answered) override {
        for (RunMonitor* m : monitors_) m->ResponseEnded(answered);
    }
    void RunStopped(const RunStop& stop) override {
        for (RunMonitor* m : monitors_) m->RunStopped(stop);
    }
    // One more, after those given (none: nothing is added).
    void Add(RunMonitor* monitor) {
        if (monitor) monitors_.push_back(monitor);
    }
    void Happened(RunEvent event, std::string_view what, int box, std::int64_t at) override {
        for (RunMonitor* m : monitors_) m->Happened(event, what, box, at);
    }
    void SoundBegan(std::string_view what, int box, SoundStart start, std::int64_t at) override {
        for (RunMonitor* m : monitors_) m->SoundBegan(what, box, start, at);
    }

    void FrameShown(const FrameReport& frame) override {
        for (RunMonitor* m : monitors_) m->FrameShown(frame);
    }

private:
    std::vector<RunMonitor*> monitors_;
};

}  // namespace qelvo
