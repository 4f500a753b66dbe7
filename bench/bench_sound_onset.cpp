// The delay from a play command to its first sample at a real sound server, over many plays,
// and the xruns of a long run of looping slots. Needs a running server: scripts/measure-sound
// starts them (JACK's dummy driver at a given period; PulseAudio with a pipe sink).
//   BM_JackOnset      PLAY through the JACK backend; a second JACK client of this process
//                     timestamps the first sounding frame in the server's frame clock.
//   BM_PulseOnset     PLAY through SDL's pulseaudio driver; the pipe sink's FIFO (named by
//                     QELVO_PULSE_FIFO) is read and the first sounding sample timestamped.
//   BM_JackLoopXruns  16 looping slots for QELVO_XRUN_SECONDS (default 60) seconds, and the
//                     same time with none playing: the server's own xruns on this machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mixer/AudioSystem.h"
#include "adapters/jack/JackAudio.h"
#include "adapters/sdl/SdlAudio.h"
#include "mixer/WavFiles.h"
#include "servers/OnsetProbe.h"

namespace {

using namespace qelvo;
using Steady = std::chrono::steady_clock;

constexpr int kPlays = 200;

struct Spread {
    double min, p1, median, p99, max;
};

Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)]; };
    return {v.front(), at(0.01), at(0.5), at(0.99), v.back()};
}

void Report(benchmark::State& st, const std::vector<double>& ms) {
    const Spread s = SpreadOf(ms);
    st.counters["onset_min_ms"] = s.min;
    st.counters["onset_p1_ms"] = s.p1;
    st.counters["onset_median_ms"] = s.median;
    st.counters["onset_p99_ms"] = s.p99;
    st.counters["onset_max_ms"] = s.max;
    st.counters["spread_p99_p1_ms"] = s.p99 - s.p1;
    st.counters["plays"] = static_cast<double>(ms.size());
}

// A click of 10 ms at half scale: the first sample is not zero.
std::filesystem::path Click(test::ScratchFolder& folder, int rate) {
    return folder.Write("click.wav", test::WavBytes({1, rate, 16},
                                                    test::Pcm16Bytes(std::vector<std::int16_t>(
                                                        static_cast<std::size_t>(rate / 100), 16384))));
}

using Probe = test::OnsetProbe;

void BM_JackOnset(benchmark::State& st) {
    if (!JackServerRunning()) {
        st.SkipWithError("no JACK server is running (scripts/measure-sound starts one)");
        return;
    }
    AudioOptions options;
    options.driverNamed = true;
    AudioSystem audio(options, std::make_unique<JackBackend>(options));
    if (!audio.Open()) {
        st.SkipWithError(("the JACK backend did not open: " + audio.Fatal()).c_str());
        return;
    }
    Probe probe;
    probe.lib = &JackLibrary::System();  // the libjack this program is linked with
    jack_status_t status{};
    probe.client = jack_client_open("onset-probe", JackNoStartServer, &status);
    probe.in = jack_port_register(probe.client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(probe.client, Probe::Process, &probe);
    jack_activate(probe.client);
    jack_connect(probe.client, "qelvoscript:left", jack_port_name(probe.in));
    const double rate = jack_get_sample_rate(probe.client);
    const double period = jack_get_buffer_size(probe.client);
    jack_latency_range_t latency{};
    if (jack_port_t* out = jack_port_by_name(probe.client, "system:playback_1"))
        jack_port_get_latency_range(out, JackPlaybackLatency, &latency);

    test::ScratchFolder folder;
    const auto click = Click(folder, static_cast<int>(rate));
    audio.Player().Preload(click);
    std::mt19937 random(7);
    std::vector<double> ms;
    for (auto _ : st) {
        ms.clear();
        for (int k = 0; k < kPlays; ++k) {
            // Silence between clicks, and a start at any point of the period.
            std::this_thread::sleep_for(std::chrono::microseconds(20000 + random() % 20000));
            const std::uint64_t seen = probe.onsets.load(std::memory_order_acquire);
            // On the server's clock: the probe times the first sample by its cycle's smoothed time.
            const auto asked = static_cast<double>(jack_get_time());
            audio.Player().Play(click, false);
            const auto deadline = Steady::now() + std::chrono::seconds(1);
            while (probe.onsets.load(std::memory_order_acquire) == seen && Steady::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (probe.onsets.load(std::memory_order_acquire) == seen) continue;  // counted as a missing play
            ms.push_back((probe.onsetMicros.load(std::memory_order_relaxed) - asked) / 1000.0);
        }
    }
    jack_client_close(probe.client);
    if (ms.empty()) {
        st.SkipWithError("no click arrived");
        return;
    }
    Report(st, ms);
    st.counters["period_frames"] = period;
    st.counters["period_ms"] = 1000.0 * period / rate;
    st.counters["server_output_latency_ms"] = 1000.0 * latency.max / rate;
}
BENCHMARK(BM_JackOnset)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PulseOnset(benchmark::State& st) {
    const char* fifo = std::getenv("QELVO_PULSE_FIFO");
    if (!fifo) {
        st.SkipWithError("QELVO_PULSE_FIFO names no pipe sink (scripts/measure-sound sets one up)");
        return;
    }
    const int fd = open(fifo, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        st.SkipWithError("cannot open the pipe sink's FIFO");
        return;
    }
    fcntl(fd, F_SETFL, 0);
    const int buffer = std::getenv("QELVO_AUDIO_BUFFER") ? std::atoi(std::getenv("QELVO_AUDIO_BUFFER")) : 256;
    // The sink's stream is read as it comes: the time a sample is read is the time the
    // server played it, to within one read.
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> onsets{0};
    std::atomic<std::int64_t> onsetNs{0};
    std::thread reader([&] {
        std::vector<float> chunk(2 * 64);
        bool sounding = false;
        while (!stop.load()) {
            const ssize_t got = read(fd, chunk.data(), chunk.size() * sizeof(float));
            const auto now = Steady::now().time_since_epoch();
            if (got <= 0) break;
            const std::size_t frames = static_cast<std::size_t>(got) / (2 * sizeof(float));
            for (std::size_t i = 0; i < frames; ++i) {
                const bool sound = chunk[2 * i] != 0.0f;
                if (sound && !sounding) {
                    // This frame was played (frames - i) frames before the read ended.
                    const auto back = std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 * (frames - i) / 44100.0));
                    onsetNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(now - back).count());
                    onsets.fetch_add(1, std::memory_order_release);
                }
                sounding = sound;
            }
        }
    });
    {
        AudioOptions options;
        options.driver = "sdl";
        options.driverNamed = true;
        options.bufferFrames = buffer;
        SdlAudio audio(options);
        if (!audio.Open()) {
            st.SkipWithError(("SDL did not open: " + audio.Fatal()).c_str());
        } else {
            test::ScratchFolder folder;
            const auto click = Click(folder, 44100);
            audio.Player().Preload(click);
            std::mt19937 random(7);
            std::vector<double> ms;
            for (auto _ : st) {
                for (int k = 0; k < kPlays; ++k) {
                    std::this_thread::sleep_for(std::chrono::microseconds(30000 + random() % 20000));
                    const std::uint64_t seen = onsets.load(std::memory_order_acquire);
                    const auto asked = Steady::now();
                    audio.Player().Play(click, false);
                    const auto deadline = asked + std::chrono::seconds(1);
                    while (onsets.load(std::memory_order_acquire) == seen && Steady::now() < deadline)
                        std::this_thread::sleep_for(std::chrono::microseconds(100));
                    if (onsets.load(std::memory_order_acquire) == seen) continue;
                    const auto at = std::chrono::nanoseconds(onsetNs.load()) - asked.time_since_epoch();
                    ms.push_back(std::chrono::duration<double, std::milli>(at).count());
                }
            }
            if (!ms.empty()) Report(st, ms);
            st.counters["buffer_frames"] = buffer;
        }
    }
    stop.store(true);
    // The sink keeps writing silence at the server's pace, so the reader wakes and ends.
    reader.join();
    close(fd);
}
BENCHMARK(BM_PulseOnset)->Iterations(1)->Unit(benchmark::kSecond);

void BM_JackLoopXruns(benchmark::State& st) {
    if (!JackServerRunning()) {
        st.SkipWithError("no JACK server is running (scripts/measure-sound starts one)");
        return;
    }
    const int seconds = std::getenv("QELVO_XRUN_SECONDS") ? std::atoi(std::getenv("QELVO_XRUN_SECONDS")) : 60;
    AudioOptions options;
    options.driverNamed = true;
    auto backend = std::make_unique<JackBackend>(options);
    JackBackend* jack = backend.get();
    AudioSystem audio(options, std::move(backend));
    if (!audio.Open()) {
        st.SkipWithError("the JACK backend did not open");
        return;
    }
    test::ScratchFolder folder;
    std::vector<SoundBufferHandle> slots;
    const int playing = static_cast<int>(st.range(0));
    for (int i = 0; i < playing; ++i) {
        const auto file = folder.Write("loop" + std::to_string(i) + ".wav",
                                       test::WavBytes({2, 44100, 16}, test::Pcm16Bytes(test::Noise16(2 * (4410 + 97 * i), i))));
        const SoundBufferHandle b = audio.Device().LoadWave(file);
        audio.Device().SetVolume(b, -2400);
        audio.Device().SetPan(b, (i - 8) * 1000);
        audio.Device().Play(b, true);
        slots.push_back(b);
    }
    const std::uint64_t before = jack->Xruns();
    for (auto _ : st) std::this_thread::sleep_for(std::chrono::seconds(seconds));
    st.counters["xruns"] = static_cast<double>(jack->Xruns() - before);
    st.counters["seconds"] = seconds;
    st.counters["period_frames"] = jack->BufferFrames();
}
BENCHMARK(BM_JackLoopXruns)->ArgName("slots")->Arg(16)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
