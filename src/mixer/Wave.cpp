/*
 * Loads RIFF WAVE files as interleaved mono or stereo float samples, converted to a target rate
 * when one is asked for. LoadWaveFile and WaveFileSeconds both enter through OpenChecked, which
 * walks the chunks itself, lets libsndfile parse the header, then tests the rate ratio and the
 * decoded size. Sample buffers are therefore allocated only for a file that passed those checks.
 * The loader then reads the frames, silences non-finite samples, drops channels past the second,
 * and converts the rate last. Refusals are thrown as ScriptError naming the file.
 */
#include "mixer/Wave.h"

#include <samplerate.h>
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "engine/TextTools.h"
#include "platform/ScriptError.h"

namespace qelvo {

namespace fs = std::filesystem;

namespace {

// Being noreturn lets the cases in CheckRiffWave stand without a break, and lets LoadWaveFile's
// handler end without returning a Wave.
[[noreturn]] void Fail(const fs::path& file, const std::string& what) {
    throw ScriptError("Sound file " + file.string() + " " + what);
}

// Each shifted byte is widened to unsigned 32 bits first, so a high byte of 0x80 or more never
// shifts into the sign of an int. The bytes 10 00 00 00 give 16 little-endian and 268435456
// big-endian.
std::uint32_t Read32(const unsigned char* p, bool bigEndian) {
    if (bigEndian)
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

std::uint32_t Read16(const unsigned char* p, bool bigEndian) {
    return bigEndian ? (std::uint32_t{p[0]} << 8) | p[1] : (std::uint32_t{p[1]} << 8) | p[0];
}

void CheckRiffWave(const fs::path& file) {
    // The error code keeps the query from throwing a filesystem error; a folder, a missing file
    // and a failed query all end in the same message.
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw ScriptError("Cannot find sound file " + file.string());
    using Fault = RiffWaveChunks::Fault;
    const RiffWaveChunks c = WalkRiffWaveChunks(file);
    switch (c.fault) {
        case Fault::None: return;
        case Fault::CannotOpen: Fail(file, "cannot be opened");
        case Fault::NotRiffWave: Fail(file, "is not a RIFF WAVE file");
        case Fault::NoFormatChunk: Fail(file, "has no format chunk");
        case Fault::NoDataChunk: Fail(file, "has no data chunk");
        case Fault::DataBeforeFormat: Fail(file, "has its data chunk before its format chunk");
        case Fault::Truncated:
            Fail(file, "is truncated: its data chunk should hold " + Decimal(c.dataBytes) + " bytes but the file holds " +
                           Decimal(c.heldBytes));
    }
}

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// Rounds up, so a sound one byte over a limit of 1024 MB is reported as 1025 MB, not as equal to
// the limit.
std::string Megabytes(double bytes) {
    return Decimal(static_cast<std::uintmax_t>(std::ceil(bytes / (1024.0 * 1024.0))));
}

SndfilePtr OpenChecked(const fs::path& file, SF_INFO& info, int targetRate, std::size_t maxBytes) {
    CheckRiffWave(file);
    // libsndfile requires the format field to be zero when a file is opened for reading.
    info = SF_INFO{};
    SndfilePtr f(sf_open(file.c_str(), SFM_READ, &info));
    // With no handle to ask, a null argument fetches the error of the failed open.
    if (!f) Fail(file, std::string("cannot be read: ") + sf_strerror(nullptr));
    const int type = info.format & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX) Fail(file, "is not a RIFF WAVE file");
    // Must precede the arithmetic below, which divides by the sample rate. A targetRate of 0 means
    // the file's own rate is kept.
    if (info.channels < 1 || info.samplerate < 1) Fail(file, "has no usable sample format");
    // Checked before anything is allocated: the converted sound of an absurd rate (a header
    // saying 1 Hz) would not fit in memory.
    if (targetRate > 0 && targetRate != info.samplerate &&
        !src_is_valid_ratio(static_cast<double>(targetRate) / info.samplerate))
        Fail(file, "has a sample rate of " + Decimal(static_cast<std::uintmax_t>(info.samplerate)) +
                       " Hz, which cannot be converted to the device rate of " +
                       Decimal(static_cast<std::uintmax_t>(targetRate)) + " Hz");
    // Whole sounds are held in memory; one that would take the machine's memory is refused
    // from its header, before any of it is read.
    const double frames = static_cast<double>(info.frames);
    const double outFrames = targetRate > 0 ? frames * targetRate / info.samplerate : frames;
    // Two buffers are estimated: this one after the cut to two channels and the rate change, the
    // next as read with every channel. The larger is held against the limit. For 480000 frames of
    // six channels going from 48000 to 44100 Hz, this is 441000 * 2 * 4 = 3528000 bytes and the
    // other 480000 * 6 * 4 = 11520000, so the second decides.
    const double decoded = outFrames * (info.channels == 1 ? 1 : 2) * sizeof(float);
    const double read = frames * info.channels * sizeof(float);
    if (std::max(decoded, read) > static_cast<double>(maxBytes))
        Fail(file, "is too large: it takes " + Megabytes(std::max(decoded, read)) +
                       " MB of memory once decoded, more than the limit of " + Megabytes(static_cast<double>(maxBytes)) +
                       " MB (--max-sound-mb)");
    return f;
}

std::vector<float> ResampleSamplerate(const std::vector<float>& in, int channels, double ratio, const fs::path& file) {
    const long inFrames = static_cast<long>(in.size() / static_cast<std::size_t>(channels));
    if (inFrames == 0) return {};
    // The product is cut to a whole number, and 16 spare frames leave room for rounding: 1000
    // frames from 44100 to 48000 Hz get 1088 + 16 = 1104. The count really produced sets the final
    // size.
    const long outCapacity = static_cast<long>(static_cast<double>(inFrames) * ratio) + 16;
    std::vector<float> out(static_cast<std::size_t>(outCapacity) * static_cast<std::size_t>(channels));
    SRC_DATA data{};
    data.data_in = in.data();
    data.data_out = out.data();
    data.input_frames = inFrames;
    data.output_frames = outCapacity;
    data.src_ratio = ratio;
    data.end_of_input = 1;
    const int err = src_simple(&data, SRC_SINC_BEST_QUALITY, channels);
    if (err != 0) Fail(file, std::string("cannot be converted to the device rate: ") + src_strerror(err));
    out.resize(static_cast<std::size_t>(data.output_frames_gen) * static_cast<std::size_t>(channels));
    return out;
}

// Takes the two rates rather than a ratio, and fixes the output length by rounding: 1000 frames
// from 44100 to 48000 Hz make 1088, while a single frame from 192000 to 44100 Hz rounds to 0 and
// returns empty.
std::vector<float> ResampleSoxr(const std::vector<float>& in, int channels, int fromRate, int toRate,
                                const fs::path& file) {
    const std::size_t inFrames = in.size() / static_cast<std::size_t>(channels);
    if (inFrames == 0) return {};
    // The length a perfect converter gives, so a sound keeps its duration to the frame.
    const auto outFrames = static_cast<std::size_t>(std::llround(static_cast<double>(inFrames) * toRate / fromRate));
    // A few frames at a very high rate may come to none: the converter must not be handed an
    // empty output.
    if (outFrames == 0) return {};
    std::vector<float> out(outFrames * static_cast<std::size_t>(channels));
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, SOXR_ROLLOFF_NONE);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    std::size_t done = 0;
    const soxr_error_t err = soxr_oneshot(fromRate, toRate, static_cast<unsigned>(channels), in.data(), inFrames,
                                          nullptr, out.data(), outFrames, &done, &io, &quality, &runtime);
    // A soxr error is itself a message string, null on success.
    if (err) Fail(file, std::string("cannot be converted to the device rate: ") + err);
    // The converter may deliver fewer frames than asked for; without the cut, the rest would stay
    // as zeros at the end.
    out.resize(done * static_cast<std::size_t>(channels));
    return out;
}

}  // namespace

// Stops at the first data chunk, so chunks after it are not looked at. The result carries the
// fault instead of throwing; CheckRiffWave turns it into a message.
RiffWaveChunks WalkRiffWaveChunks(const fs::path& file) {
    using Fault = RiffWaveChunks::Fault;
    RiffWaveChunks c;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    std::ifstream in(file, std::ios::binary);
    if (ec || !in) {
        c.fault = Fault::CannotOpen;
        return c;
    }
    std::array<unsigned char, 12> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) {
        c.fault = Fault::NotRiffWave;
        return c;
    }
    const std::string riff(reinterpret_cast<const char*>(head.data()), 4);
    const std::string wave(reinterpret_cast<const char*>(head.data() + 8), 4);
    if ((riff != "RIFF" && riff != "RIFX") || wave != "WAVE") {
        c.fault = Fault::NotRiffWave;
        return c;
    }
    const bool bigEndian = riff == "RIFX";
    bool haveFormat = false;
    // The first chunk follows the 12 bytes of the RIFF header. The size stored in that header is
    // not consulted; the file's real size bounds the walk.
    std::uintmax_t pos = 12;
    for (;;) {
        std::array<unsigned char, 8> chunk{};
        // Each round moves at least 8 bytes on, so the walk ends even when chunks claim a length
        // of 0.
        if (pos + 8 > size || !in.seekg(static_cast<std::streamoff>(pos)) ||
            !in.read(reinterpret_cast<char*>(chunk.data()), chunk.size())) {
            c.fault = haveFormat ? Fault::NoDataChunk : Fault::NoFormatChunk;
            return c;
        }
        const std::string id(reinterpret_cast<const char*>(chunk.data()), 4);
        const std::uintmax_t length = Read32(chunk.data() + 4, bigEndian);
        pos += 8;
        if (id == "data") {
            c.dataBytes = length;
            // Cannot wrap below zero, since the test above showed that the 8 header bytes fit.
            // With data starting at byte 44 of a 1044-byte file, 1000 bytes are held, and a claim
            // of 2000 is a truncation.
            c.heldBytes = size - pos;
            if (!haveFormat)
                c.fault = Fault::DataBeforeFormat;
            else if (length > size - pos)
                c.fault = Fault::Truncated;
            return c;
        }
        if (id == "fmt ") {
            haveFormat = true;
            // Fourteen bytes reach just past the block alignment, which sits at offset 12. A
            // shorter chunk still counts as a format chunk but leaves blockAlign at 0.
            std::array<unsigned char, 14> fmt{};
            if (length >= fmt.size() && in.read(reinterpret_cast<char*>(fmt.data()), fmt.size()))
                c.blockAlign = Read16(fmt.data() + 12, bigEndian);
        }
        // RIFF pads chunks to an even length without counting the pad byte: a length of 5 advances
        // 6.
        pos += length + (length & 1);
    }
}

// Both converters divide by channels and fromRate, so neither may be 0.
std::vector<float> ConvertRate(const std::vector<float>& in, int channels, int fromRate, int toRate,
                               RateConverter converter, const fs::path& file) {
    if (converter == RateConverter::Samplerate)
        return ResampleSamplerate(in, channels, static_cast<double>(toRate) / fromRate, file);
    return ResampleSoxr(in, channels, fromRate, toRate, file);
}

// The try covers the whole body, so a failed allocation in reading, channel reduction or
// conversion reaches the one handler, where the parameter is still usable but the locals are gone.
Wave LoadWaveFile(const fs::path& file, int targetRate, std::size_t maxBytes) try {
    SF_INFO info;
    SndfilePtr f = OpenChecked(file, info, targetRate, maxBytes);
    const std::size_t channels = static_cast<std::size_t>(info.channels);
    const std::size_t frames = static_cast<std::size_t>(info.frames);
    std::vector<float> all(frames * channels);
    // A file with no frames skips the read and yields an empty Wave, not an error.
    const sf_count_t got = frames > 0 ? sf_readf_float(f.get(), all.data(), info.frames) : 0;
    if (got != info.frames) Fail(file, "cannot be read to its end");
    // A float file may hold NaN or infinity; mixed in, they would reach the output as
    // full-scale clicks (or spread through the rate converter), so they play as silence.
    for (float& x : all)
        if (!std::isfinite(x)) x = 0.0f;

    Wave w;
    w.rate = info.samplerate;
    w.channels = channels == 1 ? 1 : 2;
    if (channels <= 2) {
        w.samples = std::move(all);
    } else {
        // Only the front pair is played: the output is stereo.
        w.samples.resize(frames * 2);
        for (std::size_t i = 0; i < frames; ++i) {
            // In a six-channel file, frame 3 comes from all[18] and all[19] and lands in samples 6
            // and 7.
            w.samples[2 * i] = all[i * channels];
            w.samples[2 * i + 1] = all[i * channels + 1];
        }
    }
    if (targetRate > 0 && targetRate != w.rate) {
        // Runs after the channel cut, so no work goes into dropped channels, and before w.rate
        // changes, because that still holds the source rate.
        w.samples = ConvertRate(w.samples, w.channels, w.rate, targetRate, RateConverter::Soxr, file);
        w.rate = targetRate;
    }
    return w;
} catch (const std::bad_alloc&) {
    // A sound too long for memory ends the run like any other unreadable file.
    Fail(file, "is too long to be held in memory");
}

// targetRate matters only to the checks; the length comes from the file's own frames and rate.
double WaveFileSeconds(const fs::path& file, int targetRate, std::size_t maxBytes) {
    SF_INFO info;
    SndfilePtr f = OpenChecked(file, info, targetRate, maxBytes);
    return static_cast<double>(info.frames) / info.samplerate;
}

}  // namespace qelvo
