/*
 * Streams stereo float blocks from one thread to a WAV file through a ring. Create checks the path
 * and opens the file, the constructor starts the writer thread, Push fills the ring and Write
 * empties it. Finish raises stop_, joins the writer, then closes the file and builds the report,
 * so pushing must have ended before it runs.
 */
#include "mixer/MixRecorder.h"

#include <sndfile.h>

#include <chrono>
#include <system_error>
#include <vector>

namespace qelvo {

namespace fs = std::filesystem;

namespace {

// Four seconds of stereo: far more than a disk write takes when the disk is well.
std::size_t RingFloats(int rate) { return static_cast<std::size_t>(rate) * 2 * 4; }

}  // namespace

std::unique_ptr<MixRecorder> MixRecorder::Create(const fs::path& file, int rate, std::string& why) {
    std::error_code ec;
    // A bare name such as mix.wav has an empty parent path, which is no directory, so the current
    // folder is tested instead.
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (!fs::is_directory(folder, ec)) {
        why = "cannot write the sound record " + file.string() + ": the folder " + folder.string() + " does not exist";
        return nullptr;
    }
    // A FIFO or device would block the open or take the record elsewhere.
    if (fs::exists(file, ec) && !fs::is_regular_file(file, ec)) {
        why = "cannot write the sound record " + file.string() + ": it exists and is not a regular file";
        return nullptr;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!f) {
        why = "cannot write the sound record " + file.string() + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    // The header is kept true after every write, so a record cut off by a crash still opens.
    sf_command(f, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    return std::unique_ptr<MixRecorder>(new MixRecorder(file, f, rate));
}

MixRecorder::MixRecorder(fs::path file, void* sndfile, int rate)
    : file_(std::move(file)), sndfile_(sndfile), rate_(rate), ring_(RingFloats(rate)) {
    // Started in the body, once the ring and the flags that Write reads are built.
    writer_ = std::thread([this] { Write(); });
}

MixRecorder::~MixRecorder() { (void)Finish(); }

void MixRecorder::Push(const float* interleaved, std::size_t frames) {
    // Whole blocks or nothing, so that the record never holds half a frame.
    if (ring_.Capacity() - ring_.Size() < 2 * frames) {
        dropped_.fetch_add(frames, std::memory_order_relaxed);
        return;
    }
    // Only the writer thread takes from the ring, so the room found above can only have grown and
    // the whole block fits.
    ring_.PushSome(interleaved, 2 * frames);
}

void MixRecorder::Write() {
    auto* f = static_cast<SNDFILE*>(sndfile_);
    std::vector<float> block(8192);
    for (;;) {
        // Read before the ring: when stop_ was already set and the pop still finds nothing, all
        // earlier pushes are out. Read after the pop, a block pushed in between could be lost.
        const bool last = stop_.load(std::memory_order_acquire);
        const std::size_t n = ring_.PopSome(block.data(), block.size());
        if (n > 0) {
            // After a failed write the ring is still drained but its blocks are discarded, so it
            // does not fill up and add to the dropped count.
            if (!writeFailed_) {
                const sf_count_t put = sf_write_float(f, block.data(), static_cast<sf_count_t>(n));
                written_ += static_cast<std::uint64_t>(put > 0 ? put : 0) / 2;
                if (put != static_cast<sf_count_t>(n)) {
                    writeFailed_ = true;
                    writeError_ = sf_strerror(f);
                }
            }
            continue;
        }
        if (last) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string MixRecorder::Finish() {
    if (finished_) return {};
    finished_ = true;
    stop_.store(true, std::memory_order_release);
    // The join comes before the close because Write uses the handle, and it makes the writer's
    // plain fields readable here without a lock.
    if (writer_.joinable()) writer_.join();
    sf_close(static_cast<SNDFILE*>(sndfile_));
    sndfile_ = nullptr;
    std::string report;
    if (writeFailed_)
        report = "the sound record " + file_.string() + " is incomplete: writing failed (" + writeError_ + ") after " +
                 std::to_string(written_) + " frames";
    const std::uint64_t dropped = dropped_.load();
    if (dropped > 0) {
        if (!report.empty()) report += "; ";
        report += "the sound record " + file_.string() + " lacks " + std::to_string(dropped) +
                  " frames: the disk could not keep up";
    }
    return report;
}

}  // namespace qelvo
