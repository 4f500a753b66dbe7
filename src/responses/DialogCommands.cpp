/*
 * Shows the modal boxes of a script and turns the answers into state, user variables or the end of
 * the run. Both ShowBox and Ask first bring the stage up to date, report the opening, wait for the
 * answer, and then note the closing time in the state before reporting it.
 */
#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"

namespace qelvo {

namespace {

// Every box notes when it closed: input handled after a box that it arrived before is
// timed when handled (see ResponseParser).
DialogButton ShowBox(TformQelvoscript1& f, const MessageRequest& request) {
    f.ShowStage();  // the box opens over the stage as the script left it
    f.ports.monitor.Happened(RunEvent::DialogOpened, request.text, 0, -1);
    const DialogButton answer = f.ports.dialogs.ShowMessage(request);
    f.state.nBoxClosedMicroseconds = f.ports.clock.Microseconds();
    f.ports.monitor.Happened(RunEvent::DialogClosed, request.text, 0, f.state.nBoxClosedMicroseconds);
    return answer;
}

}  // namespace

// Escapes are expanded in a copy, so the caller's text stays as it was.
void TformQelvoscript1::MessageOK(const std::string& text) {
    std::string t = text;
    ExpandEscapes(t);
    ShowBox(*this, {DialogKind::Information, "Information", t, {DialogButton::OK}, DialogButton::OK, DialogButton::OK});
}

// Anything but Yes counts as no. The answer is kept twice, in the state and as the user variable
// yesno, and both must agree.
void TformQelvoscript1::YesNoMessageBox(const std::string& question) {
    std::string q = question;
    ExpandEscapes(q);
    const DialogButton answer = ShowBox(*this, {DialogKind::Confirmation, "Confirm", q,
                                                {DialogButton::Yes, DialogButton::No}, DialogButton::Yes,
                                                DialogButton::No});
    if (answer == DialogButton::Yes) {
        state.sYesNo = "yes";
        SetUserVariable("set yesno yes");
    } else {
        state.sYesNo = "no";
        SetUserVariable("set yesno no");
    }
}

void TformQelvoscript1::Ask(const std::string& prompt, const std::string& defaultAnswer, const std::string& caption) {
    std::string p = prompt.empty() ? std::string("How are you today?") : prompt;
    const std::string d = defaultAnswer.empty() ? std::string("?") : defaultAnswer;
    const std::string c = caption.empty() ? std::string("May I ask...") : caption;
    ExpandEscapes(p);
    ShowStage();
    ports.monitor.Happened(RunEvent::DialogOpened, p, 0, -1);
    const std::optional<std::string> answer = ports.dialogs.InputBox(c, p, d);
    state.nBoxClosedMicroseconds = ports.clock.Microseconds();
    ports.monitor.Happened(RunEvent::DialogClosed, p, 0, state.nBoxClosedMicroseconds);
    SetUserVariable("set ask " + (answer ? *answer : d));
}

// Adds the script file and line to the text and returns to the caller after either answer. On
// Abort the session end is noted and the stop reported before the log is written and the window
// closed.
void TformQelvoscript1::MessageAbortIgnore(const std::string& text) {
    const std::string message =
        text + "\r" + "file:" + state.sScriptFileName + "\r" + "line#:" + std::to_string(state.nLineCount);
    const DialogButton answer = ShowBox(
        *this, {DialogKind::Error, "Error", message, {DialogButton::Abort, DialogButton::Ignore}, DialogButton::None,
                DialogButton::None});
    if (answer == DialogButton::Abort) {
        state.NoteSessionEnd(InterpreterState::SessionEnd::Aborted);
        ports.monitor.RunStopped({RunStop::Why::Abort, text, state.sScriptFileName, state.nLineCount});
        DumpEventLog();
        ports.window.Close();
    }
}

// True for OK alone; the text is shown without expanding escapes.
bool TformQelvoscript1::WarningOKCancel(const std::string& text) {
    return ShowBox(*this, {DialogKind::Warning, "Warning", text, {DialogButton::OK, DialogButton::Cancel},
                           DialogButton::OK, DialogButton::Cancel}) == DialogButton::OK;
}

// Also shows its message as it stands, unlike MessageOK.
void TformQelvoscript1::ShowRunError(const std::string& message) {
    ShowBox(*this, {DialogKind::Error, "Error", message, {DialogButton::OK}, DialogButton::OK, DialogButton::OK});
}

}  // namespace qelvo
