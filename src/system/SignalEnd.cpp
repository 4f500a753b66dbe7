/*
 * Tells a first ending signal from a later one by a flag that a handler may touch. The first only
 * sets the flag and is left to the caller; a later one builds its message in a fixed buffer on the
 * stack, writes it and ends the process. Clearing the flag starts the count again.
 */
#include "system/SignalEnd.h"

#include <csignal>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "system/AppendFile.h"

namespace qelvo {

namespace {

// Set by the first signal; a later one ends the process.
volatile std::sig_atomic_t signalled = 0;

// Only calls that a signal handler may make: no allocation, no stdio.
void Say(const char* text, std::size_t length) {
#if defined(_WIN32)
    [[maybe_unused]] const int n = _write(2, text, static_cast<unsigned>(length));
#else
    [[maybe_unused]] const ssize_t n = write(2, text, length);
#endif
}

}  // namespace

void EndAtSecondSignal(int signal, const int* ending, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) std::signal(ending[i], SIG_DFL);
    char text[160];
    std::size_t n = 0;
    // Text past the 160 bytes is cut off, so nothing is written beyond the buffer.
    auto put = [&](const char* s) {
        while (*s != '\0' && n < sizeof text) text[n++] = *s++;
    };
    put("qelvoscript: ended at once by a second signal ");
    char digits[12];
    std::size_t d = 0;
    unsigned value = signal < 0 ? 0u : static_cast<unsigned>(signal);
    // Digits come out last first, so 15 is held as 5, 1 and copied backwards; the do loop gives 0
    // its one digit.
    do {
        digits[d++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && d < sizeof digits);
    while (d > 0 && n < sizeof text) text[n++] = digits[--d];
    put("; the records written stay, the event log's held entries are lost\n");
    Say(text, n);
    EndBetweenAppends(128 + signal);
}

bool FirstEndingSignal(int signal, const int* ending, std::size_t count) {
    if (!signalled) {
        signalled = 1;
        return true;
    }
    EndAtSecondSignal(signal, ending, count);
    return false;
}

void ForgetEndingSignals() { signalled = 0; }

}  // namespace qelvo
