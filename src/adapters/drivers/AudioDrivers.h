#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioOptions.h"
#include "mixer/AudioBackend.h"

namespace qelvo {

// The backend the options ask for, chosen once at start: JACK, SDL, or with auto JACK when
// a server is running (none is started) and SDL otherwise.
std::unique_ptr<AudioBackend> ChooseAudioBackend(const AudioOptions& options);

// Every output the program can open, one "driver<TAB>name" per entry.
std::vector<std::string> ListAudioDevices();

}  // namespace qelvo
