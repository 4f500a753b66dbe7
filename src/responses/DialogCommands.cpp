#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"

namespace qelvo {

void TformQelvoscript1::MessageOK(const std::string& text) {
    std::string t = text;
    ExpandEscapes(t);
    ports.dialogs.ShowMessage({DialogKind::Information, "Information", t, {DialogButton::OK}, DialogButton::OK,
                               DialogButton::OK});
}

void TformQelvoscript1::YesNoMessageBox(const std::string& question) {
    std::string q = question;
    ExpandEscapes(q);
    const DialogButton answer = ports.dialogs.ShowMessage({DialogKind::Confirmation, "Confirm", q,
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
    const std::optional<std::string> answer = ports.dialogs.InputBox(c, p, d);
    SetUserVariable("set ask " + (answer ? *answer : d));
}

void TformQelvoscript1::MessageAbortIgnore(const std::string& text) {
    const std::string message =
        text + "\r" + "file:" + state.sScriptFileName + "\r" + "line#:" + std::to_string(state.nLineCount);
    const DialogButton answer = ports.dialogs.ShowMessage(
        {DialogKind::Error, "Error", message, {DialogButton::Abort, DialogButton::Ignore}, DialogButton::None,
         DialogButton::None});
    if (answer == DialogButton::Abort) {
        state.NoteSessionEnd(InterpreterState::SessionEnd::Aborted);
        ports.monitor.RunStopped({RunStop::Why::Abort, text, state.sScriptFileName, state.nLineCount});
        DumpEventLog();
        ports.window.Close();
    }
}

bool TformQelvoscript1::WarningOKCancel(const std::string& text) {
    return ports.dialogs.ShowMessage({DialogKind::Warning, "Warning", text, {DialogButton::OK, DialogButton::Cancel},
                                      DialogButton::OK, DialogButton::Cancel}) == DialogButton::OK;
}

void TformQelvoscript1::ShowRunError(const std::string& message) {
    ports.dialogs.ShowMessage(
        {DialogKind::Error, "Error", message, {DialogButton::OK}, DialogButton::OK, DialogButton::OK});
}

}  // namespace qelvo
