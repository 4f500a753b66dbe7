#pragma once
// Helpers for the Qt adapter tests: answering modal boxes, waiting for queued work.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "adapters/qt/WindowEvents.h"

namespace qelvo::test {

// Polls every 10 ms for the modal box and hands it to `answer` once; the timer may
// fire before exec() has shown the box, hence the polling.
class ModalAnswerer : public QObject {
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            timer_.stop();
            answer_(modal);
        });
        timer_.start();
    }

private:
    std::function<void(QWidget*)> answer_;
    QTimer timer_;
};

// Handles events until the condition holds (or a generous limit passes, so a broken
// adapter fails the test instead of hanging it).
inline bool ProcessUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Keys where the subject's keys go: to the widget of the box that has the focus. A box shown
// first of all windows is not active yet, and the toolkit may call a window active a moment
// before the focus has moved into it (on a loaded machine), so both are waited for.
inline void TypeIntoBox(QWidget* box, std::initializer_list<Qt::Key> keys) {
    box->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(box));
    EXPECT_TRUE(ProcessUntil([&] {
        const QWidget* f = QApplication::focusWidget();
        return f && f->window() == box;
    }));
    for (Qt::Key k : keys) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
        QTest::keyClick(target, k);
    }
}

// Records the events the window reports.
class RecordingEvents : public qt::WindowEvents {
public:
    void KeyPressed(unsigned char key) override { calls.push_back("KeyPressed " + std::to_string(key)); }
    void ImageClick(int box) override { calls.push_back("ImageClick " + std::to_string(box)); }
    void RichEditMouseDown(int box) override { calls.push_back("RichEditMouseDown " + std::to_string(box)); }
    void FormClose() override { calls.push_back("FormClose"); }
    void DriveComboBox1Change() override { calls.push_back("DriveComboBox1Change"); }
    void DirectoryListBox1Change() override { calls.push_back("DirectoryListBox1Change"); }
    void FilterComboBox1Change() override { calls.push_back("FilterComboBox1Change"); }
    void FileListBox1Click() override { calls.push_back("FileListBox1Click"); }
    void FileListBox1DblClick() override { calls.push_back("FileListBox1DblClick"); }
    void btnStartClick() override { calls.push_back("btnStartClick"); }
    void btnCancelClick() override { calls.push_back("btnCancelClick"); }
    std::vector<std::string> calls;
};

// From the build, not __FILE__: a compiler cache that shortens source paths would make that
// path relative to a folder the tests do not run in.
inline std::filesystem::path PictureFixture(const std::string& name) {
    return std::filesystem::path(QELVO_TEST_PICTURES) / name;
}

}  // namespace qelvo::test
