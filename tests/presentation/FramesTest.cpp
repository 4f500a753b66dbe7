#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fakes/Fakes.h"

namespace qelvo::test {
namespace {

// The window's log of pictures, with the frames where they came.
std::vector<std::string> Shown(const FakeWindow& w) {
    std::vector<std::string> out;
    std::size_t frame = 0;
    for (std::size_t i = 0; i <= w.changes.size(); ++i) {
        for (; frame < w.framesAfter.size() && w.framesAfter[frame] == i; ++frame) out.push_back("Frame");
        if (i < w.changes.size() && w.changes[i].find(".Picture=") != std::string::npos) out.push_back(w.changes[i]);
    }
    return out;
}

// Changes with nothing between them that waits share one frame, which comes before what
// must follow them; a wait, a sound or a box parts them.
TEST(Frames, ChangesShareAFrameUntilSomethingMustFollowThem) {
    struct Row {
        const char* script;
        std::vector<std::string> shown;
    };
    const Row rows[] = {
        {"PIC a.bmp | PIC b.bmp | TEXTPICT 2 hi | SET x 1 | READ 0.01\n",
         {"Image1.Picture=a.bmp", "Image2.Picture=b.bmp", "Frame"}},
        {"PIC a.bmp\nWAIT 0.01\nPIC b.bmp\nWAIT 0.01\n",
         {"Image1.Picture=a.bmp", "Frame", "Image2.Picture=b.bmp", "Frame"}},
        {"PIC a.bmp | PLAY tone.wav | PIC b.bmp | MESSAGE hi\n",
         {"Image1.Picture=a.bmp", "Frame", "Image2.Picture=b.bmp", "Frame"}},
        {"PIC a.bmp | STIM tone.wav\n", {"Image1.Picture=a.bmp", "Frame", "Frame"}},  // the sound's, then the READ's
        {"PIC a.bmp | PIC b.bmp\n", {"Image1.Picture=a.bmp", "Image2.Picture=b.bmp"}},  // the host shows what is left
    };
    for (const Row& row : rows) {
        Rig rig;
        for (const char* f : {"a.bmp", "b.bmp", "tone.wav"}) rig.folder.Write(f, "x");
        rig.state().sResponseTimeLimit = "0.01";
        rig.Run("FORMAT 2\n" + std::string(row.script));
        std::vector<std::string> shown = Shown(rig.window);
        EXPECT_EQ(shown, row.shown) << row.script;
    }
}

// The frame comes before the sound starts and before the box opens: in the monitor's order.
TEST(Frames, TheFrameIsShownBeforeTheSoundStartsAndTheBoxOpens) {
    Rig rig;
    rig.folder.Write("a.bmp", "x");
    rig.folder.Write("tone.wav", "x");
    rig.window.onShow = [&]() -> std::optional<std::int64_t> {
        rig.monitor.events.push_back("frame");
        return std::nullopt;
    };
    rig.Run("FORMAT 1\nPIC a.bmp | PLAY tone.wav\nPIC a.bmp | MESSAGE hi\n");
    std::vector<std::string> order;
    for (const std::string& e : rig.monitor.events)
        if (e == "frame" || e.rfind("sound-start", 0) == 0 || e.rfind("dialog-open", 0) == 0) order.push_back(e);
    EXPECT_EQ(order, (std::vector<std::string>{"frame", "sound-start tone.wav 0", "frame", "dialog-open hi 0"}));
}

// A READ after a change counts from the frame's onset, which lies before the moment the
// window said so; a READ with no onset (nothing changed) counts from the present moment.
TEST(Frames, ReadCountsFromTheFramesOnsetAndWaitLastsFromIt) {
    Rig rig;
    rig.clock.ms = 102;  // 102 ms: the window said the frame was shown 2 ms after its onset
    std::optional<std::int64_t> onset = 100'000;
    rig.window.onShow = [&] { return std::exchange(onset, std::nullopt); };
    rig.pump.At(600, [&] { rig.form->KeyPressed('a'); });
    rig.form->ReadUserResponse("5");
    EXPECT_EQ(rig.Var("RT"), "0.5");
    ASSERT_EQ(rig.monitor.readStarts.size(), 1u);
    EXPECT_EQ(rig.monitor.readStarts[0], 100'000);

    rig.clock.ms = 1002;
    onset = 1'000'000;
    rig.form->Wait("0.5");
    EXPECT_EQ(rig.clock.Microseconds(), 1'500'000);  // not 1'502'000

    rig.pump.At(1700, [&] { rig.form->KeyPressed('b'); });
    rig.form->ReadUserResponse("5");  // nothing was shown: from now
    EXPECT_EQ(rig.Var("RT"), "0.2");
    EXPECT_EQ(rig.monitor.readStarts.back(), 1'500'000);
}

}  // namespace
}  // namespace qelvo::test
