#pragma once
// Records the names that this process asks the system about (stat, lstat, fstatat, statx
// by name), while a recording is open, so that a test can see how often each was looked at.
#include <map>
#include <string>

namespace qelvo::sim::test {

// True where the recording can see the calls (the system's look-ups are taken in front of
// the C library here); elsewhere a test that needs it is skipped.
bool CanRecordStatCalls();
// Counts one look-up of the name (the recording's own entry).
void NoteStatCall(const char* name);

class StatCalls {
public:
    StatCalls();
    ~StatCalls();
    StatCalls(const StatCalls&) = delete;
    StatCalls& operator=(const StatCalls&) = delete;
    // Each name asked about since the recording began, with how many times.
    std::map<std::string, int> Names() const;
};

}  // namespace qelvo::sim::test
