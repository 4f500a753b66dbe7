#include "engine/ScriptFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/ScriptError.h"

namespace qelvo {

void ScriptFile::Open(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScriptError("Cannot open script file " + path.string() + ": " + std::strerror(errno));
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw ScriptError("Cannot read script file " + path.string());
    Split(content);
}

void ScriptFile::OpenFromText(const std::string& content) { Split(content); }

int ScriptFile::Close() {
    const int error = open_ ? 0 : 103;
    open_ = false;
    lines_.clear();
    next_ = 0;
    return error;
}

void ScriptFile::Split(const std::string& content) {
    lines_.clear();
    next_ = 0;
    open_ = true;
    std::size_t end = content.find('\x1A');
    if (end == std::string::npos) end = content.size();
    std::size_t start = 0;
    while (start < end) {
        std::size_t i = start;
        while (i < end && content[i] != '\r' && content[i] != '\n') ++i;
        lines_.emplace_back(content, start, i - start);
        if (i < end && content[i] == '\r' && i + 1 < end && content[i + 1] == '\n') ++i;
        start = i + 1;
    }
}

}  // namespace qelvo
