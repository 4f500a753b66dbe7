/*
 * Runs a script with no real window or waiting: a headless window, a virtual clock and a simulated
 * subject stand in for the real ones, and file changes go to an output folder. Time moves when the
 * pump waits, either to the subject's planned answer or by the whole wait, and the run's monitors
 * count commands and watch record widths along the way. Limits and signals end a run by closing
 * the window, so the normal end still follows. RunSimulation turns the command line into options,
 * makes the folder, calls Simulate and prints the report built from its outcome.
 */
#include "adapters/sim/SimHost.h"

#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <system_error>

#include "engine/CommandLine.h"
#include "engine/CommandTable.h"
#include "engine/CommandWords.h"
#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"
#include "system/FileNames.h"
#include "system/SignalEnd.h"
#include "adapters/console/SessionRecord.h"
#include "adapters/console/Timeline.h"
#include "platform/AuxDevices.h"
#include "adapters/sim/Headless.h"
#include "adapters/sim/VirtualClock.h"

namespace qelvo::sim {

namespace fs = std::filesystem;

namespace {

// Bytes of one text of the report shown before it is cut.
constexpr std::size_t kShownBytes = 600;

// Hours are not wrapped into days. For example 3,723,004,000 microseconds are 3,723,004 ms, shown
// as "01:02:03.004 (3723.004 s)".
std::string Clock(std::int64_t micros) {
    const std::int64_t ms = micros / 1000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld (%.3f s)", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000), static_cast<double>(micros) / 1e6);
    return buf;
}

}  // namespace

// Returns whether an answer is now pending; on false answerAt keeps its old value and must not be
// used. The due time is counted from now on the caller's clock: a READ begun at 2,000,000 with a
// delay of 350,000 is answered at 2,350,000. A READ without a time limit is passed on as such,
// because no timeout would end it.
bool PlanAnswer(Subject& subject, const Screen& shown, bool timeLimited, std::int64_t now, SimReport& report,
                Answer& answer, std::int64_t& answerAt) {
    answer = subject.Respond(shown, !timeLimited);
    if (answer.kind == Answer::Kind::None) return false;
    answerAt = now + answer.delayMicros;
    if (answer.forced) {
        ++report.forcedKeys;
        report.Warn(
            "READ without a time limit, and neither a key nor a shown box to answer with: a key was "
            "pressed anyway");
    }
    return true;
}

void SubjectPump::ReadBegan(bool timeLimited) {
    pending_ = PlanAnswer(subject_, window_.Shown(), timeLimited, clock_.Microseconds(), report_, answer_, answerAt_);
}

void DeliverAnswer(TformQelvoscript1& form, const Answer& answer) {
    // As the real window does: an error inside a handler is shown, not thrown into the loop.
    try {
        switch (answer.kind) {
            case Answer::Kind::Key:
                form.KeyPressed(answer.key);
                break;
            case Answer::Kind::ImageClick:
                form.ImageClick(answer.box);
                break;
            case Answer::Kind::TextBoxPress:
                form.RichEditMouseDown(answer.box);
                break;
            case Answer::Kind::None:
                break;
        }
    } catch (const std::exception& e) {
        // Exceptions derived from std::exception stop here, so the pump that delivered the answer
        // carries on normally and can still check the clock limit.
        form.ShowRunError(e.what());
    }
}

// The order matters. The plan is dropped first, so that a READ begun from within the handler could
// set a new one, and the clock is moved before the form hears of the answer, so that the form
// reads the planned time and not the time at which the wait began.
void SubjectPump::Deliver() {
    pending_ = false;
    clock_.AdvanceTo(answerAt_);
    DeliverAnswer(*form_, answer_);
}

void SubjectPump::ProcessMessages() {
    // Looking at the queue does not bring a later answer forward: it stays pending until a wait
    // reaches its time.
    if (pending_ && answerAt_ <= clock_.Microseconds()) Deliver();
}

void SubjectPump::ProcessMessagesOrWait(std::uint32_t maxWaitMs) {
    const bool unlimited = maxWaitMs == std::numeric_limits<std::uint32_t>::max();
    const std::int64_t now = clock_.Microseconds();
    // The end of the wait counts as inside it. From 1,000,000 a wait of 500 ms delivers an answer
    // due at 1,500,000, while one due at 1,500,001 stays pending and the clock moves on by the 500
    // ms. An unlimited wait jumps to the answer however far off it is.
    if (pending_ && (unlimited || answerAt_ <= now + static_cast<std::int64_t>(maxWaitMs) * 1000)) {
        Deliver();
    } else if (unlimited) {
        // Only input could end this wait, and no input will come.
        report_.Warn("a wait for input that can never come: the run was ended");
        window_.Close();
        return;
    } else {
        clock_.AdvanceMilliseconds(maxWaitMs);
    }
    // Checked after both a delivery and a plain wait, since either may have carried the clock past
    // the limit. This also stops a script that waits in a loop without dispatching further
    // commands.
    StopPastTheClockLimit(clock_, report_, window_);
}

// Keeps returning true once the limit is reached, but warns and closes the window the first time
// only. The pump and the command counter share the flag in the report, so whichever notices first
// does the closing.
bool StopPastTheClockLimit(qelvo::Clock& clock, SimReport& report, HeadlessWindow& window) {
    if (clock.Microseconds() < kLongestRunMicros) return false;
    if (!report.stoppedByClockLimit) {
        report.stoppedByClockLimit = true;
        report.Warn("the virtual clock passed 24 hours: the run was stopped (the script may loop without end)");
        window.Close();
    }
    return true;
}

namespace {

// A signal may only set a flag; the next command sees it and ends the run as closing the
// window would, so that the report is still printed and the output folder complete.
volatile std::sig_atomic_t pendingSignal = 0;
constexpr int kEndingSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// A second one ends the process now: the first is not taken (a command that does not return),
// or the end hangs.
extern "C" void NoteSignal(int signal) {
    if (FirstEndingSignal(signal, kEndingSignals)) pendingSignal = signal;
}

// Takes SIGINT, SIGTERM and SIGHUP for the life of a dry run.
class SignalsEndTheRun {
public:
    SignalsEndTheRun() {
        // Reset before the handlers go in: a signal left from an earlier run in this process must
        // not stop this one, and one that arrives after the first handler is set must not be wiped
        // out.
        pendingSignal = 0;
        ForgetEndingSignals();
        for (int i = 0; i < 3; ++i) previous_[i] = std::signal(kEndingSignals[i], NoteSignal);
    }
    ~SignalsEndTheRun() {
        // Gives each signal back the handler it had before, from the same index of the same list.
        for (int i = 0; i < 3; ++i) std::signal(kEndingSignals[i], previous_[i]);
    }
    // A copy would put the old handlers back when it is destroyed, while the first object still
    // needs its own in place.
    SignalsEndTheRun(const SignalsEndTheRun&) = delete;
    SignalsEndTheRun& operator=(const SignalsEndTheRun&) = delete;

private:
    void (*previous_[3])(int) = {};
};

}  // namespace

void RunCounter::Dispatched(const std::string& word1, const std::string& command) {
    ++report_.commands;
    // The first signal noticed is recorded and closes the window; commands still dispatched after
    // that do not report it again.
    if (pendingSignal != 0 && report_.stoppedBySignal == 0) {
        report_.stoppedBySignal = pendingSignal;
        report_.Warn("stopped by signal " + std::to_string(report_.stoppedBySignal));
        window_.Close();
    }
    if (state_) {
        // Copied before the warnings below, because Place() answers from these copies. It goes on
        // naming this command even when the interpreter's own line count has moved on.
        file_ = state_->sScriptFileName;
        line_ = state_->nLineCount;
        dispatched_ = true;
    }
    if (CommandRowFor(word1) == nullptr) {
        const std::string firstWord = WordN(1, command);
        if (IsUnknownCommandWord(word1, firstWord)) report_.Warn(UnknownCommandWordMessage(ItemN(1, command), word1));
    }
    // Past the clock limit the command limit is no longer looked at, so a run stopped by time is
    // not also reported as stopped by its count.
    if (StopPastTheClockLimit(clock_, report_, window_)) return;
    // The count already includes the current command: with a limit of 1000 the window is closed as
    // the 1000th is dispatched.
    if (report_.commands >= maxCommands_ && !report_.stoppedByCommandLimit) {
        report_.stoppedByCommandLimit = true;
        report_.Warn("stopped after " + std::to_string(report_.commands) +
                     " commands (--max-commands): the script may loop without end");
        window_.Close();
    }
}

// Before the first command the live state is read, and before a state is watched the place is
// empty.
std::string RunCounter::Place() const {
    if (dispatched_) return file_ + ":" + std::to_string(line_);
    return state_ ? state_->sScriptFileName + ":" + std::to_string(state_->nLineCount) : std::string();
}

void RunCounter::FileNotFound(const std::string& kind, const std::string& name) {
    report_.Warn(kind + " file not found: " + name);
}

void RunCounter::ResponseBegan(bool timeLimited) { pump_.ReadBegan(timeLimited); }

void RunCounter::ResponseEnded(bool answered) {
    pump_.ReadEnded();
    ++(answered ? report_.readsAnswered : report_.readsTimedOut);
}

// Keeps consecutive records of equal width as one run, separately for each path. Widths 5, 5, 6, 5
// give three runs: records 1-2 with 5 fields, record 3 with 6 and record 4 with 5. A file written
// under several names keeps the first one.
void ShapeWatch::RecordWritten(const std::string& name, const fs::path& path, std::size_t fields) {
    Shape* shape = nullptr;
    for (Shape& s : shapes_)
        if (s.path == path) shape = &s;
    if (!shape) {
        shapes_.push_back({name, path, 0, {}, 0});
        // Taken after the push_back, which may move the whole vector.
        shape = &shapes_.back();
    }
    const std::uint64_t number = ++shape->records;
    // Once a run has gone unrecorded, the last kept one must not grow any more, or its range would
    // take in records of another width.
    if (!shape->runs.empty() && shape->runs.back().fields == fields && shape->moreRuns == 0) {
        shape->runs.back().last = number;
        return;
    }
    if (shape->runs.size() >= kMostRuns) {
        if (shape->runs.back().fields != fields || shape->moreRuns == 0) ++shape->moreRuns;
        return;
    }
    // The script position is stored when a run begins, not when it grows, so it names the command
    // that brought in the new width.
    shape->runs.push_back({fields, number, number, state_ ? state_->sScriptFileName : std::string(),
                           state_ ? state_->nLineCount : 0});
}

namespace {

// The unit is written for the first run alone, giving "records 1-2 have 5 fields, record 3 has 6".
std::string RunText(const ShapeWatch::Run& run, bool first) {
    const std::string fields = std::to_string(run.fields);
    const std::string unit = first ? (run.fields == 1 ? " field" : " fields") : "";
    if (run.first == run.last) return "record " + std::to_string(run.first) + " has " + fields + unit;
    return "records " + std::to_string(run.first) + "-" + std::to_string(run.last) + " have " + fields + unit;
}

}  // namespace

std::string ShapeText(const ShapeWatch::Shape& shape) {
    const std::string name = PrintableText(shape.name, kShownBytes);
    if (shape.runs.size() == 1)
        return name + ": " + std::to_string(shape.records) + (shape.records == 1 ? " record of " : " records of ") +
               std::to_string(shape.runs[0].fields) + (shape.runs[0].fields == 1 ? " field" : " fields");
    std::string t = name + ": ";
    constexpr std::size_t kShownRuns = 4;
    for (std::size_t i = 0; i < shape.runs.size() && i < kShownRuns; ++i)
        t += (i ? ", " : "") + RunText(shape.runs[i], i == 0);
    if (shape.runs.size() > kShownRuns || shape.moreRuns > 0)
        t += ", ... (" + std::to_string(shape.runs.size() + shape.moreRuns) + " changes of width in " +
             std::to_string(shape.records) + " records)";
    return t;
}

// An empty result means there is nothing to warn about, and the caller tests for it.
std::string ShapeWarning(const ShapeWatch::Shape& shape) {
    if (shape.runs.size() < 2) return std::string();
    // Where each new width first came from, once each: the SAVE that writes the odd record.
    std::vector<std::string> places;
    // Starts at the second run, since the first sets the width the others depart from. At most
    // three different places are named, so two SAVE lines that alternate appear once each.
    for (std::size_t i = 1; i < shape.runs.size() && places.size() < 3; ++i) {
        const std::string place = "line " + std::to_string(shape.runs[i].line) + " of " +
                                  PrintableText(shape.runs[i].file, kShownBytes);
        bool known = false;
        for (const std::string& p : places) known = known || p == place;
        if (!known) places.push_back(place);
    }
    std::string t = ShapeText(shape) + ": a column shifts at ";
    for (std::size_t i = 0; i < places.size(); ++i) t += (i ? ", at " : "") + places[i];
    return t;
}

// Keeps the last part of the name alone, so "logs/t.json" becomes t.json directly in the output
// folder. The run and the report both ask here and so agree on the path.
std::filesystem::path TimelinePath(const SimOptions& options) {
    return options.outDir / fs::path(options.timeline).filename();
}

SimOutcome Simulate(const SimOptions& options, MediaProbe& probe) {
    SimOutcome outcome;
    SimReport& report = outcome.report;
    std::error_code ec;
    // Remembered because the script may change the current folder; it is restored after the form
    // is destroyed. The script's existence and its absolute folder are settled below for the same
    // reason, while a relative name still means what the caller meant.
    const fs::path startFolder = fs::current_path(ec);
    const bool scriptFound = ScriptFileExists(options.script);
    const fs::path home = fs::absolute(ResolveScriptPath(options.script), ec).parent_path();

    VirtualClock clock(options.start);
    Subject subject(options.subject, options.seed);
    HeadlessWindow window(probe);
    SubjectDialogs dialogs(subject, report);
    SubjectPump pump(clock, subject, window, report);
    SoundFiles sounds(probe, options.deviceRate, options.maxSoundBytes);
    SilentSoundPlayer player(clock, report, sounds);
    NullAuxDevices aux;
    SilentSoundDevice sound(sounds);
    ReportingShell shell(report);
    OutputFolder files(options.outDir, home);
    RunCounter counter(report, options.maxCommands, window, clock, pump);
    ShapeWatch shapes;
    console::SessionFacts facts;
    facts.mode = "simulate";
    facts.commandLine = options.commandLine;
    facts.version = ProgramVersion();
    facts.revision = SourceRevision();
    facts.seed = options.seed;
    facts.seedSource = options.seedSource;
    facts.outputFolder = options.outDir.string();
    // The record tells the session the dry run simulated: from the virtual clock's start
    // (the real time of day when it began) to where the virtual clock ended.
    const auto simulatedStart = std::chrono::system_clock::now();
    facts.startTime = simulatedStart;
    // Marked as a dry run, and kept in the output folder with everything else it wrote.
    console::SessionRecorder recorder(
        facts, options.sessionRecord ? console::SessionRecorder::Place::File : console::SessionRecorder::Place::None,
        options.outDir / console::SessionRecorder::kFileName, stderr, "qelvoscript --simulate");
    RunMonitors monitors{&counter, &shapes, &recorder};
    // The timeline runs on the virtual clock, from the same start as the session record, in
    // the zone the run began in (as the virtual clock keeps it).
    std::optional<console::Timeline> timeline;
    if (!options.timeline.empty()) {
        const std::time_t startSeconds = std::chrono::system_clock::to_time_t(simulatedStart);
        std::tm local{};
        localtime_r(&startSeconds, &local);
        const auto wallStart =
            std::chrono::duration_cast<std::chrono::microseconds>(simulatedStart.time_since_epoch()).count();
        // The third argument is the distance between wall time and the virtual clock at one
        // moment; added to a later virtual reading, it gives the simulated time of day.
        timeline.emplace(TimelinePath(options), clock, wallStart - clock.Microseconds(),
                         static_cast<int>(local.tm_gmtoff), stderr, "qelvoscript --simulate",
                         console::Timeline::Options{.waitWhenFull = true});
        monitors.Add(&*timeline);
    }

    // Declared after everything it is given, so it is destroyed first and its references stay
    // valid throughout. The timeline has to be among the monitors by now if there is one.
    TformQelvoscript1 form(
        Ports{window, recorder.CountDialogs(dialogs), pump, clock, player, aux, sound, shell, files, monitors});
    form.state.nRandSeed = options.seed;
    // The pump, the window, the counter and the shapes refer back to the form, so these links can
    // be made only once it exists. They are in place before FormCreate, so a close or a warning
    // during it already finds its target.
    pump.Attach(form);
    window.onClose = [&form] { form.FormClose(); };
    counter.Watch(form.state);
    shapes.Watch(form.state);
    report.where = [&counter] { return counter.Place(); };

    form.FormCreate();
    // The real time covers the script and the start of the timeline, not the setup. A steady clock
    // is used, so a change of the system time cannot distort it.
    const auto realStart = std::chrono::steady_clock::now();
    if (timeline) timeline->Start(options.script);
    form.RunAtProgramStart(options.script);
    outcome.realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    form.FormDestroy();
    // The report is returned to the caller, while the callback refers to the local counter; it
    // would dangle after the return.
    report.where = nullptr;
    ChangeCurrentFolder(startFolder);

    // A file whose first write could not be opened (its folder does not exist) was never made.
    for (const OutputFolder::Touched& f : files.touched())
        if (f.what != "written" || fs::is_regular_file(f.shadow, ec)) outcome.files.push_back(f);
    outcome.virtualMicros = clock.Microseconds();
    const bool failed = !scriptFound || report.warningBoxes > 0 || !report.runErrors.empty() ||
                        report.stoppedByCommandLimit || report.stoppedByClockLimit;
    // The first match names the end, so the order is one of cause. A signal or a limit also closes
    // the window, so the test for a closed window has to come after them, or such a stop would
    // read as HALT.
    if (report.stoppedBySignal != 0)
        outcome.ended = "stopped by signal " + std::to_string(report.stoppedBySignal);
    else if (report.stoppedByCommandLimit)
        outcome.ended = "stopped by --max-commands " + std::to_string(options.maxCommands);
    else if (report.stoppedByClockLimit)
        outcome.ended = "stopped: the virtual clock ran past 24 hours";
    else if (!report.runErrors.empty())
        outcome.ended = "ended by an error: " + report.runErrors.back();
    else if (!scriptFound)
        outcome.ended = "the script file was not found";
    else if (report.warningBoxes > 0)
        outcome.ended = "the script was refused (see the warnings)";
    else if (window.closed())
        outcome.ended = "the script closed the window (HALT)";
    else
        outcome.ended = "end of script";
    if (timeline) timeline->Finish(outcome.ended);
    // A signal takes precedence over a failure and follows the shell's convention: SIGINT, number
    // 2, gives 130 and SIGTERM, number 15, gives 143.
    outcome.status = report.stoppedBySignal != 0 ? 128 + report.stoppedBySignal : failed ? 1 : 0;
    // Handled after the status is settled, so a shifting column adds a warning but does not make
    // the run fail.
    outcome.shapes = shapes.shapes();
    for (const ShapeWatch::Shape& shape : outcome.shapes)
        if (const std::string w = ShapeWarning(shape); !w.empty()) report.Warn(w);
    // The recorded end is the simulated start plus the virtual time, not the moment at which the
    // dry run really finished.
    recorder.Finish({outcome.status, outcome.ended, report.stoppedBySignal,
                     simulatedStart + std::chrono::microseconds(outcome.virtualMicros)});
    return outcome;
}

std::string ReportText(const SimOptions& options, const SimOutcome& outcome) {
    const SimReport& r = outcome.report;
    std::string t = "qelvoscript --simulate report\n";
    auto line = [&t](const char* label, const std::string& value) {
        t += "  ";
        t += label;
        t += value;
        t += '\n';
    };
    line("script:         ", PrintableText(options.script, kShownBytes));
    line("seed:           ", std::to_string(options.seed));
    line("subject:        ", options.subject.Describe());
    line("commands run:   ", std::to_string(r.commands));
    // Worked out from kLongestRunMicros, whereas the clock warning and the text for the end spell
    // out 24 hours; a change of the limit has to reach those too.
    line("limits:         ", std::to_string(options.maxCommands) + " commands (--max-commands), " +
                                 std::to_string(kLongestRunMicros / 3'600'000'000) + " hours of virtual time");
    line("virtual time:   ", Clock(outcome.virtualMicros));
    char real[96];
    // Virtual seconds per real second: 90,000,000 virtual microseconds in 0.5 s give 90 / 0.5 =
    // 180x. Zero real time would divide by zero and gives 0, which is then not printed.
    const double factor =
        outcome.realSeconds > 0 ? static_cast<double>(outcome.virtualMicros) / 1e6 / outcome.realSeconds : 0;
    // A run in which no virtual time passed has no speed to state.
    if (outcome.virtualMicros > 0 && outcome.realSeconds > 0)
        std::snprintf(real, sizeof real, "%.3f s (%.0fx real time)", outcome.realSeconds, factor);
    else
        std::snprintf(real, sizeof real, "%.3f s", outcome.realSeconds);
    line("real time:      ", real);
    std::string reads =
        std::to_string(r.readsAnswered) + " answered, " + std::to_string(r.readsTimedOut) + " timed out";
    if (r.forcedKeys > 0)
        reads += ", " + std::to_string(r.forcedKeys) + " answered with a key although nothing could answer";
    line("READs:          ", reads);
    // The total is the sum of the kinds listed in the next line, so a new kind of dialog belongs
    // in both.
    const std::uint64_t dialogs = r.messages + r.yesNo + r.asks + r.ignored + r.warningBoxes + r.runErrors.size();
    line("dialogs:        ", std::to_string(dialogs) + " answered (messages " + std::to_string(r.messages) +
                                 ", yes/no " + std::to_string(r.yesNo) + ", ask " + std::to_string(r.asks) +
                                 ", Abort/Ignore answered Ignore " + std::to_string(r.ignored) + ", warnings " +
                                 std::to_string(r.warningBoxes) + ", errors " + std::to_string(r.runErrors.size()) +
                                 ")");
    line("ended:          ", PrintableText(outcome.ended, kShownBytes));
    line("output folder:  ", options.outDir.string() + (outcome.outRemoved ? " (nothing written: removed)" : ""));
    t += "files written (" + std::to_string(outcome.files.size()) + "):\n";
    for (const OutputFolder::Touched& f : outcome.files)
        t += "  " + PrintableText(f.name, kShownBytes) + " -> " + PrintableText(f.shadow.string(), kShownBytes) + (f.what == "written" ? "" : " (" + f.what + ")") + "\n";
    if (!r.starts.empty()) {
        t += "START commands, reported and not run (" + std::to_string(r.startCount) + "):\n";
        for (const std::string& s : r.starts) t += "  " + PrintableText(s, kShownBytes) + "\n";
        // The list may hold fewer commands than were counted; the difference is stated instead of
        // being lost.
        if (r.startCount > r.starts.size())
            t += "  ... and " + std::to_string(r.startCount - r.starts.size()) + " more\n";
    }
    if (!outcome.shapes.empty()) {
        t += "records per result file:\n";
        for (const ShapeWatch::Shape& shape : outcome.shapes) t += "  " + ShapeText(shape) + "\n";
    }
    t += "warnings (" + std::to_string(r.warnings().size()) + "):\n";
    // Warnings quote the script and its file names: a binary script or a stray control byte
    // must not reach the terminal as it is.
    for (const SimReport::Warning& w : r.warnings()) {
        // A warning made at the end of the run (the shape of a file) has no place of its own.
        t += "  " + (w.firstPlace.empty() ? std::string() : PrintableText(w.firstPlace, kShownBytes) + ": ") +
             PrintableText(w.text, kShownBytes);
        if (w.times > 1) t += " (" + std::to_string(w.times) + " times)";
        t += '\n';
    }
    if (r.unlistedWarnings > 0)
        t += "  ... and " + std::to_string(r.unlistedWarnings) + " more warnings of other texts, not listed\n";
    for (const std::string& e : r.runErrors) t += "  run-ending error: " + PrintableText(e, kShownBytes) + "\n";
    if (!options.timeline.empty()) t += "timeline: " + TimelinePath(options).string() + "\n";
    if (options.sessionRecord)
        t += "session record: " + (options.outDir / console::SessionRecorder::kFileName).string() + " (dry run)\n";
    return t;
}

// Returns an absolute path, which stays right when the script changes the current folder. On
// failure the reason has already been printed to stderr and the caller just has to stop.
std::optional<fs::path> MakeOutputFolder(const std::string& asked, const std::string& prefix,
                                         const std::string& programName) {
    std::error_code ec;
    if (!asked.empty()) {
        const fs::path out = fs::absolute(asked, ec);
        // An empty folder only: the files it ends with are then this run's own.
        if (fs::exists(out, ec) && (!fs::is_directory(out, ec) || !fs::is_empty(out, ec))) {
            std::fprintf(stderr, "%s: --simulate-out %s must be a new or empty folder\n", programName.c_str(),
                         asked.c_str());
            return std::nullopt;
        }
        fs::create_directories(out, ec);
        // This test decides, not the error code of the creation: a folder that was already there
        // and empty is as good as a new one.
        if (!fs::is_directory(out, ec)) {
            std::fprintf(stderr, "%s: cannot make the folder %s\n", programName.c_str(), asked.c_str());
            return std::nullopt;
        }
        return out;
    }
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // real name afterwards. The error code is tested first: without a temporary folder the pattern
    // would be relative and the folder would land in the current one.
    std::string pattern = (fs::temp_directory_path(ec) / (prefix + "XXXXXX")).string();
    if (ec || !mkdtemp(pattern.data())) {
        std::fprintf(stderr, "%s: cannot make an output folder under the temporary folder\n", programName.c_str());
        return std::nullopt;
    }
    return fs::path(pattern);
}

// Returns 2 when the run could not be set up, otherwise the status from Simulate.
int RunSimulation(const CommandLine& commandLine, const std::string& programName, MediaProbe& probe) {
    SimOptions options;
    options.script = commandLine.scriptName;
    options.seed = commandLine.randSeed;
    options.seedSource = commandLine.randomSeed ? "random" : commandLine.seedGiven ? "given" : "default";
    options.sessionRecord = commandLine.sessionRecord != "none";
    options.timeline = commandLine.timeline;
    options.commandLine = {programName};
    options.commandLine.insert(options.commandLine.end(), commandLine.arguments.begin(), commandLine.arguments.end());
    options.maxCommands = commandLine.maxCommands;
    options.deviceRate = commandLine.audio.rate;
    // Megabytes to bytes: 64 becomes 67,108,864.
    options.maxSoundBytes = commandLine.audio.maxSoundMegabytes * 1024 * 1024;
    // Checked before the output folder is made, so a mistyped subject leaves no folder behind.
    if (const std::string wrong = ParseSubjectSpec(commandLine.subject, options.subject); !wrong.empty()) {
        std::fprintf(stderr, "%s: --subject: %s\n", programName.c_str(), wrong.c_str());
        return 2;
    }
    std::error_code ec;
    const std::optional<fs::path> out = MakeOutputFolder(commandLine.simulateOut, "qelvoscript-sim-", programName);
    if (!out) return 2;
    options.outDir = *out;
    options.start = VirtualClock::RealNow();
    // Named so that it lives until the return: a nameless temporary would give the old handlers
    // back at once. The report and the removal of an empty folder are therefore covered as well.
    const SignalsEndTheRun signals;
    SimOutcome outcome = Simulate(options, probe);
    // A temporary folder of our own that stayed empty is not left behind.
    if (commandLine.simulateOut.empty() && fs::is_empty(options.outDir, ec) && !ec)
        outcome.outRemoved = fs::remove(options.outDir, ec);
    std::fputs(ReportText(options, outcome).c_str(), stderr);
    return outcome.status;
}

}  // namespace qelvo::sim
