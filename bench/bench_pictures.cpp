// The picture cache: a PICTURE whose picture is kept against one that is decoded, for a
// 1920 x 1080 bitmap as a full-screen stimulus, and the stretch to the BIGONE box of a
// 1024 x 768 screen.
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <thread>

#include "walk/LiteralMedia.h"
#include "system/FileIdentity.h"
#include "system/FileNames.h"
#include "adapters/qt/PictureCache.h"
#include "adapters/qt/PictureFile.h"

namespace {

namespace fs = std::filesystem;
using qelvo::FileIdentity;
using qelvo::qt::Picture;
using qelvo::qt::PictureCache;

const QSize kBox(819, 614);

// One bitmap of noise, written once for all the benchmarks.
const fs::path& Bitmap() {
    static const fs::path file = [] {
        std::random_device rd;
        const fs::path f = fs::temp_directory_path() / ("qelvo-bench-" + std::to_string(rd()) + ".bmp");
        QImage img(1920, 1080, QImage::Format_RGB32);
        std::mt19937 random(1);
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) line[x] = random() | 0xFF000000u;
        }
        img.save(QString::fromStdString(f.string()), "BMP");
        std::atexit([] { fs::remove(Bitmap()); });
        return f;
    }();
    return file;
}

// As a file made well before the run looks: its times vouch for its bytes.
std::optional<FileIdentity> Settled(const fs::path& f) {
    auto id = qelvo::IdentifyFile(f);
    if (id) id->modifiedNs = id->changedNs = 1'000'000'000;
    return id;
}

// As a file written a moment ago looks: its bytes are read and compared at each showing.
std::optional<FileIdentity> Recent(const fs::path& f) {
    auto id = qelvo::IdentifyFile(f);
    if (id) id->modifiedNs = id->changedNs = std::numeric_limits<std::int64_t>::max() / 2;
    return id;
}

void BM_PictureHit(benchmark::State& state) {
    PictureCache cache(PictureCache::kDefaultLimit, Settled);
    cache.Rendered(cache.Get(Bitmap()), kBox);
    for (auto _ : state) benchmark::DoNotOptimize(cache.Rendered(cache.Get(Bitmap()), kBox));
}
BENCHMARK(BM_PictureHit)->Unit(benchmark::kMicrosecond);

void BM_PictureHitOfARecentFile(benchmark::State& state) {
    PictureCache cache(PictureCache::kDefaultLimit, Recent);
    cache.Rendered(cache.Get(Bitmap()), kBox);
    for (auto _ : state) benchmark::DoNotOptimize(cache.Rendered(cache.Get(Bitmap()), kBox));
}
BENCHMARK(BM_PictureHitOfARecentFile)->Unit(benchmark::kMicrosecond);

// Kept (read ahead) but not yet stretched to this box size: the stretch made now.
void BM_PictureKeptButStretchedNow(benchmark::State& state) {
    PictureCache cache(PictureCache::kDefaultLimit, Settled);
    cache.Get(Bitmap());
    for (auto _ : state) benchmark::DoNotOptimize(cache.Get(Bitmap()).Rendered(kBox));
}
BENCHMARK(BM_PictureKeptButStretchedNow)->Unit(benchmark::kMicrosecond);

void BM_PictureMiss(benchmark::State& state) {
    PictureCache cache(0, Settled);  // keeps nothing: every showing reads and decodes
    for (auto _ : state) benchmark::DoNotOptimize(cache.Rendered(cache.Get(Bitmap()), kBox));
}
BENCHMARK(BM_PictureMiss)->Unit(benchmark::kMicrosecond);

void BM_StretchToTheBox(benchmark::State& state) {
    const Picture p = Picture::Load(Bitmap());
    for (auto _ : state) benchmark::DoNotOptimize(p.Rendered(kBox));
}
BENCHMARK(BM_StretchToTheBox)->Unit(benchmark::kMicrosecond);

void BM_ContentHashOfTheFile(benchmark::State& state) {
    const QByteArray bytes = qelvo::qt::ReadPictureFile(Bitmap());
    for (auto _ : state)
        benchmark::DoNotOptimize(qelvo::qt::ContentHash(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ContentHashOfTheFile)->Unit(benchmark::kMicrosecond);

// Each name its own file: the names of the battery below are links to one bitmap, which
// this makes distinct pictures, as distinct files would be (their bytes come from the page
// cache, as a battery's files made before the session would).
std::optional<FileIdentity> SettledByName(const fs::path& f) {
    auto id = Settled(f);
    if (id) id->inode = std::hash<std::string>{}(f.string());
    return id;
}

// A battery of n distinct 1080p pictures, each shown once in the BIGONE box, at the default
// cache (which holds about fifty of them): the whole list is read ahead as the run starts,
// and between showings the subject answers (the read-ahead has the time it takes). Each
// showing is timed: what the cache gives (a kept picture and its rendering, or a decoding).
void BM_BatteryOfDistinctPictures(benchmark::State& state) {
    std::random_device rd;
    const fs::path folder = fs::temp_directory_path() / ("qelvo-bench-battery-" + std::to_string(rd()));
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (long k = 0; k < state.range(0); ++k) {
        files.push_back(folder / ("p" + std::to_string(k) + ".bmp"));
        fs::create_symlink(Bitmap(), files.back());
    }
    std::vector<double> ms;
    std::uint64_t decodes = 0;
    for (auto _ : state) {
        PictureCache cache(PictureCache::kDefaultLimit, SettledByName);
        cache.Preload(files);
        ms.clear();
        for (const fs::path& file : files) {
            cache.WaitForPreload();
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(cache.Rendered(cache.Get(file), kBox));
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        decodes = cache.counts().decodes;
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    state.counters["median_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = ms.back();
    state.counters["decoded_when_shown"] = static_cast<double>(decodes);
    fs::remove_all(folder);
}
BENCHMARK(BM_BatteryOfDistinctPictures)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The walk a run makes at its start for the media it names, over a script of n lines of
// which one in ten shows a picture (ten files, named again and again) and the rest compute.
void BM_LiteralMediaWalk(benchmark::State& state) {
    std::random_device rd;
    const fs::path folder = fs::temp_directory_path() / ("qelvo-bench-walk-" + std::to_string(rd()));
    fs::create_directories(folder);
    for (int k = 0; k < 10; ++k) std::ofstream(folder / ("p" + std::to_string(k) + ".bmp")) << "BM";
    {
        std::ofstream script(folder / "main.lst", std::ios::binary);
        for (long i = 0; i < state.range(0); ++i) {
            if (i % 10 == 0)
                script << "PICTURE " << (folder / ("p" + std::to_string(i / 10 % 10) + ".bmp")).string() << "\r";
            else
                script << "SET x" << i % 7 << " %y | IF %x > 3 THEN SUM y 1 | READ 2\r";
        }
    }
    const std::string name = (folder / "main.lst").string();
    for (auto _ : state) benchmark::DoNotOptimize(qelvo::FindLiteralMedia(name));
    fs::remove_all(folder);
}
BENCHMARK(BM_LiteralMediaWalk)->Arg(5000)->Arg(500000)->Unit(benchmark::kMillisecond);

// What a PICTURE of a script written on Windows pays to find its file when the name's letter
// case is not the file's (IMG017.BMP for img017.bmp), in a folder of n stimuli made well before.
void BM_CaseBlindPictureName(benchmark::State& state) {
    std::random_device rd;
    const fs::path folder = fs::temp_directory_path() / ("qelvo-bench-names-" + std::to_string(rd()));
    fs::create_directories(folder);
    for (long k = 0; k < state.range(0); ++k) std::ofstream(folder / ("img" + std::to_string(k) + ".bmp")) << "BM";
    // As an experiment's folder is: not changed within the last seconds (its change time
    // cannot be set back, so the time has to pass).
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const std::string name = folder.string() + "/IMG" + std::to_string(state.range(0) / 2) + ".BMP";
    for (auto _ : state) benchmark::DoNotOptimize(qelvo::ResolveScriptPath(name));
    fs::remove_all(folder);
}
BENCHMARK(BM_CaseBlindPictureName)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
