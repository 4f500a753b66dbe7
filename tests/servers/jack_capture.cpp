// Records what two JACK ports send, as raw interleaved float stereo, until it is told to stop
// (SIGTERM or SIGINT). It connects to the source ports as soon as they exist, so it can be
// started before the program whose sound it records. With ONSETS, it also writes there each
// onset (the first sounding frame after silence on the left port), one per line: the server's
// frame, and its moment by the server's frame clock (the server's smoothed time of that cycle,
// jack_get_cycle_times) in CLOCK_MONOTONIC microseconds (jackd's clock, CLOCK_MONOTONIC_RAW,
// turned into it).
#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace {

std::atomic<bool> stop{false};
void OnSignal(int) { stop = true; }

struct Capture {
    jack_client_t* client = nullptr;
    jack_port_t* in[2] = {nullptr, nullptr};
    // 47 s of stereo at 44.1 kHz; the process callback only copies, the main loop writes.
    std::vector<float> ring = std::vector<float>(1 << 22);
    std::atomic<std::size_t> head{0};
    std::size_t tail = 0;
    std::atomic<bool> started{false};
    // Onset frames, from the process callback to the main loop.
    std::vector<jack_nframes_t> onsets = std::vector<jack_nframes_t>(4096);
    std::vector<double> onsetMicros = std::vector<double>(4096);  // on the server's clock
    std::atomic<std::size_t> onsetHead{0};
    std::size_t onsetTail = 0;
    bool sounding = false;
};

int Process(jack_nframes_t n, void* arg) {
    auto* c = static_cast<Capture*>(arg);
    if (!c->started.load(std::memory_order_acquire)) return 0;
    const auto* l = static_cast<const float*>(jack_port_get_buffer(c->in[0], n));
    const auto* r = static_cast<const float*>(jack_port_get_buffer(c->in[1], n));
    std::size_t h = c->head.load(std::memory_order_relaxed);
    const std::size_t mask = c->ring.size() - 1;
    jack_nframes_t first = 0;
    jack_time_t now = 0, next = 0;
    float period = 0;
    jack_get_cycle_times(c->client, &first, &now, &next, &period);
    std::size_t o = c->onsetHead.load(std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < n; ++i) {
        const bool sound = l[i] != 0.0f;
        if (sound && !c->sounding) {  // a test plays far fewer than the table holds
            c->onsets[o % c->onsets.size()] = first + i;
            c->onsetMicros[o++ % c->onsets.size()] = static_cast<double>(now) + i * static_cast<double>(next - now) / n;
        }
        c->sounding = sound;
        c->ring[h++ & mask] = l[i];
        c->ring[h++ & mask] = r[i];
    }
    c->head.store(h, std::memory_order_release);
    c->onsetHead.store(o, std::memory_order_release);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT.raw SOURCE_LEFT SOURCE_RIGHT [ONSETS]\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1], left = argv[2], right = argv[3];
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    Capture c;
    jack_status_t status{};
    c.client = jack_client_open("capture", JackNoStartServer, &status);
    if (!c.client) {
        std::fprintf(stderr, "jack_capture: no JACK server\n");
        return 1;
    }
    c.in[0] = jack_port_register(c.client, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    c.in[1] = jack_port_register(c.client, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(c.client, Process, &c);
    if (jack_activate(c.client) != 0) return 1;
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) return 1;
    std::FILE* onsetFile = argc > 4 ? std::fopen(argv[4], "w") : nullptr;
    if (argc > 4 && !onsetFile) return 1;
    const auto monotonicMicros = [] {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
    };
    const auto writeOnsets = [&] {
        const std::size_t o = c.onsetHead.load(std::memory_order_acquire);
        for (; c.onsetTail < o; ++c.onsetTail) {
            const jack_nframes_t frame = c.onsets[c.onsetTail % c.onsets.size()];
            const long long before = monotonicMicros();
            const auto server = static_cast<long long>(jack_get_time());
            const long long after = monotonicMicros();
            const long long at =
                std::llround(c.onsetMicros[c.onsetTail % c.onsets.size()]) + (before + after) / 2 - server;
            std::fprintf(onsetFile, "%u %lld\n", static_cast<unsigned>(frame), at);
        }
        std::fflush(onsetFile);
    };
    std::printf("ready\n");
    std::fflush(stdout);
    bool connected = false;
    const std::size_t mask = c.ring.size() - 1;
    while (!stop) {
        // The source's ports may exist before its client is active, when they cannot be
        // connected yet: try until both connections hold.
        if (!connected && jack_port_by_name(c.client, left.c_str()) && jack_port_by_name(c.client, right.c_str())) {
            const int a = jack_connect(c.client, left.c_str(), jack_port_name(c.in[0]));
            const int b = jack_connect(c.client, right.c_str(), jack_port_name(c.in[1]));
            connected = (a == 0 || a == EEXIST) && (b == 0 || b == EEXIST);
            if (connected) c.started.store(true, std::memory_order_release);
        }
        const std::size_t h = c.head.load(std::memory_order_acquire);
        for (; c.tail < h; ++c.tail) std::fwrite(&c.ring[c.tail & mask], sizeof(float), 1, f);
        if (onsetFile) writeOnsets();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    jack_deactivate(c.client);
    const std::size_t h = c.head.load(std::memory_order_acquire);
    for (; c.tail < h; ++c.tail) std::fwrite(&c.ring[c.tail & mask], sizeof(float), 1, f);
    std::fclose(f);
    if (onsetFile) {
        writeOnsets();
        std::fclose(onsetFile);
    }
    jack_client_close(c.client);
    return 0;
}
