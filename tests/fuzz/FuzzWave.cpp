// WAV loading: the input is a file named .wav, read as PLAY and the sound slots read it,
// at its own rate and converted to another.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ScriptError.h"
#include "mixer/Wave.h"

namespace {

const std::filesystem::path& InputFile() {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qelvo-fuzz-" + std::to_string(getpid()) + ".wav");
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(InputFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        qelvo::WaveFileSeconds(InputFile());
        qelvo::LoadWaveFile(InputFile(), 0);
        qelvo::LoadWaveFile(InputFile(), 44100);
    } catch (const qelvo::ScriptError&) {
        // A file that cannot be played is refused with a message: the expected outcome.
    }
    std::error_code ec;
    std::filesystem::remove(InputFile(), ec);
    return 0;
}
