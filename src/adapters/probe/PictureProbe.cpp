#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "system/PictureHeader.h"
#include "adapters/probe/FileMediaProbe.h"
#include "adapters/qt/PictureFile.h"

namespace qelvo::probe {

namespace fs = std::filesystem;

namespace {

char kProgram[] = "qelvoscript";
char kPlatformOption[] = "-platform";
char kOffscreen[] = "offscreen";

std::string LowerExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// The toolkit's own warnings (a missing runtime folder, font look-ups) would mix into the
// report; a picture that fails is reported by the check itself.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// While the toolkit starts without a runtime folder it says so, and that it could not make
// one: nothing the check's reader needs to hear. Only a fatal message is shown.
void StartMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

FileMediaProbe::FileMediaProbe() {
    if (QCoreApplication::instance()) return;
    previousHandler_ = qInstallMessageHandler(QuietMessages);
    quiet_ = true;
}

// Bitmaps decode without an application object. Only drawing a metafile needs one (its text
// needs the toolkit's fonts), and starting the toolkit costs a run more than the rest of a
// short dry run: libraries, fonts and locale files looked up, and again when it ends.
void FileMediaProbe::StartToolkit() {
    if (QCoreApplication::instance() || !quiet_) return;
    argv_[0] = kProgram;
    argv_[1] = kPlatformOption;
    argv_[2] = kOffscreen;
    // While it starts, the toolkit asks for its runtime folder (to see whether it runs in a
    // sandbox) and, when XDG_RUNTIME_DIR is not set, makes one in the temporary folder. The
    // check writes nothing anywhere: for the start, the temporary folder is one in which
    // nothing can be made, and the toolkit goes on without a runtime folder.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const bool noRuntime = runtime == nullptr || *runtime == '\0';
    const char* tmp = std::getenv("TMPDIR");
    const std::optional<std::string> savedTmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    if (noRuntime) {
        setenv("TMPDIR", "/dev/null", 1);
        qInstallMessageHandler(StartMessages);
    }
    // The toolkit sets the locale from the environment as it starts: started in the middle of a
    // run, it would change how the rest of the run prints numbers. The run keeps the one it had.
    const char* locale = std::setlocale(LC_ALL, nullptr);
    const std::string savedLocale = locale ? locale : "C";
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    std::setlocale(LC_ALL, savedLocale.c_str());
    if (noRuntime) {
        qInstallMessageHandler(QuietMessages);
        if (savedTmp)
            setenv("TMPDIR", savedTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
}

FileMediaProbe::~FileMediaProbe() {
    app_.reset();
    if (quiet_) qInstallMessageHandler(previousHandler_);
}

PictureProbe FileMediaProbe::ProbePicture(const fs::path& file) {
    const std::string ext = LowerExtension(file);
    if (ext == ".wmf" || ext == ".emf") StartToolkit();
    return ProbePictureFile(file);
}
WaveProbe FileMediaProbe::ProbeWave(const fs::path& file, int deviceRate) { return ProbeWaveFile(file, deviceRate); }

PictureProbe ProbePictureFile(const fs::path& file) {
    PictureProbe result;
    const std::string ext = LowerExtension(file);
    std::optional<ClaimedSize> claimed;
    if (ext != ".wmf" && ext != ".emf") {
        // The header first: a small file may claim a size that no memory holds, and the
        // loader refuses what exceeds its allocation limit; say so with the size it claims.
        std::vector<unsigned char> head(kPictureHeaderBytes);
        std::size_t got = 0;
        {
            std::ifstream in(file, std::ios::binary);
            in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
            got = static_cast<std::size_t>(in.gcount());
        }
        // The loader gives no size for a header it finds absurd; the report says what the file claims.
        claimed = ClaimedPictureSize(head.data(), got);
        // The reader judges the file by its contents and reads only what it needs for the size,
        // so a large file is not held in memory for it.
        QFile device(QFile::decodeName(QByteArray::fromStdString(file.string())));
        device.open(QIODevice::ReadOnly);
        QImageReader reader(&device);
        std::optional<ClaimedSize> size = claimed;
        if (reader.size().isValid())
            size = ClaimedSize{static_cast<std::uint32_t>(reader.size().width()),
                               static_cast<std::uint32_t>(reader.size().height())};
        if (size) {
            result.width = static_cast<int>(std::min<std::uint32_t>(size->width, INT32_MAX));
            result.height = static_cast<int>(std::min<std::uint32_t>(size->height, INT32_MAX));
            result.error = PictureSizeRefusal(*size, QImageReader::allocationLimit());
            if (!result.error.empty()) return result;
        }
    }
    try {
        const qt::Picture picture = qt::Picture::Load(file);
        result.width = picture.NativeSize().width();
        result.height = picture.NativeSize().height();
        result.ok = true;
    } catch (const std::exception& e) {
        result.error = e.what();
        if (claimed)
            result.error += " (it claims " + std::to_string(claimed->width) + " x " + std::to_string(claimed->height) +
                            " pixels)";
    }
    return result;
}

}  // namespace qelvo::probe
