#include "adapters/sim/SimHost.h"

#include <chrono>
#include <csignal>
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
#include "platform/NullAudio.h"
#include "adapters/sim/Headless.h"
#include "adapters/sim/VirtualClock.h"

namespace qelvo::sim {

namespace fs = std::filesystem;

namespace {

// The 32-bit millisecond counter's reach: a wait longer than that could never end for
// real, and a dry run that gets there is stopped.
constexpr std::int64_t kLongestRunMicros = (std::int64_t{1} << 32) * 1000;

// Bytes of one text of the report shown before it is cut.
constexpr std::size_t kShownBytes = 600;

std::string Clock(std::int64_t micros) {
    const std::int64_t ms = micros / 1000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld (%.3f s)", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000), static_cast<double>(micros) / 1e6);
    return buf;
}

}  // namespace

void SubjectPump::Observe(bool unlimited) {
    InterpreterState& s = form_->state;
    if (planned_ && (!s.bAwaitingResponse || s.nResponseStartTime != readStart_)) {
        // The READ this answer was for is over without it: timed out (a new READ has begun,
        // or the old one took its time-out), unless the window closed under it.
        if (s.bAwaitingResponse || s.bResponseTaken) ++report_.readsTimedOut;
        planned_ = pending_ = false;
    }
    if (!s.bAwaitingResponse || planned_) return;
    planned_ = true;
    readStart_ = s.nResponseStartTime;
    answer_ = subject_.Respond(window_.Shown(), unlimited);
    if (answer_.kind == Answer::Kind::None) return;  // nothing to answer with: the READ times out
    pending_ = true;
    answerAt_ = clock_.Microseconds() + answer_.delayMicros;
    if (answer_.forced) {
        ++report_.forcedKeys;
        report_.Warn(
            "READ without a time limit, and neither a key nor a shown box to answer with: a key was "
            "pressed anyway");
    }
}

void SubjectPump::Deliver() {
    pending_ = planned_ = false;
    clock_.AdvanceTo(answerAt_);
    TformQelvoscript1& form = *form_;
    // As the real window does: an error inside a handler is shown, not thrown into the loop.
    try {
        switch (answer_.kind) {
            case Answer::Kind::Key:
                form.KeyPressed(answer_.key);
                break;
            case Answer::Kind::ImageClick:
                form.ImageClick(answer_.box);
                break;
            case Answer::Kind::TextBoxPress:
                form.RichEditMouseDown(answer_.box);
                break;
            case Answer::Kind::None:
                break;
        }
    } catch (const std::exception& e) {
        form.ShowRunError(e.what());
    }
    if (form.state.bResponseTaken) ++report_.readsAnswered;
}

void SubjectPump::ProcessMessages() {
    if (!form_) return;
    Observe(false);
    if (pending_ && answerAt_ <= clock_.Microseconds()) Deliver();
}

void SubjectPump::ProcessMessagesOrWait(std::uint32_t maxWaitMs) {
    const bool unlimited = maxWaitMs == std::numeric_limits<std::uint32_t>::max();
    if (form_) Observe(unlimited);
    const std::int64_t now = clock_.Microseconds();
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
    if (clock_.Microseconds() >= kLongestRunMicros && !report_.stoppedByClockLimit) {
        report_.stoppedByClockLimit = true;
        report_.Warn("the virtual clock passed 49.7 days, the reach of the millisecond counter: the run was stopped");
        window_.Close();
    }
}

void SubjectPump::Finish() {
    if (form_ && planned_ && form_->state.bResponseTaken && !form_->state.bAwaitingResponse) ++report_.readsTimedOut;
    planned_ = pending_ = false;
}

namespace {

// A signal may only set a flag; the next command sees it and ends the run as closing the
// window would, so that the report is still printed and the output folder complete.
volatile std::sig_atomic_t pendingSignal = 0;

extern "C" void NoteSignal(int signal) { pendingSignal = signal; }

// Takes SIGINT, SIGTERM and SIGHUP for the life of a dry run.
class SignalsEndTheRun {
public:
    SignalsEndTheRun() {
        pendingSignal = 0;
        for (int i = 0; i < 3; ++i) previous_[i] = std::signal(kSignals[i], NoteSignal);
    }
    ~SignalsEndTheRun() {
        for (int i = 0; i < 3; ++i) std::signal(kSignals[i], previous_[i]);
    }
    SignalsEndTheRun(const SignalsEndTheRun&) = delete;
    SignalsEndTheRun& operator=(const SignalsEndTheRun&) = delete;

private:
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
    void (*previous_[3])(int) = {};
};

}  // namespace

void RunCounter::Dispatched(const std::string& word1, const std::string& command) {
    ++report_.commands;
    if (pendingSignal != 0 && report_.stoppedBySignal == 0) {
        report_.stoppedBySignal = pendingSignal;
        report_.Warn("stopped by signal " + std::to_string(report_.stoppedBySignal));
        window_.Close();
    }
    if (state_) {
        file_ = state_->sScriptFileName;
        line_ = state_->nLineCount;
        dispatched_ = true;
    }
    if (CommandRowFor(word1) == nullptr) {
        const std::string firstWord = WordN(1, command);
        if (IsUnknownCommandWord(word1, firstWord)) report_.Warn(UnknownCommandWordMessage(ItemN(1, command), word1));
    }
    if (report_.commands >= maxCommands_ && !report_.stoppedByCommandLimit) {
        report_.stoppedByCommandLimit = true;
        report_.Warn("stopped after " + std::to_string(report_.commands) +
                     " commands (--max-commands): the script may loop without end");
        window_.Close();
    }
}

std::string RunCounter::Place() const {
    if (dispatched_) return file_ + ":" + std::to_string(line_);
    return state_ ? state_->sScriptFileName + ":" + std::to_string(state_->nLineCount) : std::string();
}

void RunCounter::FileNotFound(const std::string& kind, const std::string& name) {
    report_.Warn(kind + " file not found: " + name);
}

SimOutcome Simulate(const SimOptions& options, MediaProbe& probe) {
    SimOutcome outcome;
    SimReport& report = outcome.report;
    std::error_code ec;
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
    RunCounter counter(report, options.maxCommands, window);

    TformQelvoscript1 form(Ports{window, dialogs, pump, clock, player, aux, sound, shell, files, counter});
    form.state.nRandSeed = options.seed;
    pump.Attach(form);
    window.onClose = [&form] { form.FormClose(); };
    counter.Watch(form.state);
    report.where = [&counter] { return counter.Place(); };

    form.FormCreate();
    const auto realStart = std::chrono::steady_clock::now();
    form.RunAtProgramStart(options.script);
    pump.Finish();
    outcome.realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    form.FormDestroy();
    report.where = nullptr;
    ChangeCurrentFolder(startFolder);

    // A file whose first write could not be opened (its folder does not exist) was never made.
    for (const OutputFolder::Touched& f : files.touched())
        if (f.what != "written" || fs::is_regular_file(f.shadow, ec)) outcome.files.push_back(f);
    outcome.virtualMicros = clock.Microseconds();
    const bool failed = !scriptFound || report.warningBoxes > 0 || !report.runErrors.empty() ||
                        report.stoppedByCommandLimit || report.stoppedByClockLimit;
    if (report.stoppedBySignal != 0)
        outcome.ended = "stopped by signal " + std::to_string(report.stoppedBySignal);
    else if (report.stoppedByCommandLimit)
        outcome.ended = "stopped by --max-commands " + std::to_string(options.maxCommands);
    else if (report.stoppedByClockLimit)
        outcome.ended = "stopped: the virtual clock ran past 49.7 days";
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
    outcome.status = report.stoppedBySignal != 0 ? 128 + report.stoppedBySignal : failed ? 1 : 0;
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
    line("virtual time:   ", Clock(outcome.virtualMicros));
    char real[96];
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
        if (r.startCount > r.starts.size())
            t += "  ... and " + std::to_string(r.startCount - r.starts.size()) + " more\n";
    }
    t += "warnings (" + std::to_string(r.warnings().size()) + "):\n";
    // Warnings quote the script and its file names: a binary script or a stray control byte
    // must not reach the terminal as it is.
    for (const SimReport::Warning& w : r.warnings()) {
        t += "  " + PrintableText(w.firstPlace, kShownBytes) + ": " + PrintableText(w.text, kShownBytes);
        if (w.times > 1) t += " (" + std::to_string(w.times) + " times)";
        t += '\n';
    }
    if (r.unlistedWarnings > 0)
        t += "  ... and " + std::to_string(r.unlistedWarnings) + " more warnings of other texts, not listed\n";
    for (const std::string& e : r.runErrors) t += "  run-ending error: " + PrintableText(e, kShownBytes) + "\n";
    return t;
}

int RunSimulation(const CommandLine& commandLine, const std::string& programName, MediaProbe& probe) {
    SimOptions options;
    options.script = commandLine.scriptName;
    options.seed = commandLine.randSeed;
    options.maxCommands = commandLine.maxCommands;
    options.deviceRate = commandLine.audio.rate;
    options.maxSoundBytes = commandLine.audio.maxSoundMegabytes * 1024 * 1024;
    if (const std::string wrong = ParseSubjectSpec(commandLine.subject, options.subject); !wrong.empty()) {
        std::fprintf(stderr, "%s: --subject: %s\n", programName.c_str(), wrong.c_str());
        return 2;
    }
    std::error_code ec;
    if (!commandLine.simulateOut.empty()) {
        const fs::path out = fs::absolute(commandLine.simulateOut, ec);
        // An empty folder only: the files it ends with are then this run's own.
        if (fs::exists(out, ec) && (!fs::is_directory(out, ec) || !fs::is_empty(out, ec))) {
            std::fprintf(stderr, "%s: --simulate-out %s must be a new or empty folder\n", programName.c_str(),
                         commandLine.simulateOut.c_str());
            return 2;
        }
        fs::create_directories(out, ec);
        if (!fs::is_directory(out, ec)) {
            std::fprintf(stderr, "%s: cannot make the folder %s\n", programName.c_str(),
                         commandLine.simulateOut.c_str());
            return 2;
        }
        options.outDir = out;
    } else {
        std::string pattern = (fs::temp_directory_path(ec) / "qelvoscript-sim-XXXXXX").string();
        if (ec || !mkdtemp(pattern.data())) {
            std::fprintf(stderr, "%s: cannot make an output folder under the temporary folder\n", programName.c_str());
            return 2;
        }
        options.outDir = pattern;
    }
    options.start = VirtualClock::RealNow();
    const SignalsEndTheRun signals;
    SimOutcome outcome = Simulate(options, probe);
    // A temporary folder of our own that stayed empty is not left behind.
    if (commandLine.simulateOut.empty() && fs::is_empty(options.outDir, ec) && !ec)
        outcome.outRemoved = fs::remove(options.outDir, ec);
    std::fputs(ReportText(options, outcome).c_str(), stderr);
    return outcome.status;
}

}  // namespace qelvo::sim
