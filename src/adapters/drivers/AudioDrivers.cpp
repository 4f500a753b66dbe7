#include "adapters/drivers/AudioDrivers.h"

#include "adapters/jack/JackAudio.h"
#include "adapters/sdl/SdlAudio.h"

namespace qelvo {

std::unique_ptr<AudioBackend> ChooseAudioBackend(const AudioOptions& options) {
    switch (options.driver) {
    case AudioOptions::Driver::Jack: return std::make_unique<JackBackend>(options);
    case AudioOptions::Driver::Sdl: return std::make_unique<SdlBackend>(options);
    case AudioOptions::Driver::Auto: break;
    }
    auto jack = std::make_unique<JackBackend>(options);
    std::string why;
    if (jack->Connect(why)) return jack;
    return std::make_unique<SdlBackend>(options);
}

std::vector<std::string> ListAudioDevices() {
    std::vector<std::string> lines;
    for (const std::string& name : ListSdlDevices()) lines.push_back("sdl\t" + name);
    for (const std::string& name : ListJackPlaybackPorts()) lines.push_back("jack\t" + name);
    return lines;
}

}  // namespace qelvo
