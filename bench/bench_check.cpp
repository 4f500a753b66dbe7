// The pre-run check over a generated battery of 300 trials in 6 blocks (one script per
// block, called from a main script), each trial with its own picture and sound: with the
// real decoders, and with every file taken as decodable to show the walk alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "walk/ScriptCheck.h"
#include "adapters/probe/FileMediaProbe.h"
#include "mixer/WavFiles.h"

namespace {

namespace fs = std::filesystem;

// Has to stay a multiple of kBlocks: each block gets 300 / 6 = 50 trials, and a remainder would be
// dropped while the rate still counted kTrials.
constexpr int kTrials = 300;
constexpr int kBlocks = 6;

// Appends the low bytes of v, least significant first, as BMP headers store their numbers: Put(s,
// 54, 4) adds 36 00 00 00 in hex.
void Put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// 16-bit stereo PCM at 44.1 kHz, a deterministic pattern.
std::string Wav(std::uint32_t frames) {
    std::vector<std::int16_t> samples(frames * 2);
    // The mask keeps each sample within 0 to 16383, so the cast to 16 bits does not change it; i =
    // 3 gives 23757, stored as 7373.
    for (std::uint32_t i = 0; i < frames * 2; ++i) samples[i] = static_cast<std::int16_t>((i * 7919) & 0x3FFF);
    return qelvo::test::WavBytes({2, 44100, 16}, qelvo::test::Pcm16Bytes(samples));
}

// Builds an uncompressed 24-bit bitmap of one grey: a 14-byte file header, a 40-byte info header,
// then the pixels. Rows are written without padding, so side must be a multiple of 4, because BMP
// rows end on a 4-byte boundary; 128 gives 384 bytes a row.
std::string Bmp(int side) {
    const std::uint32_t row = static_cast<std::uint32_t>(side) * 3;
    std::string s = "BM";
    Put(s, 54 + row * static_cast<std::uint32_t>(side), 4);
    Put(s, 0, 4);
    Put(s, 54, 4);
    Put(s, 40, 4);
    Put(s, static_cast<std::uint32_t>(side), 4);
    Put(s, static_cast<std::uint32_t>(side), 4);
    Put(s, 1, 2);
    Put(s, 24, 2);
    // Header fields left at zero, starting with the compression (0: none); these 24 bytes bring
    // the headers to the 54 given above as the pixel offset.
    for (int i = 0; i < 6; ++i) Put(s, 0, 4);
    s.append(row * static_cast<std::uint32_t>(side), '\x40');
    return s;
}

// Owns a folder on disk: the constructor writes the scripts and media, the destructor deletes
// them, so the path from Main() is good only while the object lives.
class Battery {
public:
    Battery() {
        std::random_device rd;
        folder_ = fs::temp_directory_path() / ("qelvo-bench-check-" + std::to_string(rd()));
        fs::create_directories(folder_ / "stimuli");
        const std::string wav = Wav(22050);  // half a second
        const std::string bmp = Bmp(128);
        std::string main = "TROUBLE 0 | FORMAT 2\r\n";
        for (int b = 1; b <= kBlocks; ++b) {
            main += "CALL BLOCK block" + std::to_string(b) + ".lst " + std::to_string(b) + "\r\n";
            std::string block = "REM block " + std::to_string(b) + "\r\n:BLOCK\r\nTEXT /E /C \"Next block\" /S | WAIT 1\r\n";
            for (int t = 1; t <= kTrials / kBlocks; ++t) {
                // Numbered across the blocks, so that file names and trial labels do not repeat:
                // block 2, trial 1 is number 51.
                const std::string n = std::to_string((b - 1) * (kTrials / kBlocks) + t);
                Write("stimuli/face" + n + ".bmp", bmp);
                Write("stimuli/tone" + n + ".wav", wav);
                block += ":TRIAL" + n + "\r\nPIC stimuli\\face" + n + ".bmp 1 | TPIC 2 \"Same?\" | STIM stimuli\\tone" + n +
                         ".wav\r\nIF %R = 00 THEN GOTO TRIAL" + n + "\r\nSAVE results.txt %SID " + n +
                         " %R %RT | WAIT 0.5\r\n";
            }
            block += "EXIT\r\n";
            Write("block" + std::to_string(b) + ".lst", block);
        }
        main += "MESSAGE \"Thank you\" | HALT\r\n";
        Write("main.lst", main);
    }
    ~Battery() {
        // With an error_code, a failed removal is not thrown out of the destructor.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // A copy would name the same folder, and the first of the two destroyed would delete it under
    // the other.
    Battery(const Battery&) = delete;
    Battery& operator=(const Battery&) = delete;
    std::string Main() const { return (folder_ / "main.lst").string(); }

private:
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }
    fs::path folder_;
};

// Answers without opening the path, with the figures of the generated files (128 x 128 pixels,
// 22050 stereo frames), which keeps decoding out of the measured time.
class AcceptingProbe : public qelvo::MediaProbe {
public:
    qelvo::PictureProbe ProbePicture(const fs::path&) override { return {true, 128, 128, ""}; }
    qelvo::WaveProbe ProbeWave(const fs::path&, int) override {
        qelvo::WaveProbe w;
        w.ok = w.haveFormat = true;
        w.rate = 44100;
        w.channels = 2;
        w.frames = 22050;
        return w;
    }
};

void Run(benchmark::State& state, qelvo::MediaProbe& probe) {
    const Battery battery;
    std::size_t problems = 0, scripts = 0;
    for (auto _ : state) {
        const qelvo::CheckResult r = qelvo::CheckScripts(battery.Main(), probe);
        problems = r.problems;
        scripts = r.scripts;
    }
    // Seven scripts are expected, the main one and six blocks; fewer would mean that part of the
    // battery was skipped and the rate overstated.
    if (problems != 0 || scripts != kBlocks + 1) state.SkipWithError("the battery did not check clean");
    state.counters["trials/s"] = benchmark::Counter(kTrials, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CheckBattery(benchmark::State& state) {
    qelvo::probe::FileMediaProbe probe;
    Run(state, probe);
}
BENCHMARK(BM_CheckBattery)->Unit(benchmark::kMillisecond);

void BM_CheckBatteryWalkOnly(benchmark::State& state) {
    AcceptingProbe probe;
    Run(state, probe);
}
BENCHMARK(BM_CheckBatteryWalkOnly)->Unit(benchmark::kMillisecond);

// A text file that is no script: lines of one long word each (data, base64). Every line is
// an unknown command word; finding none near must cost no more than reading it.
void BM_CheckLongUnknownWords(benchmark::State& state) {
    const fs::path file = fs::temp_directory_path() / ("qelvo-bench-words-" + std::to_string(std::random_device()()) + ".lst");
    {
        // The inner scope closes the stream, and so flushes it, before the check opens the file.
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 20; ++i) out << std::string(500000, 'X') << " a\r\n";
    }
    AcceptingProbe probe;
    std::size_t problems = 0;
    for (auto _ : state) problems = qelvo::CheckScripts(file.string(), probe).problems;
    std::error_code ec;
    fs::remove(file, ec);
    if (problems != 20) state.SkipWithError("expected one finding per line");
    // A line is 500004 bytes: the long word, a space, the letter a, CR and LF.
    state.counters["MB/s"] = benchmark::Counter(20 * 500004.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CheckLongUnknownWords)->Unit(benchmark::kMillisecond);

}  // namespace
