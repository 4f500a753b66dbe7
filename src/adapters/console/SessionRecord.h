#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/FileAccess.h"
#include "system/SystemFiles.h"
#include "platform/RunMonitor.h"

namespace qelvo::console {

// The sound output as it was opened.
struct AudioFacts {
    std::string driver;  // "jack", "sdl", "none" (no device: silent), ...
    std::string device;  // as asked for; empty: the system's default
    int rate = 0;          // Hz
    int bufferFrames = 0;  // the device's buffer
    double latencyMs = 0;  // of that buffer
    bool open = false;     // false: sounds were silent
    std::string attenuator;  // "software" or "none"
};

// The screen the stage was shown on.
struct ScreenFacts {
    int width = 0, height = 0;  // pixels
    double refreshHz = 0;       // 0: unknown
    std::string vsync;          // "on", "off"; empty where the system cannot tell
};

// What the program knows about the session before it runs a script.
struct SessionFacts {
    std::string mode = "run";  // "run", "pilot" or "simulate"
    std::vector<std::string> commandLine;  // the program's arguments, its name first
    std::string version, revision;
    std::uint32_t seed = 0;
    std::string seedSource = "default";  // "default" (0), "given" (--seed N), "random" (--seed random)
    std::optional<AudioFacts> audio;
    std::optional<ScreenFacts> screen;
    std::string outputFolder;  // pilot and dry run: where their files went
    // When the session started; none: when the recorder was made. A dry run gives the start
    // of its virtual clock.
    std::optional<std::chrono::system_clock::time_point> startTime;
};

// How the program ends.
struct SessionEnding {
    SessionEnding(int status, std::string howEnded, int signalNumber = 0,
                  std::optional<std::chrono::system_clock::time_point> ended = std::nullopt)
        : exitStatus(status), how(std::move(howEnded)), signal(signalNumber), endTime(ended) {}
    int exitStatus = 0;
    std::string how;  // "end of script or HALT", "halted", "ended by an error", "aborted", "signal"
    int signal = 0;
    // When it ended; none: now. A dry run gives the end of its virtual clock, so that the
    // times of its records fall between the record's start and end, as a real run's do.
    std::optional<std::chrono::system_clock::time_point> endTime;
};

// The session record: one JSON object per line in a file that is only ever appended to.
// The first script opened writes the line {"record":"start",...}; the end of the program
// writes {"record":"end",...} with the same "session" id and every field. A session that has
// only its start line did not come to an orderly end (a crash, a kill, a power cut).
// A record that cannot be written is a warning on the message stream: the run goes on.
// It also says on that stream, at once, when a run ends by an error or by Abort.
class SessionRecorder : public RunMonitor {
public:
    enum class Place {
        ScriptFolder,  // "qelvoscript-sessions.jsonl" in the folder of the first script run
        File,          // the file given
        None,          // no record; the messages are still written
    };
    // The record is appended, and the scripts are read for their digest, through `files`.
    SessionRecorder(SessionFacts facts, Place place, std::filesystem::path file, std::FILE* messages,
                    std::string programName, FileAccess& files = DirectFileAccess());
    static constexpr const char* kFileName = "qelvoscript-sessions.jsonl";

    // Boxes shown through this are counted.
    Dialogs& CountDialogs(Dialogs& inner);

    void ScriptOpened(const std::string& name, const std::filesystem::path& path) override;
    void RecordWritten(const std::string& name, const std::filesystem::path& path, std::size_t fields) override;
    void ResponseEnded(bool answered) override;
    void RunStopped(const RunStop& stop) override;

    // The screen's refresh rate as the session measured it (the counter of its frames), for
    // the end line, where no mode told it at the start.
    void SetMeasuredRefreshHz(double hz) {
        if (facts_.screen && hz > 0) facts_.screen->refreshHz = hz;
    }
    // Writes the end line (and the start line first, when no script was ever opened but a
    // record file was named).
    void Finish(const SessionEnding& ending);
    // The end-of-session summary for stderr.
    std::string Summary(const SessionEnding& ending) const;

    // The record file; empty until the first script decides it, or with Place::None.
    const std::filesystem::path& file() const { return file_; }
    std::string StartLine() const;
    std::string EndLine(const SessionEnding& ending) const;

    struct Result {
        std::string name;            // as the script wrote it, the first time
        std::filesystem::path path;  // absolute
        std::uint64_t records = 0;
    };
    const std::vector<Result>& results() const { return results_; }
    std::uint64_t readsAnswered() const { return readsAnswered_; }
    std::uint64_t readsTimedOut() const { return readsTimedOut_; }
    std::uint64_t dialogs() const { return dialogs_; }
    // True once a script was opened: a run took place.
    bool ran() const { return !scripts_.empty(); }
    // The first run-ending error or Abort, if any.
    const std::optional<RunStop>& stop() const { return stop_; }

private:
    class Counter : public Dialogs {
    public:
        explicit Counter(SessionRecorder& r) : recorder_(r) {}
        DialogButton ShowMessage(const MessageRequest& request) override;
        std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                            const std::string& defaultText) override;
        Dialogs* inner = nullptr;

    private:
        SessionRecorder& recorder_;
    };
    void Append(const std::string& line);
    std::string CommonFields() const;

    SessionFacts facts_;
    Place place_;
    std::filesystem::path file_;
    std::FILE* messages_;
    std::string program_;
    FileAccess& files_;
    std::string id_;
    std::string startTime_;
    std::chrono::steady_clock::time_point startedAt_;
    bool started_ = false;
    bool finished_ = false;
    Counter counter_{*this};

    struct Script {
        std::string name;
        std::filesystem::path path;
        std::string sha256;  // empty: could not be read
    };
    std::vector<Script> scripts_;
    std::map<std::filesystem::path, std::size_t> scriptIndex_;
    std::vector<Result> results_;
    std::map<std::filesystem::path, std::size_t> resultIndex_;
    std::uint64_t readsAnswered_ = 0, readsTimedOut_ = 0, dialogs_ = 0;
    std::optional<RunStop> stop_;
};

// The present moment as ISO 8601 local time with the zone's offset,
// e.g. "2026-12-24T23:41:07.125+01:00".
std::string IsoLocalTime(std::chrono::system_clock::time_point t);

// A byte text as a JSON string (with its quotes). Bytes that are no UTF-8 (a Windows-written
// name) are taken as Windows-1252's Latin-1 range, \u00XX.
std::string JsonString(const std::string& bytes);

}  // namespace qelvo::console
