// Window events reach the form's handlers; an error inside one is shown, never thrown
// into the toolkit's event loop.
#include <gtest/gtest.h>

#include "fakes/Fakes.h"
#include "platform/ScriptError.h"
#include "adapters/qt/WindowEvents.h"

namespace qelvo::qt {
namespace {

TEST(WindowEventsGuard, AnErrorInsideAHandlerIsShownAndGoesNoFurther) {
    qelvo::test::Rig rig;
    FormEvents events{*rig.form};
    // A response that needs a new variable in a full store; the box that says so fails
    // (as a platform dialog can): the handler throws.
    for (int i = rig.state().nUserVariableCount + 1; i <= 4000; ++i)
        rig.form->SetUserVariable("set V" + std::to_string(i));
    rig.state().bAwaitingResponse = true;
    bool failed = false;
    rig.dialogs.onShow = [&](const MessageRequest&) {
        if (failed) return;
        failed = true;
        throw ScriptError("The dialog could not be shown");
    };

    EXPECT_NO_THROW(events.ImageClick(2));
    ASSERT_FALSE(rig.dialogs.shown.empty());
    const auto& box = rig.dialogs.shown.back();
    EXPECT_EQ(box.kind, DialogKind::Error);
    EXPECT_NE(box.text.find("The dialog could not be shown"), std::string::npos);
    EXPECT_EQ(rig.Var("R"), "2");  // what was recorded before the error stays
}

}  // namespace
}  // namespace qelvo::qt
