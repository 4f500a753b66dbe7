#pragma once
#include <jack/jack.h>

#include <atomic>
#include <cstdint>

#include "adapters/jack/JackLibrary.h"

namespace qelvo::test {

// A JACK client's process callback that timestamps, in the server's frame clock, the first
// sounding frame after silence on its one input port, through the library its client is of:
// its frame, and its time by the server's smoothed clock of that cycle (jack_get_cycle_times,
// in the microseconds of jack_get_time).
struct OnsetProbe {
    const JackLibrary* lib = nullptr;
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    std::atomic<std::uint32_t> onset{0};
    std::atomic<double> onsetMicros{0};
    std::atomic<std::uint64_t> onsets{0};
    bool sounding = false;

    static int Process(jack_nframes_t n, void* arg) {
        auto* p = static_cast<OnsetProbe*>(arg);
        const auto* x = static_cast<const float*>(p->lib->port_get_buffer(p->in, n));
        jack_nframes_t first = p->lib->last_frame_time(p->client);
        jack_time_t now = 0, next = 0;
        float period = 0;
        p->lib->get_cycle_times(p->client, &first, &now, &next, &period);
        for (jack_nframes_t i = 0; i < n; ++i) {
            const bool sound = x[i] != 0.0f;
            if (sound && !p->sounding) {
                p->onset.store(first + i, std::memory_order_relaxed);
                p->onsetMicros.store(static_cast<double>(now) + i * static_cast<double>(next - now) / n,
                                     std::memory_order_relaxed);
                p->onsets.fetch_add(1, std::memory_order_release);
            }
            p->sounding = sound;
        }
        return 0;
    }
};

}  // namespace qelvo::test
