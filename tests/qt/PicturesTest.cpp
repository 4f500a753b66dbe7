#include <gtest/gtest.h>

#include <cmath>

#include <QTest>
#include <filesystem>
#include <fstream>

#include "fakes/Fakes.h"
#include "platform/ScriptError.h"
#include "adapters/qt/MainWindow.h"
#include "adapters/qt/PictureFile.h"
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

// A 24-bit bitmap as a file holds it: rows padded to four bytes, bottom row first unless
// the height is negative.
QByteArray Bitmap24(int width, int height, const std::vector<std::uint32_t>& rgb, int header = 40) {
    const int rows = height < 0 ? -height : height;
    const int stride = (width * 3 + 3) / 4 * 4;
    QByteArray b;
    const auto le = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const std::uint32_t offset = 14 + static_cast<std::uint32_t>(header);
    b.append("BM");
    le(offset + static_cast<std::uint32_t>(stride * rows), 4);
    le(0, 4);
    le(offset, 4);
    le(static_cast<std::uint32_t>(header), 4);
    le(static_cast<std::uint32_t>(width), 4);
    le(static_cast<std::uint32_t>(height), 4);
    le(1, 2);
    le(24, 2);
    le(0, 4);
    le(static_cast<std::uint32_t>(stride * rows), 4);
    le(2835, 4);
    le(2835, 4);
    le(0, 4);
    le(0, 4);
    while (b.size() < static_cast<qsizetype>(offset)) b.append('\0');
    for (int r = 0; r < rows; ++r) {
        const int y = height < 0 ? r : rows - 1 - r;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = rgb[static_cast<std::size_t>(y * width + x)];
            b.append(static_cast<char>(c & 0xFF));
            b.append(static_cast<char>((c >> 8) & 0xFF));
            b.append(static_cast<char>((c >> 16) & 0xFF));
        }
        for (int k = width * 3; k < stride; ++k) b.append('\x5A');  // padding is no pixel
    }
    return b;
}

// The one-pass decoding of plain bitmaps gives exactly the general reader's pixels, for
// every row padding, both row orders and the larger headers; other kinds are left to it.
TEST(PlainBitmaps, DecodeToTheGeneralReadersPixels) {
    struct Case {
        int width, height, header;
    } cases[] = {{1, 1, 40}, {3, 2, 40}, {5, 3, 40}, {6, -4, 40}, {7, 5, 108}, {2, -3, 124}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", header " + std::to_string(c.header));
        std::vector<std::uint32_t> rgb;
        for (int i = 0; i < c.width * std::abs(c.height); ++i) rgb.push_back(static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF);
        const QByteArray file = Bitmap24(c.width, c.height, rgb, c.header);
        const QImage fast = DecodePlainBitmap(file);
        ASSERT_FALSE(fast.isNull());
        const QImage general = QImage::fromData(file, "BMP").convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(fast.size(), general.size());
        EXPECT_EQ(fast.format(), QImage::Format_RGB32);
        for (int y = 0; y < fast.height(); ++y)
            for (int x = 0; x < fast.width(); ++x) {
                ASSERT_EQ(fast.pixel(x, y), general.pixel(x, y)) << x << "," << y;
                ASSERT_EQ(fast.pixel(x, y), 0xFF000000u | rgb[static_cast<std::size_t>(y * c.width + x)]);
            }
    }
    // Cut short, compressed, of another depth or no bitmap at all: not taken.
    const QByteArray whole = Bitmap24(4, 4, std::vector<std::uint32_t>(16, 0x123456));
    QByteArray other = whole;
    other[28] = 32;
    QByteArray rle = whole;
    rle[30] = 1;
    for (const QByteArray& refused : {whole.left(whole.size() - 1), other, rle, QByteArray("BM"), QByteArray()})
        EXPECT_TRUE(DecodePlainBitmap(refused).isNull());
}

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

// Each source pixel is coded in its colour (red = column, green = row), so the shares of
// the target can be counted back.
QImage CodedImage(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x, y, 77));
    return img;
}

// Shares of the source columns (or rows) along one line of the target.
std::vector<int> Shares(const QImage& out, int sourceCount, bool columns) {
    std::vector<int> shares(static_cast<std::size_t>(sourceCount), 0);
    const int n = columns ? out.width() : out.height();
    for (int i = 0; i < n; ++i) {
        const QRgb px = columns ? out.pixel(i, 0) : out.pixel(0, i);
        ++shares[static_cast<std::size_t>(columns ? qRed(px) : qGreen(px))];
    }
    return shares;
}

// Exact multiples give k each; otherwise the shares are the floor or the ceiling and the
// running total never strays a pixel from the ideal, so the larger ones are spread evenly.
void ExpectEvenShares(const std::vector<int>& shares, int target) {
    const int source = static_cast<int>(shares.size());
    long total = 0;
    for (int s = 0; s < source; ++s) {
        const int share = shares[static_cast<std::size_t>(s)];
        EXPECT_TRUE(share == target / source || share == (target + source - 1) / source) << "pixel " << s << ": " << share;
        total += share;
        const double ideal = static_cast<double>(target) * (s + 1) / source;
        EXPECT_LT(std::abs(static_cast<double>(total) - ideal), 1.0) << "after pixel " << s;
    }
    EXPECT_EQ(total, target);
}

TEST(PictureStretching, EverySourcePixelGetsAnEvenShareOfTheBox) {
    const struct {
        QSize picture, box;
    } cases[] = {
        {{2, 2}, {960, 540}},   // half of a 1920 x 1080 screen: 480 and 270 each
        {{2, 2}, {819, 614}},   // BIGONE at 1024 x 768: 410/409 columns, 307 rows each
        {{3, 5}, {12, 10}},     // exact multiples, k = 4 and 2
        {{7, 3}, {10, 11}},     // neither
        {{200, 100}, {81, 37}}, // smaller: each pixel shown once or not at all
        {{5, 5}, {5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width()) + "x" + std::to_string(c.picture.height()) + " in " +
                     std::to_string(c.box.width()) + "x" + std::to_string(c.box.height()));
        const QImage out = StretchExactly(CodedImage(c.picture.width(), c.picture.height()), c.box);
        ASSERT_EQ(out.size(), c.box);
        if (c.picture.width() <= 255 && c.picture.height() <= 255) {
            ExpectEvenShares(Shares(out, c.picture.width(), true), c.box.width());
            ExpectEvenShares(Shares(out, c.picture.height(), false), c.box.height());
        }
        // The same column everywhere down the box, the same row everywhere across it.
        for (int x = 0; x < out.width(); x += 7)
            EXPECT_EQ(qRed(out.pixel(x, 0)), qRed(out.pixel(x, out.height() - 1)));
        for (int y = 0; y < out.height(); y += 7)
            EXPECT_EQ(qGreen(out.pixel(0, y)), qGreen(out.pixel(out.width() - 1, y)));
    }
}

// Which source pixel each target pixel shows: the one under its centre, (x + 0.5) * sw / dw,
// not the one under its left or top edge. Even shares alone would not tell the two apart.
TEST(PictureStretching, EachScreenPixelShowsTheSourcePixelUnderItsCentre) {
    const struct {
        int source, target;
        std::vector<int> picked;  // for every target pixel, the source pixel; empty: by the formula
    } cases[] = {
        {2, 3, {0, 1, 1}},        // the left edge would give 0, 0, 1
        {3, 2, {0, 2}},           // shrinking: the edge would give 0, 1
        {3, 5, {0, 0, 1, 2, 2}},  // the edge: 0, 0, 1, 1, 2
        {4, 3, {0, 2, 3}},        // the middle centre falls exactly on a border: the pixel after it
        {7, 10, {}},
        {200, 81, {}},
        {5, 12, {}},
        {255, 256, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " in " + std::to_string(c.target));
        std::vector<int> expected = c.picked;
        if (expected.empty())
            for (int x = 0; x < c.target; ++x)
                expected.push_back(static_cast<int>(std::floor((x + 0.5) * c.source / c.target)));
        // Across (columns, coded in red) and down (rows, coded in green).
        const QImage across = StretchExactly(CodedImage(c.source, 1), QSize(c.target, 3));
        const QImage down = StretchExactly(CodedImage(1, c.source), QSize(3, c.target));
        std::vector<int> columns, rows;
        for (int i = 0; i < c.target; ++i) {
            columns.push_back(qRed(across.pixel(i, 1)));
            rows.push_back(qGreen(down.pixel(1, i)));
        }
        EXPECT_EQ(columns, expected);
        EXPECT_EQ(rows, expected);
    }
}

TEST(PictureStretching, ABoxOnTheScreenShowsTheEvenShares) {
    qelvo::test::TempFolder folder;
    const fs::path file = folder.path() / "four.bmp";
    ASSERT_TRUE(CodedImage(2, 2).save(QString::fromStdString(file.string()), "BMP"));
    MainWindow w;
    w.SetGeometry(Control::Image1, Geometry::Width, 960);
    w.SetGeometry(Control::Image1, Geometry::Height, 540);
    w.SetVisible(Control::Image1, true);
    w.LoadPicture(Control::Image1, file);
    const QImage shot = w.Image(1)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(960, 540));
    EXPECT_EQ(Shares(shot, 2, true), (std::vector<int>{480, 480}));
    EXPECT_EQ(Shares(shot, 2, false), (std::vector<int>{270, 270}));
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

// The bytes with 32-bit little-endian values put at the given offsets.
std::string Patched(std::string bytes, std::initializer_list<std::pair<std::size_t, std::uint32_t>> fields) {
    for (const auto& [at, value] : fields)
        for (int k = 0; k < 4; ++k) bytes[at + static_cast<std::size_t>(k)] = static_cast<char>((value >> (8 * k)) & 0xFF);
    return bytes;
}

std::uint32_t FieldAt(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
    return v;
}

// An enhanced metafile with one more record before its end record (the last 20 bytes).
std::string WithEmfRecord(const std::string& emf, const std::string& record) {
    std::string out = emf.substr(0, emf.size() - 20) + record + emf.substr(emf.size() - 20);
    return Patched(out, {{48, static_cast<std::uint32_t>(out.size())}, {52, FieldAt(emf, 52) + 1}});
}

// EXTTEXTOUTW whose string begins at the given offset of a 76-byte record holding none.
std::string TextRecord(std::uint32_t offString) {
    test::Bytes r;
    r.U32(84);
    r.U32(76);
    for (int k = 0; k < 4; ++k) r.U32(0);  // bounds
    r.U32(1);                              // graphics mode
    r.U32(0x3F800000);                     // x scale 1.0
    r.U32(0x3F800000);                     // y scale 1.0
    r.U32(5);                              // reference point
    r.U32(5);
    r.U32(4);                              // characters
    r.U32(offString);
    r.U32(0);                              // options
    for (int k = 0; k < 4; ++k) r.U32(0);  // rectangle
    r.U32(0);                              // no spacing
    return r.data;
}

// A GDICOMMENT record: its declared data size, then the data.
std::string CommentRecord(std::uint32_t dataSize, const std::string& data) {
    test::Bytes r;
    r.U32(70);
    r.U32(static_cast<std::uint32_t>(12 + data.size()));
    r.U32(dataSize);
    return r.data + data;
}

// The data of an EMF+ comment holding one record (type, flags, size, data size, data).
std::string EmfPlusData(std::uint32_t recordSize, std::uint32_t dataSize, std::size_t bytes) {
    test::Bytes r;
    r.U32(0x2B464D45);  // "EMF+"
    r.U16(0x4001);      // header record
    r.U16(1);
    r.U32(recordSize);
    r.U32(dataSize);
    return r.data + std::string(bytes, '\0');
}

// A bare header that promises records far longer than the file.
std::string TwentyByteWmf() {
    test::Bytes b;
    b.U16(1);
    b.U16(9);
    b.U16(0x0300);
    b.U32(0xE0000000u);  // size in words
    b.U16(1);
    b.U32(0xE0000000u);  // largest record in words
    b.U16(0);
    b.U16(0);
    return b.data;
}

TEST_F(Metafiles, WellFormedMetafilesPassTheChecks) {
    EXPECT_EQ(EnhancedMetafileFault(QByteArray::fromStdString(test::MakeEmf(40, 30, halves))), "");
    EXPECT_EQ(WindowsMetafileFault(QByteArray::fromStdString(test::MakeWmf(40, 30, halves))), "");
    // A text record whose string lies inside it is fine.
    const std::string text = Patched(TextRecord(76) + std::string(8, 'a'), {{4, 84}});
    EXPECT_EQ(EnhancedMetafileFault(QByteArray::fromStdString(WithEmfRecord(test::MakeEmf(40, 30, halves), text))), "")
        << "a string within the record";
    // A description without a length whose two texts end inside the file is read safely.
    EXPECT_EQ(EnhancedMetafileFault(QByteArray::fromStdString(
                  Patched(test::MakeEmf(40, 30, halves), {{60, 0}, {64, 88 + 4}}))),
              "")
        << "a description without a length, ended inside the file";
    const std::string comment = CommentRecord(4 + 28, EmfPlusData(28, 16, 16));
    EXPECT_EQ(EnhancedMetafileFault(QByteArray::fromStdString(WithEmfRecord(test::MakeEmf(40, 30, halves), comment))),
              "")
        << "an EMF+ comment within its record";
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
        // Fields that point outside the data: the converters would read past it or allocate
        // what they ask for.
        {"description-outside.emf", Patched(emf, {{60, 50}, {64, 80}})},
        {"description-past-header.emf", Patched(emf, {{60, 0x7FFFFFFF}, {64, 88}})},
        {"description-past-file.emf", Patched(emf, {{60, 16}, {64, static_cast<std::uint32_t>(emf.size() + 64)}})},
        // No length, but an offset: the converter reads two zero-ended texts from there.
        {"description-empty-at-end.emf", Patched(emf, {{60, 0}, {64, static_cast<std::uint32_t>(emf.size())}})},
        {"description-empty-past-end.emf", Patched(emf, {{60, 0}, {64, 0xFFFFFFF0u}})},
        {"description-one-text-at-end.emf", Patched(emf, {{60, 0}, {64, static_cast<std::uint32_t>(emf.size() - 4)}})},
        {"header-too-long.emf", Patched(emf, {{4, 0x10000}})},
        {"more-bytes-than-file.emf", Patched(emf, {{48, static_cast<std::uint32_t>(emf.size() + 4)}})},
        {"record-past-end.emf", Patched(emf, {{88 + 4, 0x7FFFFFF0}})},
        {"record-too-short.emf", Patched(emf, {{88 + 4, 4}})},
        // Whole records, but none that ends the file: the converter would read on past it.
        {"no-end-record.emf", Patched(emf.substr(0, emf.size() - 20), {{48, static_cast<std::uint32_t>(emf.size() - 20)}})},
        {"text-outside.emf", WithEmfRecord(emf, TextRecord(1000))},
        {"comment-data-outside.emf", WithEmfRecord(emf, CommentRecord(0x7FFFFFFF, "EMF+"))},
        {"emfplus-record-outside.emf", WithEmfRecord(emf, CommentRecord(4 + 12 + 4, EmfPlusData(0x7FFFFFF0, 0, 4)))},
        {"emfplus-data-outside.emf", WithEmfRecord(emf, CommentRecord(4 + 12 + 4, EmfPlusData(16, 0x7FFFFFF0, 4)))},
        {"emfplus-record-cut.emf", WithEmfRecord(emf, CommentRecord(4 + 8, EmfPlusData(12, 0, 0).substr(0, 12)))},
        {"twenty-bytes.wmf", TwentyByteWmf()},
        {"size-past-end.wmf", Patched(wmf, {{22 + 6, 0x7FFFFFFF}})},
        {"max-record-past-end.wmf", Patched(wmf, {{22 + 12, 0x70000000}})},
        {"record-past-end.wmf", Patched(wmf, {{22 + 18, 0x00FFFFFF}})},
    };
    for (const auto& c : cases) {
        const fs::path p = Write(c.name, c.bytes);
        // Refused by the check itself, before the converter reads the file.
        const QByteArray bytes = QByteArray::fromStdString(c.bytes);
        const std::string fault = p.extension() == ".emf" ? EnhancedMetafileFault(bytes) : WindowsMetafileFault(bytes);
        EXPECT_NE(fault, "") << c.name;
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
