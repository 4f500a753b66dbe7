#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ScriptFile.h"
#include "platform/SoundDevice.h"
#include "system/LineBacklog.h"

namespace qelvo {

// The one record of interpreter data. Tables keep their fixed capacities and
// their 1-based numbering; entry 0 of each table is unused unless noted.
struct InterpreterState {
    static constexpr int kUserVariableCapacity = 4000;
    static constexpr int kCallStackDepth = 80;
    static constexpr int kEventLogCapacity = 100;
    static constexpr int kSoundSlotCapacity = 2000;
    // Conditions whose guarded commands run one inside the other (IF ... THEN IF ...).
    static constexpr int kNestedConditionDepth = 100;

    // Script reading and dispatch
    ScriptFile scriptFile;
    ScriptCache scriptCache;  // parsed scripts, reused while unchanged on disk
    std::string sScriptFileName;
    std::string sScriptLine;
    int nLineCount = 0;
    bool bRunning = true;
    // A script is running. The selection window can be on screen during a run (a script
    // that shows it and waits); its Start and previews must not then replace the open script.
    bool bRunInProgress = false;
    // How the session ended, for the program's exit status. The first ending noted holds:
    // the Abort that follows a halt does not make it an Abort.
    enum class SessionEnd { None, Completed, Halted, Aborted, Signal };
    SessionEnd sessionEnd = SessionEnd::None;
    int nEndSignal = 0;  // the signal's number, with SessionEnd::Signal
    void NoteSessionEnd(SessionEnd how) {
        if (sessionEnd == SessionEnd::None) sessionEnd = how;
    }
    std::string sCommand;
    std::string sWord1, sWord2, sWord3;
    std::string sYesNo;
    int nTroubleshooting = 0;
    std::string sResponseTimeLimit = "10";
    int nConditionDepth = 0;  // guarded commands being dispatched, one inside the other

    // User variables. UserVariableValues[0] is the value of every unknown name.
    int nUserVariableCount = 0;
    int nUserVariableCapacity = kUserVariableCapacity;
    std::vector<std::string> UserVariableNames = std::vector<std::string>(kUserVariableCapacity + 1);
    std::vector<std::string> UserVariableValues = std::vector<std::string>(kUserVariableCapacity + 1);
    // Upper-case name to slot, beside the table so lookups need not scan it.
    std::unordered_map<std::string, int> UserVariableIndex;
    // Reused buffers of the command loop, so that ordinary commands allocate nothing: the
    // key of a name being looked up, the expansion of the command being built, and the
    // guarding command whose remainder is being dispatched.
    std::string sVariableKey;
    std::string sExpansion;
    std::string sGuardingCommand;
    // The slot of TIME, stamped before every command; checked against its name before use.
    int nTimeVariableSlot = 0;

    // Call stack
    int nCallDepth = 0;
    std::array<std::string, kCallStackDepth + 1> CallStackFiles{};
    std::array<int, kCallStackDepth + 1> CallStackLines{};
    // A return made by a command: the line walk that dispatched it parks its rest.
    bool bReturnedToCaller = false;
    // The rests of lines whose EXIT returned from their middle, innermost last. Each is
    // walked (over the line read last, from position to length) once the caller's reading
    // ends, where a reading loop nested in the EXIT would have returned into it.
    struct LineRest {
        std::size_t position = 0, length = 0;
    };
    static constexpr std::size_t kLineRestCapacity = 1'000'000;
    std::vector<LineRest> PendingLineRests;

    // Result files: each record is handed to the disk (fsync) before SAVE returns.
    bool bSyncResults = true;

    // Event log
    int nEventLogCount = 0;
    std::array<double, kEventLogCapacity + 1> EventLogTimes{};
    std::array<std::string, kEventLogCapacity + 1> EventLogTexts{};
    // Lines of write-outs that could not be written, for the next try.
    static constexpr std::size_t kEventLogBacklogCapacity = 100'000;
    LineBacklog EventLogBacklog{kEventLogBacklogCapacity};
    // Said once per spell of failures (on stderr, and as the first line of the next write).
    bool bEventLogFailureNoted = false;
    std::string sEventLogFailureNote;

    // Presentation
    int nNextPictureBox = 1;
    int nPictureBoxes = 1;
    bool bTextBoxPlaced = false;

    // Responses
    std::uint32_t nResponseStartTime = 0;
    // The same moment on the microsecond clock: RT is measured from it, or from the onset below.
    std::int64_t nResponseStartMicroseconds = 0;
    // STIM's sound, until its measured onset is known; then the onset, which RT and the time
    // limit count from.
    SoundStart responseSound;
    std::optional<std::int64_t> nResponseOnsetMicroseconds;
    bool bAwaitingResponse = false;
    bool bResponseTaken = false;
    // When the last modal box closed, on the microsecond clock. Input that arrived before
    // it and is handled after it (a key whose trace box was shown first) is timed when it
    // is handled, so the time the box was open counts in RT.
    std::int64_t nBoxClosedMicroseconds = std::numeric_limits<std::int64_t>::min();
    // A READ ended by the closing of the window, without a response: the rest of its
    // line is not run, so that no record is written with the previous trial's answer.
    bool bResponseAbandoned = false;

    // Audio
    unsigned nDecadeAttenuatorId = 0;
    unsigned nUnitAttenuatorId = 0;
    bool DirectSoundDevice = false;  // the slot device was opened
    std::vector<SoundBufferHandle> SoundSlotBuffers = std::vector<SoundBufferHandle>(kSoundSlotCapacity + 1, 0);
    std::vector<std::string> SoundSlotNames = std::vector<std::string>(kSoundSlotCapacity + 1);
    int nSoundSlotCount = 0;
    int nCurrentSoundSlot = 0;
    bool bNoSoundDeviceNoted = false;  // the event log has said once that sounds play silently
    bool bSoundDeviceLostNoted = false;  // ... and once that the device went away mid-run

    // RAND's generator
    std::uint32_t nRandSeed = 0;
};

}  // namespace qelvo
