#pragma once
// WAV files made by the tests themselves: good ones of every sample layout, and broken ones.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace qelvo::test {

inline void Put16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

struct WavFormat {
    int channels = 1;
    int rate = 44100;
    int bits = 16;
    bool floating = false;
    bool extensible = false;
};

// The "fmt " chunk, then the "data" chunk holding `data` (raw sample bytes). declaredData,
// when set, is written as the data chunk's size instead of the true one.
inline std::string WavBytes(const WavFormat& f, const std::string& data, long long declaredData = -1) {
    std::string fmt;
    const int blockAlign = f.channels * f.bits / 8;
    const std::uint32_t tag = f.extensible ? 0xFFFE : (f.floating ? 3 : 1);
    Put16(fmt, tag);
    Put16(fmt, static_cast<std::uint32_t>(f.channels));
    Put32(fmt, static_cast<std::uint32_t>(f.rate));
    Put32(fmt, static_cast<std::uint32_t>(f.rate * blockAlign));
    Put16(fmt, static_cast<std::uint32_t>(blockAlign));
    Put16(fmt, static_cast<std::uint32_t>(f.bits));
    if (f.extensible) {
        Put16(fmt, 22);
        Put16(fmt, static_cast<std::uint32_t>(f.bits));                     // valid bits
        Put32(fmt, f.channels == 1 ? 0x4 : 0x3);                            // channel mask
        Put16(fmt, f.floating ? 3 : 1);                                      // sub-format GUID ...
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string body = "WAVE";
    body += "fmt ";
    Put32(body, static_cast<std::uint32_t>(fmt.size()));
    body += fmt;
    body += "data";
    Put32(body, static_cast<std::uint32_t>(declaredData >= 0 ? declaredData : static_cast<long long>(data.size())));
    body += data;
    if (data.size() % 2) body += '\0';
    std::string file = "RIFF";
    Put32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

inline std::string Pcm16Bytes(const std::vector<std::int16_t>& samples) {
    std::string s;
    for (auto v : samples) Put16(s, static_cast<std::uint16_t>(v));
    return s;
}

inline std::string FloatBytes(const std::vector<float>& samples) {
    std::string s(samples.size() * 4, '\0');
    std::memcpy(s.data(), samples.data(), s.size());  // the machine is little-endian, as the format
    return s;
}

// Random 16-bit samples: every bit of the output matters when they come back.
inline std::vector<std::int16_t> Noise16(std::size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> d(-32768, 32767);
    std::vector<std::int16_t> v(n);
    for (auto& x : v) x = static_cast<std::int16_t>(d(gen));
    return v;
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A folder of its own for each test.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("qelvo-sdl-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const {
        WriteBytes(path_ / name, bytes);
        return path_ / name;
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace qelvo::test
