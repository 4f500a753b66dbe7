#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "system/PictureHeader.h"
#include "adapters/probe/FileMediaProbe.h"
#include "qt/MetafileBuilder.h"

namespace qelvo::probe {
namespace {

namespace fs = std::filesystem;

void Put16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A 16-bit PCM WAV file; `declared` is what its data chunk claims (the real size when unset).
std::string Wav(int rate, int channels, std::uint32_t frames, std::int64_t declared = -1) {
    const std::uint32_t bytes = frames * static_cast<std::uint32_t>(channels) * 2;
    const std::uint32_t claim = declared < 0 ? bytes : static_cast<std::uint32_t>(declared);
    std::string s = "RIFF";
    Put32(s, 36 + claim);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, static_cast<std::uint32_t>(channels));
    Put32(s, static_cast<std::uint32_t>(rate));
    Put32(s, static_cast<std::uint32_t>(rate * channels * 2));
    Put16(s, static_cast<std::uint32_t>(channels * 2));
    Put16(s, 16);
    s += "data";
    Put32(s, claim);
    for (std::uint32_t i = 0; i < bytes / 2; ++i) Put16(s, (i * 97) & 0x7FFF);
    return s;
}

// A BMP header that gives its size and nothing more.
std::string BmpHeader(std::int32_t width, std::int32_t height) {
    std::string s = "BM";
    Put32(s, 54);
    Put32(s, 0);
    Put32(s, 54);
    Put32(s, 40);
    Put32(s, static_cast<std::uint32_t>(width));
    Put32(s, static_cast<std::uint32_t>(height));
    Put16(s, 1);
    Put16(s, 24);
    for (int i = 0; i < 6; ++i) Put32(s, 0);
    return s;
}

class Probe : public ::testing::Test {
protected:
    Probe() {
        std::random_device rd;
        folder_ = fs::temp_directory_path() / ("qelvo-probe-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(folder_);
    }
    ~Probe() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
        return folder_ / name;
    }
    fs::path folder_;
    FileMediaProbe probe_;
};

TEST_F(Probe, WavFilesGiveTheirFormatAndWhetherTheyNeedConversion) {
    const WaveProbe good = probe_.ProbeWave(Write("good.wav", Wav(44100, 2, 4410)), 44100);
    EXPECT_TRUE(good.ok) << good.error;
    EXPECT_EQ(good.rate, 44100);
    EXPECT_EQ(good.channels, 2);
    EXPECT_EQ(good.frames, 4410u);
    EXPECT_FALSE(good.needsConversion);

    const WaveProbe slow = probe_.ProbeWave(Write("slow.wav", Wav(22050, 1, 2205)), 44100);
    EXPECT_TRUE(slow.ok) << slow.error;
    EXPECT_TRUE(slow.needsConversion);
    EXPECT_FALSE(probe_.ProbeWave(folder_ / "slow.wav", 22050).needsConversion);

    const WaveProbe absurd = probe_.ProbeWave(Write("one.wav", Wav(1, 1, 10)), 44100);
    EXPECT_FALSE(absurd.ok);
    EXPECT_NE(absurd.error.find("cannot be converted"), std::string::npos) << absurd.error;
}

TEST_F(Probe, BrokenWavFilesSayWhyAndWhatTheirHeaderClaims) {
    // A header that claims 4 GB over a few bytes: described, refused, and nothing allocated for it.
    const WaveProbe huge = probe_.ProbeWave(Write("huge.wav", Wav(44100, 2, 25, 0xFFFFFFF0u)), 44100);
    EXPECT_FALSE(huge.ok);
    EXPECT_NE(huge.error.find("truncated"), std::string::npos) << huge.error;
    EXPECT_TRUE(huge.haveFormat);
    EXPECT_EQ(huge.frames, 0xFFFFFFF0u / 4);

    const std::string noFormat = std::string("RIFF\x04\0\0\0WAVE", 12);
    const std::string dataFirst = std::string("RIFF\x0c\0\0\0WAVEdata\0\0\0\0", 20);
    for (const std::string& bytes : {std::string("plain text, no sound"), noFormat, dataFirst, std::string()}) {
        const WaveProbe w = probe_.ProbeWave(Write("bad.wav", bytes), 44100);
        EXPECT_FALSE(w.ok) << bytes;
        EXPECT_FALSE(w.error.empty()) << bytes;
    }
}

TEST_F(Probe, PicturesDecodeOrSayWhy) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    ASSERT_TRUE(image.save(QString::fromStdString((folder_ / "ok.png").string())));
    ASSERT_TRUE(image.save(QString::fromStdString((folder_ / "ok.bmp").string())));
    for (const char* name : {"ok.png", "ok.bmp"}) {
        const PictureProbe p = probe_.ProbePicture(folder_ / name);
        EXPECT_TRUE(p.ok) << name << ": " << p.error;
        EXPECT_EQ(p.width, 3);
        EXPECT_EQ(p.height, 2);
    }
    const PictureProbe broken = probe_.ProbePicture(Write("broken.bmp", "BM not really"));
    EXPECT_FALSE(broken.ok);
    EXPECT_FALSE(broken.error.empty());
    const PictureProbe kind = probe_.ProbePicture(Write("notes.txt", "hello"));
    EXPECT_FALSE(kind.ok);
    EXPECT_NE(kind.error.find(".txt"), std::string::npos) << kind.error;
}

// Starting the toolkit costs a short dry run more than its commands: bitmaps are decoded
// without it, and only a metafile, whose text needs the toolkit's fonts, starts it.
TEST_F(Probe, OnlyAMetafileStartsTheToolkit) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(QColor(200, 20, 30));
    for (const char* name : {"a.png", "a.bmp", "a.jpg", "a.ico"}) {
        ASSERT_TRUE(image.save(QString::fromStdString((folder_ / name).string()))) << name;
        const PictureProbe p = probe_.ProbePicture(folder_ / name);
        EXPECT_TRUE(p.ok) << name << ": " << p.error;
        EXPECT_EQ(p.width, 5) << name;
        EXPECT_EQ(QCoreApplication::instance(), nullptr) << name << " started the toolkit";
    }
    const std::vector<test::FilledRect> halves = {{0, 0, 20, 30, {200, 0, 0}}, {20, 0, 40, 30, {0, 0, 200}}};
    for (const char* name : {"two.wmf", "two.emf"}) {
        const std::string bytes = name[4] == 'w' ? test::MakeWmf(40, 30, halves) : test::MakeEmf(40, 30, halves);
        const PictureProbe p = probe_.ProbePicture(Write(name, bytes));
        EXPECT_TRUE(p.ok) << name << ": " << p.error;
        EXPECT_NEAR(p.width, 40, 1) << name;  // the enhanced one is drawn through SVG
    }
    EXPECT_NE(QCoreApplication::instance(), nullptr);
    // Started in the middle of a run, the toolkit leaves the run's locale (its numbers) as it was.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

TEST_F(Probe, APictureThatClaimsAHugeSizeIsRefusedByItsHeader) {
    const PictureProbe p = probe_.ProbePicture(Write("huge.bmp", BmpHeader(100000, 100000)));
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.width, 100000);
    EXPECT_NE(p.error.find("100000 x 100000"), std::string::npos) << p.error;
}

// The dry run judges pictures from their header by the limit the window's decoder keeps:
// the two must not drift apart.
TEST_F(Probe, TheDryRunsPictureLimitIsTheDecodersOwn) {
    EXPECT_EQ(QImageReader::allocationLimit(), kPictureLimitMegabytes);
    // Top row first (a negative height) claims the same size.
    const PictureProbe p = probe_.ProbePicture(Write("down.bmp", BmpHeader(100000, -100000)));
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find("100000 x 100000"), std::string::npos) << p.error;
}

}  // namespace
}  // namespace qelvo::probe
