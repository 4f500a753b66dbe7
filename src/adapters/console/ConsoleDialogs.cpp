/*
 * Answers message and input boxes without showing them: each call writes one line to the given
 * stream and returns at once. ShowMessage takes its answer from CloseButtonAnswer, so the line
 * names the same button the caller gets. Script text goes through PrintableText before it is
 * printed, and message and prompt texts through OneLine as well, so that a box stays one line of
 * the log.
 */
#include "adapters/console/ConsoleDialogs.h"

#include "engine/CommandWords.h"

namespace qelvo::console {

namespace {

// Long enough for any message of this program; a script's text past it is cut.
constexpr std::size_t kShownBytes = 2000;

const char* KindName(DialogKind kind) {
    switch (kind) {
        case DialogKind::Information: return "information";
        case DialogKind::Warning: return "warning";
        case DialogKind::Error: return "error";
        case DialogKind::Confirmation: return "question";
    }
    return "box";
}

const char* ButtonName(DialogButton b) {
    switch (b) {
        case DialogButton::OK: return "OK";
        case DialogButton::Cancel: return "Cancel";
        case DialogButton::Yes: return "Yes";
        case DialogButton::No: return "No";
        case DialogButton::Abort: return "Abort";
        case DialogButton::Ignore: return "Ignore";
        // None leaves the switch and is printed as "closed": the box had neither a cancel button
        // nor Ignore.
        case DialogButton::None: break;
    }
    return "closed";
}

}  // namespace

DialogButton CloseButtonAnswer(const MessageRequest& request) {
    // The cancel button wins even when the box also offers Ignore.
    if (request.cancelButton != DialogButton::None) return request.cancelButton;
    for (DialogButton b : request.buttons)
        if (b == DialogButton::Ignore) return b;
    return DialogButton::None;
}

DialogButton ConsoleDialogs::ShowMessage(const MessageRequest& request) {
    const DialogButton answer = CloseButtonAnswer(request);
    std::fprintf(out_, "%s: no display: %s box \"%s\" answered %s: %s\n", program_.c_str(), KindName(request.kind),
                 PrintableText(request.caption).c_str(), ButtonName(answer),
                 PrintableText(OneLine(request.text), kShownBytes).c_str());
    // Flushed for each box, so the line is out before the run acts on the answer.
    std::fflush(out_);
    return answer;
}

std::optional<std::string> ConsoleDialogs::InputBox(const std::string& caption, const std::string& prompt,
                                                    const std::string& defaultText) {
    std::fprintf(out_, "%s: no display: input box \"%s\" answered with its default \"%s\": %s\n", program_.c_str(),
                 PrintableText(caption).c_str(), PrintableText(defaultText).c_str(),
                 PrintableText(OneLine(prompt), kShownBytes).c_str());
    std::fflush(out_);
    return std::nullopt;  // as Cancel: the command takes its default answer
}

}  // namespace qelvo::console
