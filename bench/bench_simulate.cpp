// Speed of the dry run on a generated battery: 300 trials with two pictures, a cue sound
// played to its end, a stimulus with a timed response, a record and a pause; about 30
// minutes of session time. The counter "x real time" is virtual time over real time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "adapters/probe/FileMediaProbe.h"
#include "adapters/sim/SimHost.h"
#include "mixer/WavFiles.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the script's \r\n and the bytes of the pictures and sounds exactly as built.
void Write(const fs::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary);
    out << content;
}

// Appends the low `bytes` bytes of v, lowest first, the order BMP header fields use: Put(s, 58, 4)
// adds 3A 00 00 00.
void Put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// 16-bit mono PCM at 44.1 kHz, silent.
std::string Wav(double seconds) {
    // Wav(0.5) has 22050 frames of two bytes each, so 44100 bytes of samples.
    const auto frames = static_cast<std::size_t>(seconds * 44100);
    return qelvo::test::WavBytes({1, 44100, 16}, std::string(frames * 2, '\0'));
}

// A 1x1 grey BMP.
std::string Bmp() {
    std::string s = "BM";
    // The file's size: 14 bytes of file header, 40 of info header and one 4-byte pixel row make
    // 58, and the pixels start at 54.
    Put(s, 58, 4);
    Put(s, 0, 4);
    Put(s, 54, 4);
    Put(s, 40, 4);
    Put(s, 1, 4);
    Put(s, 1, 4);
    Put(s, 1, 2);
    Put(s, 24, 2);
    Put(s, 0, 4);
    Put(s, 4, 4);
    Put(s, 2835, 4);
    Put(s, 2835, 4);
    Put(s, 0, 4);
    Put(s, 0, 4);
    // A 24-bit pixel takes three bytes, and the fourth pads the row to a multiple of four. The
    // explicit length keeps that zero, at which a plain C string would end.
    s += std::string("\x80\x80\x80\0", 4);
    return s;
}

struct Battery {
    fs::path root;
    Battery() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("qelvo-bench-sim-" + std::to_string(rd()));
        fs::create_directories(root / "media");
        // The 20 pictures here and the 10 tones below match the script's RAND 20 and RAND 10;
        // change them together.
        for (int i = 1; i <= 20; ++i) Write(root / "media" / ("pic" + std::to_string(i) + ".bmp"), Bmp());
        Write(root / "media" / "cue.wav", Wav(1.0));
        for (int i = 1; i <= 10; ++i) Write(root / "media" / ("tone" + std::to_string(i) + ".wav"), Wav(0.5));
        // Each trial: 1 s cue, the response (about 0.6 s), 4.4 s pause: about 6 s, 300 trials.
        std::string script =
            "TROUBLE 1\r\nSET SID S01\r\nsResponseTimeLimit 3\r\n:TRIAL\r\nINC N\r\n"
            "RAND 20 | CONCAT A media\\pic %RAND .bmp | RAND 20 | CONCAT B media\\pic %RAND .bmp\r\n"
            "RAND 10 | CONCAT TONE media\\tone %RAND .wav\r\n"
            "FORMAT 2\r\n"
            "PICTURE %A | PICTURE %B\r\n"
            "INSTRUCT media\\cue.wav\r\n"
            "STIM %TONE\r\n"
            "SAVE results.txt %SID %N %A %B %TONE %R %RT /DATE /TIME\r\n"
            "WAIT 4.4\r\n"
            "IF %N < 300 THEN GOTO TRIAL\r\n"
            "HALT\r\n";
        Write(root / "battery.lst", script);
    }
    ~Battery() {
        // With an error code, a failed removal does not throw out of the destructor, which would
        // end the program.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_DryRunOf30MinuteBattery(benchmark::State& st) {
    Battery battery;
    qelvo::probe::FileMediaProbe media;
    double virtualSeconds = 0, realSeconds = 0;
    std::uint64_t commands = 0, answered = 0;
    int run = 0;
    for (auto _ : st) {
        qelvo::sim::SimOptions options;
        options.script = (battery.root / "battery.lst").string();
        // Each iteration writes to a new folder, out1, out2 and so on, so no run meets an earlier
        // one's output.
        options.outDir = battery.root / ("out" + std::to_string(++run));
        fs::create_directories(options.outDir);
        options.start = {2026, 1, 1, 9, 0, 0, 0};
        const qelvo::sim::SimOutcome outcome = qelvo::sim::Simulate(options, media);
        // N is raised before the test N < 300, so trial 300 falls through to HALT. With one timed
        // response per trial, answered and timed-out reads must add up to 300.
        if (outcome.status != 0 || outcome.report.readsAnswered + outcome.report.readsTimedOut != 300 ||
            !outcome.report.warnings().empty())
            st.SkipWithError("the battery did not run to its end without warnings");
        virtualSeconds += static_cast<double>(outcome.virtualMicros) / 1e6;
        realSeconds += outcome.realSeconds;
        // The seconds add up over the iterations, while these two counts keep the last run's
        // values.
        commands = outcome.report.commands;
        answered = outcome.report.readsAnswered;
    }
    st.counters["session s"] = virtualSeconds / static_cast<double>(st.iterations());
    st.counters["x real time"] = virtualSeconds / realSeconds;
    st.counters["commands"] = static_cast<double>(commands);
    st.counters["answered"] = static_cast<double>(answered);
}
BENCHMARK(BM_DryRunOf30MinuteBattery)->Unit(benchmark::kMillisecond);

}  // namespace
