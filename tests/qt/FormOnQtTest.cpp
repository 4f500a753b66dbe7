// The interpreter on the real window: events made with QTest must reach its handlers
// and come out as responses.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <initializer_list>

#include "engine/ScriptSelect.h"
#include "fakes/Fakes.h"
#include "adapters/qt/InputArrivals.h"
#include "adapters/qt/MainWindow.h"
#include "adapters/qt/QtApplication.h"
#include "adapters/qt/QtClock.h"
#include "adapters/qt/QtDialogs.h"
#include "adapters/qt/QtPump.h"
#include "adapters/qt/WindowEvents.h"
#include "qt/QtTestSupport.h"

namespace qelvo::qt {
namespace {

// Members are built from top to bottom and destroyed in reverse, so the order matters: the dialogs
// need the window, the form needs the ports above it, and the events need the form. Window,
// dialogs, pump and clock are the real adapters, while sound, auxiliary devices and shell are
// fakes.
struct QtRig {
    qelvo::test::TempFolder folder;
    MainWindow window;
    QtDialogs dialogs{&window};
    QtPump pump;
    QtClock clock;
    qelvo::test::FakeSoundPlayer player;
    qelvo::test::FakeAuxDevices aux;
    qelvo::test::FakeSoundDevice sound;
    qelvo::test::FakeShell shell;
    TformQelvoscript1 form{Ports{window, dialogs, pump, clock, player, aux, sound, shell}};
    FormEvents events{form};

    // The events are attached before FormCreate and show, so nothing the window reports while it
    // opens is missed. Waiting for exposure matters because the tests send input straight after
    // construction. A failed wait is noted with EXPECT, since ASSERT returns from its function and
    // cannot be used in a constructor.
    QtRig() {
        window.SetEvents(&events);
        form.FormCreate();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The events object is declared after the window and so dies first; without this the window
    // would hold a dangling pointer while it is torn down.
    ~QtRig() { window.SetEvents(nullptr); }
    // Slots count from 1 up to and including nUserVariableCount. The match is exact, so callers
    // pass the stored upper-case name. "<unset>" tells a variable that was never made from one
    // that holds an empty value.
    std::string Var(const std::string& name) {
        const auto& s = form.state;
        for (int i = 1; i <= s.nUserVariableCount; ++i)
            if (s.UserVariableNames[static_cast<std::size_t>(i)] == name) return s.UserVariableValues[static_cast<std::size_t>(i)];
        return "<unset>";
    }
    // The parser takes its line from the state, not from an argument. The call returns when the
    // command is done, so a test must arrange the input for READ or for a box beforehand.
    void Command(const std::string& c) {
        form.state.sCommand = c;
        form.CommandParser();
    }
};

TEST(FormOnQt, AKeyDuringReadIsTheResponse) {
    QtRig rig;
    rig.Command("FORMAT 1");
    // Queued before READ because READ holds this thread; the timer fires while READ lets Qt handle
    // events.
    QTimer::singleShot(30, [&] { QTest::keyClick(&rig.window, Qt::Key_A); });
    rig.Command("READ 5");
    EXPECT_EQ(rig.Var("R"), "A");
    // RESPONSE keeps the kind, the character as typed and its code (97 is "a"), while R holds the
    // upper-case form.
    EXPECT_EQ(rig.Var("RESPONSE"), "k a 97");
    EXPECT_NE(rig.Var("RT"), "<unset>");
}

TEST(FormOnQt, ClickOnAPictureAndPressOnAChoiceBoxAreResponses) {
    QtRig rig;
    rig.Command("FORMAT 2");
    QTimer::singleShot(20, [&] { QTest::mouseClick(rig.window.Image(2), Qt::LeftButton); });
    rig.Command("READ 5");
    EXPECT_EQ(rig.Var("RESPONSE"), "m 2");

    rig.Command("TEXTPICT 1 choice");
    ASSERT_TRUE(rig.window.ChoiceBox(1)->isVisible());
    // A press without a release is enough for a choice box, where the picture above got a full
    // click.
    QTimer::singleShot(20, [&] { QTest::mousePress(rig.window.ChoiceBox(1), Qt::LeftButton); });
    rig.Command("READ 5");
    EXPECT_EQ(rig.Var("R"), "1");
    EXPECT_EQ(rig.Var("RESPONSE"), "t 1");
}

TEST(FormOnQt, TheLayoutFillsTheScreenTheWindowShows) {
    QtRig rig;
    rig.Command("FORMAT 4");
    const QRect screen = rig.window.screen()->geometry();
    EXPECT_EQ(rig.window.geometry(), screen);
    // Picture 4 takes the lower right quarter: on a 1920 by 1080 screen its corner is at 960,540
    // and its size is 960 by 540.
    EXPECT_EQ(rig.window.Image(4)->geometry(), QRect(screen.width() / 2, screen.height() / 2, screen.width() / 2, screen.height() / 2));
    rig.Command("FORMAT SCRIPTSELECT");
    EXPECT_EQ(rig.window.GetGeometry(Control::Form, Geometry::Width), 660);
    EXPECT_EQ(rig.window.GetGeometry(Control::Form, Geometry::Height), 400);
    EXPECT_TRUE(rig.window.ControlWidget(Control::btnStart)->isVisible());
}

TEST(FormOnQt, MessageYesNoAndAskShowRealBoxes) {
    QtRig rig;
    QString caption, text;
    {
        // The command below blocks in the box, so the answer has to come from this callback.
        // Caption and text are copied out while the box is still open. The inner scope ends this
        // answerer before the next box needs its own.
        test::ModalAnswerer answer([&](QWidget* modal) {
            auto* box = qobject_cast<MessageDialog*>(modal);
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        // #13 in the script text becomes a line break in the box.
        rig.Command("MESSAGE \"two#13lines\"");
    }
    EXPECT_EQ(caption, QStringLiteral("Information"));
    EXPECT_EQ(text, QStringLiteral("two\nlines"));
    {
        test::ModalAnswerer answer([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        rig.Command("YESNO \"Go on?\"");
    }
    EXPECT_EQ(rig.Var("YESNO"), "no");
    {
        test::ModalAnswerer answer([](QWidget* modal) {
            auto* d = qobject_cast<InputDialog*>(modal);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("May I ask..."));
            QTest::keyClicks(d->edit(), "red,  green");
            d->okButton()->click();
        });
        rig.Command("ASK");
    }
    // The comma and the two spaces typed between the words come out as one space.
    EXPECT_EQ(rig.Var("ASK"), "red green");
}

TEST(FormOnQt, AScriptWhoseNameIsNotUtf8IsPreviewedAndStartedByItsOwnBytes) {
    QtRig rig;
    // \xFC is a single byte that is not valid UTF-8. The escape ends there because "n" is no hex
    // digit.
    rig.folder.Write("gr\xFCn.lst", "SAVE out.txt started\r\nHALT\r\n");
    const std::string folder = std::filesystem::current_path().string();
    rig.window.SetFileListDirectory(folder);
    ASSERT_EQ(rig.window.fileList()->count(), 1);
    EXPECT_EQ(rig.window.fileList()->item(0)->text(), QString::fromStdU16String(u"gr\u00FCn.lst"));
    rig.window.fileList()->setCurrentRow(0);
    rig.form.FileListBox1Click();
    // The list shows a decoded name, but the path must keep the original byte: a name rebuilt from
    // the shown text as UTF-8 would point to another file.
    EXPECT_EQ(rig.form.state.sScriptFileName, folder + "/gr\xFCn.lst");
    const std::vector<QString>& shown = rig.window.Lines(Control::mmoPreview).lines;
    // The size is asserted first because the next lines index into the vector. The path stands at
    // index 1 and the script's first line at index 3.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[1], QString::fromStdString(folder) + QString::fromStdU16String(u"/gr\u00FCn.lst"));
    EXPECT_EQ(shown[3], QStringLiteral("SAVE out.txt started"));
    rig.form.btnStartClick();
    // The output file proves that the script was opened and run, not just listed.
    EXPECT_TRUE(rig.folder.Exists("out.txt"));
}

TEST(FormOnQt, ADriveThatIsNotAvailableIsReportedAndTheDriveListGoesBack) {
    QtRig rig;
    const std::string drive = rig.window.SelectedDrive(), folderBefore = rig.window.DirectoryListPath();
    QString text;
    {
        test::ModalAnswerer answer([&](QWidget* modal) {
            auto* box = qobject_cast<MessageDialog*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            box->defaultButton()->click();
        });
        rig.window.driveCombo()->addItem(QStringLiteral("/qelvo-no-such-drive"), QByteArray("/qelvo-no-such-drive"));
        // Selecting the new entry is what opens the box, so the answerer must already exist. It
        // closes the box by its default button, and the list is compared with the values saved at
        // the start.
        rig.window.driveCombo()->setCurrentIndex(rig.window.driveCombo()->count() - 1);
    }
    EXPECT_EQ(text, QStringLiteral("disk /qelvo-no-such-drive: is not available"));
    EXPECT_EQ(rig.window.SelectedDrive(), drive);
    EXPECT_EQ(rig.window.DirectoryListPath(), folderBefore);
}

TEST(FormOnQt, TabToNoAndEnterAnswersNo) {
    QtRig rig;
    {
        // Tab moves the focus from Yes to No, and Enter then presses the focused button.
        test::ModalAnswerer answer([](QWidget* modal) { test::TypeIntoBox(modal, {Qt::Key_Tab, Qt::Key_Return}); });
        rig.Command("YESNO \"Go on?\"");
    }
    EXPECT_EQ(rig.Var("YESNO"), "no");
}

// The error box of an unknown layout: Esc and its close button go on as Ignore does.
TEST(FormOnQt, EscOrClosingTheErrorBoxGoesOnAsIgnore) {
    const std::function<void(QWidget*)> ways[] = {
        [](QWidget* modal) { test::TypeIntoBox(modal, {Qt::Key_Escape}); },
        [](QWidget* modal) { modal->close(); },
    };
    for (const auto& way : ways) {
        // A new rig for each way, so the first error box cannot affect the state checked after the
        // second.
        QtRig rig;
        bool closed = false;
        {
            test::ModalAnswerer answer([&](QWidget* modal) {
                way(modal);
                // Noted before the fallback below closes the box by force, so a way that did not
                // work still fails the test.
                closed = !modal->isVisible();
                if (!closed) static_cast<QDialog*>(modal)->done(-1);  // fail, do not hang
            });
            rig.Command("FORMAT XY");
        }
        EXPECT_TRUE(closed);
        EXPECT_TRUE(rig.form.state.bRunning);
        EXPECT_TRUE(rig.window.isVisible());
    }
}

// The subject's input reaches a result file in one encoding: a typed answer as a key is.
TEST(FormOnQt, ATypedAnswerAndAKeyAreStoredInTheSameBytes) {
    QtRig rig;
    rig.Command("FORMAT 1");
    {
        test::ModalAnswerer answer([](QWidget* modal) {
            auto* d = qobject_cast<InputDialog*>(modal);
            ASSERT_NE(d, nullptr);
            d->edit()->insert(QString::fromStdU16String(u"B\u00E4r \u0416"));
            d->okButton()->click();
        });
        rig.Command("ASK Name?");
    }
    QTimer::singleShot(20, [&] {
        // Key_unknown leaves the text as the sole carrier of the character, so the result depends
        // on how the text is encoded.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromStdU16String(u"\u00E4"));
        QApplication::sendEvent(&rig.window, &key);
    });
    rig.Command("READ 5");
    rig.Command("SAVE out.txt %ask %R");
    EXPECT_EQ(rig.folder.Read("out.txt"), "B\xE4r\t?\t\xE4\t\r\n");  // the answer is two fields
}

// A key that reached the program 150 ms before it was handled: timed at its arrival, but
// at level 2 its trace box stands 400 ms before the response is taken, and that counts.
TEST(FormOnQt, TheKeysTraceBoxCountsInRtAndArrivalTimingHoldsBelowIt) {
    auto* app = qobject_cast<QtApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        QtRig rig;
        InputArrivals arrivals;
        app->TimeInputWith(&arrivals, &rig.clock);
        rig.Command("FORMAT 1");
        // Made now, so that no trace box for a new variable comes at level 2.
        for (const char* name : {"RT", "RESPONSE"}) rig.Command(std::string("SET ") + name + " 0");
        rig.form.state.nTroubleshooting = level;
        QString boxText;
        test::ModalAnswerer answer([&](QWidget* modal) {
            auto* box = qobject_cast<MessageDialog*>(modal);
            ASSERT_NE(box, nullptr);
            boxText = box->text();
            // The timer lets the box stand for 400 ms without blocking it; with the box as
            // context, the click is dropped if the box is gone by then.
            QTimer::singleShot(400, box, [box] { box->buttons().front()->click(); });
        });
        QTimer::singleShot(20, [&] {
            // The code 38 and the time 4242 must equal those of the key event below, since the
            // look-up finds the arrival by them.
            arrivals.Record(InputArrivals::Kind::Key, 38, 4242, rig.clock.Microseconds());
            QTest::qSleep(150);  // the program was busy when the key came
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0, QStringLiteral("a"));
            key.setTimestamp(4242);
            QApplication::sendEvent(&rig.window, &key);
        });
        rig.Command("READ");
        // Unhooked before arrivals and the rig's clock leave scope, as the application outlives
        // both.
        app->TimeInputWith(nullptr, nullptr);
        const double rt = std::stod(rig.Var("RT"));
        EXPECT_EQ(rig.Var("RESPONSE"), "k a 97");
        if (level == 1) {
            EXPECT_TRUE(boxText.isEmpty());
            // RT is in seconds. The key arrives about 20 ms into READ, so RT is near 0.02; timed
            // at its handling it would be at least 0.15.
            EXPECT_LT(rt, 0.15) << "timed at the arrival, not at the handling";
        } else {
            EXPECT_EQ(boxText, QStringLiteral("key pressed:\n\"a\" #97"));
            // 150 ms of delay and 400 ms of box make 0.55, the least RT can be here.
            EXPECT_GE(rt, 0.55) << "the box's time is part of RT";
        }
    }
}

TEST(FormOnQt, TheHaltKeyClosesTheWindow) {
    QtRig rig;
    rig.Command("FORMAT 1");
    QTimer::singleShot(20, [&] { QTest::keyClick(&rig.window, '_'); });
    rig.Command("READ 5");
    EXPECT_FALSE(rig.form.state.bRunning);
    EXPECT_FALSE(rig.window.isVisible());
    // The halting key is still stored as the response before the program stops.
    EXPECT_EQ(rig.Var("R"), "_");
}

}  // namespace
}  // namespace qelvo::qt
