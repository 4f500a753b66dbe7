#pragma once
// An experiment folder and an output folder made by the test, and dry runs over them.
#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "adapters/probe/FileMediaProbe.h"
#include "adapters/sim/SimHost.h"

namespace qelvo::sim::test {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& p, const std::string& content) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
}

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every regular file below a folder, by relative path, with its bytes.
inline std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().lexically_relative(folder).generic_string()] = ReadFile(e.path());
    return files;
}

// A 16-bit mono PCM WAV file of the given length.
inline std::string Wav(int rate, int frames) {
    auto put = [](std::string& s, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string s = "RIFF";
    put(s, static_cast<std::uint32_t>(36 + frames * 2), 4);
    s += "WAVEfmt ";
    put(s, 16, 4);
    put(s, 1, 2);
    put(s, 1, 2);
    put(s, static_cast<std::uint32_t>(rate), 4);
    put(s, static_cast<std::uint32_t>(rate * 2), 4);
    put(s, 2, 2);
    put(s, 16, 2);
    s += "data";
    put(s, static_cast<std::uint32_t>(frames * 2), 4);
    s += std::string(static_cast<std::size_t>(frames) * 2, '\0');
    return s;
}

// A whole grey PNG file that the window's decoder shows.
inline std::string Png(int width = 16, int height = 16) {
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The check's decoders, as the program hands them to the dry run; one for the whole process.
inline MediaProbe& Media() {
    static probe::FileMediaProbe media;
    return media;
}

inline SimOutcome Simulate(const SimOptions& options) { return sim::Simulate(options, Media()); }

struct Experiment {
    fs::path root, folder, out;
    Experiment() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("qelvo-sim-test-" + std::to_string(rd()) + std::to_string(rd()));
        folder = root / "experiment";
        out = root / "out";
        fs::create_directories(folder);
        fs::create_directories(out);
    }
    ~Experiment() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    Experiment(const Experiment&) = delete;
    Experiment& operator=(const Experiment&) = delete;

    void Write(const std::string& name, const std::string& content) const { WriteFile(folder / name, content); }
    std::string Out(const std::string& name) const { return ReadFile(out / name); }

    SimOptions Options(const std::string& script = "run.lst") const {
        SimOptions o;
        o.script = (folder / script).string();
        o.outDir = out;
        o.start = {2026, 12, 22, 23, 59, 58, 0};
        return o;
    }
    // Writes run.lst and runs it with the subject's settings.
    SimOutcome Run(const std::string& script, const std::string& subject = "", std::uint32_t seed = 0) const {
        Write("run.lst", script);
        SimOptions o = Options();
        o.seed = seed;
        if (!subject.empty()) ParseSubjectSpec(subject, o.subject);
        return Simulate(o);
    }
};

}  // namespace qelvo::sim::test
