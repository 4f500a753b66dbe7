#include <string>
#include <vector>

#include "engine/CommandFiles.h"
#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"

namespace qelvo {

void TformQelvoscript1::GotoParser(const CommandSpec& jump) {
    InterpreterState& s = state;
    // One split: a jump with thousands of parameters stays linear.
    const CommandItems items = CommandItems::Of(s.sCommand);
    const std::string label = items.Item(jump.label);
    const std::string file = NamedFile(jump.file, items);
    SetUserVariable("set 0 " + file + ":" + label);
    for (int k = 1; k <= 9; ++k) SetUserVariable("set " + std::to_string(k) + " ");
    bool refused = false;
    // The parameters follow the script item.
    for (int k = 1; jump.file.name + k <= items.Count(); ++k) {
        const std::string name = std::to_string(k);
        const bool exists = s.UserVariableIndex.count(name) != 0;
        const bool storeFull = s.nUserVariableCount >= s.nUserVariableCapacity && !exists;
        // Once the full store has said so, a parameter with no variable yet is skipped
        // without another error box; one whose variable exists still gets its value.
        if (storeFull && refused) continue;
        SetUserVariable("set " + name + " " + items.Item(jump.file.name + k));
        if (storeFull) refused = true;
    }
    if (!file.empty() && file != ".") OpenScript(file);
    if (label != ".") GotoScriptLabel(UpperCase(label));
}

void TformQelvoscript1::CallParser(const CommandSpec& jump) {
    InterpreterState& s = state;
    if (s.nCallDepth >= InterpreterState::kCallStackDepth) {
        // The stack has a fixed number of levels; a deeper call would have nowhere to
        // keep its return point, so it is refused whole: nothing is pushed or set.
        MessageAbortIgnore("Tonvik error! CallParser\rToo many nested scripts: the limit is " +
                           std::to_string(InterpreterState::kCallStackDepth) + " levels");
        return;
    }
    const int depth = ++s.nCallDepth;
    s.CallStackFiles[depth] = s.sScriptFileName;
    s.CallStackLines[depth] = s.nLineCount;
    Trace(2, [&] {
        return "nTroubleshooting CallParser \rdepth: " + std::to_string(depth) + "\r" + s.sScriptFileName + "\r" +
               std::to_string(s.nLineCount);
    });
    GotoParser(jump);
}

// Repositions the open script after the caller's CALL line. The reading loop
// that is running goes on with the caller's next line, so returns do not nest
// one reading loop inside another (a long run of CALL and EXIT would otherwise
// use up the stack). A return from the middle of a line is flagged, so that the
// line's walk keeps its rest for later (see WalkScriptLine).
void TformQelvoscript1::ExitToParentScript() {
    InterpreterState& s = state;
    if (s.nCallDepth <= 0) return;
    const int depth = s.nCallDepth;
    Trace(2, [&] {
        return "Tonvik nTroubleshooting ExitToParentScript\rReturning to parent script\r" + s.CallStackFiles[depth] +
               "\r" + "line # " + std::to_string(s.CallStackLines[depth]);
    });
    const std::string file = s.CallStackFiles[depth];
    const int line = s.CallStackLines[depth];
    OpenScript(file);
    GotoScriptLine(line);
    s.nCallDepth = depth - 1;
    s.bReturnedToCaller = true;
}

void TformQelvoscript1::GotoScriptLabel(const std::string& requested) {
    InterpreterState& s = state;
    SetUserVariable("set ScriptLabel :null");
    if (requested.empty() || requested == ".") return;
    const std::string label = requested[0] == ':' ? requested : ":" + requested;
    SetUserVariable("set ScriptLabel " + label);

    ScriptFile& f = s.scriptFile;
    const std::size_t total = f.LineCount();
    // The same line, count and last line as reading forward line by line would give.
    const std::size_t from = f.Position();
    std::size_t hit = f.FindLabel(label, from, ScriptFile::LabelKey::FirstItem);
    if (hit != ScriptFile::npos) {
        s.nLineCount += static_cast<int>(hit + 1 - from);
        f.MoveTo(hit + 1);
        s.sScriptLine = f.Line(hit);
        return;
    }
    if (total > from) {
        s.nLineCount += static_cast<int>(total - from);
        s.sScriptLine = f.Line(total - 1);
    }
    // Once more from the top, this time by first word.
    f.Rewind();
    s.nLineCount = 0;
    hit = f.FindLabel(label, 0, ScriptFile::LabelKey::FirstWord);
    if (hit != ScriptFile::npos) {
        s.nLineCount = static_cast<int>(hit + 1);
        f.MoveTo(hit + 1);
        s.sScriptLine = f.Line(hit);
        return;
    }
    f.MoveTo(total);
    s.nLineCount = static_cast<int>(total);
    if (total > 0) s.sScriptLine = f.Line(total - 1);
    MessageAbortIgnore("Tonvik error! GoToScriptLabel\rCannot find label:\r" + label + "\r" + "within file: " + "\r" +
                       s.sScriptFileName);
}

void TformQelvoscript1::GotoScriptLine(int n) {
    InterpreterState& s = state;
    ScriptFile& f = s.scriptFile;
    if (n < s.nLineCount) {
        f.Rewind();
        s.nLineCount = 0;
    }
    if (n <= s.nLineCount) return;
    const std::size_t wanted = static_cast<std::size_t>(n - s.nLineCount);
    const std::size_t left = f.AtEnd() ? 0 : f.LineCount() - f.Position();
    if (left >= wanted) {
        f.MoveTo(f.Position() + wanted);
        s.nLineCount = n;
        s.sScriptLine = f.Line(f.Position() - 1);
        return;
    }
    // The file ends first: everything left is read, and the loop finds it at its end.
    if (left > 0) {
        f.MoveTo(f.LineCount());
        s.nLineCount += static_cast<int>(left);
        s.sScriptLine = f.Line(f.LineCount() - 1);
    }
    MessageAbortIgnore("Line # " + std::to_string(n) + " could not be found within " + std::to_string(s.nLineCount) +
                       " lines of file " + s.sScriptFileName);
}

}  // namespace qelvo
