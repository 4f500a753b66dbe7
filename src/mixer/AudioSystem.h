#pragma once
#include <memory>
#include <string>

#include "platform/AudioOptions.h"
#include "platform/AuxDevices.h"
#include "platform/SoundDevice.h"
#include "platform/SoundPlayer.h"
#include "mixer/AudioBackend.h"

namespace qelvo {

// The audio side of the program over one backend: one output shared by the player voice
// and the sound slots, the attenuator stages chosen by the options, and the record of the
// mix. The backend is chosen once, at start; null means no device at all.
class AudioSystem {
public:
    AudioSystem(const AudioOptions& options, std::unique_ptr<AudioBackend> backend);
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Opens the device (and the record) once; later calls give the first answer. False: no
    // device, sounds play silently; Fatal() then tells whether that is what was asked for.
    bool Open();
    // Not empty when something the command line asked for cannot be had (a named device or
    // driver, the record file): the program must not run a script then.
    const std::string& Fatal() const;

    // The output as opened, for the session record.
    struct Description {
        std::string driver;      // the backend's name; "none" without a device
        bool open = false;       // false: sounds play silently
        int rate = 0;            // Hz, the device's own when it has one
        int bufferFrames = 0;
        double latencyMs = 0;    // of one device buffer
    };
    Description Describe() const;

    SoundPlayer& Player();
    AuxDevices& Aux();
    SoundDevice& Device();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qelvo
