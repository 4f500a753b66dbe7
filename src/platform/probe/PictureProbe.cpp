#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/probe/FileMediaProbe.h"
#include "platform/qt/PictureFile.h"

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

std::uint32_t Bytes(const QByteArray& b, int at, int count, bool bigEndian) {
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
        const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + (bigEndian ? i : count - 1 - i)]));
        v = (v << 8) | byte;
    }
    return v;
}

// The size a BMP or PNG header claims, read from its fixed place: the loader gives no size
// for a header it finds absurd, and the report should say what the file claims.
QSize ClaimedSize(const QByteArray& b) {
    if (b.size() >= 26 && b.startsWith("BM")) {
        const auto w = static_cast<std::int32_t>(Bytes(b, 18, 4, false));
        const auto h = static_cast<std::int32_t>(Bytes(b, 22, 4, false));
        return QSize(w, h < 0 ? (h == INT32_MIN ? INT32_MAX : -h) : h);
    }
    if (b.size() >= 24 && b.startsWith("\x89PNG\r\n\x1a\n") && b.mid(12, 4) == "IHDR")
        return QSize(static_cast<int>(std::min<std::uint32_t>(Bytes(b, 16, 4, true), INT32_MAX)),
                     static_cast<int>(std::min<std::uint32_t>(Bytes(b, 20, 4, true), INT32_MAX)));
    return QSize();
}

}  // namespace

FileMediaProbe::FileMediaProbe() {
    if (QCoreApplication::instance()) return;
    previousHandler_ = qInstallMessageHandler(QuietMessages);
    quiet_ = true;
    argv_[0] = kProgram;
    argv_[1] = kPlatformOption;
    argv_[2] = kOffscreen;
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

FileMediaProbe::~FileMediaProbe() {
    app_.reset();
    if (quiet_) qInstallMessageHandler(previousHandler_);
}

PictureProbe FileMediaProbe::ProbePicture(const fs::path& file) { return ProbePictureFile(file); }
WaveProbe FileMediaProbe::ProbeWave(const fs::path& file, int deviceRate) { return ProbeWaveFile(file, deviceRate); }

PictureProbe ProbePictureFile(const fs::path& file) {
    PictureProbe result;
    const std::string ext = LowerExtension(file);
    QSize claimed;
    if (ext != ".wmf" && ext != ".emf") {
        // The header first: a small file may claim a size that no memory holds, and the
        // loader refuses what exceeds its allocation limit; say so with the size it claims.
        QByteArray bytes;
        {
            std::ifstream in(file, std::ios::binary);
            std::ostringstream all;
            if (in) all << in.rdbuf();
            bytes = QByteArray::fromStdString(all.str());
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        claimed = ClaimedSize(bytes);
        const QSize size = reader.size().isValid() ? reader.size() : claimed;
        if (size.isValid()) {
            result.width = size.width();
            result.height = size.height();
            const double megabytes = static_cast<double>(size.width()) * size.height() * 4.0 / (1024.0 * 1024.0);
            const int limit = QImageReader::allocationLimit();
            if (limit > 0 && megabytes > limit) {
                result.error = "it claims " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                               " pixels, more than the " + std::to_string(limit) + " MB a picture may take";
                return result;
            }
        }
    }
    try {
        const qt::Picture picture = qt::Picture::Load(file);
        result.width = picture.NativeSize().width();
        result.height = picture.NativeSize().height();
        result.ok = true;
    } catch (const std::exception& e) {
        result.error = e.what();
        if (claimed.isValid())
            result.error += " (it claims " + std::to_string(claimed.width()) + " x " + std::to_string(claimed.height()) +
                            " pixels)";
    }
    return result;
}

}  // namespace qelvo::probe
