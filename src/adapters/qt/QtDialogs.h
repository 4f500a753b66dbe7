#pragma once
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>
#include <vector>

#include "platform/Dialogs.h"

namespace qelvo::qt {

// The message box and the input box, modal over the main window.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    DialogButton ShowMessage(const MessageRequest& request) override;
    std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& defaultText) override;

private:
    QPointer<QWidget> parent_;
};

// The text of a box, shown whole however long it is: lines wrap at blanks and, where a
// word alone is wider than the box, inside the word; a text taller than the room on the
// screen scrolls. The text is read only and takes no focus, so keys go to the buttons.
class BoxText : public QTextEdit {
    Q_OBJECT
public:
    BoxText(const QString& text, QWidget* parent);
    QString text() const { return toPlainText(); }
    // The size that shows the text with no more than `maxWidth` and `maxHeight`.
    void FitWithin(int maxWidth, int maxHeight);
};

// The room a box's text has on the screen the box will show on: the rest of the box
// (icon, buttons, margins, the frame the window system adds) takes `chrome`.
QSize RoomForText(const QWidget* box, QSize chrome);

// A message box: icon, text and buttons in the order given. Enter presses the button that
// has the focus (the default one at first), a button's underlined letter presses it, and
// Esc or closing the box gives the cancel button, or no button when there is none.
class MessageDialog : public QDialog {
    Q_OBJECT
public:
    MessageDialog(QWidget* parent, const MessageRequest& request, const QString& caption, const QString& text);
    QString text() const { return text_->text(); }
    BoxText* textView() const { return text_; }
    DialogKind kind() const { return kind_; }
    const std::vector<QPushButton*>& buttons() const { return buttons_; }
    QPushButton* defaultButton() const { return default_; }
    QPushButton* escapeButton() const { return escape_; }
    // The answer once the box is closed.
    DialogButton chosen() const { return chosen_; }

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    BoxText* text_;
    DialogKind kind_;
    std::vector<QPushButton*> buttons_;
    std::vector<DialogButton> answers_;  // of buttons_, in the same order
    QPushButton* default_ = nullptr;
    QPushButton* escape_ = nullptr;
    DialogButton chosen_ = DialogButton::None;
};

// The one-line input box: a prompt, an edit field of at most 255 characters that starts
// with the default answer selected, and OK (default) and Cancel (Esc).
class InputDialog : public QDialog {
    Q_OBJECT
public:
    InputDialog(QWidget* parent, const QString& caption, const QString& prompt, const QString& text);
    QLineEdit* edit() const { return edit_; }
    BoxText* prompt() const { return prompt_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool edited() const { return edited_; }

private:
    BoxText* prompt_;
    QLineEdit* edit_;
    QPushButton* ok_;
    QPushButton* cancel_;
    bool edited_ = false;
};

QString ButtonLabel(DialogButton b);

}  // namespace qelvo::qt
