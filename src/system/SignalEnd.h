#pragma once
#include <cstddef>

namespace qelvo {

// The end a second termination signal gives a program whose first one could not be taken (a
// command that does not return to where the first is taken): says so on the standard error,
// gives the `ending` signals back their default action (so that a third one ends the process
// even if a write never finishes), and ends the process with 128 + the signal's number between
// two records (EndBetweenAppends): every record written stays whole, and the files are closed.
// What the program still held in memory (the event log's unwritten entries) is lost. Safe in a
// signal handler.
void EndAtSecondSignal(int signal, const int* ending, std::size_t count);

// What a host's handler of the `ending` signals does first: true for the first signal since
// ForgetEndingSignals (the host then notes it, to be taken where the run can end cleanly);
// for any later one, EndAtSecondSignal, and false if that returns. Safe in a signal handler.
bool FirstEndingSignal(int signal, const int* ending, std::size_t count);
template <std::size_t N>
bool FirstEndingSignal(int signal, const int (&ending)[N]) {
    return FirstEndingSignal(signal, ending, N);
}
// The next signal is a first one again (a new run).
void ForgetEndingSignals();

}  // namespace qelvo
