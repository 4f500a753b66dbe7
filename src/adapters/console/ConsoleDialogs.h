#pragma once
#include <cstdio>
#include <string>

#include "platform/Dialogs.h"

namespace qelvo::console {

// The boxes of a program without a display: nobody can answer them, so each puts its text
// on the stream (stderr) and closes at once as its close button would: a message with OK,
// a yes/no question with No, an input box with its default answer, an Abort/Ignore box
// with Ignore. A run then goes on, or ends, as it would after that answer, and never
// waits for a person who is not there.
class ConsoleDialogs : public Dialogs {
public:
    ConsoleDialogs(std::FILE* out, std::string programName) : out_(out), program_(std::move(programName)) {}
    DialogButton ShowMessage(const MessageRequest& request) override;
    std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& defaultText) override;

private:
    std::FILE* out_;
    std::string program_;
};

// The answer a box gets when it is closed unanswered: its Esc button; a box without one
// (Abort/Ignore) is Ignore when it offers that, else no button at all.
DialogButton CloseButtonAnswer(const MessageRequest& request);

}  // namespace qelvo::console
