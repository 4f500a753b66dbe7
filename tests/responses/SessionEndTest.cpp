/*
 * Runs short scripts on the fakes and checks which SessionEnd value the interpreter state holds
 * afterwards. Keys, window closings and dialog answers are arranged before the run and take effect
 * while the script waits or shows a box. A script that simply runs out of lines leaves the value
 * at None.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fakes/Fakes.h"

namespace qelvo::test {
namespace {

using End = InterpreterState::SessionEnd;

// Gives the value as text so that a failed EXPECT_STREQ prints a name.
const char* Name(End e) {
    switch (e) {
        case End::None: return "None";
        case End::Completed: return "Completed";
        case End::Halted: return "Halted";
        case End::Aborted: return "Aborted";
        case End::Signal: return "Signal";
    }
    return "?";
}

// The program's exit status is chosen from the way the session ended; each way is
// noted where it happens, and the first one holds.
TEST(SessionEnd, EachWayOfEndingIsNotedWhereItHappens) {
    struct Row {
        const char* what;
        const char* script;
        std::function<void(Rig&)> arrange;
        End expected;
    } const rows[] = {
        {"script ran to its end", "SET a 1\n", nullptr, End::None},
        {"HALT", "SET a 1\nHALT\nSET b 1\n", nullptr, End::Completed},
        {"halt key during a READ", "READ\n", [](Rig& r) { r.pump.After(100, [&r] { r.form->KeyPressed('_'); }); },
         End::Halted},
        {"window closed during a WAIT", "WAIT 5\n", [](Rig& r) { r.pump.After(100, [&r] { r.window.Close(); }); },
         End::Halted},
        {"Abort in an error box", "CALL missing.lst\nSET b 1\n",
         [](Rig& r) { r.dialogs.answers.push_back(DialogButton::Abort); }, End::Aborted},
        {"Ignore in an error box goes on", "CALL missing.lst\nSET b 1\n",
         [](Rig& r) { r.dialogs.answers.push_back(DialogButton::Ignore); }, End::None},
        {"run-ending error", "SAVE out.txt x\n",
         [](Rig& r) { std::filesystem::create_directory(r.folder.path() / "out.txt"); }, End::Aborted},
        {"the halt key, then Abort: still halted", "READ\nCALL missing.lst\n",
         [](Rig& r) {
             // Both endings happen within one pump callback, key first: Halted is noted, and the
             // Abort that follows must not replace it.
             r.pump.After(100, [&r] {
                 r.form->KeyPressed('_');
                 r.form->MessageAbortIgnore("late");
             });
             r.dialogs.answers.push_back(DialogButton::Abort);
         },
         End::Halted},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row needs a fresh Rig, because an end noted by an earlier row would hold.
        Rig rig;
        if (row.arrange) row.arrange(rig);
        rig.Run(row.script);
        EXPECT_STREQ(Name(rig.state().sessionEnd), Name(row.expected));
    }
}

// The finished script leaves None, so the closing is the first end noted. It counts as Completed
// here, whereas the same closing during a WAIT gives Halted.
TEST(SessionEnd, ClosingTheWindowWhenNoRunIsGoingOnIsAnOrdinaryEnd) {
    Rig rig;
    rig.Run("SET a 1\n");
    rig.window.Close();
    EXPECT_EQ(rig.state().sessionEnd, End::Completed);
}

}  // namespace
}  // namespace qelvo::test
