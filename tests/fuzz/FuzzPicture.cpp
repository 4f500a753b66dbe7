// Picture loading, one target per file format (QELVO_FUZZ_EXTENSION): the input is a file
// with that extension, loaded as PICTURE loads it and drawn at two sizes.
#include <unistd.h>

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ScriptError.h"
#include "adapters/qt/PictureFile.h"

namespace {

const std::filesystem::path& InputFile() {
    static const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                              ("qelvo-fuzz-" + std::to_string(getpid()) + QELVO_FUZZ_EXTENSION);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(InputFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        const qelvo::qt::Picture picture = qelvo::qt::Picture::Load(InputFile());
        const QSize native = picture.NativeSize();
        picture.Rendered(QSize(37, 23));
        // Drawn at its own size only when that is sane: a picture box is never larger.
        if (native.width() > 0 && native.height() > 0 && native.width() <= 2048 && native.height() <= 2048)
            picture.Rendered(native);
    } catch (const qelvo::ScriptError&) {
        // A file that cannot be decoded is refused with the picture error: expected.
    }
    std::error_code ec;
    std::filesystem::remove(InputFile(), ec);
    return 0;
}
