#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "walk/LiteralMedia.h"
#include "fakes/FakeAudio.h"
#include "fakes/Fakes.h"

namespace qelvo::test {
namespace {

std::vector<std::string> Strings(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> s;
    for (const auto& p : paths) s.push_back(p.generic_string());
    return s;
}

using Names = std::vector<std::string>;

TEST(LiteralMedia, PicturesAndSoundsNamedByLiteralNamesAreFoundAsTheCommandsWouldOpenThem) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows matches letter case itself: names come back as written";
#endif
    TempFolder folder;
    for (const char* f : {"a.bmp", "pics/b.bmp", "pics/c.bmp", "guarded.bmp", "yes.bmp", "no.bmp", "x.wav", "snd/y.wav",
                          "z.wav", "i.wav", "loop.wav", "db.wav", "v.bmp", "w.bmp"})
        folder.Write(f, "");
    folder.Write("main.lst",
                 "PICTURE a.bmp\r"
                 "PIC B.BMP 2 pics\r"               // case-blind, with its folder item
                 "PICT pics\\c.bmp|pic a.bmp\r"     // Windows separators; a repeat is listed once
                 "PICTURE missing.bmp\r"            // not there: nothing to read
                 "PICTURE %stim\r"                  // built from a variable
                 "PICTURE v.bmp %box pics\r"        // folder item after a variable: unknown
                 "PICTURE w.bmp 2 %dir\r"
                 "IF %n > 1 THEN PICTURE guarded.bmp\r"
                 "IFYES PICTURE yes.bmp|IFNO THEN PICT no.bmp\r"
                 "PLAY y.wav snd/\r"                // the prefix comes first
                 "STIM x.wav|INSTRUCT i.wav|SIG x.wav\r"
                 "DXSOUND loop.wav /LOOP /DB -6 /LEFT z.wav /PLAY\r"
                 "DXSOUND /DB db.wav\r"             // the value of /DB is no file
                 "TEXT PICTURE.bmp a.bmp\r");
    const LiteralMedia m = FindLiteralMedia("main.lst");
    EXPECT_EQ(Strings(m.pictures), (Names{"a.bmp", "pics/b.bmp", "pics/c.bmp", "guarded.bmp", "yes.bmp", "no.bmp"}));
    EXPECT_EQ(Strings(m.sounds), (Names{"snd/y.wav", "x.wav", "i.wav", "loop.wav", "z.wav"}));
}

TEST(LiteralMedia, ScriptsReachedByLiteralGotoAndCallAreWalkedOnceEach) {
    TempFolder folder;
    for (const char* f : {"m.bmp", "s.bmp", "t.bmp", "hidden.bmp", "s.wav"}) folder.Write(f, "");
    folder.Write("main.lst", "PICTURE m.bmp\rCALL Run sub.lst 1 2\rGOTO . %next\rCALL . SUB.LST\rGOTO x nowhere.lst\r");
    folder.Write("sub.lst", "PICTURE s.bmp\nPLAY s.wav\nGOTO Top tail.lst\nCALL . main.lst\n");  // back to main: no loop
    folder.Write("tail.lst", std::string("PICTURE t.bmp\r\n\x1aPICTURE hidden.bmp\r"));  // 0x1A ends the file
    folder.Write("other.lst", "PICTURE hidden.bmp\r");  // named by no literal name
    const LiteralMedia m = FindLiteralMedia("main.lst");
    EXPECT_EQ(Strings(m.pictures), (Names{"m.bmp", "s.bmp", "t.bmp"}));
    EXPECT_EQ(Strings(m.sounds), (Names{"s.wav"}));
}

TEST(LiteralMedia, MissingScriptsAndEmptyNamesGiveNothing) {
    TempFolder folder;
    EXPECT_TRUE(FindLiteralMedia("none.lst").pictures.empty());
    EXPECT_TRUE(FindLiteralMedia("").pictures.empty());
}

TEST(LiteralMedia, EveryRunHandsItsMediaToThePortsBeforeTheFirstCommand) {
    Rig rig;
    rig.folder.Write("face.bmp", "BM");
    rig.folder.Write("tone.wav", "");
    rig.Run("PICTURE face.bmp\rPLAY tone.wav\r");
    ASSERT_EQ(rig.window.preloads.size(), 1u);
    EXPECT_EQ(Strings(rig.window.preloads[0]), (Names{"face.bmp"}));
    EXPECT_EQ(Strings(rig.player.preloaded), (Names{"tone.wav"}));
    // The next run asks again: the files may have changed in between.
    rig.Run("PICTURE face.bmp\r");
    EXPECT_EQ(rig.window.preloads.size(), 2u);
}

}  // namespace
}  // namespace qelvo::test
