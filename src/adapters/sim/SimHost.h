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

// The window's queue in a dry run: instead of sleeping, a wait moves the virtual clock on
// to its deadline or to the subject's next answer, whichever comes first. The answer is
// delivered through the form's own input handlers, as the real window delivers events.
class SubjectPump : public Pump {
public:
    SubjectPump(VirtualClock& clock, Subject& subject, HeadlessWindow& window, SimReport& report)
        : clock_(clock), subject_(subject), window_(window), report_(report) {}
    void Attach(TformQelvoscript1& form) { form_ = &form; }
    void ProcessMessages() override;
    void ProcessMessagesOrWait(std::uint32_t maxWaitMs) override;
    // At the end of the run: a READ still pending counts as timed out.
    void Finish();

private:
    // Notices a READ that began, or one that ended without the subject's answer.
    void Observe(bool unlimited);
    void Deliver();
    VirtualClock& clock_;
    Subject& subject_;
    HeadlessWindow& window_;
    SimReport& report_;
    TformQelvoscript1* form_ = nullptr;
    bool pending_ = false;  // an answer is planned for the READ that began at readStart_
    bool planned_ = false;  // the current READ has been seen (with or without an answer)
    std::uint32_t readStart_ = 0;
    std::int64_t answerAt_ = 0;  // virtual microseconds
    Answer answer_;
};

// Counts the commands, notes unknown words and missing media, and stops a run that
// passes the command limit.
class RunCounter : public RunMonitor {
public:
    RunCounter(SimReport& report, std::uint64_t maxCommands, HeadlessWindow& window)
        : report_(report), maxCommands_(maxCommands), window_(window) {}
    void Dispatched(const std::string& word1, const std::string& command) override;
    void FileNotFound(const std::string& kind, const std::string& name) override;
    // The interpreter whose commands are counted, for Place().
    void Watch(const InterpreterState& state) { state_ = &state; }
    // file:line of the command running now. Its handler may move the interpreter elsewhere
    // (a jump searching another file for a label) before it warns; the warning belongs here.
    std::string Place() const;

private:
    SimReport& report_;
    std::uint64_t maxCommands_;
    HeadlessWindow& window_;
    const InterpreterState* state_ = nullptr;
    std::string file_;
    int line_ = 0;
    bool dispatched_ = false;
};

struct SimOptions {
    std::string script;
    std::uint32_t seed = 0;
    SubjectSpec subject;
    std::filesystem::path outDir;  // exists and is empty
    std::uint64_t maxCommands = 100'000'000;
    LocalDateTime start;  // the time of day the run starts at
    int deviceRate = 44100;  // sounds are judged as they load at this rate
    std::size_t maxSoundBytes = std::size_t{1024} * 1024 * 1024;
};

struct SimOutcome {
    SimReport report;
    std::vector<OutputFolder::Touched> files;
    std::int64_t virtualMicros = 0;
    double realSeconds = 0;
    std::string ended;  // how the run ended, in words
    int status = 0;     // 0: ran to its end (or HALT); 1: ended by an error or a limit
    bool outRemoved = false;  // the output folder was made for this run and stayed empty
};

// Runs the script through the interpreter on the headless host; pictures and sounds are
// decoded by the probe, as the check decodes them. The current folder is the same
// afterwards as before.
SimOutcome Simulate(const SimOptions& options, MediaProbe& probe);

// The report printed on stderr at the end of a dry run.
std::string ReportText(const SimOptions& options, const SimOutcome& outcome);

// The program's --simulate: sets up the output folder, runs, prints the report; returns
// the exit status (2 for a bad subject or output folder).
int RunSimulation(const CommandLine& commandLine, const std::string& programName, MediaProbe& probe);

}  // namespace qelvo::sim
