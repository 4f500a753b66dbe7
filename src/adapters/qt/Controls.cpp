#include "adapters/qt/Controls.h"

#include <QMouseEvent>
#include <QPainter>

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
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void ChoiceTextBox::SetLines(const LineList& lines) {
    lines_ = lines;
    update();
}

void ChoiceTextBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    QRect area = contentsRect().adjusted(1, 1, -1, -1);
    for (std::size_t i = 0; i < lines_.lines.size() && area.height() > 0; ++i) {
        const int flags = static_cast<int>(ToQt(lines_.alignments[i]) | Qt::AlignTop) | Qt::TextWordWrap;
        const QRect used = painter.boundingRect(area, flags, lines_.lines[i].isEmpty() ? QStringLiteral(" ") : lines_.lines[i]);
        painter.drawText(area, flags, lines_.lines[i]);
        area.setTop(area.top() + used.height());
    }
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
