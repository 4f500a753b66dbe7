// The selection window's lists on a big folder, and the preview of a very long file, on the
// real widgets (offscreen).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/ScriptSelect.h"
#include "fakes/Fakes.h"
#include "adapters/qt/MainWindow.h"
#include "adapters/qt/QtClock.h"
#include "adapters/qt/QtDialogs.h"
#include "adapters/qt/QtPump.h"
#include "adapters/qt/SelectionLists.h"

namespace {

namespace fs = std::filesystem;

QApplication& App() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_selection";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// 10,000 files: scripts, texts and pictures, one in ten with a Windows-1252 name.
void FillFolder(const qelvo::test::TempFolder& folder) {
    const char* extensions[] = {".lst", ".txt", ".bmp", ".wav"};
    for (int i = 0; i < 10000; ++i) {
        std::string name = (i % 10 == 0 ? "Pr\xFC" "fung" : "trial") + std::to_string(i) + extensions[i % 4];
        folder.Write(name, "x\r\n");
    }
}

// Reading and sorting the folder's matching names (a quarter of them match).
void BM_ListFolderOf10000Files(benchmark::State& st) {
    App();
    qelvo::test::TempFolder folder;
    FillFolder(folder);
    const std::string path = folder.path().string();
    const std::vector<std::string> masks = qelvo::qt::SplitMasks("*.lst");
    for (auto _ : st) benchmark::DoNotOptimize(qelvo::qt::ListFolder(path, false, masks));
}
BENCHMARK(BM_ListFolderOf10000Files)->Unit(benchmark::kMillisecond);

// What the user waits for: the file list showing the folder, for one mask and for "Any file".
void BM_FileListShowsAFolderOf10000Files(benchmark::State& st) {
    App();
    qelvo::test::TempFolder folder;
    FillFolder(folder);
    qelvo::qt::MainWindow w;
    w.SetFileListMask(st.range(0) ? "*.*" : "*.lst");
    const std::string path = folder.path().string();
    for (auto _ : st) {
        w.SetFileListDirectory(path);
        QApplication::processEvents();
    }
    st.counters["rows"] = w.fileList()->count();
}
BENCHMARK(BM_FileListShowsAFolderOf10000Files)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The selection window on the real widgets, with the form behind it.
struct SelectionWindow {
    qelvo::qt::MainWindow window;
    qelvo::qt::QtDialogs dialogs{&window};
    qelvo::qt::QtPump pump;
    qelvo::qt::QtClock clock;
    qelvo::test::FakeSoundPlayer player;
    qelvo::test::FakeAuxDevices aux;
    qelvo::test::FakeSoundDevice sound;
    qelvo::test::FakeShell shell;
    qelvo::TformQelvoscript1 form{qelvo::Ports{window, dialogs, pump, clock, player, aux, sound, shell}};
};

// A click on a script of 100,000 lines: the preview lists its beginning.
void BM_PreviewOfA100000LineScript(benchmark::State& st) {
    App();
    qelvo::test::TempFolder folder;
    std::string lines;
    for (int i = 1; i <= 100000; ++i) lines += "SET n " + std::to_string(i) + " | TEXT \"line\"\r\n";
    folder.Write("long.lst", lines);
    SelectionWindow win;
    qelvo::qt::MainWindow& w = win.window;
    w.SetFileListDirectory(folder.path().string());
    w.fileList()->setCurrentRow(0);
    for (auto _ : st) {
        win.form.FileListBox1Click();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PreviewOfA100000LineScript)->Unit(benchmark::kMillisecond);

// A click on a big binary (64 MB, line ends here and there) under "Any file".
void BM_PreviewOfA64MBBinary(benchmark::State& st) {
    App();
    qelvo::test::TempFolder folder;
    std::string blob(64u << 20, '\0');
    std::uint32_t x = 12345;
    for (char& c : blob) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    folder.Write("big.bin", blob);
    SelectionWindow win;
    qelvo::qt::MainWindow& w = win.window;
    w.SetFileListMask("*.*");
    w.SetFileListDirectory(folder.path().string());
    w.fileList()->setCurrentRow(0);
    for (auto _ : st) {
        win.form.FileListBox1Click();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PreviewOfA64MBBinary)->Unit(benchmark::kMillisecond);

}  // namespace
