#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace qelvo {

// What a decoder makes of a picture file: drawn whole, or the reason it cannot be.
struct PictureProbe {
    bool ok = false;
    int width = 0;  // as the file gives it, also when it is refused for its size
    int height = 0;
    std::string error;
};

// What a decoder makes of a WAV file. The format fields are filled whenever the header
// could be read, so that a broken file can still be described.
struct WaveProbe {
    bool ok = false;
    bool haveFormat = false;
    int rate = 0;
    int channels = 0;
    std::uint64_t frames = 0;
    // The rate differs from the device rate and the converter can bring it there.
    bool needsConversion = false;
    std::string error;
};

// Decodes media files for the pre-run check without showing or playing them.
class MediaProbe {
public:
    virtual ~MediaProbe() = default;
    virtual PictureProbe ProbePicture(const std::filesystem::path& file) = 0;
    virtual WaveProbe ProbeWave(const std::filesystem::path& file, int deviceRate) = 0;
};

}  // namespace qelvo
