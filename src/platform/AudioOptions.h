#pragma once
#include <cstddef>
#include <string>

namespace qelvo {

// Audio settings from the command line.
struct AudioOptions {
    enum class Driver { Auto, Jack, Sdl };
    Driver driver = Driver::Auto;  // Auto: JACK when a server is running, else SDL
    bool driverNamed = false;      // --audio-driver was given: a driver that fails stops the program
    std::string device;       // empty: the system's default output
    int rate = 44100;         // device sample rate, Hz (a JACK server's own rate wins)
    int bufferFrames = 256;   // device buffer, frames
    enum class Attenuator { Software, None } attenuator = Attenuator::Software;
    std::string recordFile;   // --record-audio: the final mix goes here as a float WAV
    std::size_t maxSoundMegabytes = 1024;  // a sound larger than this once decoded is refused
};

}  // namespace qelvo
