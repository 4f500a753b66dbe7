#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "walk/LiteralMedia.h"
#include "walk/ScriptCheck.h"
#include "engine/CommandLine.h"
#include "engine/ScriptSelect.h"
#include "mixer/AudioSystem.h"
#include "adapters/drivers/AudioDrivers.h"
#include "adapters/qt/InputArrivals.h"
#include "adapters/qt/MainWindow.h"
#include "adapters/qt/QtApplication.h"
#include "adapters/qt/QtClock.h"
#include "adapters/qt/QtDialogs.h"
#include "adapters/qt/QtPump.h"
#include "adapters/qt/QtShell.h"
#include "adapters/qt/SignalEnding.h"
#include "adapters/qt/ToolkitSetup.h"
#include "adapters/qt/WindowEvents.h"
#include "adapters/console/ConsoleDialogs.h"
#include "adapters/console/SessionRecord.h"
#include "adapters/console/Timeline.h"
#include "adapters/probe/FileMediaProbe.h"
#include "adapters/sim/Pilot.h"
#include "adapters/sim/SimHost.h"
#include "system/FileNames.h"
#include "system/RandomSeed.h"
#include "system/SystemFiles.h"

namespace {

// The exit status of a session, as --help and the README list them.
int ExitStatus(const qelvo::InterpreterState& state) {
    using End = qelvo::InterpreterState::SessionEnd;
    switch (state.sessionEnd) {
        case End::None:
        case End::Completed: return 0;
        case End::Aborted: return 1;
        case End::Halted: return 3;
        case End::Signal: return 128 + state.nEndSignal;
    }
    return 0;
}

// How the session ended, in the words of the record and the summary.
std::string HowEnded(const qelvo::InterpreterState& state, const qelvo::console::SessionRecorder& recorder) {
    using End = qelvo::InterpreterState::SessionEnd;
    switch (state.sessionEnd) {
        case End::None: return "closed with no run going on";
        case End::Completed: return "end of script or HALT";
        case End::Aborted:
            return recorder.stop() && recorder.stop()->why == qelvo::RunStop::Why::Error ? "ended by an error"
                                                                                          : "ended by Abort";
        case End::Halted: return "stopped by the halt key or by closing the window";
        case End::Signal: return "ended by signal " + std::to_string(state.nEndSignal);
    }
    return "unknown";
}

// True when the toolkit will find a screen: a platform named that has one, or an X or
// Wayland display to connect to.
bool DisplayNamed() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string named = platform ? platform : "";
    if (named.rfind("offscreen", 0) == 0 || named.rfind("minimal", 0) == 0) return false;
    if (!named.empty()) return true;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Where the screen's mode told no refresh rate, the interval its frames came at tells it.
void NoteMeasuredRate(const qelvo::qt::MainWindow& window, qelvo::console::SessionRecorder& recorder) {
    const qelvo::qt::StagePresenter* frames = window.presenter();
    if (frames && !frames->RateFromMode() && frames->RateMeasured())
        recorder.SetMeasuredRefreshHz(1e6 / frames->RefreshMicroseconds());
}

qelvo::console::SessionRecorder::Place RecordPlace(const qelvo::CommandLine& c) {
    using Place = qelvo::console::SessionRecorder::Place;
    if (c.sessionRecord.empty()) return Place::ScriptFolder;
    return c.sessionRecord == "none" ? Place::None : Place::File;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 0 && argv[0] ? argv[0] : "qelvoscript";
    qelvo::CommandLine commandLine = qelvo::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (commandLine.action == qelvo::CommandLine::Action::Error) {
        std::fprintf(stderr, "%s: %s\nRun %s --help for the options.\n", program.c_str(), commandLine.message.c_str(),
                     program.c_str());
        return 2;
    }
    // The driver names are the driver table's; the command line only carries the word.
    if (commandLine.audio.driver != "auto" && !qelvo::FindAudioDriver(commandLine.audio.driver)) {
        std::fprintf(stderr, "%s: --audio-driver needs %s, not \"%s\"\nRun %s --help for the options.\n", program.c_str(),
                     qelvo::AudioDriverChoices().c_str(), commandLine.audio.driver.c_str(), program.c_str());
        return 2;
    }
    if (commandLine.action == qelvo::CommandLine::Action::Help) {
        std::fputs(qelvo::CommandLineHelp(program).c_str(), stdout);
        return 0;
    }
    if (commandLine.action == qelvo::CommandLine::Action::Check) {
        // Before any window or sound device: the check decodes offscreen and plays nothing.
        qelvo::probe::FileMediaProbe probe;
        qelvo::CheckOptions options;
        options.deviceRate = commandLine.audio.rate;
        options.seedGiven = commandLine.seedGiven || commandLine.randomSeed;
        const qelvo::CheckResult result = qelvo::CheckScripts(commandLine.scriptName, probe, options);
        return qelvo::ReportCheck(result, commandLine.scriptName, std::cout, std::cerr);
    }
    // A timeline that would be a pipe is refused before anything runs, as result files are.
    // The dry run and the pilot write theirs into their output folder instead.
    if (!commandLine.timeline.empty() && !commandLine.simulate && !commandLine.pilot) {
        if (const std::optional<std::string> refused = qelvo::console::Timeline::Refusal(commandLine.timeline)) {
            std::fprintf(stderr, "%s: --timeline %s: %s\n", program.c_str(), commandLine.timeline.c_str(),
                         refused->c_str());
            return 2;
        }
    }
    if (commandLine.randomSeed) {
        commandLine.randSeed = qelvo::DrawRandomSeed();
        // Said at once: the seed is what makes this subject's order repeatable.
        std::fprintf(stderr, "qelvoscript: --seed random: the seed is %u\n",
                     static_cast<unsigned>(commandLine.randSeed));
    }
    // The dry run is headless: no window and no audio device are made. Its media are decoded
    // offscreen by the check's probe, so that it fails where the real run would.
    if (commandLine.simulate) {
        qelvo::probe::FileMediaProbe probe;
        return qelvo::sim::RunSimulation(commandLine, program, probe);
    }
    if (commandLine.action == qelvo::CommandLine::Action::Version) {
        std::printf("%s\n", qelvo::AboutText().c_str());
        return 0;
    }
    if (commandLine.action == qelvo::CommandLine::Action::ListAudioDevices) {
        const qelvo::AudioDeviceList devices = qelvo::ListAudioDevices(commandLine.audio);
        for (const std::string& line : devices.lines) std::printf("%s\n", line.c_str());
        // Each driver that lists nothing says why, so that an empty list can be mended.
        if (devices.lines.empty()) std::fprintf(stderr, "%s: no sound output can be opened\n", program.c_str());
        for (const std::string& note : devices.notes) std::fprintf(stderr, "%s: %s\n", program.c_str(), note.c_str());
        return devices.lines.empty() ? 1 : 0;
    }

    const qelvo::qt::ToolkitSetup toolkit(commandLine.verbose);
    // A pilot is there to be watched: without a screen it would be a dry run that takes real time.
    if (commandLine.pilot && !DisplayNamed()) {
        std::fprintf(stderr, "%s: --pilot needs a display (it shows the real window); try --simulate\n",
                     program.c_str());
        return 2;
    }
    // The toolkit sees no arguments: a script may have any name, also one that looks like a Qt option.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    qelvo::qt::QtApplication app(qtArgc, qtArgv);

    qelvo::AudioSystem audio(commandLine.audio, qelvo::ChooseAudioBackend(commandLine.audio));
    qelvo::qt::MainWindow window;
    window.pictures().SetLimit(static_cast<std::size_t>(commandLine.pictureCacheMB) << 20);
    qelvo::qt::QtDialogs windowDialogs(&window);
    // Without a display nobody can answer a box: each says its text on stderr and closes.
    const bool display = qelvo::qt::QtApplication::HasDisplay();
    if (commandLine.pilot && !display) {
        std::fprintf(stderr, "%s: --pilot needs a display (it shows the real window); try --simulate\n",
                     program.c_str());
        return 2;
    }
    qelvo::console::ConsoleDialogs consoleDialogs(stderr, "qelvoscript");
    qelvo::Dialogs& shownDialogs = display ? static_cast<qelvo::Dialogs&>(windowDialogs) : consoleDialogs;
    // A sound device or record the experimenter asked for and cannot have stops the program
    // before any script runs: a listening test must not go on silently. Without a display
    // the message on stderr is all: a box there would only be printed again.
    if (!audio.Open() && !audio.Fatal().empty()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), audio.Fatal().c_str());
        if (!display) return 2;
        qelvo::MessageRequest box;
        box.kind = qelvo::DialogKind::Error;
        box.caption = "Qelvo Scripting";
        box.text = "Sound: " + audio.Fatal();
        box.buttons = {qelvo::DialogButton::OK};
        box.defaultButton = box.cancelButton = qelvo::DialogButton::OK;
        windowDialogs.ShowMessage(box);
        return 2;
    }

    qelvo::console::SessionFacts facts;
    facts.mode = "run";
    facts.commandLine.assign(argv, argv + argc);
    facts.version = qelvo::ProgramVersion();
    facts.revision = qelvo::SourceRevision();
    facts.seed = commandLine.randSeed;
    facts.seedSource = commandLine.randomSeed ? "random" : commandLine.seedGiven ? "given" : "default";
    const qelvo::AudioSystem::Description sound = audio.Describe();
    facts.audio = qelvo::console::AudioFacts{
        sound.driver,    commandLine.audio.device, sound.rate, sound.bufferFrames, sound.latencyMs, sound.open,
        commandLine.audio.attenuator == qelvo::AudioOptions::Attenuator::Software ? "software" : "none"};
    // The stage's frames go to the display's refresh where the X server can present them.
    bool presenting = false;
    if (commandLine.vsync != qelvo::CommandLine::Vsync::Off && (display || commandLine.vsync == qelvo::CommandLine::Vsync::On)) {
        std::string whyNot = "there is no display";
        presenting = display && window.PresentStage(whyNot);
        if (!presenting && commandLine.vsync == qelvo::CommandLine::Vsync::On) {
            std::fprintf(stderr, "%s: --vsync on: %s, so changes cannot be shown on the display's refresh\n",
                         program.c_str(), whyNot.c_str());
            return 2;
        }
        if (!presenting)
            std::fprintf(stderr,
                         "qelvoscript: --vsync auto: %s; the stage is painted as the toolkit flushes it, not on the "
                         "display's refresh\n",
                         whyNot.c_str());
    }
    qelvo::qt::QtApplication::ScreenDescription screen = qelvo::qt::QtApplication::DescribeScreen(&window);
    if (presenting && window.presenter()->RateFromMode()) screen.refreshHz = 1e6 / window.presenter()->RefreshMicroseconds();
    facts.screen = qelvo::console::ScreenFacts{screen.width, screen.height, screen.refreshHz, presenting ? "on" : "off"};
    qelvo::qt::QtPump pump;
    qelvo::qt::QtClock clock;
    qelvo::qt::QtShell shell;

    // A pilot: the simulated subject answers on the real window, clock and sound, and what the
    // run writes goes to an output folder, with the session record.
    std::unique_ptr<qelvo::sim::PilotHost> pilot;
    qelvo::console::SessionRecorder::Place recordPlace = RecordPlace(commandLine);
    std::filesystem::path recordFile = commandLine.sessionRecord;
    if (commandLine.pilot) {
        qelvo::sim::SubjectSpec subject;
        if (const std::string wrong = qelvo::sim::ParseSubjectSpec(commandLine.subject, subject); !wrong.empty()) {
            std::fprintf(stderr, "%s: --subject: %s\n", program.c_str(), wrong.c_str());
            return 2;
        }
        const std::optional<std::filesystem::path> out =
            qelvo::sim::MakeOutputFolder(commandLine.simulateOut, "qelvoscript-pilot-", program);
        if (!out) return 2;
        std::error_code ec;
        const std::filesystem::path home =
            std::filesystem::absolute(qelvo::ResolveScriptPath(commandLine.scriptName), ec).parent_path();
        pilot = std::make_unique<qelvo::sim::PilotHost>(window, pump, clock, subject, commandLine.randSeed,
                                                        commandLine.pilotSpeed, *out, home);
        facts.mode = "pilot";
        facts.outputFolder = out->string();
        if (recordPlace != qelvo::console::SessionRecorder::Place::None) {
            recordPlace = qelvo::console::SessionRecorder::Place::File;
            recordFile = *out / qelvo::console::SessionRecorder::kFileName;
        }
        window.setWindowTitle(window.windowTitle() + QStringLiteral(" - PILOT"));
        std::fprintf(stderr, "qelvoscript: pilot: files go to %s\n", out->string().c_str());
    }
    qelvo::console::SessionRecorder recorder(facts, recordPlace, recordFile, stderr, "qelvoscript");
    qelvo::Dialogs& dialogs = recorder.CountDialogs(pilot ? pilot->dialogs() : shownDialogs);
    // Keys and clicks are timed when they reach the program, where the display can tell.
    const std::unique_ptr<qelvo::qt::InputArrivals> arrivals = qelvo::qt::InputArrivals::Start();
    app.TimeInputWith(arrivals.get(), &clock);

    // The pilot's subject hears of each READ as the session record does.
    // A signal is taken between two commands too, so that a script that never waits ends at once.
    qelvo::qt::SignalWatch signalWatch;
    qelvo::RunMonitors monitors = pilot ? qelvo::RunMonitors{&recorder, &pilot->monitor(), &signalWatch}
                                        : qelvo::RunMonitors{&recorder, &signalWatch};
    std::unique_ptr<qelvo::console::Timeline> timeline;
    if (!commandLine.timeline.empty()) {
        const std::filesystem::path where =
            pilot ? std::filesystem::path(facts.outputFolder) / std::filesystem::path(commandLine.timeline).filename()
                  : std::filesystem::path(commandLine.timeline);
        const auto wallNow = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
        qelvo::Clock& timelineClock = pilot ? pilot->clock() : clock;
        timeline = std::make_unique<qelvo::console::Timeline>(where, timelineClock, wallNow - timelineClock.Microseconds(),
                                                              std::nullopt, stderr, "qelvoscript",
                                                              qelvo::console::Timeline::Options{});
        monitors.Add(timeline.get());
    }
    // The defaults (default.lst included) are set here, before the window is shown.
    // Each run reads ahead the media its scripts name by literal names.
    qelvo::MediaReadAhead readAhead(pilot ? pilot->window() : window, audio.Player());
    qelvo::TformQelvoscript1 form(qelvo::Ports{pilot ? pilot->window() : window, dialogs, pilot ? pilot->pump() : pump,
                                                pilot ? pilot->clock() : clock, audio.Player(), audio.Aux(),
                                                audio.Device(), shell,
                                                pilot ? pilot->files() : qelvo::DirectFileAccess(), monitors,
                                                readAhead});
    if (pilot) pilot->Attach(form);
    form.state.nRandSeed = commandLine.randSeed;
    form.state.bSyncResults = commandLine.syncResults;
    // Without a display and with nothing to run, the selection window would wait for ever for
    // a choice nobody can make.
    if (!display && commandLine.scriptName.empty() && form.state.sScriptFileName.empty()) {
        std::fprintf(stderr,
                     "%s: no display, and no script named (nor a default.lst here): the selection window cannot "
                     "be used; name a script\n",
                     program.c_str());
        app.TimeInputWith(nullptr, nullptr);
        return 2;
    }
    qelvo::qt::FormEvents events(form);
    window.SetEvents(&events);
    qelvo::qt::SignalEnding signalEnding(form, window, signalWatch);
    // The toolkit ends the process when the X server goes away mid-run, from inside whatever
    // wait the run is in: what the session keeps of itself is finished first.
    qelvo::qt::ToolkitSetup::WhenDisplayLost([&] {
        std::fputs("qelvoscript: the X server went away; the session ends\n", stderr);
        form.EventLog("the X server went away ");
        try {
            form.DumpEventLog();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qelvoscript: %s\n", e.what());
        }
        const qelvo::console::SessionEnding lost{1, "ended by the X server going away"};
        NoteMeasuredRate(window, recorder);
        recorder.Finish(lost);
        if (timeline) timeline->Finish(lost.how);
        if (recorder.ran()) std::fputs(recorder.Summary(lost).c_str(), stderr);
    });

    window.SetMonitor(&monitors);
    form.FormCreate();
    window.show();
    window.activateWindow();
    // The first showing is a frame as well, presented once the window is on the screen.
    if (presenting) window.ShowFirstFrame();

    if (timeline) timeline->Start(commandLine.scriptName);
    form.RunAtProgramStart(commandLine.scriptName);

    // A run that closed the window (HALT, Abort, the halt key) ends the program here:
    // the event loop would wait for a window that is gone.
    // Without a display, a run ended by an error or Abort ends the program too: nobody is
    // there to close a window that shows what went wrong.
    const bool endedBadly = form.state.sessionEnd == qelvo::InterpreterState::SessionEnd::Aborted;
    if (form.state.bRunning && window.isVisible() && (display || !endedBadly)) {
        window.ShowChanges();  // what the script's last lines changed
        app.exec();
    }

    qelvo::qt::ToolkitSetup::WhenDisplayLost(nullptr);
    window.SetEvents(nullptr);
    app.TimeInputWith(nullptr, nullptr);  // the input thread ends before the window and the application
    form.FormDestroy();
    const qelvo::console::SessionEnding ending{ExitStatus(form.state), HowEnded(form.state, recorder),
                                               form.state.sessionEnd == qelvo::InterpreterState::SessionEnd::Signal
                                                   ? form.state.nEndSignal
                                                   : 0};
    NoteMeasuredRate(window, recorder);
    recorder.Finish(ending);
    if (timeline) timeline->Finish(ending.how);
    if (pilot) std::fputs(pilot->Report().c_str(), stderr);
    if (recorder.ran()) std::fputs(recorder.Summary(ending).c_str(), stderr);
    if (const qelvo::qt::StagePresenter* frames = window.presenter(); frames && frames->counts().presented > 0) {
        const auto& n = frames->counts();
        std::fprintf(stderr, "qelvoscript: frames: %llu shown on the display's refresh (%llu only where they changed), "
                             "%llu missed their refresh, %llu not seen to complete\n",
                     static_cast<unsigned long long>(n.presented), static_cast<unsigned long long>(n.inPart),
                     static_cast<unsigned long long>(n.late), static_cast<unsigned long long>(n.unconfirmed));
    }
    return ending.exitStatus;
}
