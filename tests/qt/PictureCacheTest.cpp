#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "engine/ScriptSelect.h"
#include "fakes/FakeAudio.h"
#include "fakes/Fakes.h"
#include "system/FileIdentity.h"
#include "platform/ScriptError.h"
#include "adapters/qt/MainWindow.h"
#include "adapters/qt/PictureCache.h"
#include "adapters/qt/QtClock.h"
#include "adapters/qt/QtPump.h"

namespace qelvo::qt {
namespace {

namespace fs = std::filesystem;
using qelvo::test::TempFolder;

constexpr int kSide = 16;
constexpr std::size_t kPictureBytes = kSide * kSide * 4;

fs::path WriteBmp(const fs::path& file, QColor colour, int side = kSide) {
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(colour);
    EXPECT_TRUE(img.save(QString::fromStdString(file.string()), "BMP"));
    return file;
}

QColor Colour(const Picture& p) { return QColor(p.Rendered(QSize(2, 2)).pixel(1, 1)); }

// A file system whose times say nothing: rewrites never move them, so only the bytes tell.
std::optional<FileIdentity> TimesThatNeverSettle(const fs::path& f) {
    auto id = IdentifyFile(f);
    if (id) id->modifiedNs = id->changedNs = std::numeric_limits<std::int64_t>::max() / 2;
    return id;
}

// A file last changed long ago: its identity vouches for its bytes.
std::optional<FileIdentity> TimesLongAgo(const fs::path& f) {
    auto id = IdentifyFile(f);
    if (id) id->modifiedNs = id->changedNs = 1'000'000'000;
    return id;
}

TEST(PictureCacheFreshness, AFileRewrittenWithTheSameSizeAndTimesIsShownAsItIsNow) {
    TempFolder folder;
    PictureCache cache(PictureCache::kDefaultLimit, TimesThatNeverSettle);
    const fs::path file = WriteBmp(folder.path() / "a.bmp", Qt::red);
    EXPECT_EQ(Colour(cache.Get(file)), QColor(Qt::red));
    // Unchanged: its bytes are read and compared, but it is not decoded again.
    EXPECT_EQ(Colour(cache.Get(file)), QColor(Qt::red));
    EXPECT_EQ(cache.counts().decodes, 1u);
    EXPECT_EQ(cache.counts().rereads, 1u);
    const auto before = IdentifyFile(file);
    WriteBmp(file, Qt::blue);  // in place: same inode, same size
    ASSERT_EQ(IdentifyFile(file)->inode, before->inode);
    ASSERT_EQ(IdentifyFile(file)->size, before->size);
    EXPECT_EQ(Colour(cache.Get(file)), QColor(Qt::blue));
    EXPECT_EQ(cache.counts().decodes, 2u);
    EXPECT_EQ(cache.counts().pictures, 1u);  // the stale decoding went
}

TEST(PictureCacheFreshness, EveryKindOfChangeOnDiskShowsTheNewPicture) {
    const struct {
        const char* change;
        std::function<void(const fs::path&)> apply;
    } changes[] = {
        {"rewritten in place", [](const fs::path& f) { WriteBmp(f, Qt::blue); }},
        {"rewritten at another size", [](const fs::path& f) { WriteBmp(f, Qt::blue, 2 * kSide); }},
        {"replaced by a rename",
         [](const fs::path& f) {
             WriteBmp(f.parent_path() / "new.bmp", Qt::blue);
             fs::rename(f.parent_path() / "new.bmp", f);
         }},
        {"rewritten with its old modification time restored",
         [](const fs::path& f) {
             const auto t = fs::last_write_time(f);
             WriteBmp(f, Qt::blue);
             fs::last_write_time(f, t);
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        TempFolder folder;
        PictureCache cache;
        const fs::path file = WriteBmp(folder.path() / "a.bmp", Qt::red);
        EXPECT_EQ(Colour(cache.Get(file)), QColor(Qt::red));
        c.apply(file);
        EXPECT_EQ(Colour(cache.Get(file)), QColor(Qt::blue));
    }
}

TEST(PictureCacheFreshness, AnUnchangedFileWithSettledTimesIsNotReadAgain) {
    TempFolder folder;
    PictureCache cache(PictureCache::kDefaultLimit, TimesLongAgo);
    const fs::path file = WriteBmp(folder.path() / "a.bmp", Qt::red);
    cache.Get(file);
    EXPECT_EQ(Colour(cache.Get(file)), QColor(Qt::red));
    EXPECT_EQ(cache.counts().hits, 1u);
    EXPECT_EQ(cache.counts().decodes, 1u);
    EXPECT_EQ(cache.counts().rereads, 0u);
}

TEST(PictureCacheMemory, ManyDistinctPicturesStayWithinTheLimitLeastRecentlyUsedFirst) {
    TempFolder folder;
    constexpr std::size_t kKept = 10;
    // Each picture with one rendering: the picture and its stretched copy count alike.
    constexpr std::size_t kEntryBytes = kPictureBytes + 4 * kPictureBytes;
    PictureCache cache(kKept * kEntryBytes, TimesLongAgo);
    const fs::path first = WriteBmp(folder.path() / "p0.bmp", Qt::red);
    for (int i = 0; i < 1000; ++i) {
        const fs::path file = i == 0 ? first : WriteBmp(folder.path() / ("p" + std::to_string(i) + ".bmp"), QColor(i % 256, 0, 0));
        const Picture p = cache.Get(file);
        EXPECT_EQ(cache.Rendered(p, QSize(2 * kSide, 2 * kSide)).size(), QSize(2 * kSide, 2 * kSide));
        ASSERT_LE(cache.counts().bytes, kKept * kEntryBytes) << i;
        ASSERT_LE(cache.counts().pictures, kKept) << i;
    }
    EXPECT_EQ(cache.counts().pictures, kKept);
    const auto decodes = cache.counts().decodes;
    cache.Get(first);  // long since pushed out
    EXPECT_EQ(cache.counts().decodes, decodes + 1);
}

TEST(PictureCacheMemory, ALimitSmallerThanOnePictureKeepsNothingYetShowsIt) {
    TempFolder folder;
    const fs::path file = WriteBmp(folder.path() / "a.bmp", QColor(10, 200, 30));
    PictureCache cache(kPictureBytes - 1);
    const Picture p = cache.Get(file);
    EXPECT_EQ(Colour(p), QColor(10, 200, 30));
    EXPECT_EQ(QColor(cache.Rendered(p, QSize(50, 50)).pixel(49, 49)), QColor(10, 200, 30));
    EXPECT_EQ(cache.counts().pictures, 0u);
    EXPECT_EQ(cache.counts().bytes, 0u);

    MainWindow w;
    w.pictures().SetLimit(0);
    w.SetGeometry(Control::Image1, Geometry::Width, 40);
    w.SetGeometry(Control::Image1, Geometry::Height, 30);
    w.SetVisible(Control::Image1, true);
    w.LoadPicture(Control::Image1, file);
    EXPECT_EQ(QColor(w.Image(1)->grab().toImage().pixel(20, 15)), QColor(10, 200, 30));
    EXPECT_EQ(w.pictures().counts().pictures, 0u);
}

TEST(PictureCacheRenderings, EachSizeIsMadeOnceAndKeptWithThePicture) {
    TempFolder folder;
    PictureCache cache(PictureCache::kDefaultLimit, TimesLongAgo);
    const Picture p = cache.Get(WriteBmp(folder.path() / "a.bmp", Qt::red));
    const QImage big = cache.Rendered(p, QSize(64, 48));
    EXPECT_EQ(cache.Rendered(p, QSize(64, 48)).cacheKey(), big.cacheKey());
    EXPECT_EQ(cache.counts().bytes, kPictureBytes + 64 * 48 * 4);
    const QImage small = cache.Rendered(p, QSize(8, 8));
    EXPECT_NE(small.cacheKey(), big.cacheKey());
    EXPECT_EQ(cache.Rendered(p, QSize(64, 48)).cacheKey(), big.cacheKey());
    // A box shows the rendering the cache keeps: the second showing makes none.
    MainWindow w;
    w.SetGeometry(Control::Image1, Geometry::Width, 64);
    w.SetGeometry(Control::Image1, Geometry::Height, 48);
    w.SetVisible(Control::Image1, true);
    const fs::path file = folder.path() / "a.bmp";
    w.LoadPicture(Control::Image1, file);
    w.Image(1)->grab();
    const std::size_t bytes = w.pictures().counts().bytes;
    w.LoadPicture(Control::Image1, file);
    w.Image(1)->grab();
    EXPECT_EQ(w.pictures().counts().bytes, bytes);
}

TEST(PicturePreload, PicturesAreDecodedAheadAndBadOnesAreLeftForTheirShowing) {
    TempFolder folder;
    PictureCache cache(PictureCache::kDefaultLimit, TimesLongAgo);
    const fs::path a = WriteBmp(folder.path() / "a.bmp", Qt::red);
    const fs::path b = WriteBmp(folder.path() / "b.bmp", Qt::blue);
    folder.Write("bad.bmp", "BM not a bitmap");
    cache.Preload({a, folder.path() / "bad.bmp", folder.path() / "gone.bmp", b});
    cache.WaitForPreload();
    EXPECT_EQ(cache.counts().preloaded, 2u);
    EXPECT_EQ(Colour(cache.Get(b)), QColor(Qt::blue));
    EXPECT_EQ(Colour(cache.Get(a)), QColor(Qt::red));
    EXPECT_EQ(cache.counts().hits, 2u);
    EXPECT_EQ(cache.counts().decodes, 0u);
    try {
        cache.Get(folder.path() / "bad.bmp");
        ADD_FAILURE() << "bad.bmp was accepted";
    } catch (const ScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("bad.bmp"), std::string::npos) << e.what();
    }
}

TEST(PictureCacheRanking, WhatIsNotListedAheadGoesFirstThenTheFarthestAhead) {
    using Standing = PictureCache::Standing;
    struct Row {
        const char* what;
        Standing a, b;
        bool aGoesFirst;
    } rows[] = {
        {"a shown picture before one still to come", {std::nullopt, 90}, {5, 1}, true},
        {"one still to come after a shown one, however recent", {1, 1}, {std::nullopt, 90}, false},
        {"the farther ahead before the nearer", {7, 90}, {2, 1}, true},
        {"the nearer after the farther, whatever their use", {2, 1}, {7, 90}, false},
        {"of two not listed ahead, the least recently used", {std::nullopt, 3}, {std::nullopt, 4}, true},
        {"the more recently used after the other", {std::nullopt, 4}, {std::nullopt, 3}, false},
        {"nothing before itself", {3, 3}, {3, 3}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(PictureCache::GoesFirst(row.a, row.b), row.aGoesFirst);
    }
}

std::vector<fs::path> WriteBmps(const TempFolder& folder, std::initializer_list<const char*> names) {
    std::vector<fs::path> files;
    for (const char* name : names) files.push_back(WriteBmp(folder.path() / name, Qt::red));
    return files;
}

// A battery longer than the cache holds: each showing makes room and the read-ahead reads
// one more, so every showing finds its picture decoded.
TEST(PicturePreload, ShowingsMakeRoomAndTheReadAheadSlidesOn) {
    TempFolder folder;
    PictureCache cache(2 * kPictureBytes, TimesLongAgo);
    const auto files = WriteBmps(folder, {"a.bmp", "b.bmp", "c.bmp", "d.bmp", "e.bmp"});
    cache.Preload(files);
    cache.WaitForPreload();
    EXPECT_TRUE(cache.Holds(files[0]));
    EXPECT_TRUE(cache.Holds(files[1]));
    EXPECT_FALSE(cache.Holds(files[2]));
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        cache.Get(file);
        cache.WaitForPreload();  // the subject's response gives the read-ahead its time
        EXPECT_LE(cache.counts().bytes, 2 * kPictureBytes);
    }
    EXPECT_EQ(cache.counts().hits, 5u);
    EXPECT_EQ(cache.counts().decodes, 0u);
    // The first pictures made room long ago.
    EXPECT_FALSE(cache.Holds(files[0]));
}

// A list that puts a new picture first: the room it needs comes from the farthest ahead.
TEST(PicturePreload, ANearerPictureTakesTheRoomOfTheFarthestAhead) {
    TempFolder folder;
    PictureCache cache(3 * kPictureBytes, TimesLongAgo);
    const auto files = WriteBmps(folder, {"a.bmp", "b.bmp", "c.bmp", "x.bmp"});
    cache.Preload({files[0], files[1], files[2]});
    cache.WaitForPreload();
    cache.Preload({files[3], files[0], files[1], files[2]});
    cache.WaitForPreload();
    EXPECT_TRUE(cache.Holds(files[3]));
    EXPECT_TRUE(cache.Holds(files[0]));
    EXPECT_TRUE(cache.Holds(files[1]));
    EXPECT_FALSE(cache.Holds(files[2])) << "the farthest ahead goes first";
}

// A full cache: the rendering of a picture shown takes no room from those still to come,
// while the renderings for a new box size go to the nearest ahead, the farthest making room.
TEST(PicturePreload, TheRoomGoesToThePicturesStillToComeNearestFirst) {
    TempFolder folder;
    PictureCache cache(3 * kPictureBytes, TimesLongAgo);
    const auto files = WriteBmps(folder, {"a.bmp", "b.bmp", "c.bmp"});
    cache.Preload(files);
    cache.WaitForPreload();
    ASSERT_EQ(cache.counts().pictures, 3u);
    const QSize box(2 * kSide, kSide / 2);  // a rendering as large as a picture
    const Picture a = cache.Get(files[0]);
    const QImage shown = cache.Rendered(a, box);
    cache.WaitForPreload();
    EXPECT_TRUE(cache.Holds(files[0]));
    EXPECT_TRUE(cache.Holds(files[1]));
    EXPECT_FALSE(cache.Holds(files[2])) << "the farthest ahead made room for the rendering of the nearest";
    EXPECT_EQ(cache.counts().bytes, 3 * kPictureBytes);
    // The shown one's rendering was not kept; the next picture is shown from what was made ahead.
    const QImage next = cache.Rendered(cache.Get(files[1]), box);
    EXPECT_EQ(cache.counts().hits, 2u);
    EXPECT_EQ(cache.counts().bytes, 3 * kPictureBytes);
    EXPECT_EQ(cache.Rendered(cache.Get(files[1]), box).cacheKey(), next.cacheKey());
    EXPECT_EQ(QColor(shown.pixel(0, 0)), QColor(Qt::red));
}

// A picture a variable names is decoded before it is shown, but never in the room of one
// still to come.
TEST(PicturePreload, AnExpectedPictureIsDecodedAheadWithinTheRoomOfTheRest) {
    TempFolder folder;
    PictureCache cache(2 * kPictureBytes, TimesLongAgo);
    const auto files = WriteBmps(folder, {"a.bmp", "b.bmp", "named.bmp"});
    cache.Expect(files[2]);
    cache.WaitForPreload();
    EXPECT_TRUE(cache.Holds(files[2]));
    EXPECT_EQ(Colour(cache.Get(files[2])), QColor(Qt::red));
    EXPECT_EQ(cache.counts().decodes, 0u);
    // A full cache of pictures still to come: the guess takes none of their room.
    PictureCache full(2 * kPictureBytes, TimesLongAgo);
    full.Preload({files[0], files[1]});
    full.WaitForPreload();
    full.Expect(files[2]);
    full.WaitForPreload();
    full.Expect(folder.path() / "missing.bmp");  // a wrong guess costs nothing
    full.WaitForPreload();
    EXPECT_TRUE(full.Holds(files[0]));
    EXPECT_TRUE(full.Holds(files[1]));
    EXPECT_FALSE(full.Holds(files[2]));
}

TEST(PicturePreload, BitmapsReadAheadAreStretchedToTheSizeTheBoxesShowPicturesAt) {
    TempFolder folder;
    PictureCache cache(PictureCache::kDefaultLimit, TimesLongAgo);
    const QSize box(64, 48);
    const std::size_t renderingBytes = 64 * 48 * 4;
    const fs::path a = WriteBmp(folder.path() / "a.bmp", Qt::red), b = WriteBmp(folder.path() / "b.bmp", Qt::blue);
    cache.Preload({a, b});
    cache.WaitForPreload();
    EXPECT_EQ(cache.counts().bytes, 2 * kPictureBytes);
    // The first picture shown at a new size: the others follow it there in the background.
    cache.Rendered(cache.Get(a), box);
    cache.WaitForPreload();
    EXPECT_EQ(cache.counts().bytes, 2 * (kPictureBytes + renderingBytes));
    const QImage shown = cache.Rendered(cache.Get(b), box);
    EXPECT_EQ(QColor(shown.pixel(63, 47)), QColor(Qt::blue));
    EXPECT_EQ(cache.counts().bytes, 2 * (kPictureBytes + renderingBytes));
    // Pictures read ahead later are stretched to that size as they are decoded.
    cache.Preload({WriteBmp(folder.path() / "c.bmp", Qt::green)});
    cache.WaitForPreload();
    EXPECT_EQ(cache.counts().bytes, 3 * (kPictureBytes + renderingBytes));
}

// The run checks that the file is there before it asks the window: a preloaded picture
// deleted since is a missing file, with its message, not the kept picture.
TEST(PicturePreload, APictureDeletedAfterItsPreloadIsAMissingFile) {
    TempFolder folder;
    MainWindow window;
    qelvo::test::FakeDialogs dialogs;
    QtPump pump;
    QtClock clock;
    qelvo::test::FakeSoundPlayer player;
    qelvo::test::FakeAuxDevices aux;
    qelvo::test::FakeSoundDevice sound;
    qelvo::test::FakeShell shell;
    TformQelvoscript1 form{Ports{window, dialogs, pump, clock, player, aux, sound, shell}};
    WriteBmp(folder.path() / "face.bmp", Qt::red);
    window.PreloadPictures({folder.path() / "face.bmp"});
    window.pictures().WaitForPreload();
    ASSERT_EQ(window.pictures().counts().preloaded, 1u);
    fs::remove(folder.path() / "face.bmp");
    form.PicturePlacement("face.bmp", "", "");
    ASSERT_EQ(dialogs.Texts().size(), 1u);
    EXPECT_EQ(dialogs.Texts()[0], "File does not exist:\rface.bmp");
    EXPECT_EQ(form.state.nNextPictureBox, 1);
}

}  // namespace
}  // namespace qelvo::qt
