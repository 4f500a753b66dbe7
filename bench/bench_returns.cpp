// CALL and EXIT round trips into another file, by the size of the caller: a return opens
// the caller again, and reads it anew only when the file on disk has changed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "fakes/Fakes.h"

namespace {

using qelvo::test::Rig;

constexpr int kRoundTrips = 200;

// kRoundTrips lines that each call sub.lst, then a jump over filler to the last of `lines` lines.
std::string Caller(int lines) {
    std::string s;
    for (int i = 0; i < kRoundTrips; ++i) s += "CALL SUB sub.lst\r\n";
    s += "INC DONE | GOTO END\r\n";
    for (int i = kRoundTrips + 2; i < lines; ++i)
        s += (i % 50 == 0 ? ":L" + std::to_string(i) : "REM filler " + std::to_string(i)) + "\r\n";
    return s + ":END\r\n";
}

// Files written just now could change again within the file system's time step unseen;
// these were written long ago, as a lab's scripts are.
void Age(const std::filesystem::path& file) {
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::hours(1));
}

void BM_CallExitRoundTrip(benchmark::State& state) {
    Rig rig;
    rig.folder.Write("sub.lst", ":SUB\r\nSET X 1\r\nEXIT\r\n");
    rig.folder.Write("main.lst", Caller(static_cast<int>(state.range(0))));
    Age(rig.folder.path() / "sub.lst");
    Age(rig.folder.path() / "main.lst");
    for (auto _ : state) {
        rig.state().sScriptFileName = "main.lst";
        rig.form->RunScriptGuarded();
    }
    if (rig.Var("DONE") == "?" || !rig.dialogs.shown.empty()) state.SkipWithError("the calls did not all return");
    state.counters["round trips/s"] =
        benchmark::Counter(static_cast<double>(kRoundTrips), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CallExitRoundTrip)->Arg(5000)->Arg(500000)->Unit(benchmark::kMillisecond);

}  // namespace
