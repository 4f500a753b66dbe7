// Mixer cost per rendered second, the attenuator stage, the delay from a play call to sound,
// and the time to load a long WAV file with and without rate conversion.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "mixer/AudioPorts.h"
#include "mixer/Mixer.h"
#include "mixer/Wave.h"
#include "mixer/MemoryOutput.h"
#include "mixer/WavFiles.h"

namespace {

using namespace qelvo;

constexpr int kRate = 44100;
constexpr std::size_t kBuffer = 256;

std::shared_ptr<const Wave> StereoNoise(std::size_t frames) {
    auto w = std::make_shared<Wave>();
    w->channels = 2;
    w->rate = kRate;
    for (auto s : test::Noise16(2 * frames)) w->samples.push_back(s / 32768.0f);
    return w;
}

// One second of output, in device-sized buffers, with N looping stereo slots at
// different volumes and pans. real_time_factor: seconds of sound mixed per second of work.
void BM_MixOneSecond(benchmark::State& st) {
    const int voices = static_cast<int>(st.range(0));
    Mixer mixer(kRate, voices + 1);
    const auto wave = StereoNoise(kRate / 3);
    for (int v = 1; v <= voices; ++v) {
        mixer.Attach(v, wave);
        const auto [l, r] = BufferGains(-(v % 40) * 50, (v % 21 - 10) * 1000);
        mixer.SetGains(v, l, r);
        mixer.Play(v, true);
    }
    std::vector<float> out(2 * kBuffer);
    for (auto _ : st) {
        for (std::size_t done = 0; done < static_cast<std::size_t>(kRate); done += kBuffer) {
            mixer.Render(out.data(), kBuffer);
            benchmark::DoNotOptimize(out.data());
        }
    }
    st.counters["real_time_factor"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixOneSecond)->Arg(1)->Arg(16)->Arg(256)->Arg(2000)->Unit(benchmark::kMillisecond);

// The final stage alone: no voice plays, the attenuator is at 36 / 50 dB.
void BM_AttenuatorStageOneSecond(benchmark::State& st) {
    Mixer mixer(kRate, 1);
    SoftwareAttenuator attenuator(mixer);
    attenuator.SetVolume(0, 0x00002000);
    attenuator.SetVolume(1, 0xF000C000);
    std::vector<float> out(2 * kBuffer);
    for (auto _ : st) {
        for (std::size_t done = 0; done < static_cast<std::size_t>(kRate); done += kBuffer) {
            mixer.Render(out.data(), kBuffer);
            benchmark::DoNotOptimize(out.data());
        }
    }
    st.counters["real_time_factor"] =
        benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AttenuatorStageOneSecond)->Unit(benchmark::kMillisecond);

// What /PLAY does (stop, rewind, play) followed by the next buffer the device asks for.
// first_sound_frame: where in that buffer the sound begins (0: the first frame, so the delay
// from the call is at most the one buffer the device was already playing).
void BM_PlayToFirstSound(benchmark::State& st) {
    test::MemoryOutput out(kRate, 4);
    MixerSoundDevice device(out, 2);
    test::ScratchFolder folder;
    const auto b = device.LoadWave(
        folder.Write("t.wav", test::WavBytes({1, kRate, 16}, test::Pcm16Bytes(std::vector<std::int16_t>(4410, 1000)))));
    std::vector<float> buf(2 * kBuffer);
    std::size_t worst = 0;
    for (auto _ : st) {
        device.Stop(b);
        device.Rewind(b);
        device.Play(b, false);
        out.mixer.Render(buf.data(), kBuffer);
        std::size_t first = 0;
        while (first < kBuffer && buf[2 * first] == 0.0f) ++first;
        worst = std::max(worst, first);
    }
    st.counters["first_sound_frame_worst"] = static_cast<double>(worst);
    st.counters["buffer_frames"] = static_cast<double>(kBuffer);
}
BENCHMARK(BM_PlayToFirstSound);

// Ten seconds of 44.1 kHz 16-bit stereo, for a device at 44.1 kHz (no conversion) and at
// 48 kHz (converted at the best quality).
void BM_LoadTenSecondStereo(benchmark::State& st) {
    const int deviceRate = static_cast<int>(st.range(0));
    test::ScratchFolder folder;
    const auto file =
        folder.Write("ten.wav", test::WavBytes({2, kRate, 16}, test::Pcm16Bytes(test::Noise16(2 * 10 * kRate))));
    for (auto _ : st) {
        Wave w = LoadWaveFile(file, deviceRate);
        benchmark::DoNotOptimize(w.samples.data());
    }
}
BENCHMARK(BM_LoadTenSecondStereo)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

// The PLAY call of a 10 s file at 48 kHz on a 44.1 kHz device, the first time: without a
// preload it decodes and converts the file; after a preload (given at the run's start, and
// done by then) it only starts the voice.
void BM_FirstPlayOfTenSeconds(benchmark::State& st) {
    const bool preload = st.range(0) != 0;
    test::ScratchFolder folder;
    const auto file =
        folder.Write("ten.wav", test::WavBytes({2, 48000, 16}, test::Pcm16Bytes(test::Noise16(2 * 10 * 48000))));
    for (auto _ : st) {
        st.PauseTiming();
        auto out = std::make_unique<test::MemoryOutput>(kRate, 4);
        auto player = std::make_unique<MixerSoundPlayer>(*out);
        if (preload) {
            player->Preload(file);
            player->Play(file, false);  // waits for the decoding: the cache is warm afterwards
            out->Render(16);
        }
        st.ResumeTiming();
        player->Play(file, false);
        st.PauseTiming();
        player.reset();
        out.reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_FirstPlayOfTenSeconds)->ArgName("preloaded")->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMicrosecond);

// The two converters on ten seconds of stereo noise, 44.1 kHz to 48 kHz and 48 kHz to
// 44.1 kHz. seconds_of_sound_per_second: how much sound one second of work converts.
void BM_ConvertTenSeconds(benchmark::State& st) {
    const auto converter = static_cast<RateConverter>(st.range(0));
    const int from = static_cast<int>(st.range(1)), to = static_cast<int>(st.range(2));
    std::vector<float> in;
    for (auto s : test::Noise16(2 * 10 * static_cast<std::size_t>(from))) in.push_back(s / 32768.0f);
    for (auto _ : st) {
        auto out = ConvertRate(in, 2, from, to, converter, "bench");
        benchmark::DoNotOptimize(out.data());
    }
    st.counters["seconds_of_sound_per_second"] =
        benchmark::Counter(10.0 * static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertTenSeconds)
    ->ArgNames({"soxr0_src1", "from", "to"})
    ->Args({0, 44100, 48000})
    ->Args({1, 44100, 48000})
    ->Args({0, 48000, 44100})
    ->Args({1, 48000, 44100})
    ->Args({0, 22050, 44100})
    ->Args({1, 22050, 44100})
    ->Unit(benchmark::kMillisecond);

// Quality, as the level of what is not the wanted tone after conversion, in dB below the tone:
// error_db for a sine in the pass band (its error against the exact sine at the new rate, the
// ends left out), alias_db for a sine above the new Nyquist frequency (what leaks through).
double ResidualDecibels(RateConverter c, int from, int to, double hz, bool shouldVanish) {
    const std::size_t n = static_cast<std::size_t>(from) * 2;
    std::vector<float> in(n);
    for (std::size_t i = 0; i < n; ++i)
        in[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / from));
    const auto out = ConvertRate(in, 1, from, to, c, "bench");
    double err = 0, ref = 0;
    for (std::size_t i = static_cast<std::size_t>(to) / 4; i + static_cast<std::size_t>(to) / 4 < out.size(); ++i) {
        const double want = shouldVanish ? 0.0 : 0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / to);
        err += (out[i] - want) * (out[i] - want);
        ref += 0.125;  // a sine of amplitude 0.5 has a mean square of 1/8
    }
    return 10 * std::log10(err / ref + 1e-30);
}

void BM_ConverterQuality(benchmark::State& st) {
    const auto converter = static_cast<RateConverter>(st.range(0));
    double pass = 0, alias = 0, high = 0;
    for (auto _ : st) {
        pass = ResidualDecibels(converter, 44100, 48000, 997, false);
        high = ResidualDecibels(converter, 44100, 48000, 18000, false);
        alias = ResidualDecibels(converter, 48000, 44100, 23000, true);
    }
    st.counters["error_db_997Hz"] = pass;
    st.counters["error_db_18kHz"] = high;
    st.counters["alias_db_23kHz"] = alias;
}
BENCHMARK(BM_ConverterQuality)->ArgName("soxr0_src1")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
