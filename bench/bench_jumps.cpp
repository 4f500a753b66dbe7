// Jumps and nested calls: GOTO loops in short and long scripts, the label search
// alone (against a line-by-line search as a baseline), and CALL/EXIT round trips.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/TextTools.h"
#include "fakes/Fakes.h"

namespace {

using qelvo::test::Rig;

constexpr int kJumps = 100000;

// kJumps GOTOs at the top of a script of `lines` lines: ten passes of an inner loop
// of 10,000 (INC counts reliably up to 32767 only). The label sought is above the
// jump, so every search runs to the end of the file and wraps.
std::string LoopScript(int lines) {
    std::string s =
        "SET J 0\r\n:OUTER\r\nSET I 0\r\n:TOP\r\nINC I | IF %I < 10000 THEN GOTO TOP\r\n"
        "INC J | IF %J < 10 THEN GOTO OUTER\r\nGOTO END\r\n";
    for (int i = 8; i < lines; ++i)
        s += (i % 50 == 0 ? ":L" + std::to_string(i) : "REM filler " + std::to_string(i)) + "\r\n";
    s += ":END\r\n";
    return s;
}

void BM_GotoLoop(benchmark::State& state) {
    Rig rig;
    const std::string script = LoopScript(static_cast<int>(state.range(0)));
    for (auto _ : state) rig.Run(script);
    if (rig.Var("J") != "10" || rig.Var("I") != "10000") state.SkipWithError("the loop did not run to its end");
    state.counters["jumps/s"] = benchmark::Counter(kJumps, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GotoLoop)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);

// One label search from the line after the jump in a script of `lines` lines.
void BM_LabelSearch(benchmark::State& state) {
    Rig rig;
    rig.folder.Write("long.lst", LoopScript(static_cast<int>(state.range(0))));
    rig.form->OpenScript("long.lst");
    auto& s = rig.state();
    for (auto _ : state) {
        s.scriptFile.MoveTo(5);
        s.nLineCount = 5;
        rig.form->GotoScriptLabel(":TOP");
        benchmark::DoNotOptimize(s.nLineCount);
    }
    state.counters["searches/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LabelSearch)->Arg(50)->Arg(5000);

// The same search done by reading every line, as a baseline for the index.
void BM_LabelSearchLineByLine(benchmark::State& state) {
    qelvo::ScriptFile f;
    f.OpenFromText(LoopScript(static_cast<int>(state.range(0))));
    const std::string label = ":TOP";
    for (auto _ : state) {
        std::size_t found = qelvo::ScriptFile::npos;
        for (std::size_t i = 5; i < f.LineCount() && found == qelvo::ScriptFile::npos; ++i)
            if (qelvo::UpperCase(qelvo::ItemN(1, std::string(f.Line(i)))) == label) found = i;
        for (std::size_t i = 0; i < f.LineCount() && found == qelvo::ScriptFile::npos; ++i)
            if (qelvo::UpperCase(qelvo::WordN(1, std::string(f.Line(i)))) == label) found = i;
        benchmark::DoNotOptimize(found);
    }
    state.counters["searches/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LabelSearchLineByLine)->Arg(50)->Arg(5000);

constexpr int kRoundTrips = 10000;

// CALL and EXIT round trips, within one file or into a second one. Every return
// reopens the caller's file, which is read anew only when it changed (the files here
// were written just now, so each return also compares their bytes).
void BM_CallExit(benchmark::State& state) {
    Rig rig;
    const bool otherFile = state.range(0) != 0;
    rig.folder.Write("sub.lst", ":SUB\r\nEXIT\r\n");
    const std::string call = otherFile ? "CALL SUB sub.lst" : "CALL SUB .";
    const std::string script = "SET N 0\r\n:LOOP\r\n" + call + "\r\nINC N | IF %N < " + std::to_string(kRoundTrips) +
                               " THEN GOTO LOOP\r\nGOTO END\r\n:SUB\r\nEXIT\r\n:END\r\n";
    for (auto _ : state) rig.Run(script);
    if (rig.Var("N") != std::to_string(kRoundTrips)) state.SkipWithError("the calls did not all return");
    state.counters["round trips/s"] = benchmark::Counter(kRoundTrips, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CallExit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
