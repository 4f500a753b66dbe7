#include <cstdio>
#include <string>
#include <vector>

#include "engine/CommandLine.h"
#include "engine/ScriptSelect.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/QtApplication.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtPump.h"
#include "platform/qt/QtShell.h"
#include "platform/qt/WindowEvents.h"
#include "platform/audio/AudioSystem.h"
#include "platform/drivers/AudioDrivers.h"

int main(int argc, char** argv) {
    const std::string program = argc > 0 && argv[0] ? argv[0] : "qelvoscript";
    const qelvo::CommandLine commandLine = qelvo::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (commandLine.action == qelvo::CommandLine::Action::Error) {
        std::fprintf(stderr, "%s: %s\nRun %s --help for the options.\n", program.c_str(), commandLine.message.c_str(),
                     program.c_str());
        return 2;
    }
    if (commandLine.action == qelvo::CommandLine::Action::Help) {
        std::fputs(qelvo::CommandLineHelp(program).c_str(), stdout);
        return 0;
    }
    if (commandLine.action == qelvo::CommandLine::Action::ListAudioDevices) {
        const std::vector<std::string> devices = qelvo::ListAudioDevices();
        for (const std::string& line : devices) std::printf("%s\n", line.c_str());
        if (devices.empty()) std::fprintf(stderr, "%s: no sound output can be opened\n", program.c_str());
        return 0;
    }

    // The toolkit sees no arguments: a script may have any name, also one that looks like a Qt option.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    qelvo::qt::QtApplication app(qtArgc, qtArgv);

    qelvo::AudioSystem audio(commandLine.audio, qelvo::ChooseAudioBackend(commandLine.audio));
    qelvo::qt::MainWindow window;
    qelvo::qt::QtDialogs dialogs(&window);
    // A sound device or record the experimenter asked for and cannot have stops the program
    // before any script runs: a listening test must not go on silently.
    if (!audio.Open() && !audio.Fatal().empty()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), audio.Fatal().c_str());
        qelvo::MessageRequest box;
        box.kind = qelvo::DialogKind::Error;
        box.caption = "Qelvo Scripting";
        box.text = "Sound: " + audio.Fatal();
        box.buttons = {qelvo::DialogButton::OK};
        box.defaultButton = box.cancelButton = qelvo::DialogButton::OK;
        dialogs.ShowMessage(box);
        return 2;
    }
    qelvo::qt::QtPump pump;
    qelvo::qt::QtClock clock;
    qelvo::qt::QtShell shell;

    // The defaults (default.lst included) are set here, before the window is shown.
    qelvo::TformQelvoscript1 form(qelvo::Ports{window, dialogs, pump, clock, audio.Player(), audio.Aux(),
                                                audio.Device(), shell});
    form.state.nRandSeed = commandLine.randSeed;
    qelvo::qt::FormEvents events(form);
    window.SetEvents(&events);

    form.FormCreate();
    window.show();
    window.activateWindow();

    form.RunAtProgramStart(commandLine.scriptName);

    // A run that closed the window (HALT, Abort, the halt key) ends the program here:
    // the event loop would wait for a window that is gone.
    int status = 0;
    if (form.state.bRunning && window.isVisible()) status = app.exec();

    window.SetEvents(nullptr);
    form.FormDestroy();
    return status;
}
