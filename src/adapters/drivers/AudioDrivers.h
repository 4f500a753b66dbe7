#pragma once
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mixer/AudioBackend.h"
#include "platform/AudioOptions.h"

namespace qelvo {

// One way to a sound card, as --audio-driver, auto and --list-audio-devices see it. A new
// backend is its folder, its CMake target and one row of the table (AudioDrivers.cpp).
struct AudioDriver {
    const char* name;  // what --audio-driver takes
    std::unique_ptr<AudioBackend> (*make)(const AudioOptions& options);
    // The outputs that open now, by the name --audio-device takes; none, with why not.
    struct Outputs {
        std::vector<std::string> names;
        std::string how;  // the way they are reached, in words
        std::string why;
    };
    Outputs (*listDevices)(const AudioOptions& options);
    // auto tries the rows that may be tried, in the table's order, and takes the first that
    // connects; the last such row is taken when none does, and says why.
    bool tryForAuto;
};

std::span<const AudioDriver> AudioDrivers();
// The row of that name; null for "auto" and for a name no row has.
const AudioDriver* FindAudioDriver(const std::string& name);
// "auto, jack, pipewire or sdl": what --audio-driver takes, for messages.
std::string AudioDriverChoices();

// The backend the options ask for, chosen once at start: the driver named, or with auto the
// first that answers (none is started).
std::unique_ptr<AudioBackend> ChooseAudioBackend(const AudioOptions& options);

// Every output the program can open, one "driver<TAB>name<TAB>how" per entry, in the order
// auto tries them; the one auto takes says so. notes: why a driver lists nothing.
struct AudioDeviceList {
    std::vector<std::string> lines;
    std::vector<std::string> notes;
};
AudioDeviceList ListAudioDevices(const AudioOptions& options);

}  // namespace qelvo
