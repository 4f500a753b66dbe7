#pragma once
#include <filesystem>
#include <memory>

#include <QtGlobal>

#include "platform/MediaProbe.h"

class QGuiApplication;

namespace qelvo::probe {

// Decodes pictures with the window's own picture loader and WAV files with libsndfile, as
// a run would, but shows and plays nothing. Needs no display: when a metafile is drawn and no
// application object exists yet, it makes one on the offscreen platform, for its own lifetime.
class FileMediaProbe : public MediaProbe {
public:
    FileMediaProbe();
    ~FileMediaProbe() override;
    FileMediaProbe(const FileMediaProbe&) = delete;
    FileMediaProbe& operator=(const FileMediaProbe&) = delete;

    PictureProbe ProbePicture(const std::filesystem::path& file) override;
    WaveProbe ProbeWave(const std::filesystem::path& file, int deviceRate) override;

private:
    void StartToolkit();

    int argc_ = 3;
    char* argv_[4] = {};
    std::unique_ptr<QGuiApplication> app_;
    QtMessageHandler previousHandler_ = nullptr;
    bool quiet_ = false;
};

// The two halves, usable alone (the picture half needs an application object for metafiles).
PictureProbe ProbePictureFile(const std::filesystem::path& file);
WaveProbe ProbeWaveFile(const std::filesystem::path& file, int deviceRate);

}  // namespace qelvo::probe
