#include "adapters/jack/JackAudio.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qelvo {

namespace {

// libjack prints its own complaints (a missing server socket at every start without a
// server); the program says in its own words what failed.
void Quiet(const char*) {}

jack_client_t* OpenClient(jack_status_t& status) {
    jack_set_error_function(Quiet);
    jack_set_info_function(Quiet);
    return jack_client_open("qelvoscript", JackNoStartServer, &status);
}

std::string StatusText(jack_status_t status) {
    if (status & JackServerFailed) return "no JACK server is running";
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

std::vector<std::string> Ports(jack_client_t* client, unsigned long flags) {
    std::vector<std::string> names;
    if (const char** found = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags)) {
        for (const char** p = found; *p; ++p) names.emplace_back(*p);
        jack_free(found);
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
};

JackBackend::JackBackend(const AudioOptions& options)
    : device_(options.device), block_(std::make_unique<float[]>(2 * kBlock)) {}

JackBackend::~JackBackend() { Close(); }

bool JackBackend::Connect(std::string& why) {
    if (client_) return true;
    jack_status_t status{};
    auto* client = OpenClient(status);
    if (!client) {
        why = StatusText(status);
        return false;
    }
    client_ = client;
    const char* names[2] = {"left", "right"};
    for (int i = 0; i < 2; ++i) {
        ports_[i] = jack_port_register(client, names[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput | JackPortIsTerminal, 0);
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
            if (jack_port_t* p = jack_port_by_name(client, name.c_str())) {
                if (!(jack_port_flags(p) & JackPortIsInput)) {
                    why = "the JACK port " + name + " takes no sound";
                    Close();
                    return false;
                }
                targets_.push_back(name);
                continue;
            }
            const std::size_t before = targets_.size();
            for (const std::string& p : Ports(client, JackPortIsInput))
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
        targets_ = Ports(client, JackPortIsPhysical | JackPortIsInput);
        if (targets_.size() > 2) targets_.resize(2);
    }
    if (targets_.size() == 1) targets_.push_back(targets_[0]);

    rate_ = static_cast<int>(jack_get_sample_rate(client));
    period_.store(static_cast<int>(jack_get_buffer_size(client)));
    jack_set_process_callback(client, Callbacks::Process, this);
    jack_on_info_shutdown(client, Callbacks::Shutdown, this);
    jack_set_xrun_callback(client, Callbacks::Xrun, this);
    jack_set_buffer_size_callback(client, Callbacks::BufferSize, this);
    return true;
}

bool JackBackend::Start(AudioRender& render, std::string& why) {
    auto* client = static_cast<jack_client_t*>(client_);
    render_ = &render;
    if (jack_activate(client) != 0) {
        why = "the JACK server did not start the client";
        return false;
    }
    active_ = true;
    for (std::size_t i = 0; i < targets_.size() && i < 2; ++i) {
        const int r = jack_connect(client, jack_port_name(static_cast<jack_port_t*>(ports_[i])), targets_[i].c_str());
        if (r != 0 && r != EEXIST) {
            why = "cannot connect to the JACK port " + targets_[i];
            return false;
        }
    }
    return true;
}

int JackBackend::Process(std::uint32_t frames) {
    auto* client = static_cast<jack_client_t*>(client_);
    auto* left = static_cast<float*>(jack_port_get_buffer(static_cast<jack_port_t*>(ports_[0]), frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(static_cast<jack_port_t*>(ports_[1]), frames));
    std::uint32_t first = jack_last_frame_time(client);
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

// A command given during one period is heard from the matching frame of the next: the
// process callback of the period it came in may already have run.
std::uint32_t JackBackend::DueFrame() {
    if (Lost() || !client_) return 0;  // nothing renders any more: the stamp does not matter
    return jack_frame_time(static_cast<jack_client_t*>(client_)) +
           static_cast<std::uint32_t>(period_.load(std::memory_order_relaxed));
}

std::vector<std::string> JackBackend::PortNames() const {
    std::vector<std::string> names;
    for (void* p : ports_)
        if (p) names.emplace_back(jack_port_name(static_cast<jack_port_t*>(p)));
    return names;
}

void JackBackend::Close() {
    auto* client = static_cast<jack_client_t*>(client_);
    if (!client) return;
    // After the server went away only closing is allowed.
    if (active_ && !Lost()) jack_deactivate(client);  // returns once the callback has finished
    jack_client_close(client);
    client_ = nullptr;
    ports_[0] = ports_[1] = nullptr;
    active_ = false;
}

bool JackServerRunning() {
    jack_status_t status{};
    jack_client_t* client = OpenClient(status);
    if (!client) return false;
    jack_client_close(client);
    return true;
}

std::vector<std::string> ListJackPlaybackPorts() {
    jack_status_t status{};
    jack_client_t* client = OpenClient(status);
    if (!client) return {};
    auto names = Ports(client, JackPortIsInput);
    jack_client_close(client);
    return names;
}

}  // namespace qelvo
