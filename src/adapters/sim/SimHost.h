#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/MediaProbe.h"
#include "platform/Pump.h"
#include "platform/RunMonitor.h"
#include "adapters/sim/OutputFolder.h"
#include "adapters/sim/SimReport.h"
#include "adapters/sim/Subject.h"

namespace qelvo {
class TformQelvoscript1;
struct CommandLine;
struct InterpreterState;
}  // namespace qelvo

namespace qelvo::sim {

class HeadlessWindow;
class VirtualClock;

// Hands the subject's answer to the form's own input handlers, as the window hands a key or
// a click; an error inside a handler is shown, as the window shows it.
void DeliverAnswer(TformQelvoscript1& form, const Answer& answer);

// Plans the subject's answer to a READ that began at `now` (microseconds of the host's clock):
// false when it has nothing to answer with (the READ times out); a key pressed although it had
// nothing is counted and said in the report.
bool PlanAnswer(Subject& subject, const Screen& shown, bool timeLimited, std::int64_t now, SimReport& report,
                Answer& answer, std::int64_t& answerAt);

// The window's queue in a dry run: instead of sleeping, a wait moves the virtual clock on
// to its deadline or to the subject's next answer, whichever comes first. The answer is
// planned when the core reports that a READ began, and delivered through the form's own
// input handlers, as the real window delivers events.
class SubjectPump : public Pump {
public:
    SubjectPump(VirtualClock& clock, Subject& subject, HeadlessWindow& window, SimReport& report)
        : clock_(clock), subject_(subject), window_(window), report_(report) {}
    void Attach(TformQelvoscript1& form) { form_ = &form; }
    void ProcessMessages() override;
    void ProcessMessagesOrWait(std::uint32_t maxWaitMs) override;
    // A READ began: the subject plans its answer, if it has one.
    void ReadBegan(bool timeLimited);
    // The READ ended: an answer not yet given is not given.
    void ReadEnded() { pending_ = false; }

private:
    void Deliver();
    VirtualClock& clock_;
    Subject& subject_;
    HeadlessWindow& window_;
    SimReport& report_;
    TformQelvoscript1* form_ = nullptr;
    bool pending_ = false;  // an answer is planned for the READ now waiting
    std::int64_t answerAt_ = 0;  // virtual microseconds
    Answer answer_;
};

// The dry run's limits by default: so many commands, and 24 hours of virtual time (no
// session lasts longer; a runaway loop that waits gets there in seconds).
constexpr std::uint64_t kDefaultMaxCommands = 1'000'000;
constexpr std::int64_t kLongestRunMicros = std::int64_t{24} * 3600 * 1'000'000;

// Stops the run once the virtual clock has passed kLongestRunMicros; true when it has.
bool StopPastTheClockLimit(Clock& clock, SimReport& report, HeadlessWindow& window);

// Counts the commands and the READs, notes unknown words and missing media, stops a run
// that passes the command limit or the virtual time limit, and tells the subject when a
// READ waits.
class RunCounter : public RunMonitor {
public:
    RunCounter(SimReport& report, std::uint64_t maxCommands, HeadlessWindow& window, Clock& clock, SubjectPump& pump)
        : report_(report), maxCommands_(maxCommands), window_(window), clock_(clock), pump_(pump) {}
    void Dispatched(const std::string& word1, const std::string& command) override;
    void FileNotFound(const std::string& kind, const std::string& name) override;
    void ResponseBegan(bool timeLimited) override;
    void ResponseEnded(bool answered) override;
    // The interpreter whose commands are counted, for Place().
    void Watch(const InterpreterState& state) { state_ = &state; }
    // file:line of the command running now. Its handler may move the interpreter elsewhere
    // (a jump searching another file for a label) before it warns; the warning belongs here.
    std::string Place() const;

private:
    SimReport& report_;
    std::uint64_t maxCommands_;
    HeadlessWindow& window_;
    Clock& clock_;
    SubjectPump& pump_;
    const InterpreterState* state_ = nullptr;
    std::string file_;
    int line_ = 0;
    bool dispatched_ = false;
};

// Counts the fields of every record appended to each result file, so that the report can
// say when a file's records differ in width: a column that shifts (an empty variable drops
// its field) spoils every later column of the analysis.
class ShapeWatch : public RunMonitor {
public:
    void Watch(const InterpreterState& state) { state_ = &state; }
    void RecordWritten(const std::string& name, const std::filesystem::path& path, std::size_t fields) override;

    struct Run {
        std::size_t fields = 0;
        std::uint64_t first = 0, last = 0;  // record numbers, from 1
        std::string file;                   // the script and line of the run's first SAVE
        int line = 0;
    };
    struct Shape {
        std::string name;  // as the script first wrote it
        std::filesystem::path path;
        std::uint64_t records = 0;
        std::vector<Run> runs;  // records of one width in a row; the first kMostRuns
        std::uint64_t moreRuns = 0;
    };
    static constexpr std::size_t kMostRuns = 50;
    const std::vector<Shape>& shapes() const { return shapes_; }

private:
    const InterpreterState* state_ = nullptr;
    std::vector<Shape> shapes_;
};

// One line per result file: "results.txt: 40 records of 8 fields", or its runs of widths.
std::string ShapeText(const ShapeWatch::Shape& shape);
// Empty when every record of the file has the same width; else the warning, e.g.
// "results.txt: records 1-2 have 8 fields, records 3-40 have 7: a column shifts at line 31 of block.lst".
std::string ShapeWarning(const ShapeWatch::Shape& shape);

struct SimOptions {
    std::string script;
    std::uint32_t seed = 0;
    std::string seedSource = "default";    // for the session record: "default", "given", "random"
    std::vector<std::string> commandLine;  // the same
    bool sessionRecord = true;             // a session record in the output folder
    std::string timeline;                  // --timeline: its file name in the output folder; empty: none
    SubjectSpec subject;
    std::filesystem::path outDir;  // exists and is empty
    std::uint64_t maxCommands = kDefaultMaxCommands;
    LocalDateTime start;  // the time of day the run starts at
    int deviceRate = 44100;  // sounds are judged as they load at this rate
    std::size_t maxSoundBytes = std::size_t{1024} * 1024 * 1024;
};

struct SimOutcome {
    SimReport report;
    std::vector<ShapeWatch::Shape> shapes;  // every result file, with the widths of its records
    std::vector<OutputFolder::Touched> files;
    std::int64_t virtualMicros = 0;
    double realSeconds = 0;
    std::string ended;  // how the run ended, in words
    int status = 0;     // 0: ran to its end (or HALT); 1: ended by an error or a limit
    bool outRemoved = false;  // the output folder was made for this run and stayed empty
};

// Where the dry run writes its timeline: the file name of --timeline, in the output folder.
std::filesystem::path TimelinePath(const SimOptions& options);

// Runs the script through the interpreter on the headless host; pictures and sounds are
// decoded by the probe, as the check decodes them. The current folder is the same
// afterwards as before.
SimOutcome Simulate(const SimOptions& options, MediaProbe& probe);

// The report printed on stderr at the end of a dry run.
std::string ReportText(const SimOptions& options, const SimOutcome& outcome);

// The output folder of a dry run or a pilot: `asked` (--simulate-out; it must be new or
// empty), or a new folder PREFIXxxxxxx under the temporary folder. Nothing, after saying why
// on stderr, when it cannot be had.
std::optional<std::filesystem::path> MakeOutputFolder(const std::string& asked, const std::string& prefix,
                                                      const std::string& programName);

// The program's --simulate: sets up the output folder, runs, prints the report; returns
// the exit status (2 for a bad subject or output folder).
int RunSimulation(const CommandLine& commandLine, const std::string& programName, MediaProbe& probe);

}  // namespace qelvo::sim
