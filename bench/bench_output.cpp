// Result records and the event log: what one SAVE costs, with and without handing each
// record to the disk (fsync), and a batch of the event log. The files live in a fresh
// folder under the system's temporary folder (TMPDIR), i.e. on the disk that holds it.
#include <benchmark/benchmark.h>

#include <string>

#include "fakes/Fakes.h"
#include "system/AppendFile.h"

namespace {

using qelvo::test::Rig;

const std::string kRecord = "S01\t12\ttone3.wav\tk1\t0.734\t14:03:09\t\r\n";

// The helper alone: one record appended, the file opened and closed each time.
void BM_AppendRecord(benchmark::State& state) {
    qelvo::test::TempFolder folder;
    const qelvo::AppendOptions options{true, state.range(0) != 0};
    for (auto _ : state)
        if (!qelvo::AppendToFile("results.txt", kRecord, options).ok()) state.SkipWithError("the append failed");
    state.SetLabel(state.range(0) ? "fsync after each record" : "no fsync");
}
BENCHMARK(BM_AppendRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A whole SAVE command as a script runs it (expansion and dispatch included).
void BM_SaveCommand(benchmark::State& state) {
    Rig rig;
    rig.state().bSyncResults = state.range(0) != 0;
    rig.Command("SET SID S01");
    for (auto _ : state) rig.Command("SAVE results.txt %SID 12 tone3.wav k1 0.734 /TIME");
    state.SetLabel(state.range(0) ? "fsync after each record" : "no fsync");
}
BENCHMARK(BM_SaveCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A write-out of 100 entries of the event log.
void BM_EventLogBatch(benchmark::State& state) {
    Rig rig;
    rig.state().nTroubleshooting = 1;
    for (auto _ : state)
        for (int i = 0; i < 100; ++i) rig.form->EventLog(" SAVE results.txt S01 12 tone3.wav k1 0.734");
    state.counters["entries/s"] = benchmark::Counter(100, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EventLogBatch)->Unit(benchmark::kMicrosecond);

}  // namespace
