#include "adapters/qt/ToolkitSetup.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace qelvo::qt {

namespace {

std::atomic<bool> showNotes{false};
std::function<void()> displayLost;

void ToolkitMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (text.startsWith(QLatin1String("The X11 connection broke")) && displayLost) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::exchange(displayLost, nullptr)();
        return;
    }
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) {
        if (!showNotes.load(std::memory_order_relaxed)) return;
    }
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (type == QtFatalMsg) std::abort();
}

}  // namespace

ToolkitSetup::ToolkitSetup(bool verbose) {
    showNotes.store(verbose, std::memory_order_relaxed);
    qInstallMessageHandler(ToolkitMessage);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return;
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    std::string pattern = (error ? std::filesystem::path("/tmp") : temp) / "qelvoscript-runtime-XXXXXX";
    // mkdtemp makes the folder for this process alone (mode 700), as a runtime folder must be.
    if (mkdtemp(pattern.data()) == nullptr) return;  // the toolkit then falls back on its own
    runtime_ = pattern;
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
}

void ToolkitSetup::WhenDisplayLost(std::function<void()> lost) { displayLost = std::move(lost); }

ToolkitSetup::~ToolkitSetup() {
    if (runtime_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
    // Nothing started later may be told of a folder that is gone.
    if (const char* now = std::getenv("XDG_RUNTIME_DIR"); now && runtime_ == now) unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace qelvo::qt
