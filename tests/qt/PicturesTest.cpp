#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>

#include "fakes/Fakes.h"
#include "platform/ScriptError.h"
#include "platform/qt/MainWindow.h"
#include "platform/qt/PictureFile.h"
#include "qt/MetafileBuilder.h"
#include "qt/QtTestSupport.h"

namespace qelvo::qt {
namespace {

namespace fs = std::filesystem;
using test::FilledRect;
using test::PictureFixture;

QColor At(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }

struct RasterCase {
    const char* file;
    QColor colour;
    int tolerance;  // JPEG is lossy
};

class RasterPictures : public testing::TestWithParam<RasterCase> {};

TEST_P(RasterPictures, LoadIntoAPictureBoxStretchedToIt) {
    const RasterCase& c = GetParam();
    MainWindow w;
    w.SetGeometry(Control::Image2, Geometry::Width, 100);
    w.SetGeometry(Control::Image2, Geometry::Height, 60);
    w.SetVisible(Control::Image2, true);
    w.LoadPicture(Control::Image2, PictureFixture(c.file));
    const QImage shot = w.Image(2)->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(100, 60));
    for (QPoint p : {QPoint(0, 0), QPoint(50, 30), QPoint(99, 59)}) {
        const QColor got = At(shot, p.x(), p.y());
        EXPECT_NEAR(got.red(), c.colour.red(), c.tolerance) << c.file;
        EXPECT_NEAR(got.green(), c.colour.green(), c.tolerance) << c.file;
        EXPECT_NEAR(got.blue(), c.colour.blue(), c.tolerance) << c.file;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RasterPictures,
                         testing::Values(RasterCase{"green.bmp", QColor(10, 200, 30), 0},
                                         RasterCase{"red.png", QColor(200, 20, 40), 0},
                                         RasterCase{"RED-UPPER.PNG", QColor(200, 20, 40), 0},
                                         RasterCase{"blue.ico", QColor(20, 40, 220), 0},
                                         RasterCase{"yellow.jpg", QColor(250, 250, 0), 6},
                                         RasterCase{"magenta.gif", QColor(255, 0, 255), 0}));

TEST(PictureStretching, BitmapsAreScaledPixelByPixelWithoutBlending) {
    // A 2 x 1 bitmap, black then white, on 100 x 10: two hard halves, no grey between.
    const Picture p = Picture::Load(PictureFixture("halves.bmp"));
    const QImage img = p.Rendered(QSize(100, 10));
    ASSERT_EQ(img.size(), QSize(100, 10));
    for (int x = 0; x < 100; ++x) {
        const QColor expected = x < 50 ? QColor(Qt::black) : QColor(Qt::white);
        EXPECT_EQ(At(img, x, 5), expected) << x;
    }
}

class Metafiles : public testing::Test {
protected:
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path p = folder.path() / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    qelvo::test::TempFolder folder;
    const std::vector<FilledRect> halves = {{0, 0, 20, 30, {10, 200, 30}}, {20, 0, 40, 30, {123, 45, 67}}};
};

TEST_F(Metafiles, WindowsMetafilesKeepTheirExactColours) {
    const Picture p = Picture::Load(Write("two.wmf", test::MakeWmf(40, 30, halves)));
    EXPECT_EQ(p.NativeSize(), QSize(40, 30));
    const QImage img = p.Rendered(QSize(200, 90));
    ASSERT_EQ(img.size(), QSize(200, 90));
    EXPECT_EQ(At(img, 20, 45), QColor(10, 200, 30));
    EXPECT_EQ(At(img, 180, 45), QColor(123, 45, 67));
}

// Its own size is only drawn to see that it can be drawn; at 16000 x 16000 that took
// gigabytes and ended in a refusal.
TEST_F(Metafiles, AWindowsMetafileThatSaysItIsHugeIsDrawnAtItsBoxSize) {
    const Picture p = Picture::Load(Write("huge.wmf", test::MakeWmf(16000, 12000, {{0, 0, 8000, 12000, {10, 200, 30}}})));
    EXPECT_EQ(p.NativeSize(), QSize(16000, 12000));
    const QImage img = p.Rendered(QSize(200, 90));
    ASSERT_EQ(img.size(), QSize(200, 90));
    EXPECT_EQ(At(img, 50, 45), QColor(10, 200, 30));
}

TEST_F(Metafiles, EnhancedMetafilesKeepTheirExactColours) {
    const Picture p = Picture::Load(Write("TWO.EMF", test::MakeEmf(40, 30, halves)));
    const QImage img = p.Rendered(QSize(200, 90));
    ASSERT_EQ(img.size(), QSize(200, 90));
    EXPECT_EQ(At(img, 20, 45), QColor(10, 200, 30));
    EXPECT_EQ(At(img, 180, 45), QColor(123, 45, 67));
}

TEST_F(Metafiles, AMetafileInAPictureBoxIsDrawnAtTheBoxSize) {
    MainWindow w;
    w.SetGeometry(Control::Image1, Geometry::Width, 80);
    w.SetGeometry(Control::Image1, Geometry::Height, 60);
    w.SetVisible(Control::Image1, true);
    w.LoadPicture(Control::Image1, Write("two.wmf", test::MakeWmf(40, 30, halves)));
    const QImage shot = w.Image(1)->grab().toImage();
    EXPECT_EQ(At(shot, 5, 30), QColor(10, 200, 30));
    EXPECT_EQ(At(shot, 75, 30), QColor(123, 45, 67));
}

TEST_F(Metafiles, DamagedMetafilesAreRefusedNamingTheFile) {
    const std::string wmf = test::MakeWmf(40, 30, halves);
    const std::string emf = test::MakeEmf(40, 30, halves);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.wmf", ""},
        {"header-only.wmf", wmf.substr(0, 22)},
        {"garbage.wmf", std::string(200, '\x7f')},
        {"empty.emf", ""},
        {"garbage.emf", std::string(200, '\x7f')},
        {"bmp-named.emf", "BM" + std::string(60, '\0')},
    };
    for (const auto& c : cases) {
        const fs::path p = Write(c.name, c.bytes);
        try {
            Picture::Load(p);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos) << e.what();
        }
    }
}

// Scripts and their files come from Windows: a name in Windows-1252 bytes that the core
// found must also be the file that is read.
TEST_F(Metafiles, NamesThatAreNotUtf8AreReadByTheirOwnBytes) {
    fs::copy_file(PictureFixture("red.png"), folder.path() / "caf\xe9.png");
    const Picture raster = Picture::Load(folder.path() / "caf\xe9.png");
    EXPECT_EQ(At(raster.Rendered(QSize(4, 4)), 1, 1), QColor(200, 20, 40));
    const Picture wmf = Picture::Load(Write("\xc4pfel.wmf", test::MakeWmf(40, 30, halves)));
    EXPECT_EQ(At(wmf.Rendered(QSize(40, 30)), 30, 15), QColor(123, 45, 67));
}

TEST(PictureErrors, UnreadableFilesThrowNamingTheFileAndLeaveTheBox) {
    qelvo::test::TempFolder folder;
    fs::copy_file(PictureFixture("red.png"), folder.path() / "red.tif");
    MainWindow w;
    w.LoadPicture(Control::Image1, PictureFixture("red.png"));
    const QImage before = w.Image(1)->picture().Rendered(QSize(4, 4));
    for (const fs::path& p : {PictureFixture("truncated.png"), PictureFixture("text.bmp"),
                              PictureFixture("missing.bmp"), folder.path() / "red.tif"}) {
        try {
            w.LoadPicture(Control::Image1, p);
            ADD_FAILURE() << p << " was accepted";
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(w.Image(1)->picture().Rendered(QSize(4, 4)), before);
}

}  // namespace
}  // namespace qelvo::qt
