/*
 * Opens a C stream for a path, widening the mode one character at a time for the wide Windows
 * call.
 */
#include "platform/CFile.h"

#include <string>

namespace qelvo {

std::FILE* OpenCFile(const std::filesystem::path& path, const char* mode) {
#if defined(_WIN32)
    std::wstring wideMode;
    for (const char* m = mode; *m; ++m) wideMode.push_back(static_cast<wchar_t>(*m));
    return ::_wfopen(path.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace qelvo
