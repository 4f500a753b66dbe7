#include "engine/ScriptSelect.h"

#include <filesystem>
#include <system_error>

#include "engine/TextTools.h"
#include "system/FileNames.h"
#include "platform/ScriptError.h"

namespace qelvo {

namespace fs = std::filesystem;

TformQelvoscript1::TformQelvoscript1(Ports p) : ports(p) {
    state.scriptCache.ReadThrough(ports.files);
    SetDefaults();
}

void TformQelvoscript1::SetDefaults() {
    InterpreterState& s = state;
    s.nTroubleshooting = 0;
    s.sScriptFileName.clear();
    s.sYesNo.clear();
    s.nNextPictureBox = 1;
    s.nPictureBoxes = 1;
    if (ScriptFileExists("default.lst")) s.sScriptFileName = "default.lst";
    s.nCallDepth = 0;
    s.bTextBoxPlaced = false;
    s.nResponseStartTime = ports.clock.Milliseconds();
    s.bAwaitingResponse = false;
    s.sResponseTimeLimit = "10";
    s.bResponseTaken = false;

    s.nUserVariableCapacity = InterpreterState::kUserVariableCapacity;
    for (auto& n : s.UserVariableNames) n.clear();
    for (auto& v : s.UserVariableValues) v.clear();
    s.UserVariableIndex.clear();
    static const char* const predefined[][2] = {
        {"AUTHOR", "Pelorin"}, {"SID", "unknown"}, {"ASK", ""}, {"$T", "|"}, {"OK", "?"}, {"R", "?"},
        {"0", "?"}, {"1", "?"}, {"2", "?"}, {"3", "?"}, {"4", "?"}, {"5", "?"}, {"6", "?"}, {"7", "?"},
        {"8", "?"}, {"9", "?"},
    };
    int i = 0;
    for (const auto& pv : predefined) {
        ++i;
        s.UserVariableNames[i] = pv[0];
        s.UserVariableValues[i] = pv[1];
        s.UserVariableIndex.emplace(pv[0], i);
    }
    s.nUserVariableCount = i;

    s.EventLogTimes.fill(0);
    for (auto& t : s.EventLogTexts) t.clear();
    s.nSoundSlotCount = 0;
    for (auto& n : s.SoundSlotNames) n.clear();
    s.nEventLogCount = 0;

    SurveyAuxDevices();
}

void TformQelvoscript1::FormCreate() { state.DirectSoundDevice = ports.soundDevice.Create(); }

void TformQelvoscript1::FormClose() {
    // Closed by hand before the run came to its end; HALT, the halt key and Abort have
    // noted their own ending before they close the window.
    state.NoteSessionEnd(state.bRunInProgress ? InterpreterState::SessionEnd::Halted
                                              : InterpreterState::SessionEnd::Completed);
    ports.pump.ProcessMessages();
    state.bRunning = false;
}

void TformQelvoscript1::FormDestroy() {
    WriteEventLogBacklog();  // what an earlier write-out of the event log could not write
    for (int i = 1; i <= state.nSoundSlotCount; ++i) {
        if (state.SoundSlotBuffers[i] != 0) ports.soundDevice.Release(state.SoundSlotBuffers[i]);
        state.SoundSlotBuffers[i] = 0;
    }
    ports.soundDevice.ReleaseDevice();
    state.DirectSoundDevice = false;
}

void TformQelvoscript1::RunAtProgramStart(const std::string& argument) {
    if (!argument.empty()) state.sScriptFileName = argument;
    if (state.sScriptFileName.empty()) return;
    const std::string& name = state.sScriptFileName;
    const std::size_t cut = name.find_last_of("\\/:");
    if (cut != std::string::npos) {
        // A relative name with a folder part is taken from the folder the program was
        // started in; that folder then becomes current and the script is run by its full name.
        std::error_code ec;
        const fs::path resolved = fs::absolute(ResolveScriptPath(name), ec);
        if (!ec) {
            if (ChangeCurrentFolder(resolved.parent_path()) && !fs::path(name).is_absolute())
                state.sScriptFileName = resolved.string();
        }
    }
    RunScriptGuarded();
}

void TformQelvoscript1::RunScriptGuarded() {
    if (state.bRunInProgress) return;  // a second run would close the first one's script
    state.bRunInProgress = true;
    // The one place where errors that escape a command are caught: the run ends and
    // the program waits as after a normal end.
    try {
        StartScript();
    } catch (const std::exception& e) {
        state.NoteSessionEnd(InterpreterState::SessionEnd::Aborted);
        // Never a silent end: the monitor takes it to stderr and the session record, and
        // the event log (when it is on) gets it as its last entry.
        const RunStop stop{RunStop::Why::Error, e.what(), state.sScriptFileName, state.nLineCount};
        ports.monitor.RunStopped(stop);
        try {
            EventLog(RunStopText(stop));
            DumpEventLog();
        } catch (const ScriptError&) {
            // The log could not take it; stderr and the record have it.
        }
        ShowRunError(e.what());
    }
    WriteEventLogBacklog();
    state.bRunInProgress = false;
}

}  // namespace qelvo
