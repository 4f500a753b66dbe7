/*
 * Holds the table of sound drivers and answers from it: which names exist, which backend to make
 * and what outputs each driver can open. Choosing and listing both walk that table from the top,
 * so its order is the order of preference. Rows are plain function pointers with no state of their
 * own; what they need comes in through the options.
 */
#include "adapters/drivers/AudioDrivers.h"

#include "adapters/jack/JackAudio.h"
#include "adapters/jack/JackLibrary.h"
#include "adapters/sdl/SdlAudio.h"

namespace qelvo {

namespace {

// Shared by the backend and the listing so both fail in the same words: "no PipeWire server is
// running".
constexpr const char* kPipeWireServer = "PipeWire server";

AudioDriver::Outputs JackOutputs(const JackLibrary& lib, const std::string& server, const std::string& serverWords,
                                 std::string how) {
    AudioDriver::Outputs out;
    // The reason is written straight into the result; it is set only when no names come back.
    out.names = ListJackPlaybackPorts(lib, server, serverWords, out.why);
    out.how = std::move(how);
    return out;
}

// In the order auto tries them: a JACK server someone started on purpose, then PipeWire
// (most desktops run it; its JACK face gives the same frame-exact timing), then SDL, which
// always opens something when the machine has any sound at all.
constexpr AudioDriver kDrivers[] = {
    {"jack", [](const AudioOptions& o) -> std::unique_ptr<AudioBackend> { return std::make_unique<JackBackend>(o); },
     [](const AudioOptions& o) {
         // Listing makes no JackBackend, whose constructor would set this, so it is set here
         // before libjack is first called.
         ShowJackLibraryNotes(o.libraryNotes);
         return JackOutputs(JackLibrary::System(), o.jackServer, "",
                            "JACK server \"" + NameOfJackServer(o.jackServer) + "\"");
     },
     true},
    {"pipewire",
     [](const AudioOptions& o) -> std::unique_ptr<AudioBackend> {
         return std::make_unique<JackBackend>(o, JackLibrary::PipeWire(), "pipewire", "", kPipeWireServer, true);
     },
     [](const AudioOptions& o) {
         ShowJackLibraryNotes(o.libraryNotes);
         return JackOutputs(JackLibrary::PipeWire(), "", kPipeWireServer, "PipeWire, through its JACK library");
     },
     true},
    {"sdl", [](const AudioOptions& o) -> std::unique_ptr<AudioBackend> { return std::make_unique<SdlBackend>(o); },
     [](const AudioOptions& o) {
         SdlDevices found = ListSdlDevices(o);
         return AudioDriver::Outputs{std::move(found.names), "SDL's " + found.driver + " driver", std::move(found.why)};
     },
     true},
};

}  // namespace

std::span<const AudioDriver> AudioDrivers() { return kDrivers; }

const AudioDriver* FindAudioDriver(const std::string& name) {
    for (const AudioDriver& d : kDrivers)
        if (name == d.name) return &d;
    return nullptr;
}

std::string AudioDriverChoices() {
    std::string text = "auto";
    // Each row brings its own separator, " or " before the last and a comma before the others: ",
    // jack", ", pipewire", " or sdl".
    for (std::size_t i = 0; i < std::size(kDrivers); ++i)
        text.append(i + 1 == std::size(kDrivers) ? " or " : ", ").append(kDrivers[i].name);
    return text;
}

// A named driver comes back unconnected, while the one auto settles on is already connected. A
// name that no row has is handled like auto.
std::unique_ptr<AudioBackend> ChooseAudioBackend(const AudioOptions& options) {
    if (const AudioDriver* named = FindAudioDriver(options.driver)) return named->make(options);
    std::unique_ptr<AudioBackend> last;
    for (const AudioDriver& d : kDrivers) {
        if (!d.tryForAuto) continue;
        last = d.make(options);
        std::string why;
        // The reason is dropped here: when every driver fails, the last one is returned closed,
        // and connecting it again gives the reason.
        if (last->Connect(why)) return last;
        last->Close();
    }
    return last;
}

AudioDeviceList ListAudioDevices(const AudioOptions& options) {
    AudioDeviceList list;
    bool autoTaken = false;
    for (const AudioDriver& d : kDrivers) {
        const AudioDriver::Outputs out = d.listDevices(options);
        std::string how = out.how;
        // Only the first row with outputs is marked, and all its lines carry the mark. With no
        // JACK server and two PipeWire ports, both pipewire lines have it and jack goes to the
        // notes.
        if (d.tryForAuto && !autoTaken && !out.names.empty()) {
            autoTaken = true;
            how += " (--audio-driver auto takes this one)";
        }
        for (const std::string& name : out.names) list.lines.push_back(std::string(d.name) + "\t" + name + "\t" + how);
        if (out.names.empty()) list.notes.push_back(std::string(d.name) + ": " + out.why);
    }
    return list;
}

}  // namespace qelvo
