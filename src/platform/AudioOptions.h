#pragma once
#include <cstddef>
#include <string>

namespace qelvo {

// Audio settings from the command line.
struct AudioOptions {
    // A driver of the host's table by name (jack, pipewire, sdl...); "auto": the first that
    // answers, in the table's order.
    std::string driver = "auto";
    bool driverNamed = false;      // --audio-driver was given: a driver that fails stops the program
    std::string jackServer;        // --jack-server; empty: JACK_DEFAULT_SERVER, else "default"
    bool libraryNotes = false;     // --verbose: the sound libraries' own messages reach stderr
    std::string device;       // empty: the system's default output
    int rate = 44100;         // device sample rate, Hz (a JACK server's own rate wins)
    int bufferFrames = 256;   // device buffer, frames
    enum class Attenuator { Software, None } attenuator = Attenuator::Software;
    std::string recordFile;   // --record-audio: the final mix goes here as a float WAV
    std::size_t maxSoundMegabytes = 1024;  // a sound larger than this once decoded is refused
};

}  // namespace qelvo
