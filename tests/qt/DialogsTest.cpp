/*
 * Opens the message and input boxes, answers them from code and checks what they showed and what
 * they returned. Show and AskWith do this for the two kinds: a ModalAnswerer is set up first, the
 * blocking call opens the box, and the callback copies its contents before handing it to the
 * test's own action, which must close it. Texts go in as bytes with "\r" line breaks and are
 * compared as decoded Qt strings with "\n". The last tests check how texts are wrapped and
 * scrolled, and that long ones keep the buttons on the screen.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <initializer_list>

#include "adapters/qt/QtDialogs.h"
#include "adapters/qt/TextCodec.h"
#include "qt/QtTestSupport.h"

namespace qelvo::qt {
namespace {

using test::ModalAnswerer;

// Holds copies taken while the box is open, so the test can check them after the call has
// returned. defaultButton and escapeButton stay empty when the box has no such button.
struct SeenBox {
    QString caption, text;
    DialogKind kind = DialogKind::Information;
    QStringList buttons;
    QString defaultButton, escapeButton;
};

// Shows the request, lets `act` answer the box, and reports what the box looked like.
DialogButton Show(const MessageRequest& request, SeenBox& seen, const std::function<void(MessageDialog*)>& act) {
    QtDialogs dialogs(nullptr);
    // Must exist before ShowMessage, which does not return until the box is answered; the lambda
    // runs while that call waits.
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* box = qobject_cast<MessageDialog*>(modal);
        ASSERT_NE(box, nullptr);
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.kind = box->kind();
        // Appended, not replaced: a SeenBox used for two boxes would hold both sets of buttons, so
        // pass a fresh one where they are checked.
        for (QPushButton* b : box->buttons()) seen.buttons << b->text();
        if (box->defaultButton()) seen.defaultButton = box->defaultButton()->text();
        if (box->escapeButton()) seen.escapeButton = box->escapeButton()->text();
        act(box);
    });
    return dialogs.ShowMessage(request);
}

// Compares the full label including its mnemonic mark, so "&No" is found and "No" is not. The
// result is null when no label matches, so pass a label that the request's buttons really have.
QPushButton* ButtonNamed(MessageDialog* box, const QString& text) {
    for (QPushButton* b : box->buttons())
        if (b->text() == text) return b;
    return nullptr;
}

const MessageRequest kConfirm{DialogKind::Confirmation, "Confirm", "Go on?\rReally?",
                              {DialogButton::Yes, DialogButton::No}, DialogButton::Yes, DialogButton::No};
// With None for both, the request gives neither Enter nor Esc a button: Esc yields None, and Enter
// presses the button that has the focus.
const MessageRequest kError{DialogKind::Error, "Error", "bad\rfile:x.lst\rline#:3",
                            {DialogButton::Abort, DialogButton::Ignore}, DialogButton::None, DialogButton::None};
const MessageRequest kInfo{DialogKind::Information, "Information", "<b>not markup</b>\t\xFC",
                           {DialogButton::OK}, DialogButton::OK, DialogButton::OK};

TEST(MessageBoxes, ConfirmationShowsYesAndNoInOrderWithYesDefaultAndNoForEsc) {
    SeenBox seen;
    EXPECT_EQ(Show(kConfirm, seen, [](MessageDialog* b) { QTest::keyClick(b, Qt::Key_Return); }), DialogButton::Yes);
    EXPECT_EQ(seen.caption, QStringLiteral("Confirm"));
    EXPECT_EQ(seen.text, QStringLiteral("Go on?\nReally?"));
    EXPECT_EQ(seen.kind, DialogKind::Confirmation);
    EXPECT_EQ(seen.buttons, QStringList({"&Yes", "&No"}));
    EXPECT_EQ(seen.defaultButton, QStringLiteral("&Yes"));
    EXPECT_EQ(seen.escapeButton, QStringLiteral("&No"));

    SeenBox again;
    EXPECT_EQ(Show(kConfirm, again, [](MessageDialog* b) { QTest::keyClick(b, Qt::Key_Escape); }), DialogButton::No);
    EXPECT_EQ(Show(kConfirm, again, [](MessageDialog* b) { ButtonNamed(b, "&No")->click(); }), DialogButton::No);
}

TEST(MessageBoxes, ErrorBoxHasAbortAndIgnoreAndNeitherIsDefaultOrEsc) {
    SeenBox seen;
    EXPECT_EQ(Show(kError, seen, [](MessageDialog* b) { ButtonNamed(b, "&Abort")->click(); }), DialogButton::Abort);
    EXPECT_EQ(seen.kind, DialogKind::Error);
    EXPECT_EQ(seen.caption, QStringLiteral("Error"));
    EXPECT_EQ(seen.text, QStringLiteral("bad\nfile:x.lst\nline#:3"));
    EXPECT_EQ(seen.buttons, QStringList({"&Abort", "&Ignore"}));
    EXPECT_TRUE(seen.defaultButton.isEmpty());
    EXPECT_TRUE(seen.escapeButton.isEmpty());

}

void Type(QWidget* box, std::initializer_list<Qt::Key> keys) { test::TypeIntoBox(box, keys); }

TEST(MessageBoxes, EnterPressesTheFocusedButtonAndAClosedBoxChoosesNothing) {
    struct Case {
        const char* name;
        const MessageRequest* request;
        // An initializer_list only points at its keys. They live as long as the table because the
        // table is brace-initialised in place; a Case copied out to outlive it would be left
        // without them.
        std::initializer_list<Qt::Key> keys;
        DialogButton expected;
    };
    // With two buttons, a second Tab wraps round to the first. The error box has no default, yet
    // one Tab reaches Ignore, so its focus starts on Abort.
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
                       [&](MessageDialog* b) {
                           Type(b, c.keys);
                           // Read straight after the keys, before the box is forced shut, so it
                           // tells whether the keys themselves closed it.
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
                   [&](MessageDialog* b) {
                       b->close();
                       closed = !b->isVisible();
                       if (!closed) b->done(-1);
                   }),
              DialogButton::None);
    EXPECT_TRUE(closed);
}

TEST(MessageBoxes, InformationShowsTheTextAsPlainTextDecoded) {
    SeenBox seen;
    // Esc answers OK because the request names OK as its escape button; the error box, which names
    // none, gives None instead.
    EXPECT_EQ(Show(kInfo, seen, [](MessageDialog* b) { QTest::keyClick(b, Qt::Key_Escape); }), DialogButton::OK);
    EXPECT_EQ(seen.kind, DialogKind::Information);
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

// Returns what InputBox gave: the text after OK, nullopt after Cancel or Esc. The contents are
// recorded before act runs, so seen.text is the default as first shown, not what was typed later.
std::optional<std::string> AskWith(const std::string& caption, const std::string& prompt, const std::string& text,
                                   InputSeen& seen, const std::function<void(InputDialog*)>& act) {
    QtDialogs dialogs(nullptr);
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* d = qobject_cast<InputDialog*>(modal);
        ASSERT_NE(d, nullptr);
        seen.caption = d->windowTitle();
        seen.prompt = d->prompt()->text();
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
        // The field is not emptied first: the default "?" is selected, so the first character
        // typed replaces it. The two blanks in a row must survive.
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
    // One Tab stops at OK, so the same Enter now accepts the default.
    EXPECT_EQ(AskWith("c", "p", "d", seen, [](InputDialog* d) { Type(d, {Qt::Key_Tab, Qt::Key_Return}); }),
              std::optional<std::string>("d"));
    EXPECT_EQ(AskWith("c", "p", "d", seen, [](InputDialog* d) { d->cancelButton()->click(); }), std::nullopt);
    EXPECT_EQ(AskWith("c", "p", "d", seen, [](InputDialog* d) { QTest::keyClick(d->edit(), Qt::Key_Escape); }),
              std::nullopt);
    // 300 characters are typed but the field takes 255; the rest are dropped and the box can still
    // be accepted.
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
    // Longer than the field's limit of 255, yet all 300 bytes must come back: an unedited answer
    // has to be the default as given, not the text read back from the field.
    const std::string longDefault(300, 'y');
    EXPECT_EQ(AskWith("c", "p", longDefault, seen, [](InputDialog* d) { d->okButton()->click(); }),
              std::optional<std::string>(longDefault));
}

// The lines a box's text is laid out in, as they stand on the screen.
QStringList LaidOutLines(BoxText* view) {
    // A block is one paragraph, which wrapping splits into several layout lines. A slice keeps the
    // blank at which it was wrapped, and ExpectWholeOnScreen relies on that to tell a wrap from a
    // broken word.
    QStringList lines;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        for (int i = 0; i < b.layout()->lineCount(); ++i) {
            const QTextLine line = b.layout()->lineAt(i);
            lines << b.text().mid(line.textStart(), line.textLength());
        }
    return lines;
}

std::string Words(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += (i > 1 ? " " : "") + std::string("word") + std::to_string(i);
    return text;
}

// The "\r" stands between lines and not at the end. ExpectWholeOnScreen recognises a line break of
// the text by the fixed start "line ", so the two must change together.
std::string Lines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += (i > 1 ? "\r" : "") + std::string("line ") + std::to_string(i);
    return text;
}

struct LongText {
    const char* name;
    std::string text;
    bool breaksInsideAWord;  // a word alone is wider than the screen
    bool scrolls;            // taller than the screen
};

// The flags hold only for a screen of ordinary size: 120 words must wrap yet fit its height, 400
// lines must not fit, and a word of 600 letters must be wider than it.
const LongText kLongTexts[] = {
    {"120 words on one line", Words(120), false, false},
    {"one word of 1500 letters", std::string(1500, 'x'), true, false},
    {"a long word among short ones", "before " + std::string(600, 'y') + " after", true, false},
    {"400 lines", Lines(400), false, true},
    {"2000 words", Words(2000), false, true},
};

// The whole box and each of its buttons lie on the screen, and the text is all there:
// wrapped at blanks, inside a word only where that word alone does not fit, and scrolled
// where it is taller than the room.
void ExpectWholeOnScreen(QDialog* box, BoxText* view, const std::vector<QPushButton*>& buttons, const LongText& c) {
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(box->frameGeometry())) << "box " << box->frameGeometry().width() << "x"
                                                       << box->frameGeometry().height();
    for (QPushButton* b : buttons) {
        const QRect onScreen(b->mapToGlobal(QPoint(0, 0)), b->size());
        EXPECT_TRUE(b->isVisible());
        EXPECT_TRUE(screen.contains(onScreen)) << b->text().toStdString();
    }
    EXPECT_EQ(view->text(), DecodeMultiline(c.text));
    // One pixel of slack, since idealWidth is a fractional number and the viewport width a whole
    // one.
    EXPECT_LE(view->document()->idealWidth(), view->viewport()->width() + 1) << "nothing cut at the right";
    const QStringList lines = LaidOutLines(view);
    EXPECT_GT(lines.size(), c.scrolls ? 30 : 1);
    bool brokeInsideAWord = false;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (!lines[i].endsWith(QLatin1Char(' ')) && !lines[i + 1].startsWith(QLatin1String("line ")))
            brokeInsideAWord = true;
    // Compared both ways: overlong words must break, and ordinary ones must stay whole.
    EXPECT_EQ(brokeInsideAWord, c.breaksInsideAWord);
    EXPECT_EQ(view->verticalScrollBar()->isVisible(), c.scrolls);
    if (c.scrolls) {
        EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    }
}

TEST(LongTexts, AMessageOrQuestionOfAnyLengthKeepsItsButtonsOnTheScreen) {
    for (const LongText& c : kLongTexts)
        for (const MessageRequest* request : {&kInfo, &kConfirm}) {
            SCOPED_TRACE(std::string(c.name) + ", " + request->caption);
            MessageRequest r = *request;
            r.text = c.text;
            SeenBox seen;
            EXPECT_EQ(Show(r, seen,
                           [&](MessageDialog* b) {
                               ExpectWholeOnScreen(b, b->textView(), b->buttons(), c);
                               // The last button is OK for kInfo and No for kConfirm; clicking it
                               // shows that the box can still be answered.
                               b->buttons().back()->click();
                           }),
                      r.buttons.back());
        }
}

TEST(LongTexts, AskShowsItsWholePromptWithTheFieldAndButtonsOnTheScreen) {
    for (const LongText& c : kLongTexts) {
        SCOPED_TRACE(c.name);
        InputSeen seen;
        const auto answer = AskWith("c", c.text, "d", seen, [&](InputDialog* d) {
            // The prompt is the same kind of text view as a message, so one check serves both; the
            // edit field exists only here and is checked apart.
            ExpectWholeOnScreen(d, d->prompt(), {d->okButton(), d->cancelButton()}, c);
            const QRect screen = d->screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(QRect(d->edit()->mapToGlobal(QPoint(0, 0)), d->edit()->size())));
            d->okButton()->click();
        });
        EXPECT_EQ(answer, std::optional<std::string>("d"));
    }
}

TEST(LongTexts, AShortTextStaysOnOneLineWithoutAScrollBar) {
    SeenBox seen;
    Show(kInfo, seen, [](MessageDialog* b) {
        // Neither the tab nor the tags may split the text, so the list has a single entry.
        EXPECT_EQ(LaidOutLines(b->textView()), QStringList({QString::fromStdU16String(u"<b>not markup</b>\t\u00FC")}));
        EXPECT_FALSE(b->textView()->verticalScrollBar()->isVisible());
        b->buttons().front()->click();
    });
}

}  // namespace
}  // namespace qelvo::qt
