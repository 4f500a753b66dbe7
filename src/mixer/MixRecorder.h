#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "mixer/SpscRing.h"

namespace qelvo {

// Writes the final mix, exactly as it goes to the device, into a float WAV file. The audio
// thread only copies into a lock-free ring; a writer thread of its own moves it to disk.
// When the disk falls behind, frames are dropped rather than the audio thread held up,
// and Finish says how many.
class MixRecorder {
public:
    // Creates the file (replacing a regular file of that name); null with the reason when
    // it cannot be written: a folder that does not exist, no permission, not a regular file.
    static std::unique_ptr<MixRecorder> Create(const std::filesystem::path& file, int rate, std::string& why);
    ~MixRecorder();
    MixRecorder(const MixRecorder&) = delete;
    MixRecorder& operator=(const MixRecorder&) = delete;

    // Audio thread: interleaved stereo.
    void Push(const float* interleaved, std::size_t frames);

    // Writes out what was pushed and closes the file; later calls do nothing. Returns a line
    // for the experimenter when the record is incomplete, else an empty text.
    std::string Finish();

    const std::filesystem::path& File() const { return file_; }

private:
    MixRecorder(std::filesystem::path file, void* sndfile, int rate);
    void Write();

    std::filesystem::path file_;
    void* sndfile_;  // SNDFILE*, kept out of this header
    int rate_;
    SpscRing<float> ring_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> dropped_{0};  // frames
    std::uint64_t written_ = 0;              // frames, writer thread
    bool writeFailed_ = false;               // writer thread
    std::string writeError_;
    bool finished_ = false;
    std::thread writer_;
};

}  // namespace qelvo
