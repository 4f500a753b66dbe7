#pragma once
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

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

// The one-line input box: a prompt, an edit field of at most 255 characters that starts
// with the default answer selected, and OK (default) and Cancel (Esc).
class InputDialog : public QDialog {
    Q_OBJECT
public:
    InputDialog(QWidget* parent, const QString& caption, const QString& prompt, const QString& text);
    QLineEdit* edit() const { return edit_; }
    QLabel* promptLabel() const { return prompt_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool edited() const { return edited_; }

private:
    QLabel* prompt_;
    QLineEdit* edit_;
    QPushButton* ok_;
    QPushButton* cancel_;
    bool edited_ = false;
};

QString ButtonLabel(DialogButton b);

}  // namespace qelvo::qt
