#include "adapters/qt/QtDialogs.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "adapters/qt/TextCodec.h"

namespace qelvo::qt {

namespace {

QStyle::StandardPixmap IconOf(DialogKind kind) {
    switch (kind) {
        case DialogKind::Information: return QStyle::SP_MessageBoxInformation;
        case DialogKind::Warning: return QStyle::SP_MessageBoxWarning;
        case DialogKind::Error: return QStyle::SP_MessageBoxCritical;
        case DialogKind::Confirmation: return QStyle::SP_MessageBoxQuestion;
    }
    return QStyle::SP_MessageBoxInformation;
}

int Spacing(const QWidget* w, QStyle::PixelMetric metric) { return std::max(0, w->style()->pixelMetric(metric)); }

}  // namespace

BoxText::BoxText(const QString& text, QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setContextMenuPolicy(Qt::NoContextMenu);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    document()->setDocumentMargin(0);
    // It reads as the box's own text, not as a field to type in.
    QPalette p = palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    p.setColor(QPalette::Text, p.color(QPalette::WindowText));
    setPalette(p);
    // Script texts are shown as they are, never read as markup.
    setPlainText(text);
}

void BoxText::FitWithin(int maxWidth, int maxHeight) {
    maxWidth = std::max(maxWidth, 40);
    maxHeight = std::max(maxHeight, 20);
    // Measured on a copy: the box's own document is laid out again to the view's width
    // whenever its layout changes.
    QTextDocument probe;
    probe.setDefaultFont(font());
    probe.setDefaultTextOption(document()->defaultTextOption());
    probe.setDocumentMargin(document()->documentMargin());
    probe.setPlainText(toPlainText());
    // One pixel more than the widest line, so that rounding never breaks a line that fits.
    const int natural = static_cast<int>(std::ceil(probe.idealWidth())) + 1;
    const auto heightAt = [&probe](int width) {
        probe.setTextWidth(width);
        return static_cast<int>(std::ceil(probe.size().height())) + 1;
    };
    // Lines of a readable length first; wider only where the text would not fit the height.
    const int readable = std::min(maxWidth, std::max(500, maxWidth / 2));
    int width = std::min(natural, readable);
    int height = heightAt(width);
    if (height > maxHeight && width < maxWidth) {
        width = std::min(natural, maxWidth);
        height = heightAt(width);
    }
    int bar = 0;
    if (height > maxHeight) {
        bar = verticalScrollBar()->sizeHint().width();
        width = std::min(width, maxWidth - bar);
        height = maxHeight;
    }
    setFixedSize(width + bar, height);
}

QSize RoomForText(const QWidget* box, QSize chrome) {
    const QScreen* screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(640, 480);
    // A tenth of the width and a sixth of the height are left for the window's frame and
    // a margin around the box.
    return {available.width() * 9 / 10 - chrome.width(), available.height() * 5 / 6 - chrome.height()};
}

MessageDialog::MessageDialog(QWidget* parent, const MessageRequest& request, const QString& caption,
                             const QString& text)
    : QDialog(parent), kind_(request.kind) {
    setWindowTitle(caption);
    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(IconOf(request.kind), nullptr, this).pixmap(iconSize, iconSize));
    grid->addWidget(icon, 0, 0, Qt::AlignTop);
    text_ = new BoxText(text, this);
    grid->addWidget(text_, 0, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (DialogButton b : request.buttons) {
        // Each button is an auto-default one, so Enter presses the button that has the
        // focus (after Tab to No, Enter is No); the request's default is where the focus starts.
        auto* pb = new QPushButton(ButtonLabel(b), this);
        pb->setAutoDefault(true);
        row->addWidget(pb);
        buttons_.push_back(pb);
        answers_.push_back(b);
        connect(pb, &QPushButton::clicked, this, [this, b] {
            chosen_ = b;
            accept();
        });
        if (b == request.defaultButton) default_ = pb;
        if (b == request.cancelButton) escape_ = pb;
    }
    row->addStretch();
    grid->addLayout(row, 1, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    const QMargins m = grid->contentsMargins();
    const int rowHeight = buttons_.empty() ? 0 : buttons_.front()->sizeHint().height();
    const QSize chrome(m.left() + m.right() + iconSize + Spacing(this, QStyle::PM_LayoutHorizontalSpacing),
                       m.top() + m.bottom() + rowHeight + Spacing(this, QStyle::PM_LayoutVerticalSpacing));
    const QSize room = RoomForText(this, chrome);
    text_->FitWithin(room.width(), room.height());

    // Wide enough that the window system can show the caption (the layout fixes the box's
    // size to what its parts ask for, so the text's column asks for it).
    const int wanted = std::max(240, fontMetrics().horizontalAdvance(caption) + 160);
    grid->setColumnMinimumWidth(1, std::clamp(wanted - chrome.width(), 0, std::max(0, room.width())));
    if (default_) {
        default_->setDefault(true);
        default_->setFocus();
    } else if (!buttons_.empty()) {
        buttons_.front()->setFocus();
    }
}

// Esc and the window's close button end here: the cancel button's answer, or none.
void MessageDialog::reject() {
    chosen_ = DialogButton::None;
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i] == escape_) chosen_ = answers_[i];
    QDialog::reject();
}

void MessageDialog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(text());
        return;
    }
    // A button's underlined letter presses it, Alt or not, as in the system's own boxes.
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        for (QPushButton* b : buttons_) {
            const QKeySequence mnemonic = QKeySequence::mnemonic(b->text());
            if (!mnemonic.isEmpty() && mnemonic[0].key() == event->key()) {
                b->click();
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}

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
    MessageDialog box(parent_.data(), request, DecodeText(request.caption), DecodeMultiline(request.text));
    box.exec();
    return box.chosen();
}

InputDialog::InputDialog(QWidget* parent, const QString& caption, const QString& prompt, const QString& text)
    : QDialog(parent) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    prompt_ = new BoxText(prompt, this);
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
    // The box's size is what its parts ask for: the field asks for a usable width.
    edit_->setMinimumWidth(340);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const QMargins m = layout->contentsMargins();
    const QSize chrome(m.left() + m.right(), m.top() + m.bottom() + edit_->sizeHint().height() +
                                                 ok_->sizeHint().height() +
                                                 2 * Spacing(this, QStyle::PM_LayoutVerticalSpacing));
    const QSize room = RoomForText(this, chrome);
    prompt_->FitWithin(room.width(), room.height());
}

std::optional<std::string> QtDialogs::InputBox(const std::string& caption, const std::string& prompt,
                                               const std::string& defaultText) {
    InputDialog dialog(parent_.data(), DecodeText(caption), DecodeMultiline(prompt), DecodeText(defaultText));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // Unchanged, the answer is the default's own bytes, whatever code page they were in and
    // however long they were.
    if (!dialog.edited()) return defaultText;
    return EncodeTyped(dialog.edit()->text());
}

}  // namespace qelvo::qt
