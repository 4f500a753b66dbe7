/*
 * Loads a libjack at run time and collects its functions as pointers, so a machine without the
 * library gets a reason in words instead of a program that cannot start. Load does the work for
 * one path; System and PipeWire each call it on first use and then hand out the same result.
 * Callers must look at loaded before calling through any pointer, and find the reason in why when
 * it is not set.
 */
#include "adapters/jack/JackLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

namespace qelvo {

namespace {

// F is deduced from the field, so the symbol takes the field's type unchecked: name and field must
// belong together. Only the first missing name is kept.
template <typename F>
bool Find(void* handle, const char* name, F& f, std::string& missing) {
    f = reinterpret_cast<F>(dlsym(handle, name));
    if (!f && missing.empty()) missing = name;
    return f != nullptr;
}

}  // namespace

JackLibrary JackLibrary::Load(const std::string& path) {
    JackLibrary lib;
    // Private (RTLD_LOCAL): two libjacks in one process must never resolve into each other.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Reading dlerror also clears it, and it may return null, so it is called once and its
        // result tested.
        const char* error = dlerror();
        lib.why = "cannot load " + path + (error ? std::string(" (") + error + ")" : std::string());
        return lib;
    }
    // The results of the lookups are ignored; missing alone decides. One absent function rejects
    // the whole library: without jack_get_cycle_times and jack_get_time the reason names the first
    // of them.
    std::string missing;
    Find(handle, "jack_client_open", lib.client_open, missing);
    Find(handle, "jack_client_close", lib.client_close, missing);
    Find(handle, "jack_set_error_function", lib.set_error_function, missing);
    Find(handle, "jack_set_info_function", lib.set_info_function, missing);
    Find(handle, "jack_port_register", lib.port_register, missing);
    Find(handle, "jack_port_by_name", lib.port_by_name, missing);
    Find(handle, "jack_port_flags", lib.port_flags, missing);
    Find(handle, "jack_port_name", lib.port_name, missing);
    Find(handle, "jack_port_get_buffer", lib.port_get_buffer, missing);
    Find(handle, "jack_get_ports", lib.get_ports, missing);
    Find(handle, "jack_free", lib.free, missing);
    Find(handle, "jack_get_sample_rate", lib.get_sample_rate, missing);
    Find(handle, "jack_get_buffer_size", lib.get_buffer_size, missing);
    Find(handle, "jack_set_process_callback", lib.set_process_callback, missing);
    Find(handle, "jack_on_info_shutdown", lib.on_info_shutdown, missing);
    Find(handle, "jack_set_xrun_callback", lib.set_xrun_callback, missing);
    Find(handle, "jack_set_buffer_size_callback", lib.set_buffer_size_callback, missing);
    Find(handle, "jack_activate", lib.activate, missing);
    Find(handle, "jack_deactivate", lib.deactivate, missing);
    Find(handle, "jack_connect", lib.connect, missing);
    Find(handle, "jack_frame_time", lib.frame_time, missing);
    Find(handle, "jack_last_frame_time", lib.last_frame_time, missing);
    Find(handle, "jack_get_cycle_times", lib.get_cycle_times, missing);
    Find(handle, "jack_get_time", lib.get_time, missing);
    Find(handle, "jack_port_get_latency_range", lib.port_get_latency_range, missing);
    Find(handle, "jack_set_latency_callback", lib.set_latency_callback, missing);
    if (!missing.empty()) {
        lib.why = path + " has no " + missing;
        return lib;  // the handle stays: unloading a half-used library gains nothing
    }
    // Set last, once every pointer is filled, because OpenClient takes it as leave to call through
    // them.
    lib.loaded = true;
    lib.path = path;
    return lib;
}

const JackLibrary& JackLibrary::System() {
    // The bare name leaves the search to the loader. The static is set up once, even with several
    // threads, and lives until exit, so backends can keep a reference to it. A failed load is kept
    // as well: a library installed later is seen only after a restart.
    static const JackLibrary lib = Load("libjack.so.0");
    return lib;
}

const JackLibrary& JackLibrary::PipeWire() {
    static const JackLibrary lib = [] {
        // Where Debian and the other distributions put it; the build names the machine's own
        // library folder first.
        const char* const folders[] = {"/usr/lib/" QELVO_LIBRARY_ARCH "/pipewire-0.3/jack", "/usr/lib64/pipewire-0.3/jack",
                                       "/usr/lib/pipewire-0.3/jack"};
        for (const char* folder : folders) {
            const std::string path = std::string(folder) + "/libjack.so.0";
            // The first readable file decides. If it then fails to load, its own error is reported
            // and the later folders are not tried.
            if (access(path.c_str(), R_OK) == 0) return Load(path);
        }
        JackLibrary none;
        none.why = "PipeWire's JACK library is not installed (Debian package pipewire-jack)";
        return none;
    }();
    return lib;
}

}  // namespace qelvo
