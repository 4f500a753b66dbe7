#pragma once
#include <optional>
#include <string>
#include <vector>

namespace qelvo {

enum class DialogKind { Information, Warning, Error, Confirmation };
enum class DialogButton { None, OK, Cancel, Yes, No, Abort, Ignore };

struct MessageRequest {
    DialogKind kind = DialogKind::Information;
    std::string caption;
    std::string text;  // byte text; a carriage return breaks the line
    std::vector<DialogButton> buttons;  // in the order shown
    DialogButton defaultButton = DialogButton::None;
    DialogButton cancelButton = DialogButton::None;  // what Esc gives
};

// The two standard modal boxes.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows the box and returns the button chosen; None when the box was closed otherwise.
    virtual DialogButton ShowMessage(const MessageRequest& request) = 0;
    // A one-line input box (at most 255 characters, default text selected).
    // Returns the edited text on OK, nothing on Cancel, Esc or close.
    virtual std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                                const std::string& defaultText) = 0;
};

}  // namespace qelvo
