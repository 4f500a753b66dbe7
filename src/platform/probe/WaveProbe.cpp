/*
 * Examines a wave file in two passes and reports its format, its length and whether its rate must
 * be converted for the device. WalkChunks first reads the RIFF chunk headers directly and notes
 * the size the data chunk claims. ProbeWaveFile then opens the same file with libsndfile, fills in
 * the format and decodes every frame. The result is ok only when the chunks are sound, the frame
 * count matches and libsamplerate accepts the rate change. On failure the error is a clause about
 * the file, and the format is kept if it was read.
 */
#include <samplerate.h>
#include <sndfile.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/probe/FileMediaProbe.h"

namespace qelvo::probe {

namespace fs = std::filesystem;

namespace {

// Built byte by byte, so neither the machine's byte order nor the alignment of p matters. The
// bytes 10 00 00 00 (hex) give 16 little-endian and 0x10000000 big-endian.
std::uint32_t Read32(const unsigned char* p, bool bigEndian) {
    if (bigEndian)
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

std::uint32_t Read16(const unsigned char* p, bool bigEndian) {
    return bigEndian ? (std::uint32_t{p[0]} << 8) | p[1] : (std::uint32_t{p[1]} << 8) | p[0];
}

// What the RIFF chunks say, read without libsndfile: it opens a file whose data chunk is cut
// short and only reports fewer frames, and the player refuses such a file.
struct Chunks {
    std::string error;             // empty when the chunks are sound
    std::uint64_t dataBytes = 0;   // as the data chunk claims
    std::uint32_t blockAlign = 0;  // bytes per frame, from the format chunk
};

Chunks WalkChunks(const fs::path& file) {
    Chunks c;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    std::ifstream in(file, std::ios::binary);
    if (ec || !in) {
        c.error = "it cannot be opened";
        return c;
    }
    std::array<unsigned char, 12> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) {
        c.error = "it is no RIFF WAVE file";
        return c;
    }
    const std::string riff(reinterpret_cast<const char*>(head.data()), 4);
    const std::string wave(reinterpret_cast<const char*>(head.data() + 8), 4);
    if ((riff != "RIFF" && riff != "RIFX") || wave != "WAVE") {
        c.error = "it is no RIFF WAVE file";
        return c;
    }
    const bool bigEndian = riff == "RIFX";
    bool haveFormat = false;
    std::uintmax_t pos = 12;
    for (;;) {
        std::array<unsigned char, 8> chunk{};
        // Running out of chunks ends the walk here, and haveFormat decides which chunk is named as
        // absent.
        if (pos + 8 > size || !in.seekg(static_cast<std::streamoff>(pos)) ||
            !in.read(reinterpret_cast<char*>(chunk.data()), chunk.size())) {
            c.error = haveFormat ? "it has no data chunk" : "it has no format chunk";
            return c;
        }
        const std::string id(reinterpret_cast<const char*>(chunk.data()), 4);
        const std::uintmax_t length = Read32(chunk.data() + 4, bigEndian);
        pos += 8;
        if (id == "data") {
            // Set even when an error follows, because ProbeWaveFile describes a truncated file by
            // this claim. The subtraction size - pos below cannot wrap, since the header just read
            // ended within size.
            c.dataBytes = length;
            if (!haveFormat) {
                c.error = "its data chunk comes before its format chunk";
            } else if (length > size - pos) {
                c.error = "it is truncated: its data chunk claims " + std::to_string(length) +
                          " bytes but the file holds " + std::to_string(size - pos);
            }
            return c;
        }
        if (id == "fmt ") {
            haveFormat = true;
            std::array<unsigned char, 14> fmt{};
            // A format chunk under 14 bytes leaves blockAlign at 0, and ProbeWaveFile then keeps
            // libsndfile's frame count. The read moves the stream, which is harmless as the next
            // round seeks to pos.
            if (length >= fmt.size() && in.read(reinterpret_cast<char*>(fmt.data()), fmt.size()))
                c.blockAlign = Read16(fmt.data() + 12, bigEndian);
        }
        // Chunks start on even offsets: a length of 5 advances pos by 6.
        pos += length + (length & 1);
    }
}

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

}  // namespace

WaveProbe ProbeWaveFile(const fs::path& file, int deviceRate) {
    WaveProbe result;
    const Chunks chunks = WalkChunks(file);
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> f(sf_open(file.c_str(), SFM_READ, &info));
    // Filled in before the error checks, so a refused file still reports its format.
    if (f && info.channels > 0 && info.samplerate > 0) {
        result.haveFormat = true;
        result.rate = info.samplerate;
        result.channels = info.channels;
        // With a claim of 40000 bytes, 4 bytes per frame and 6000 frames found, frames becomes
        // 10000.
        result.frames = static_cast<std::uint64_t>(info.frames);
        // A header that claims more than the file holds is described by its claim.
        if (chunks.blockAlign > 0 && chunks.dataBytes / chunks.blockAlign > result.frames)
            result.frames = chunks.dataBytes / chunks.blockAlign;
    }
    if (!chunks.error.empty()) {
        result.error = chunks.error;
        return result;
    }
    if (!f) {
        result.error = std::string("it cannot be read: ") + sf_strerror(nullptr);
        return result;
    }
    const int type = info.format & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX) {
        result.error = "it is no RIFF WAVE file";
        return result;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        result.error = "it has no usable sample format";
        return result;
    }
    // Every sample is decoded, a block at a time, so a long file costs no memory.
    constexpr sf_count_t kBlock = 4096;
    std::vector<float> block(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(info.channels));
    sf_count_t total = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(f.get(), block.data(), kBlock);
        if (got <= 0) break;
        total += got;
    }
    // Compared with libsndfile's own count, not result.frames, which may hold the header's claim.
    if (total != info.frames) {
        result.error = "it cannot be read to its end: " + std::to_string(total) + " of " +
                       std::to_string(info.frames) + " frames decode";
        return result;
    }
    // A deviceRate of 0 or less skips the rate check.
    if (deviceRate > 0 && info.samplerate != deviceRate) {
        if (!src_is_valid_ratio(static_cast<double>(deviceRate) / info.samplerate)) {
            result.error = "its sample rate of " + std::to_string(info.samplerate) +
                           " Hz cannot be converted to the device rate of " + std::to_string(deviceRate) + " Hz";
            return result;
        }
        result.needsConversion = true;
    }
    result.ok = true;
    return result;
}

}  // namespace qelvo::probe
