/*
 * Puts its own stat, lstat, fstatat and statx in front of the C library's: each notes the name it
 * is given, then passes the call on unchanged and returns the real result. A StatCalls object
 * opens the recording by emptying the shared map and setting the shared flag; its end clears only
 * the flag. One mutex guards both. As the state is shared, a second object made while one is open
 * wipes the first one's counts, and whichever ends first stops both.
 */
#include "StatCalls.h"

#include <mutex>

#if defined(__linux__)
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace qelvo::sim::test {
namespace {

std::mutex& Guard() {
    static std::mutex guard;
    return guard;
}
// Read and written only under Guard().
bool recording = false;
std::map<std::string, int>& Seen() {
    static std::map<std::string, int> seen;
    return seen;
}

}  // namespace

#if defined(__linux__)

// Called from the definitions below, which the program's own calls and the C++ library's
// reach before the C library's.
void NoteStatCall(const char* name) {
    if (name == nullptr || *name == '\0') return;  // a look at an open descriptor
    std::lock_guard lock(Guard());
    if (recording) ++Seen()[name];
}

// Tests by recording a real look-up, so it must not be called while a StatCalls is open: it would
// empty that recording and end it.
bool CanRecordStatCalls() {
    const StatCalls calls;
    struct stat st {};
    ::stat("/", &st);
    return calls.Names().count("/") == 1;
}

#else

bool CanRecordStatCalls() { return false; }

#endif

StatCalls::StatCalls() {
    std::lock_guard lock(Guard());
    Seen().clear();
    recording = true;
}

StatCalls::~StatCalls() {
    std::lock_guard lock(Guard());
    recording = false;
}

std::map<std::string, int> StatCalls::Names() const {
    std::lock_guard lock(Guard());
    return Seen();
}

}  // namespace qelvo::sim::test

#if defined(__linux__)

namespace {
template <typename F>
F Next(const char* symbol) {
    // RTLD_NEXT starts the search after the object holding this code; an ordinary search could
    // find the definitions below again and recurse without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}
}  // namespace

extern "C" {

int stat(const char* name, struct stat* st) {
    static const auto next = Next<int (*)(const char*, struct stat*)>("stat");
    qelvo::sim::test::NoteStatCall(name);
    return next(name, st);
}

int lstat(const char* name, struct stat* st) {
    static const auto next = Next<int (*)(const char*, struct stat*)>("lstat");
    qelvo::sim::test::NoteStatCall(name);
    return next(name, st);
}

int fstatat(int folder, const char* name, struct stat* st, int flags) {
    static const auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    qelvo::sim::test::NoteStatCall(name);
    return next(folder, name, st, flags);
}

int statx(int folder, const char* name, int flags, unsigned int mask, struct statx* st) {
    static const auto next = Next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    qelvo::sim::test::NoteStatCall(name);
    return next(folder, name, flags, mask, st);
}

}  // extern "C"

#endif
