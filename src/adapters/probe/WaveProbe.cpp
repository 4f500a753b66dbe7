/*
 * Judges one WAV file without playing it, first by walking its chunks for structural faults, then
 * by decoding it whole through libsndfile. Rate, channels and frames are filled in before a fault
 * is returned, so the report on a bad file can still describe it if libsndfile opened it. The
 * first fault found ends the check, and ok is set only after the last one has passed.
 */
#include <samplerate.h>
#include <sndfile.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "mixer/Wave.h"
#include "adapters/probe/FileMediaProbe.h"

namespace qelvo::probe {

namespace fs = std::filesystem;

namespace {

// The chunks as the player's own loader reads them, in the check's words.
struct Chunks {
    std::string error;             // empty when the chunks are sound
    std::uint64_t dataBytes = 0;   // as the data chunk claims
    std::uint32_t blockAlign = 0;  // bytes per frame, from the format chunk
};

// The sizes are copied for a faulty file too, since the caller needs the claim to describe a
// truncated one.
Chunks WalkChunks(const fs::path& file) {
    using Fault = RiffWaveChunks::Fault;
    const RiffWaveChunks r = WalkRiffWaveChunks(file);
    Chunks c;
    c.dataBytes = r.dataBytes;
    c.blockAlign = r.blockAlign;
    switch (r.fault) {
        case Fault::None: break;
        case Fault::CannotOpen: c.error = "it cannot be opened"; break;
        case Fault::NotRiffWave: c.error = "it is no RIFF WAVE file"; break;
        case Fault::NoFormatChunk: c.error = "it has no format chunk"; break;
        case Fault::NoDataChunk: c.error = "it has no data chunk"; break;
        case Fault::DataBeforeFormat: c.error = "its data chunk comes before its format chunk"; break;
        case Fault::Truncated:
            c.error = "it is truncated: its data chunk claims " + std::to_string(r.dataBytes) +
                      " bytes but the file holds " + std::to_string(r.heldBytes);
            break;
    }
    return c;
}

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

}  // namespace

WaveProbe ProbeWaveFile(const fs::path& file, int deviceRate) {
    WaveProbe result;
    const Chunks chunks = WalkChunks(file);
    SF_INFO info{};
    // A failed open leaves a null pointer, for which the closer is not called; otherwise every
    // return below closes the file.
    std::unique_ptr<SNDFILE, SndfileCloser> f(sf_open(file.c_str(), SFM_READ, &info));
    if (f && info.channels > 0 && info.samplerate > 0) {
        result.haveFormat = true;
        result.rate = info.samplerate;
        result.channels = info.channels;
        // With 4 bytes a frame, a data chunk claiming 400000 bytes means 100000 frames, which
        // replaces a smaller count from libsndfile.
        result.frames = static_cast<std::uint64_t>(info.frames);
        // A header that claims more than the file holds is described by its claim.
        if (chunks.blockAlign > 0 && chunks.dataBytes / chunks.blockAlign > result.frames)
            result.frames = chunks.dataBytes / chunks.blockAlign;
    }
    // This comes before libsndfile's verdict, because a file with a chunk fault may still open
    // there.
    if (!chunks.error.empty()) {
        result.error = chunks.error;
        return result;
    }
    if (!f) {
        // With no handle to ask, the null argument fetches the error of the open that just failed.
        result.error = std::string("it cannot be read: ") + sf_strerror(nullptr);
        return result;
    }
    const int type = info.format & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX) {
        result.error = "it is no RIFF WAVE file";
        return result;
    }
    // Both values are relied on below: the channels size the block, and the rate is a divisor.
    if (info.channels < 1 || info.samplerate < 1) {
        result.error = "it has no usable sample format";
        return result;
    }
    // Every sample is decoded, a block at a time, so a long file costs no memory.
    constexpr sf_count_t kBlock = 4096;
    std::vector<float> block(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(info.channels));
    sf_count_t total = 0;
    for (;;) {
        // Counts frames, not samples: a full stereo block is 4096 frames in 8192 floats.
        const sf_count_t got = sf_readf_float(f.get(), block.data(), kBlock);
        if (got <= 0) break;
        total += got;
    }
    if (total != info.frames) {
        result.error = "it cannot be read to its end: " + std::to_string(total) + " of " +
                       std::to_string(info.frames) + " frames decode";
        return result;
    }
    if (deviceRate > 0 && info.samplerate != deviceRate) {
        // The ratio is output over input, so 44100 Hz on a 48000 Hz device gives about 1.088. A
        // device rate of 0 or less skips this test.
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
