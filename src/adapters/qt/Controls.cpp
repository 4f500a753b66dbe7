#include "adapters/qt/Controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace qelvo::qt {

Qt::Alignment ToQt(Alignment a) {
    switch (a) {
        case Alignment::Left: return Qt::AlignLeft;
        case Alignment::Right: return Qt::AlignRight;
        case Alignment::Center: return Qt::AlignHCenter;
    }
    return Qt::AlignLeft;
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void PictureBox::SetPicture(Picture picture) {
    picture_ = std::move(picture);
    scaled_ = QImage();
    // Painted now, not at some later pass of the event loop: a picture command returns
    // with its picture on the screen.
    if (isVisible())
        repaint();
    else
        update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (scaled_.size() != size()) scaled_ = cache_ ? cache_->Rendered(picture_, size()) : picture_.Rendered(size());
    if (scaled_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, scaled_);
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
    event->accept();
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) pressed_ = false;
    event->accept();
    if (click) emit Clicked();
}

// The second press of a double click starts no click of its own (the toolkit would treat
// it as a press): the first click answered, the second must not answer the next READ.
void PictureBox::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

ChoiceTextBox::ChoiceTextBox(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::NoFocus);
    // Every button is a press on the box, the right one too: no menu of anyone's.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void ChoiceTextBox::SetLines(const LineList& lines) {
    lines_ = lines;
    update();
}

QRect ChoiceTextBox::TextArea() const { return contentsRect().adjusted(1, 1, -1, -1); }

std::vector<std::unique_ptr<QTextLayout>> ChoiceTextBox::LaidOut() const {
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    const QRect area = TextArea();
    qreal y = 0;
    for (std::size_t i = 0; i < lines_.lines.size() && y < area.height(); ++i) {
        auto layout = std::make_unique<QTextLayout>(lines_.lines[i], font(), const_cast<ChoiceTextBox*>(this));
        QTextOption option(ToQt(lines_.alignments[i]));
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(area.width());
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
        paragraphs.push_back(std::move(layout));
    }
    return paragraphs;
}

QStringList ChoiceTextBox::ShownLines() const {
    QStringList shown;
    for (const auto& p : LaidOut())
        for (int i = 0; i < p->lineCount(); ++i) shown << p->text().mid(p->lineAt(i).textStart(), p->lineAt(i).textLength());
    return shown;
}

void ChoiceTextBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    const QRect area = TextArea();
    painter.setClipRect(area);
    for (const auto& p : LaidOut()) p->draw(&painter, area.topLeft());
}

void ChoiceTextBox::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit Pressed();
}

// The second press of a double click arrives as a double click; it is a press all the same.
void ChoiceTextBox::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit Pressed();
}

}  // namespace qelvo::qt
