#pragma once
#include <string>

namespace qelvo {

// Audio settings from the command line.
struct AudioOptions {
    std::string device;       // empty: the system's default output
    int rate = 44100;         // device sample rate, Hz
    int bufferFrames = 256;   // device buffer, frames
    enum class Attenuator { Software, None } attenuator = Attenuator::Software;
};

}  // namespace qelvo
