#include <algorithm>
#include <new>
#include <string_view>

#include "engine/DateTimeText.h"
#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"
#include "platform/ScriptError.h"
#include "system/FileNames.h"

namespace qelvo {

namespace {

// The extension starts at the last point, if that point follows the last folder separator.
std::string Extension(const std::string& name) {
    const std::size_t point = name.rfind('.');
    if (point == std::string::npos) return {};
    const std::size_t separator = name.find_last_of("\\/:");
    if (separator != std::string::npos && separator > point) return {};
    return name.substr(point);
}

}  // namespace

void TformQelvoscript1::StartScript() {
    InterpreterState& s = state;
    const char* refusal = nullptr;
    if (s.sScriptFileName.empty()) {
        refusal = "Please select a Script file from the list before starting.";
    } else {
        const std::string ext = Extension(s.sScriptFileName);
        if (ext.empty() || !IsInList(UpperCase(ext), " .LST .TXT "))
            refusal = "Please select a .TXT or .LST Script file before starting.";
    }
    if (refusal) {
        if (!WarningOKCancel(refusal)) {
            state.NoteSessionEnd(InterpreterState::SessionEnd::Aborted);
            DumpEventLog();
            ports.window.Close();
        }
        return;
    }
    // Stale levels of a run that ended by an error must not be returned into.
    s.nCallDepth = 0;
    // The host reads ahead what the script names, so that a first showing or playing does
    // not wait for the disk and the decoder.
    ports.runStart.Starting(s.sScriptFileName, s.scriptCache);
    s.PendingLineRests.clear();
    HideTheBoxes();
    FormatScreenLayout("1");
    const std::string name = s.sScriptFileName;
    SetUserVariable("set InitialScript " + name);
    OpenScript(name);
    ReadScriptFile();
}

void TformQelvoscript1::OpenScript(const std::string& name) {
    OpenScriptWith(name, [this, &name](const std::filesystem::path& path) {
        state.scriptFile.Open(path, &state.scriptCache);
        ports.monitor.ScriptOpened(name, path);
    });
}

void TformQelvoscript1::OpenScriptWith(const std::string& name,
                                       const std::function<void(const std::filesystem::path&)>& open) {
    InterpreterState& s = state;
    if (!ports.files.Exists(name)) {
        MessageAbortIgnore("Cannot find script file " + name);
        return;
    }
    const int closeError = s.scriptFile.Close();
    Trace(1, [&] { return "Tonvik nTroubleshooting OpenScript\rCloseFile Error # " + std::to_string(closeError); });
    s.sScriptFileName = name;
    open(ports.files.ForReading(name));
    s.nLineCount = 0;
    SetUserVariable("set me " + name);
    SetUserVariable("set date " + DateText(ports.clock.Now()));
}

namespace {

// A buffer that held a long line gives its memory back once the line is done, so that
// one long line does not keep its size (or several times it) for the rest of the run.
void ReleaseIfLarge(std::string& buffer) {
    constexpr std::size_t kKept = std::size_t{1} << 20;
    if (buffer.capacity() > kKept) std::string().swap(buffer);
}

}  // namespace

void TformQelvoscript1::ReadScriptFile() {
    InterpreterState& s = state;
    for (;;) {
        // With no file open (Ignore on a missing first file) there is nothing to read.
        if (s.scriptFile.AtEnd() || !s.bRunning) {
            // A return puts the caller's file back at the line after its CALL; this
            // same loop then reads on in it, so returns never nest reading loops.
            const int depth = s.nCallDepth;
            ExitToParentScript();
            s.bReturnedToCaller = false;
            if (s.nCallDepth < depth) continue;
            // Here a reading loop nested in a mid-line EXIT would have ended and the walk
            // of that EXIT's line gone on; whatever that walk reaches is read on here.
            if (!s.PendingLineRests.empty()) {
                const InterpreterState::LineRest rest = s.PendingLineRests.back();
                s.PendingLineRests.pop_back();
                s.sCommand.clear();
                if (!s.bResponseAbandoned) WalkScriptLine(rest.position, rest.length);
                continue;
            }
            return;
        }
        const std::string_view line = s.scriptFile.ReadLine();
        ++s.nLineCount;
        // A line too long for the memory left ends the run naming it, as a script too large
        // to read does, and not with the allocator's bare word.
        try {
            s.sScriptLine = line;
            if (!s.sScriptLine.empty()) ParseScriptLine();
        } catch (const std::bad_alloc&) {
            s.sCommand.clear();
            ReleaseIfLarge(s.sCommand);
            ReleaseIfLarge(s.sExpansion);
            throw ScriptError("Cannot hold line " + std::to_string(s.nLineCount) + " of script file " +
                              s.sScriptFileName + " in memory: its " + Megabytes(line.size()) +
                              " need more memory than is free");
        }
    }
}

void TformQelvoscript1::ParseScriptLine() {
    InterpreterState& s = state;
    if (s.sScriptLine.empty()) return;
    s.sCommand.clear();
    WalkScriptLine(0, s.sScriptLine.size());
}

void TformQelvoscript1::WalkScriptLine(std::size_t from, std::size_t length) {
    InterpreterState& s = state;
    // A jump in mid-line replaces sScriptLine; the walk goes on over the new line,
    // up to the old length but never past the new line's end.
    for (std::size_t p = from; p < length && p < s.sScriptLine.size(); ++p) {
        // The command's text up to the next bar, in one piece: a long line is copied once.
        const std::size_t limit = std::min(length, s.sScriptLine.size());
        const std::size_t bar = std::min(s.sScriptLine.find('|', p), limit);
        s.sCommand.append(s.sScriptLine, p, bar - p);
        p = bar;
        if (p == limit) break;
        s.bReturnedToCaller = false;
        CommandParser();
        s.sCommand.clear();
        if (s.bResponseAbandoned) return;
        if (s.bReturnedToCaller) {
            // The caller is read first; the rest of this line waits on the heap, so a
            // long run of such returns cannot use up the stack.
            s.bReturnedToCaller = false;
            if (s.PendingLineRests.size() < InterpreterState::kLineRestCapacity)
                s.PendingLineRests.push_back({p + 1, length});
            else
                MessageAbortIgnore("Tonvik error! ExitToParentScript\rToo many returns wait for the rest of "
                                   "their line: the limit is " +
                                   std::to_string(InterpreterState::kLineRestCapacity) +
                                   "; the rest of this line is not run");
            return;
        }
    }
    s.bReturnedToCaller = false;
    CommandParser();
    s.bReturnedToCaller = false;
    ReleaseIfLarge(s.sCommand);
}

}  // namespace qelvo
