#pragma once
#include <QFrame>
#include <QImage>
#include <QStringList>
#include <QTextEdit>
#include <QTextLayout>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "adapters/qt/PictureCache.h"
#include "adapters/qt/PictureFile.h"

namespace qelvo::qt {

// Image1..Image4: a picture stretched to the whole box. A click (left button
// released over the box) is reported.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent);
    // Where renderings at the box's size are kept; none: made by the box alone.
    void SetCache(PictureCache* cache) { cache_ = cache; }
    void SetPicture(Picture picture);
    const Picture& picture() const { return picture_; }
signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Picture picture_;
    QImage scaled_;  // picture_ at the box's size, made at the first paint after a change
    PictureCache* cache_ = nullptr;
    bool pressed_ = false;
};

// The lines of a text box with the alignment each paragraph was given.
struct LineList {
    std::vector<QString> lines;
    std::vector<Alignment> alignments;
    Alignment current = Alignment::Left;
};

// RichEdit1..RichEdit4: large centred text laid over a picture box. They never take
// the keyboard focus, yet a mouse press on them is a response, so they report it.
class ChoiceTextBox : public QFrame {
    Q_OBJECT
public:
    explicit ChoiceTextBox(QWidget* parent);
    void SetLines(const LineList& lines);
    const LineList& lines() const { return lines_; }
    // The lines as they stand in the box: each paragraph broken at blanks, and inside a
    // word only where the word alone is wider than the box; none below the box's bottom.
    QStringList ShownLines() const;
signals:
    void Pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QRect TextArea() const;
    std::vector<std::unique_ptr<QTextLayout>> LaidOut() const;
    LineList lines_;
};

Qt::Alignment ToQt(Alignment a);

}  // namespace qelvo::qt
