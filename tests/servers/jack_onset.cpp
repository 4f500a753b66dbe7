// Measures, through one of the program's JACK drivers (its row of the driver table), how many
// frames after a play command its sound begins at the server: a probe client of the same
// library timestamps the first sounding frame by the server's frame clock. Prints the period
// and per play "onset F W": the time of the first sounding frame by the server's smoothed clock
// of its cycle, counted from the server's clock read just before the command, and the time the
// command itself took (the clock read just after it less the one before), both in frames: a
// sound due one period after its command begins at F from period to period + W.
//   jack_onset DRIVER PLAYS
#include <jack/jack.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "adapters/drivers/AudioDrivers.h"
#include "adapters/jack/JackLibrary.h"
#include "mixer/AudioSystem.h"
#include "mixer/WavFiles.h"
#include "servers/OnsetProbe.h"

namespace {

using namespace qelvo;

using Probe = test::OnsetProbe;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: jack_onset DRIVER PLAYS\n");
        return 2;
    }
    const std::string driver = argv[1];
    const int plays = std::atoi(argv[2]);
    const AudioDriver* row = FindAudioDriver(driver);
    const JackLibrary& lib = driver == "pipewire" ? JackLibrary::PipeWire() : JackLibrary::System();
    if (!row || !lib.loaded) {
        std::fprintf(stderr, "jack_onset: no JACK driver %s (%s)\n", driver.c_str(), lib.why.c_str());
        return 2;
    }
    AudioOptions options;
    options.driver = driver;
    options.driverNamed = true;
    AudioSystem audio(options, row->make(options));
    if (!audio.Open()) {
        std::fprintf(stderr, "jack_onset: %s\n", audio.Fatal().c_str());
        return 1;
    }
    Probe probe;
    probe.lib = &lib;
    jack_status_t status{};
    probe.client = lib.client_open("onset-probe", JackNoStartServer, &status);
    if (!probe.client) {
        std::fprintf(stderr, "jack_onset: the probe client did not open\n");
        return 1;
    }
    probe.in = lib.port_register(probe.client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    lib.set_process_callback(probe.client, Probe::Process, &probe);
    lib.activate(probe.client);
    lib.connect(probe.client, "qelvoscript:left", lib.port_name(probe.in));
    const int rate = static_cast<int>(lib.get_sample_rate(probe.client));
    std::printf("period %u\n", lib.get_buffer_size(probe.client));

    test::ScratchFolder folder;
    // A click of 10 ms at half scale: its first sample is not zero.
    const auto click = folder.Write(
        "click.wav", test::WavBytes({1, rate, 16}, test::Pcm16Bytes(std::vector<std::int16_t>(rate / 100, 16384))));
    audio.Player().Preload(click);
    int missing = 0;
    for (int k = 0; k < plays; ++k) {
        // Silence between clicks, and a start at another point of the period each time.
        std::this_thread::sleep_for(std::chrono::microseconds(30000 + 3137 * k % 20000));
        const std::uint64_t seen = probe.onsets.load(std::memory_order_acquire);
        const auto asked = static_cast<double>(lib.get_time());
        audio.Player().Play(click, false);
        const auto returned = static_cast<double>(lib.get_time());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (probe.onsets.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (probe.onsets.load(std::memory_order_acquire) == seen) {
            ++missing;
            continue;
        }
        const auto frames = [rate](double micros) { return static_cast<int>(std::lround(micros * rate / 1e6)); };
        std::printf("onset %d %d\n", frames(probe.onsetMicros.load(std::memory_order_relaxed) - asked),
                    frames(returned - asked));
    }
    lib.client_close(probe.client);
    if (missing > 0) std::fprintf(stderr, "jack_onset: %d of %d plays never sounded\n", missing, plays);
    return missing > 0 ? 1 : 0;
}
