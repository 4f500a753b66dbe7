/*
 * Checks how sound files on disk become interleaved float samples, and how their length in seconds
 * is found. The tests build WAV bytes in memory, at times with a header that does not match the
 * data, write them to a scratch folder and pass the path to LoadWaveFile, WaveFileSeconds or both.
 * A device rate of 0 asks for the file's own rate, and another value asks for conversion. Failures
 * are expected as a ScriptError whose text names the file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ScriptError.h"
#include "mixer/Wave.h"
#include "mixer/WavFiles.h"

namespace qelvo {
namespace {

using test::WavBytes;
using test::WavFormat;

// Takes ints so that values above 127 and zeros can be listed directly. Each is appended as one
// char, so a zero byte does not end the string.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b) s += static_cast<char>(x);
    return s;
}

// Integer samples are scaled by a power of two, so the expected floats are exact and can be
// compared with ==. Unsigned 8-bit is centred on 128: 192 gives (192 - 128) / 128 = 0.5. The
// 24-bit bytes 0, 0, 0x40 are little-endian 0x400000, and over 0x800000 that is 0.5 too. NaN and
// infinities must come back as 0.
TEST(WaveLoading, EverySampleLayoutComesBackAsFloat) {
    const struct {
        const char* name;
        WavFormat format;
        std::string data;
        std::vector<float> expected;  // interleaved
    } cases[] = {
        {"u8", {1, 44100, 8}, Bytes({128, 192, 0, 255}), {0.0f, 0.5f, -1.0f, 127 / 128.0f}},
        {"s16", {1, 44100, 16}, test::Pcm16Bytes({0, 16384, -32768, 32767}), {0.0f, 0.5f, -1.0f, 32767 / 32768.0f}},
        {"s24", {1, 44100, 24}, Bytes({0, 0, 0, 0, 0, 0x40, 0, 0, 0x80}), {0.0f, 0.5f, -1.0f}},
        {"s32", {1, 44100, 32}, Bytes({0, 0, 0, 0x40, 0, 0, 0, 0xC0}), {0.5f, -0.5f}},
        {"f32", {1, 44100, 32, true}, test::FloatBytes({0.25f, -0.75f, 1.0f}), {0.25f, -0.75f, 1.0f}},
        {"f32 not finite", {2, 44100, 32, true}, test::FloatBytes({NAN, 0.5f, INFINITY, -INFINITY}), {0, 0.5f, 0, 0}},
        {"stereo s16", {2, 44100, 16}, test::Pcm16Bytes({16384, -16384, 0, 8192}), {0.5f, -0.5f, 0.0f, 0.25f}},
        {"extensible s16", {2, 44100, 16, false, true}, test::Pcm16Bytes({16384, -16384}), {0.5f, -0.5f}},
        {"extensible f32", {1, 48000, 32, true, true}, test::FloatBytes({-0.125f}), {-0.125f}},
        {"empty data", {1, 44100, 16}, "", {}},
    };
    test::ScratchFolder folder;
    for (const auto& c : cases) {
        const auto file = folder.Write("x.wav", WavBytes(c.format, c.data));
        const Wave w = LoadWaveFile(file, 0);
        // Holds because no case here has more than two channels; a wider file is cut down to two.
        EXPECT_EQ(w.channels, c.format.channels) << c.name;
        EXPECT_EQ(w.rate, c.format.rate) << c.name;
        EXPECT_EQ(w.samples, c.expected) << c.name;
    }
}

TEST(WaveLoading, MoreThanTwoChannelsKeepTheFrontPair) {
    test::ScratchFolder folder;
    // Two frames of three channels: 8192, -8192, 16384 and 0, 4096, -32768. The third value of
    // each frame is dropped, not mixed into the others.
    const auto file = folder.Write("x.wav", WavBytes({3, 44100, 16}, test::Pcm16Bytes({8192, -8192, 16384, 0, 4096, -32768})));
    const Wave w = LoadWaveFile(file, 0);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.samples, (std::vector<float>{0.25f, -0.25f, 0.0f, 0.125f}));
}

TEST(WaveLoading, BrokenFilesFailNamingTheFile) {
    const std::string good = WavBytes({1, 44100, 16}, test::Pcm16Bytes({1, 2, 3, 4}));
    // 36 bytes are the 12 of "RIFF", size and "WAVE", the 8 of the chunk header and the 16 of a
    // plain format chunk.
    const std::string noData = good.substr(0, 36);  // RIFF header and the format chunk only
    // "WAVE", the chunk name, its size and its four bytes come to 16, the 0x10 in the RIFF header
    // put before it below.
    std::string otherChunkOnly = "WAVE";
    otherChunkOnly += "LIST";
    test::Put32(otherChunkOnly, 4);
    otherChunkOnly += "abcd";
    std::string riffAvi = good;
    // Offset 8 is the form type, after "RIFF" and the size; the rest of the file stays valid.
    riffAvi.replace(8, 4, "AVI ");
    const struct {
        const char* name;
        std::string bytes;
        const char* phrase;
    } cases[] = {
        {"text.wav", "just some text, no sound at all", "is not a RIFF WAVE file"},
        {"empty.wav", "", "is not a RIFF WAVE file"},
        {"avi.wav", riffAvi, "is not a RIFF WAVE file"},
        {"nodata.wav", noData, "has no data chunk"},
        {"noformat.wav", std::string("RIFF\x10\0\0\0", 8) + otherChunkOnly, "has no format chunk"},
        {"truncated.wav", WavBytes({1, 44100, 16}, test::Pcm16Bytes({1, 2, 3, 4}), 800), "is truncated"},
        {"badformat.wav", WavBytes({0, 44100, 16}, test::Pcm16Bytes({1, 2})), "cannot be read"},
    };
    test::ScratchFolder folder;
    for (const auto& c : cases) {
        const auto file = folder.Write(c.name, c.bytes);
        // Asking for the duration must fail with the same phrase as loading.
        for (const bool duration : {false, true}) {
            try {
                // The two calls return different types, so both arms are cast to void to make the
                // conditional compile.
                duration ? (void)WaveFileSeconds(file) : (void)LoadWaveFile(file, 44100);
                ADD_FAILURE() << c.name << " loaded";
            } catch (const ScriptError& e) {
                const std::string what = e.what();
                EXPECT_NE(what.find(file.string()), std::string::npos) << what;
                EXPECT_NE(what.find(c.phrase), std::string::npos) << what;
            }
        }
    }
    try {
        LoadWaveFile(folder.path() / "missing.wav", 0);
        ADD_FAILURE() << "a missing file loaded";
    } catch (const ScriptError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot find sound file " + (folder.path() / "missing.wav").string());
    }
}

TEST(WaveLoading, ARateTheConverterCannotReachFailsBeforeTheSoundIsConverted) {
    // A header saying 1 Hz: converted to 384 kHz, these 3 MB of samples would need terabytes.
    test::ScratchFolder folder;
    // One byte per sample at 1 Hz makes 3,000,000 seconds, the duration expected at the end.
    const auto file = folder.Write("slow.wav", WavBytes({1, 1, 8}, std::string(3'000'000, '\x90')));
    for (const bool duration : {false, true}) {
        try {
            duration ? (void)WaveFileSeconds(file, 384000) : (void)LoadWaveFile(file, 384000);
            ADD_FAILURE() << "loaded";
        } catch (const ScriptError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(file.string()), std::string::npos) << what;
            EXPECT_NE(what.find("sample rate of 1 Hz"), std::string::npos) << what;
        }
    }
    // Without a device rate there is nothing to convert to.
    EXPECT_DOUBLE_EQ(WaveFileSeconds(file), 3'000'000.0);
}

TEST(WaveLoading, ChunksBeforeTheFormatAndOddSizedChunksAreSkipped) {
    // A LIST chunk of odd length (padded) ahead of "fmt ", as many editors write.
    const std::string plain = WavBytes({1, 44100, 16}, test::Pcm16Bytes({16384, -16384}));
    std::string list = "LIST";
    // The size says 3 although four bytes follow: the pad byte is not counted. A reader that moved
    // on by 3 would look for the next chunk name one byte early.
    test::Put32(list, 3);
    list += std::string("abc\0", 4);
    // Leaves out the plain file's own "RIFF", size and "WAVE", so its chunks follow the LIST
    // chunk.
    const std::string body = "WAVE" + list + plain.substr(12);
    std::string bytes = "RIFF";
    test::Put32(bytes, static_cast<std::uint32_t>(body.size()));
    bytes += body;
    test::ScratchFolder folder;
    const Wave w = LoadWaveFile(folder.Write("x.wav", bytes), 0);
    EXPECT_EQ(w.samples, (std::vector<float>{0.5f, -0.5f}));
}

TEST(WaveLoading, AnotherRateIsConvertedAndTheToneKeepsItsPitch) {
    // 0.5 s of a 1 kHz sine at 22050 Hz, loaded for a 44100 Hz device.
    const int from = 22050, to = 44100;
    std::vector<std::int16_t> tone(from / 2);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(std::lround(16000 * std::sin(2 * M_PI * 1000.0 * i / from)));
    test::ScratchFolder folder;
    const auto file = folder.Write("x.wav", WavBytes({1, from, 16}, test::Pcm16Bytes(tone)));
    const Wave w = LoadWaveFile(file, to);
    EXPECT_EQ(w.rate, to);
    // 11025 frames at half the device rate should give 22050, with two frames of leeway for the
    // converter.
    EXPECT_NEAR(static_cast<double>(w.Frames()), 2.0 * tone.size(), 2.0);
    EXPECT_NEAR(w.Seconds(), 0.5, 1e-4);
    // Away from the edges the converted samples follow the same sine at the new rate.
    double worst = 0;
    // Adding 2000 to i, instead of subtracting it from the frame count, avoids unsigned
    // wrap-around on a short result. The sound is mono, so i is both frame and sample index.
    for (std::size_t i = 2000; i + 2000 < w.Frames(); ++i)
        worst = std::max(worst, std::fabs(w.samples[i] - 16000 / 32768.0 * std::sin(2 * M_PI * 1000.0 * i / to)));
    EXPECT_LT(worst, 1e-3);
    // No device rate is given, so this is the file's own 11025 / 22050.
    EXPECT_DOUBLE_EQ(WaveFileSeconds(file), 0.5);
}

TEST(WaveLoading, AFewFramesAtAVeryHighRateConvertToNoFramesWithoutACrash) {
    // Two frames at 589825 Hz come to none at 44100 Hz.
    test::ScratchFolder folder;
    // 2 x 44100 / 589825 is about 0.15 of a frame.
    const auto file = folder.Write("x.wav", WavBytes({1, 589825, 16}, test::Pcm16Bytes({100, -100})));
    const Wave w = LoadWaveFile(file, 44100);
    // An empty result still carries the device rate.
    EXPECT_EQ(w.rate, 44100);
    EXPECT_TRUE(w.samples.empty());
}

}  // namespace
}  // namespace qelvo
