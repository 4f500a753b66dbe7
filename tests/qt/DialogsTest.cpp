#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <initializer_list>

#include "adapters/qt/QtDialogs.h"
#include "qt/QtTestSupport.h"

namespace qelvo::qt {
namespace {

using test::ModalAnswerer;

struct SeenBox {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton, escapeButton;
};

// Shows the request, lets `act` answer the box, and reports what the box looked like.
DialogButton Show(const MessageRequest& request, SeenBox& seen, const std::function<void(QMessageBox*)>& act) {
    QtDialogs dialogs(nullptr);
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        if (box->defaultButton()) seen.defaultButton = box->defaultButton()->text();
        if (box->escapeButton()) seen.escapeButton = box->escapeButton()->text();
        act(box);
    });
    return dialogs.ShowMessage(request);
}

QAbstractButton* ButtonNamed(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text) return b;
    return nullptr;
}

const MessageRequest kConfirm{DialogKind::Confirmation, "Confirm", "Go on?\rReally?",
                              {DialogButton::Yes, DialogButton::No}, DialogButton::Yes, DialogButton::No};
const MessageRequest kError{DialogKind::Error, "Error", "bad\rfile:x.lst\rline#:3",
                            {DialogButton::Abort, DialogButton::Ignore}, DialogButton::None, DialogButton::None};
const MessageRequest kInfo{DialogKind::Information, "Information", "<b>not markup</b>\t\xFC",
                           {DialogButton::OK}, DialogButton::OK, DialogButton::OK};

TEST(MessageBoxes, ConfirmationShowsYesAndNoInOrderWithYesDefaultAndNoForEsc) {
    SeenBox seen;
    EXPECT_EQ(Show(kConfirm, seen, [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }), DialogButton::Yes);
    EXPECT_EQ(seen.caption, QStringLiteral("Confirm"));
    EXPECT_EQ(seen.text, QStringLiteral("Go on?\nReally?"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, QStringList({"&Yes", "&No"}));
    EXPECT_EQ(seen.defaultButton, QStringLiteral("&Yes"));
    EXPECT_EQ(seen.escapeButton, QStringLiteral("&No"));

    SeenBox again;
    EXPECT_EQ(Show(kConfirm, again, [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }), DialogButton::No);
    EXPECT_EQ(Show(kConfirm, again, [](QMessageBox* b) { ButtonNamed(b, "&No")->click(); }), DialogButton::No);
}

TEST(MessageBoxes, ErrorBoxHasAbortAndIgnoreAndNeitherIsDefaultOrEsc) {
    SeenBox seen;
    EXPECT_EQ(Show(kError, seen, [](QMessageBox* b) { ButtonNamed(b, "&Abort")->click(); }), DialogButton::Abort);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.caption, QStringLiteral("Error"));
    EXPECT_EQ(seen.text, QStringLiteral("bad\nfile:x.lst\nline#:3"));
    EXPECT_EQ(seen.buttons, QStringList({"&Abort", "&Ignore"}));
    EXPECT_TRUE(seen.defaultButton.isEmpty());
    EXPECT_TRUE(seen.escapeButton.isEmpty());

}

// Keys go where the subject's keys go: to the widget that has the focus.
void Type(QWidget* box, std::initializer_list<Qt::Key> keys) {
    // A box shown first of all windows is not active yet, and nothing in it has the focus.
    box->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(box));
    for (Qt::Key k : keys) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
        QTest::keyClick(target, k);
    }
}

TEST(MessageBoxes, EnterPressesTheFocusedButtonAndAClosedBoxChoosesNothing) {
    struct Case {
        const char* name;
        const MessageRequest* request;
        std::initializer_list<Qt::Key> keys;
        DialogButton expected;
    };
    const Case cases[] = {
        {"Enter on the default", &kConfirm, {Qt::Key_Return}, DialogButton::Yes},
        {"Tab to No, Enter", &kConfirm, {Qt::Key_Tab, Qt::Key_Return}, DialogButton::No},
        {"Tab to No, keypad Enter", &kConfirm, {Qt::Key_Tab, Qt::Key_Enter}, DialogButton::No},
        {"Tab twice comes back to Yes", &kConfirm, {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}, DialogButton::Yes},
        {"Tab to No, Space", &kConfirm, {Qt::Key_Tab, Qt::Key_Space}, DialogButton::No},
        {"Esc on the error box", &kError, {Qt::Key_Escape}, DialogButton::None},
        {"Tab to Ignore, Enter", &kError, {Qt::Key_Tab, Qt::Key_Return}, DialogButton::Ignore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeenBox seen;
        bool closed = false;
        EXPECT_EQ(Show(*c.request, seen,
                       [&](QMessageBox* b) {
                           Type(b, c.keys);
                           closed = !b->isVisible();
                           if (!closed) b->done(-1);  // fail, do not hang
                       }),
                  c.expected);
        EXPECT_TRUE(closed);
    }
}

TEST(MessageBoxes, TheErrorBoxClosesByItsCloseButton) {
    SeenBox seen;
    bool closed = false;
    EXPECT_EQ(Show(kError, seen,
                   [&](QMessageBox* b) {
                       b->close();
                       closed = !b->isVisible();
                       if (!closed) b->done(-1);
                   }),
              DialogButton::None);
    EXPECT_TRUE(closed);
}

TEST(MessageBoxes, InformationShowsTheTextAsPlainTextDecoded) {
    SeenBox seen;
    EXPECT_EQ(Show(kInfo, seen, [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }), DialogButton::OK);
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.buttons, QStringList({"OK"}));
    EXPECT_EQ(seen.defaultButton, QStringLiteral("OK"));
    EXPECT_EQ(seen.escapeButton, QStringLiteral("OK"));
    EXPECT_EQ(seen.text, QString::fromStdU16String(u"<b>not markup</b>\t\u00FC"));
}

struct InputSeen {
    QString caption, prompt, text, selected;
    int maxLength = 0;
    bool okDefault = false;
};

std::optional<std::string> AskWith(const std::string& caption, const std::string& prompt, const std::string& text,
                                   InputSeen& seen, const std::function<void(InputDialog*)>& act) {
    QtDialogs dialogs(nullptr);
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* d = qobject_cast<InputDialog*>(modal);
        ASSERT_NE(d, nullptr);
        seen.caption = d->windowTitle();
        seen.prompt = d->promptLabel()->text();
        seen.text = d->edit()->text();
        seen.selected = d->edit()->selectedText();
        seen.maxLength = d->edit()->maxLength();
        seen.okDefault = d->okButton()->isDefault();
        act(d);
    });
    return dialogs.InputBox(caption, prompt, text);
}

TEST(InputBox, ShowsTheDefaultSelectedAndTypingReplacesIt) {
    InputSeen seen;
    const auto answer = AskWith("May I ask...", "How are\ryou today?", "?", seen, [](InputDialog* d) {
        QTest::keyClicks(d->edit(), "red,  green");
        QTest::keyClick(d->edit(), Qt::Key_Return);
    });
    EXPECT_EQ(seen.caption, QStringLiteral("May I ask..."));
    EXPECT_EQ(seen.prompt, QStringLiteral("How are\nyou today?"));
    EXPECT_EQ(seen.text, QStringLiteral("?"));
    EXPECT_EQ(seen.selected, QStringLiteral("?"));
    EXPECT_EQ(seen.maxLength, 255);
    EXPECT_TRUE(seen.okDefault);
    EXPECT_EQ(answer, std::optional<std::string>("red,  green"));
}

TEST(InputBox, CancelAndEscGiveNothingAndTypingStopsAt255Characters) {
    InputSeen seen;
    // Tab from the edit field to OK, then to Cancel: Enter presses Cancel.
    EXPECT_EQ(AskWith("c", "p", "d", seen,
                      [](InputDialog* d) { Type(d, {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}); }),
              std::nullopt);
    EXPECT_EQ(AskWith("c", "p", "d", seen, [](InputDialog* d) { Type(d, {Qt::Key_Tab, Qt::Key_Return}); }),
              std::optional<std::string>("d"));
    EXPECT_EQ(AskWith("c", "p", "d", seen, [](InputDialog* d) { d->cancelButton()->click(); }), std::nullopt);
    EXPECT_EQ(AskWith("c", "p", "d", seen, [](InputDialog* d) { QTest::keyClick(d->edit(), Qt::Key_Escape); }),
              std::nullopt);
    const auto longAnswer = AskWith("c", "p", "", seen, [](InputDialog* d) {
        QTest::keyClicks(d->edit(), QString(300, QLatin1Char('x')));
        d->okButton()->click();
    });
    EXPECT_EQ(longAnswer, std::optional<std::string>(std::string(255, 'x')));
}

TEST(InputBox, AnUnchangedDefaultComesBackByteForByte) {
    InputSeen seen;
    const std::string cp1252 = "gr\xFCn";  // Windows-1252, not UTF-8
    EXPECT_EQ(AskWith("c", "p", cp1252, seen, [](InputDialog* d) { d->okButton()->click(); }),
              std::optional<std::string>(cp1252));
    EXPECT_EQ(seen.text, QString::fromStdU16String(u"gr\u00FCn"));
    const std::string longDefault(300, 'y');
    EXPECT_EQ(AskWith("c", "p", longDefault, seen, [](InputDialog* d) { d->okButton()->click(); }),
              std::optional<std::string>(longDefault));
}

}  // namespace
}  // namespace qelvo::qt
