// CALL and EXIT round trips into another file, by the size of the caller: a return opens
// the caller again, and reads it anew only when the file on disk has changed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "fakes/Fakes.h"

namespace {

using qelvo::test::Rig;

constexpr int kRoundTrips = 2000;

// kRoundTrips lines that each call sub.lst (or, for the base line, as many that do not), then a
// jump over filler to the last of `lines` lines.
std::string Caller(int lines, bool calls) {
    std::string s;
    for (int i = 0; i < kRoundTrips; ++i) s += calls ? "CALL SUB sub.lst\r\n" : "REM SUB sub.lst\r\n";
    s += "INC DONE | GOTO END\r\n";
    for (int i = kRoundTrips + 2; i < lines; ++i)
        s += (i % 50 == 0 ? ":L" + std::to_string(i) : "REM filler " + std::to_string(i)) + "\r\n";
    return s + ":END\r\n";
}

// The time of the round trips alone: each iteration runs the caller and then the same script
// without its calls, and counts the difference, so that reading a long script at the start of
// its run is not charged to its returns.
void BM_CallExitRoundTrip(benchmark::State& state) {
    Rig rig;
    rig.folder.Write("sub.lst", ":SUB\r\nSET X 1\r\nEXIT\r\n");
    rig.folder.Write("main.lst", Caller(static_cast<int>(state.range(0)), true));
    rig.folder.Write("base.lst", Caller(static_cast<int>(state.range(0)), false));
    // Files written just now could change again within the file system's time step unseen, so
    // a kept script is compared with the disk byte for byte for 2 s after its last change. A
    // lab's scripts were written long before: let that time pass (the change time cannot be set back).
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    using Clock = std::chrono::steady_clock;
    auto run = [&](const char* name) {
        const auto t0 = Clock::now();
        rig.state().sScriptFileName = name;
        rig.form->RunScriptGuarded();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    for (auto _ : state) {
        const double withCalls = run("main.lst");
        const double without = run("base.lst");
        state.SetIterationTime(std::max(0.0, withCalls - without) / kRoundTrips);
    }
    if (rig.Var("DONE") == "?" || !rig.dialogs.shown.empty()) state.SkipWithError("the calls did not all return");
}
// Each iteration is 2,000 round trips and two runs: a few of them give a steady figure.
BENCHMARK(BM_CallExitRoundTrip)->Arg(5000)->Arg(500000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

}  // namespace
