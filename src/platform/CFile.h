#pragma once
#include <cstdio>
#include <filesystem>

namespace qelvo {

// std::fopen by path, for every name the system can hold: on Windows a path is wide and
// its narrow form would lose what the code page cannot spell.
std::FILE* OpenCFile(const std::filesystem::path& path, const char* mode);

}  // namespace qelvo
