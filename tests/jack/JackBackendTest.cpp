// The JACK backend against a JACK library of the test's own: which ports it connects to, the
// frame it stamps commands with, and the frames it renders each block of a period at.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "adapters/jack/JackAudio.h"
#include "adapters/jack/JackLibrary.h"

namespace qelvo {
namespace {

// One server with named ports; our client's ports are added by port_register.
struct FakeServer {
    struct Port {
        std::string name;
        int flags = 0;
        std::vector<float> buffer;
    };
    std::deque<Port> ports;  // stable addresses: a jack_port_t* is a Port*
    std::vector<std::pair<std::string, std::string>> connections;
    jack_nframes_t frameTime = 0, lastFrameTime = 0, period = 64, rate = 48000;
    // The server's clock runs this far behind the steady clock (jackd's CLOCK_MONOTONIC_RAW
    // differs from CLOCK_MONOTONIC by what the time daemon has slewed).
    std::int64_t clockBehindMicros = 0;
    std::int64_t stoppedAt = -1;  // a server clock that stands at this time; -1: it runs
    // Its time of the current cycle's first frame, and of the next cycle's.
    jack_time_t cycleMicros = 0, nextCycleMicros = 0;
    jack_latency_range_t latency{0, 0};
    JackProcessCallback process = nullptr;
    JackBufferSizeCallback bufferSize = nullptr;
    void* arg = nullptr;

    void Add(const std::string& name, int flags) { ports.push_back({name, flags, {}}); }
};

FakeServer* server = nullptr;

FakeServer::Port* AsPort(const jack_port_t* p) { return reinterpret_cast<FakeServer::Port*>(const_cast<jack_port_t*>(p)); }

jack_client_t* OpenClient(const char*, jack_options_t, jack_status_t*, ...) {
    return reinterpret_cast<jack_client_t*>(server);
}

JackLibrary FakeLibrary() {
    JackLibrary lib;
    lib.loaded = true;
    lib.client_open = OpenClient;
    lib.client_close = [](jack_client_t*) { return 0; };
    lib.set_error_function = [](void (*)(const char*)) {};
    lib.set_info_function = [](void (*)(const char*)) {};
    lib.port_register = [](jack_client_t*, const char* name, const char*, unsigned long flags,
                           unsigned long) -> jack_port_t* {
        server->Add(std::string("qelvoscript:") + name, static_cast<int>(flags));
        return reinterpret_cast<jack_port_t*>(&server->ports.back());
    };
    lib.port_by_name = [](jack_client_t*, const char* name) -> jack_port_t* {
        for (FakeServer::Port& p : server->ports)
            if (p.name == name) return reinterpret_cast<jack_port_t*>(&p);
        return nullptr;
    };
    lib.port_flags = [](const jack_port_t* p) { return AsPort(p)->flags; };
    lib.port_name = [](const jack_port_t* p) { return AsPort(p)->name.c_str(); };
    lib.port_get_buffer = [](jack_port_t* p, jack_nframes_t frames) -> void* {
        AsPort(p)->buffer.assign(frames, 0.0f);
        return AsPort(p)->buffer.data();
    };
    lib.get_ports = [](jack_client_t*, const char*, const char*, unsigned long flags) -> const char** {
        std::vector<const char*> names;
        for (const FakeServer::Port& p : server->ports)
            if ((static_cast<unsigned long>(p.flags) & flags) == flags) names.push_back(p.name.c_str());
        auto** list = static_cast<const char**>(std::malloc((names.size() + 1) * sizeof(const char*)));
        for (std::size_t i = 0; i < names.size(); ++i) list[i] = names[i];
        list[names.size()] = nullptr;
        return list;
    };
    lib.free = [](void* p) { std::free(p); };
    lib.get_sample_rate = [](jack_client_t*) { return server->rate; };
    lib.get_buffer_size = [](jack_client_t*) { return server->period; };
    lib.set_process_callback = [](jack_client_t*, JackProcessCallback cb, void* arg) {
        server->process = cb;
        server->arg = arg;
        return 0;
    };
    lib.on_info_shutdown = [](jack_client_t*, JackInfoShutdownCallback, void*) {};
    lib.set_xrun_callback = [](jack_client_t*, JackXRunCallback, void*) { return 0; };
    lib.set_buffer_size_callback = [](jack_client_t*, JackBufferSizeCallback cb, void*) {
        server->bufferSize = cb;
        return 0;
    };
    lib.activate = [](jack_client_t*) { return 0; };
    lib.deactivate = [](jack_client_t*) { return 0; };
    lib.connect = [](jack_client_t*, const char* from, const char* to) {
        server->connections.emplace_back(from, to);
        return 0;
    };
    lib.frame_time = [](const jack_client_t*) { return server->frameTime; };
    lib.last_frame_time = [](const jack_client_t*) { return server->lastFrameTime; };
    lib.get_cycle_times = [](const jack_client_t*, jack_nframes_t* frames, jack_time_t* now, jack_time_t* next,
                             float* period) {
        *frames = server->lastFrameTime;
        *now = server->cycleMicros;
        *next = server->nextCycleMicros;
        *period = static_cast<float>(server->nextCycleMicros - server->cycleMicros);
        return 0;
    };
    lib.get_time = []() -> jack_time_t {
        if (server->stoppedAt >= 0) return static_cast<jack_time_t>(server->stoppedAt);
        const auto steady = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        return static_cast<jack_time_t>(steady - server->clockBehindMicros);
    };
    lib.port_get_latency_range = [](jack_port_t*, jack_latency_callback_mode_t mode, jack_latency_range_t* range) {
        *range = mode == JackPlaybackLatency ? server->latency : jack_latency_range_t{0, 0};
    };
    lib.set_latency_callback = [](jack_client_t*, JackLatencyCallback, void*) { return 0; };
    return lib;
}

// Renders each frame as its own number (left) and its negative (right), and notes each call.
class FrameNumbers : public AudioRender {
public:
    void Render(float* out, std::size_t frames) override { Render(out, frames, 0); }
    void Render(float* out, std::size_t frames, std::uint32_t firstFrame) override {
        calls.emplace_back(frames, firstFrame);
        for (std::size_t i = 0; i < frames; ++i) {
            out[2 * i] = static_cast<float>(firstFrame + i);
            out[2 * i + 1] = -static_cast<float>(firstFrame + i);
        }
    }
    std::vector<std::pair<std::size_t, std::uint32_t>> calls;
};

class Jack : public ::testing::Test {
protected:
    Jack() {
        server = &fake;
        fake.Add("system:capture_1", JackPortIsOutput | JackPortIsPhysical);
        for (const char* p : {"system:playback_1", "system:playback_2", "system:playback_3"})
            fake.Add(p, JackPortIsInput | JackPortIsPhysical);
        for (const char* p : {"card:in_1", "card:in_2", "card:in_3"}) fake.Add(p, JackPortIsInput);
        fake.Add("solo:in", JackPortIsInput);
    }
    ~Jack() override { server = nullptr; }
    // Connects and starts a backend for the device; the reason when it refuses.
    std::string Open(JackBackend& backend) {
        std::string why;
        if (!backend.Connect(why)) return why;
        if (!backend.Start(render, why)) return why;
        return "";
    }
    AudioOptions Options(const std::string& device) {
        AudioOptions o;
        o.device = device;
        return o;
    }
    FakeServer fake;
    JackLibrary lib = FakeLibrary();
    FrameNumbers render;
};

using Links = std::vector<std::pair<std::string, std::string>>;

TEST_F(Jack, OurTwoOutputsGoWhereTheDeviceSays) {
    const struct {
        const char* device;
        Links links;
    } cases[] = {
        // The system's first two playback ports.
        {"", {{"qelvoscript:left", "system:playback_1"}, {"qelvoscript:right", "system:playback_2"}}},
        // One port: mono, both ears to it.
        {"system:playback_3", {{"qelvoscript:left", "system:playback_3"}, {"qelvoscript:right", "system:playback_3"}}},
        {"system:playback_2,card:in_3", {{"qelvoscript:left", "system:playback_2"}, {"qelvoscript:right", "card:in_3"}}},
        // A client: its first two ports, not its third.
        {"card", {{"qelvoscript:left", "card:in_1"}, {"qelvoscript:right", "card:in_2"}}},
        // A client with one port: both ears to it.
        {"solo", {{"qelvoscript:left", "solo:in"}, {"qelvoscript:right", "solo:in"}}},
    };
    for (const auto& c : cases) {
        fake.connections.clear();
        JackBackend backend(Options(c.device), lib, "jack", "", "");
        EXPECT_EQ(Open(backend), "") << c.device;
        EXPECT_EQ(fake.connections, c.links) << c.device;
    }
}

TEST_F(Jack, ADeviceThatCannotTakeTheSoundIsRefusedSayingWhy) {
    const struct {
        const char* device;
        const char* why;
    } cases[] = {
        {"system:capture_1", "the JACK port system:capture_1 takes no sound"},
        {"nowhere", "no JACK port or client is named nowhere"},
        {"system:playback_1,card", "at most two JACK ports can be named, left and right"},
    };
    for (const auto& c : cases) {
        fake.connections.clear();
        JackBackend backend(Options(c.device), lib, "jack", "", "");
        EXPECT_EQ(Open(backend), c.why) << c.device;
        EXPECT_TRUE(fake.connections.empty()) << c.device;
    }
}

// Commands and blocks are placed on the server's smoothed clock, in frames of it: a command
// one period after the server's time of the call, whatever the period is now, and each block
// at the smoothed time of its cycle, however late the cycle actually ran; a cycle that began
// before its smoothed time is being rendered, and no command is stamped into it.
TEST_F(Jack, CommandsAndBlocksAreOnTheServersSmoothedClock) {
    JackBackend backend(Options(""), lib, "jack", "", "");
    ASSERT_EQ(Open(backend), "");
    fake.stoppedAt = 100'000'000'000;  // 4,800,000,000 frames at 48 kHz: the count wraps
    const std::uint32_t now = static_cast<std::uint32_t>(std::uint64_t{4'800'000'000});
    fake.frameTime = 999;  // the server's own frame count of the moment: not what stamps count
    EXPECT_EQ(backend.DueFrame(), now + 64);
    ASSERT_NE(fake.bufferSize, nullptr);
    fake.bufferSize(256, fake.arg);
    EXPECT_EQ(backend.DueFrame(), now + 256);
    fake.bufferSize(64, fake.arg);

    const struct {
        std::int64_t cycleBeganMicros;  // the cycle's smoothed start, from the call
        std::uint32_t blockAt;          // where the mixer renders its block, from now
        std::uint32_t due;
    } rows[] = {
        {-250, static_cast<std::uint32_t>(-12), now + 64},  // 250 us before: 12 frames
        {-2000, static_cast<std::uint32_t>(-96), now + 64},  // a cycle long past changes nothing
        {300, 14, now + 14 + 64},                            // began early: the stamp goes after it
    };
    for (const auto& row : rows) {
        fake.lastFrameTime = 64'000;
        fake.cycleMicros = static_cast<jack_time_t>(fake.stoppedAt + row.cycleBeganMicros);
        fake.nextCycleMicros = fake.cycleMicros + 1333;  // 64 frames at 48 kHz
        render.calls.clear();
        fake.process(64, fake.arg);
        ASSERT_EQ(render.calls.size(), 1u);
        EXPECT_EQ(render.calls[0].second, now + row.blockAt) << row.cycleBeganMicros;
        EXPECT_EQ(backend.DueFrame(), row.due) << row.cycleBeganMicros;
    }
}

// A period longer than the backend's block is rendered in blocks, each at its own frame, and
// each ear gets its own channel.
TEST_F(Jack, EachBlockOfAPeriodIsRenderedAtItsOwnFrame) {
    JackBackend backend(Options(""), lib, "jack", "", "");
    ASSERT_EQ(Open(backend), "");
    fake.lastFrameTime = 7777;
    fake.cycleMicros = 162'000;  // 7776 frames of the clock at 48 kHz
    fake.nextCycleMicros = fake.cycleMicros + 104'167;
    ASSERT_NE(fake.process, nullptr);
    fake.process(5000, fake.arg);
    ASSERT_EQ(render.calls.size(), 2u);
    EXPECT_EQ(render.calls[0].second, 7776u);
    EXPECT_EQ(render.calls[1].second, 7776u + static_cast<std::uint32_t>(render.calls[0].first));
    EXPECT_EQ(render.calls[0].first + render.calls[1].first, 5000u);
    const auto& left = fake.ports[fake.ports.size() - 2].buffer;
    const auto& right = fake.ports.back().buffer;
    ASSERT_EQ(left.size(), 5000u);
    for (std::size_t k = 0; k < 5000; k += 37) {
        EXPECT_EQ(left[k], static_cast<float>(7776 + k)) << k;
        EXPECT_EQ(right[k], -static_cast<float>(7776 + k)) << k;
    }
}

// The onset of a frame is the server's time of its cycle, moved into the steady clock: a frame
// 10 into a cycle of 64 frames that began at server time T is at T + 10/64 of the cycle, whatever
// clock the server counts; and the latency is what the port reports, not added in.
TEST_F(Jack, AFrameOnsetIsTheServersCycleTimeOnTheSteadyClock) {
    fake.latency = {128, 128};  // asked for when the ports are connected
    JackBackend backend(Options(""), lib, "jack", "", "");
    ASSERT_EQ(Open(backend), "");
    EXPECT_FALSE(backend.OnsetOfFrame(0).has_value()) << "no cycle ran yet";
    const auto steadyNow = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    for (const std::int64_t behind : {std::int64_t{0}, std::int64_t{327'775}, std::int64_t{-5'000'000}}) {
        fake.clockBehindMicros = behind;
        fake.lastFrameTime = 4'294'967'200u;  // the frame counter wraps within this cycle
        fake.cycleMicros = static_cast<jack_time_t>(steadyNow - behind - 2000);
        fake.nextCycleMicros = fake.cycleMicros + 1280;  // 64 frames at 50 kHz
        render.calls.clear();
        fake.process(64, fake.arg);
        ASSERT_EQ(render.calls.size(), 1u);
        const std::uint32_t block = render.calls[0].second;  // where the mixer's stamps put the block
        for (const std::uint32_t ahead : {0u, 10u, 63u, 64u + 32u}) {
            const auto onset = backend.OnsetOfFrame(block + ahead);
            ASSERT_TRUE(onset.has_value());
            EXPECT_TRUE(onset->measured);
            EXPECT_EQ(onset->serverFrame, fake.lastFrameTime + ahead) << "the server's own count of the frame";
            EXPECT_NEAR(static_cast<double>(onset->steadyMicros), static_cast<double>(steadyNow - 2000 + ahead * 20), 2.0)
                << "server clock " << behind << " us behind, frame " << ahead << " into the cycle";
            EXPECT_EQ(onset->latencyFrames, 128);
        }
    }
}

}  // namespace
}  // namespace qelvo
