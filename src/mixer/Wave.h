#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <vector>

namespace qelvo {

// A sound held whole in memory: float samples, mono or stereo, interleaved.
struct Wave {
    int channels = 1;
    int rate = 0;
    std::vector<float> samples;
    std::size_t Frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
    double Seconds() const { return rate > 0 ? static_cast<double>(Frames()) / rate : 0.0; }
};

// Reads a RIFF WAVE file (any sample format libsndfile reads in that container). Files with
// more than two channels keep their first two. With targetRate > 0 and a different file rate,
// the samples are converted to targetRate at the best quality. Throws ScriptError naming the
// file when it is missing, not RIFF WAVE, has no data chunk, is truncated, cannot be read, has
// a rate the converter cannot bring to targetRate, is too long for memory, or would take more
// than maxBytes once decoded (checked from its header, before anything is read).
constexpr std::size_t kNoSoundLimit = std::numeric_limits<std::size_t>::max();
Wave LoadWaveFile(const std::filesystem::path& file, int targetRate, std::size_t maxBytes = kNoSoundLimit);

// The length of a readable WAV file in seconds; throws as LoadWaveFile does, without
// reading or converting the samples.
double WaveFileSeconds(const std::filesystem::path& file, int targetRate = 0, std::size_t maxBytes = kNoSoundLimit);

// What the RIFF chunks of a WAV file say, read without libsndfile: it opens a file whose data
// chunk is cut short and only reports fewer frames, and it reads other containers too, while a
// stimulus must be the whole RIFF WAVE file.
struct RiffWaveChunks {
    enum class Fault { None, CannotOpen, NotRiffWave, NoFormatChunk, NoDataChunk, DataBeforeFormat, Truncated };
    Fault fault = Fault::None;
    std::uint64_t dataBytes = 0;  // as the data chunk claims
    std::uint64_t heldBytes = 0;  // what the file holds after the data chunk's header
    std::uint32_t blockAlign = 0; // bytes per frame, from the format chunk (0 when it is too short)
};
RiffWaveChunks WalkRiffWaveChunks(const std::filesystem::path& file);

// Sample-rate conversion of interleaved float samples at the best quality of each library.
// Sounds are converted with the first; the second is kept to be measured against it.
enum class RateConverter { Soxr, Samplerate };
std::vector<float> ConvertRate(const std::vector<float>& in, int channels, int fromRate, int toRate,
                               RateConverter converter, const std::filesystem::path& file);

}  // namespace qelvo
