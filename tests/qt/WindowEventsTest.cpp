// Window events reach the form's handlers; an error inside one is shown, never thrown
// into the toolkit's event loop.
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/Fakes.h"
#include "platform/qt/WindowEvents.h"

namespace qelvo::qt {
namespace {

TEST(WindowEventsGuard, AnErrorInsideAHandlerIsShownAndGoesNoFurther) {
    qelvo::test::Rig rig;
    FormEvents events{*rig.form};
    // A response that needs a new variable in a full store; Abort then writes the
    // event log, which cannot be written: the handler throws.
    for (int i = rig.state().nUserVariableCount + 1; i <= 4000; ++i)
        rig.form->SetUserVariable("set V" + std::to_string(i));
    std::filesystem::create_directory(rig.folder.path() / "TonvikEventLog.txt");
    rig.state().nTroubleshooting = 1;
    rig.form->EventLog("held");
    rig.state().bAwaitingResponse = true;
    rig.dialogs.answers.push_back(DialogButton::Abort);

    EXPECT_NO_THROW(events.ImageClick(2));
    ASSERT_FALSE(rig.dialogs.shown.empty());
    const auto& box = rig.dialogs.shown.back();
    EXPECT_EQ(box.kind, DialogKind::Error);
    EXPECT_NE(box.text.find("TonvikEventLog.txt"), std::string::npos);
    EXPECT_EQ(rig.Var("R"), "2");  // what was recorded before the error stays
}

}  // namespace
}  // namespace qelvo::qt
