#include "adapters/jack/JackAudio.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "adapters/jack/JackLibrary.h"

namespace qelvo {

namespace {

std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// libjack prints its own complaints (a missing server socket at every start without a
// server); the program says in its own words what failed, and libjack's own only with
// --verbose.
std::atomic<bool> libraryNotes{false};
void Note(const char* text) {
    if (libraryNotes.load(std::memory_order_relaxed)) std::fprintf(stderr, "jack: %s\n", text);
}

jack_client_t* OpenClient(const JackLibrary& lib, const std::string& server, jack_status_t& status) {
    if (!lib.loaded) {
        status = static_cast<jack_status_t>(JackFailure | JackInitFailure);
        return nullptr;
    }
    lib.set_error_function(Note);
    lib.set_info_function(Note);
    if (server.empty()) return lib.client_open("qelvoscript", JackNoStartServer, &status);
    return lib.client_open("qelvoscript", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                           server.c_str());
}

// serverWords: the server as messages call it; empty: the JACK server by its name.
}  // namespace

void ShowJackLibraryNotes(bool shown) { libraryNotes.store(shown, std::memory_order_relaxed); }

std::string NameOfJackServer(const std::string& named) {
    if (!named.empty()) return named;
    const char* env = std::getenv("JACK_DEFAULT_SERVER");
    return env && *env ? env : "default";
}

namespace {

std::string StatusText(const JackLibrary& lib, const std::string& server, const std::string& serverWords,
                       jack_status_t status) {
    if (!lib.loaded) return lib.why;
    if (status & JackServerFailed)
        return "no " + (serverWords.empty() ? "JACK server named \"" + NameOfJackServer(server) + "\"" : serverWords) +
               " is running";
    if (status & JackVersionError) return "the JACK server speaks another protocol version";
    if (status & JackShmFailure) return "cannot reach the JACK server's shared memory";
    if (status & JackInitFailure) return "the JACK client could not be set up";
    return "the JACK server refused the client";
}

std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(at, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::vector<std::string> Ports(const JackLibrary& lib, jack_client_t* client, unsigned long flags) {
    std::vector<std::string> names;
    if (const char** found = lib.get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags)) {
        for (const char** p = found; *p; ++p) names.emplace_back(*p);
        lib.free(found);
    }
    return names;
}

}  // namespace

struct JackBackend::Callbacks {
    static int Process(jack_nframes_t frames, void* self) {
        return static_cast<JackBackend*>(self)->Process(frames);
    }
    static void Shutdown(jack_status_t, const char*, void* self) {
        static_cast<JackBackend*>(self)->lost_.store(true, std::memory_order_release);
    }
    static int Xrun(void* self) {
        static_cast<JackBackend*>(self)->xruns_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    static int BufferSize(jack_nframes_t frames, void* self) {
        static_cast<JackBackend*>(self)->period_.store(static_cast<int>(frames), std::memory_order_relaxed);
        return 0;
    }
    static void Latency(jack_latency_callback_mode_t mode, void* self) {
        if (mode == JackPlaybackLatency) static_cast<JackBackend*>(self)->NoteLatency();
    }
};

JackBackend::JackBackend(const AudioOptions& options)
    : JackBackend(options, JackLibrary::System(), "jack", options.jackServer, "") {}

JackBackend::JackBackend(const AudioOptions& options, const JackLibrary& lib, std::string driver, std::string server,
                         std::string serverWords, bool watchCallbacks)
    : lib_(lib),
      driver_(std::move(driver)),
      server_(std::move(server)),
      serverWords_(std::move(serverWords)),
      device_(options.device),
      watchCallbacks_(watchCallbacks),
      block_(std::make_unique<float[]>(2 * kBlock)) {
    ShowJackLibraryNotes(options.libraryNotes);
}

JackBackend::~JackBackend() { Close(); }

bool JackBackend::Connect(std::string& why) {
    if (client_) return true;
    jack_status_t status{};
    auto* client = OpenClient(lib_, server_, status);
    if (!client) {
        why = StatusText(lib_, server_, serverWords_, status);
        return false;
    }
    client_ = client;
    const char* names[2] = {"left", "right"};
    for (int i = 0; i < 2; ++i) {
        ports_[i] = lib_.port_register(client, names[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput | JackPortIsTerminal, 0);
        if (!ports_[i]) {
            why = "cannot make the JACK output ports";
            Close();
            return false;
        }
    }
    // Where the two outputs go: the ports named (one for both, or left,right), or the ports
    // of a client named, or the system's own playback ports.
    targets_.clear();
    if (!device_.empty()) {
        for (const std::string& name : Split(device_, ',')) {
            if (jack_port_t* p = lib_.port_by_name(client, name.c_str())) {
                if (!(lib_.port_flags(p) & JackPortIsInput)) {
                    why = "the JACK port " + name + " takes no sound";
                    Close();
                    return false;
                }
                targets_.push_back(name);
                continue;
            }
            const std::size_t before = targets_.size();
            for (const std::string& p : Ports(lib_, client, JackPortIsInput))
                if (p.rfind(name + ":", 0) == 0 && targets_.size() < before + 2) targets_.push_back(p);
            if (targets_.size() == before) {
                why = "no JACK port or client is named " + name;
                Close();
                return false;
            }
        }
        if (targets_.size() > 2) {
            why = "at most two JACK ports can be named, left and right";
            Close();
            return false;
        }
    } else {
        targets_ = Ports(lib_, client, JackPortIsPhysical | JackPortIsInput);
        if (targets_.size() > 2) targets_.resize(2);
    }
    if (targets_.size() == 1) targets_.push_back(targets_[0]);

    rate_ = static_cast<int>(lib_.get_sample_rate(client));
    period_.store(static_cast<int>(lib_.get_buffer_size(client)));
    lib_.set_process_callback(client, Callbacks::Process, this);
    lib_.on_info_shutdown(client, Callbacks::Shutdown, this);
    lib_.set_xrun_callback(client, Callbacks::Xrun, this);
    lib_.set_buffer_size_callback(client, Callbacks::BufferSize, this);
    lib_.set_latency_callback(client, Callbacks::Latency, this);
    return true;
}

// What the server says of the way from our port to its outputs; renewed when the graph changes.
void JackBackend::NoteLatency() {
    if (!ports_[0]) return;
    jack_latency_range_t range{};
    lib_.port_get_latency_range(static_cast<jack_port_t*>(ports_[0]), JackPlaybackLatency, &range);
    latencyFrames_.store(static_cast<int>(range.max), std::memory_order_relaxed);
}

bool JackBackend::Start(AudioRender& render, std::string& why) {
    auto* client = static_cast<jack_client_t*>(client_);
    render_ = &render;
    if (lib_.activate(client) != 0) {
        why = "the JACK server did not start the client";
        return false;
    }
    lastProcess_.store(SteadyNanoseconds(), std::memory_order_relaxed);
    active_ = true;
    for (std::size_t i = 0; i < targets_.size() && i < 2; ++i) {
        const int r = lib_.connect(client, lib_.port_name(static_cast<jack_port_t*>(ports_[i])), targets_[i].c_str());
        if (r != 0 && r != EEXIST) {
            why = "cannot connect to the JACK port " + targets_[i];
            return false;
        }
    }
    NoteLatency();
    return true;
}

bool JackBackend::Lost() const {
    if (lost_.load(std::memory_order_acquire)) return true;
    // A server that runs calls every client each period; two seconds without a call is a
    // server gone (or one so stalled that nothing it plays can be trusted).
    constexpr std::int64_t kSilentFor = 2'000'000'000;
    return watchCallbacks_ && active_ && SteadyNanoseconds() - lastProcess_.load(std::memory_order_relaxed) > kSilentFor;
}

int JackBackend::Process(std::uint32_t frames) {
    lastProcess_.store(SteadyNanoseconds(), std::memory_order_relaxed);
    auto* client = static_cast<jack_client_t*>(client_);
    auto* left = static_cast<float*>(lib_.port_get_buffer(static_cast<jack_port_t*>(ports_[0]), frames));
    auto* right = static_cast<float*>(lib_.port_get_buffer(static_cast<jack_port_t*>(ports_[1]), frames));
    // The server's smoothed time of this cycle's first frame: the block is rendered at that
    // time, counted in frames of the clock the commands are stamped on.
    jack_nframes_t cycleFrame = lib_.last_frame_time(client);
    jack_time_t cycleMicros = 0, nextMicros = 0;
    float periodMicros = 0;
    if (lib_.get_cycle_times(client, &cycleFrame, &cycleMicros, &nextMicros, &periodMicros) != 0 ||
        nextMicros <= cycleMicros) {
        cycleMicros = lib_.get_time();
        nextMicros = cycleMicros + static_cast<jack_time_t>(1e6 * frames / rate_);
    }
    const std::uint32_t first = ClockFrame(static_cast<std::int64_t>(cycleMicros));
    // The server's clock and the steady clock, read side by side once a cycle: every onset of
    // the cycle is turned into the steady clock alike, however often it is asked for.
    const std::int64_t before = SteadyNanoseconds();
    const auto serverNow = static_cast<std::int64_t>(lib_.get_time());
    const std::int64_t after = SteadyNanoseconds();
    if (frames > 0) {
        const std::uint64_t n = cycleCount_.load(std::memory_order_relaxed);
        Cycle& c = cycles_[n % kCycles];
        c.seq.store(2 * n + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        c.frame.store(cycleFrame, std::memory_order_relaxed);
        c.clockFrame.store(first, std::memory_order_relaxed);
        c.frames.store(frames, std::memory_order_relaxed);
        c.micros.store(static_cast<std::int64_t>(cycleMicros), std::memory_order_relaxed);
        c.nextMicros.store(static_cast<std::int64_t>(nextMicros), std::memory_order_relaxed);
        c.steadyOffsetNanos.store(before + (after - before) / 2 - serverNow * 1000, std::memory_order_relaxed);
        c.seq.store(2 * n + 2, std::memory_order_release);
        cycleCount_.store(n + 1, std::memory_order_release);
    }
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min<std::uint32_t>(frames - done, kBlock);
        float* block = block_.get();
        render_->Render(block, n, first + done);
        for (std::uint32_t i = 0; i < n; ++i) {
            left[done + i] = block[2 * i];
            right[done + i] = block[2 * i + 1];
        }
        done += n;
    }
    return 0;
}

bool JackBackend::ReadCycle(std::uint64_t n, CycleTimes& out) const {
    const Cycle& c = cycles_[n % kCycles];
    const std::uint64_t seq = c.seq.load(std::memory_order_acquire);
    out.frame = c.frame.load(std::memory_order_relaxed);
    out.clockFrame = c.clockFrame.load(std::memory_order_relaxed);
    out.frames = c.frames.load(std::memory_order_relaxed);
    out.micros = c.micros.load(std::memory_order_relaxed);
    out.nextMicros = c.nextMicros.load(std::memory_order_relaxed);
    out.steadyOffsetNanos = c.steadyOffsetNanos.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    return seq == 2 * n + 2 && c.seq.load(std::memory_order_relaxed) == seq && out.frames > 0;
}

std::uint32_t JackBackend::ClockFrame(std::int64_t serverMicros) const {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(
        std::llround(static_cast<double>(serverMicros) * rate_ / 1e6)));
}

// A command given during one period is heard one period later: the process callback of the
// period it came in may already have run. Commands and blocks are both placed on the server's
// smoothed clock (the time it gives each cycle, jack_get_cycle_times), counted in frames: a
// command is due one period after the server's time of the call, and each block is rendered at
// its cycle's time. So the delay is one period of the clock the onsets are measured with,
// whatever the cycles do meanwhile: a cycle that a loaded machine woke late, the next one on
// time, the server's smoothing correcting itself after an xrun.
std::uint32_t JackBackend::DueFrame() {
    if (Lost() || !client_) return 0;  // nothing renders any more: the stamp does not matter
    const auto period = static_cast<std::uint32_t>(period_.load(std::memory_order_relaxed));
    std::uint32_t due = ClockFrame(static_cast<std::int64_t>(lib_.get_time())) + period;
    // A cycle that began before its smoothed time (catching up after a late one) is being
    // rendered now: the stamp goes after it, never into it.
    const std::uint64_t count = cycleCount_.load(std::memory_order_acquire);
    CycleTimes c;
    if (count > 0 && ReadCycle(count - 1, c)) {
        const std::uint32_t after = c.clockFrame + c.frames;
        if (static_cast<std::int32_t>(due - after) < 0) due = after;
    }
    return due;
}

std::optional<AudioBackend::FrameOnset> JackBackend::OnsetOfFrame(std::uint32_t frame) const {
    // From the newest cycle back to the one the frame lies in; a frame older than the cycles
    // kept is reckoned from the oldest.
    const std::uint64_t count = cycleCount_.load(std::memory_order_acquire);
    bool found = false;
    double serverMicros = 0;
    CycleTimes c;
    std::uint32_t serverFrame = 0;
    for (std::uint64_t k = count; k > 0 && count - k < kCycles && ReadCycle(k - 1, c); --k) {
        const auto ahead = static_cast<std::int32_t>(frame - c.clockFrame);
        serverMicros = static_cast<double>(c.micros) + ahead * c.MicrosPerFrame();
        serverFrame = c.frame + static_cast<std::uint32_t>(ahead);
        found = true;
        if (ahead >= 0) break;
    }
    if (!found) return std::nullopt;
    FrameOnset onset;
    onset.measured = true;
    onset.steadyMicros = std::llround((serverMicros * 1000.0 + static_cast<double>(c.steadyOffsetNanos)) / 1000.0);
    onset.latencyFrames = latencyFrames_.load(std::memory_order_relaxed);
    onset.serverFrame = serverFrame;
    return onset;
}

std::vector<std::string> JackBackend::PortNames() const {
    std::vector<std::string> names;
    for (void* p : ports_)
        if (p) names.emplace_back(lib_.port_name(static_cast<jack_port_t*>(p)));
    return names;
}

void JackBackend::Close() {
    auto* client = static_cast<jack_client_t*>(client_);
    if (!client) return;
    // After the server went away only closing is allowed.
    if (active_ && !Lost()) lib_.deactivate(client);  // returns once the callback has finished
    lib_.client_close(client);
    client_ = nullptr;
    ports_[0] = ports_[1] = nullptr;
    active_ = false;
}

bool JackServerRunning() {
    jack_status_t status{};
    jack_client_t* client = OpenClient(JackLibrary::System(), "", status);
    if (!client) return false;
    JackLibrary::System().client_close(client);
    return true;
}

std::vector<std::string> ListJackPlaybackPorts(const JackLibrary& lib, const std::string& server,
                                               const std::string& serverWords, std::string& why) {
    jack_status_t status{};
    jack_client_t* client = OpenClient(lib, server, status);
    if (!client) {
        why = StatusText(lib, server, serverWords, status);
        return {};
    }
    auto names = Ports(lib, client, JackPortIsInput);
    lib.client_close(client);
    if (names.empty()) why = "the JACK server has no port that takes sound";
    return names;
}

std::vector<std::string> ListJackPlaybackPorts() {
    std::string why;
    return ListJackPlaybackPorts(JackLibrary::System(), "", "", why);
}

}  // namespace qelvo
