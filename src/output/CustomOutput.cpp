#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/DateTimeText.h"
#include "engine/ScriptSelect.h"
#include "engine/TextTools.h"
#include "platform/CFile.h"
#include "platform/FileNames.h"
#include "platform/ScriptError.h"

namespace qelvo {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

void TformQelvoscript1::SaveCustomOutput(const std::string& command) {
    const std::vector<std::string> items = Items(command);
    if (items.size() < 2) return;
    const std::string& name = items[1];
    // Appending creates a missing file and never truncates an existing one. Binary
    // mode: records end in CR LF on every system, as the analysis tools expect.
    std::unique_ptr<std::FILE, FileCloser> file(OpenCFile(ResolveScriptPath(name), "ab"));
    if (!file) throw ScriptError("Cannot open the result file " + name + " for appending: " + std::strerror(errno));
    auto write = [&](const std::string& text) {
        // Each field reaches the system at once, so a run that ends abruptly keeps it.
        if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0)
            throw ScriptError("Cannot write to the result file " + name + ": " + std::strerror(errno));
    };
    for (std::size_t k = 3; k <= items.size(); ++k) {
        const std::string& item = items[k - 1];
        if (item[0] != '/') {
            write(item + '\t');
            continue;
        }
        const std::string upper = UpperCase(item);
        if (upper == "/DATE")
            write(DateText(ports.clock.Now()) + '\t');
        else if (upper == "/TIME")
            write(TimeText(ports.clock.Now()) + '\t');
        else if (upper == "/STAMP")
            write(StampText(ports.clock.Now()) + '\t');
        else if (IsInList(upper, " /EJECT /PAGE "))
            write("\f");
        else
            write(item + '\t');
    }
    write("\r\n");
    if (std::fclose(file.release()) != 0)
        throw ScriptError("Cannot write to the result file " + name + ": " + std::strerror(errno));
}

}  // namespace qelvo
