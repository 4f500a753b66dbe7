#include "adapters/qt/QtDialogs.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QVBoxLayout>
#include <map>

#include "adapters/qt/TextCodec.h"

namespace qelvo::qt {

namespace {

QMessageBox::Icon IconOf(DialogKind kind) {
    switch (kind) {
        case DialogKind::Information: return QMessageBox::Information;
        case DialogKind::Warning: return QMessageBox::Warning;
        case DialogKind::Error: return QMessageBox::Critical;
        case DialogKind::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// A box without an Esc button must still close: the toolkit's own box refuses the close
// button and Esc then, and a run would hang on an error box nobody can answer. Closed
// that way, no button was chosen.
class MessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (escapeButton()) {
            QMessageBox::closeEvent(event);
            return;
        }
        QDialog::closeEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!escapeButton() && event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
};

}  // namespace

QString ButtonLabel(DialogButton b) {
    switch (b) {
        case DialogButton::OK: return QStringLiteral("OK");
        case DialogButton::Cancel: return QStringLiteral("Cancel");
        case DialogButton::Yes: return QStringLiteral("&Yes");
        case DialogButton::No: return QStringLiteral("&No");
        case DialogButton::Abort: return QStringLiteral("&Abort");
        case DialogButton::Ignore: return QStringLiteral("&Ignore");
        case DialogButton::None: break;
    }
    return {};
}

DialogButton QtDialogs::ShowMessage(const MessageRequest& request) {
    MessageBox box(parent_.data());
    box.setWindowTitle(DecodeText(request.caption));
    box.setIcon(IconOf(request.kind));
    // Script texts are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(DecodeMultiline(request.text));
    std::map<QAbstractButton*, DialogButton> buttons;
    for (DialogButton b : request.buttons) {
        // One role for all keeps the buttons in the order given, and leaves the choice of the
        // default and the Esc button to the request alone. Each button is an auto-default
        // one, so Enter presses the button that has the focus (after Tab to No, Enter is
        // No); the request's default is where the focus starts.
        QPushButton* pb = box.addButton(ButtonLabel(b), QMessageBox::ActionRole);
        pb->setAutoDefault(true);
        pb->setDefault(false);
        buttons[pb] = b;
        if (b == request.defaultButton) box.setDefaultButton(pb);
        if (b == request.cancelButton) box.setEscapeButton(pb);
    }
    box.exec();
    const auto it = buttons.find(box.clickedButton());
    return it == buttons.end() ? DialogButton::None : it->second;
}

InputDialog::InputDialog(QWidget* parent, const QString& caption, const QString& prompt, const QString& text)
    : QDialog(parent) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    prompt_ = new QLabel(prompt, this);
    prompt_->setTextFormat(Qt::PlainText);
    layout->addWidget(prompt_);
    edit_ = new QLineEdit(this);
    edit_->setMaxLength(255);
    edit_->setText(text);
    edit_->selectAll();
    layout->addWidget(edit_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    // Enter on a focused Cancel cancels; from the edit field it is OK.
    cancel_->setAutoDefault(true);
    row->addWidget(ok_);
    row->addWidget(cancel_);
    layout->addLayout(row);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(edit_, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    edit_->setFocus();
    setMinimumWidth(360);
}

std::optional<std::string> QtDialogs::InputBox(const std::string& caption, const std::string& prompt,
                                               const std::string& defaultText) {
    InputDialog dialog(parent_.data(), DecodeText(caption), DecodeMultiline(prompt), DecodeText(defaultText));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // Unchanged, the answer is the default's own bytes, whatever code page they were in and
    // however long they were.
    if (!dialog.edited()) return defaultText;
    return EncodeText(dialog.edit()->text());
}

}  // namespace qelvo::qt
