#pragma once
#include <jack/jack.h>

#include <string>

namespace qelvo {

// The JACK client library, loaded at run time rather than linked: the same client code then
// talks to jackd through jackd's libjack, or to PipeWire through PipeWire's own libjack, which
// lives in a folder of its own and is not the one the loader finds. Each library is loaded
// once, privately (its symbols never meet the other's), and stays loaded.
struct JackLibrary {
    // The libjack the system's loader finds: jackd's, or whichever LD_LIBRARY_PATH names
    // (PipeWire's under pw-jack).
    static const JackLibrary& System();
    // PipeWire's libjack, from PipeWire's folder of the system's library folder.
    static const JackLibrary& PipeWire();

    bool loaded = false;
    std::string why;   // not loaded: why not
    std::string path;  // loaded: from where

    decltype(&jack_client_open) client_open = nullptr;
    decltype(&jack_client_close) client_close = nullptr;
    decltype(&jack_set_error_function) set_error_function = nullptr;
    decltype(&jack_set_info_function) set_info_function = nullptr;
    decltype(&jack_port_register) port_register = nullptr;
    decltype(&jack_port_by_name) port_by_name = nullptr;
    decltype(&jack_port_flags) port_flags = nullptr;
    decltype(&jack_port_name) port_name = nullptr;
    decltype(&jack_port_get_buffer) port_get_buffer = nullptr;
    decltype(&jack_get_ports) get_ports = nullptr;
    decltype(&jack_free) free = nullptr;
    decltype(&jack_get_sample_rate) get_sample_rate = nullptr;
    decltype(&jack_get_buffer_size) get_buffer_size = nullptr;
    decltype(&jack_set_process_callback) set_process_callback = nullptr;
    decltype(&jack_on_info_shutdown) on_info_shutdown = nullptr;
    decltype(&jack_set_xrun_callback) set_xrun_callback = nullptr;
    decltype(&jack_set_buffer_size_callback) set_buffer_size_callback = nullptr;
    decltype(&jack_activate) activate = nullptr;
    decltype(&jack_deactivate) deactivate = nullptr;
    decltype(&jack_connect) connect = nullptr;
    decltype(&jack_frame_time) frame_time = nullptr;
    decltype(&jack_last_frame_time) last_frame_time = nullptr;
    decltype(&jack_get_cycle_times) get_cycle_times = nullptr;
    decltype(&jack_get_time) get_time = nullptr;
    decltype(&jack_port_get_latency_range) port_get_latency_range = nullptr;
    decltype(&jack_set_latency_callback) set_latency_callback = nullptr;

    // Loads the library at path (a bare name: where the loader finds it).
    static JackLibrary Load(const std::string& path);
};

}  // namespace qelvo
