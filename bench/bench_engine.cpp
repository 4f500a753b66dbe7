// Dispatch speed of ordinary commands, and variable lookup in a full store.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/TextTools.h"
#include "BenchScripts.h"
#include "fakes/Fakes.h"

namespace {

using qelvo::test::Rig;

using qelvo::bench::MixedScript;

// 10,000 lines of SET, SUM and IF at troubleshooting level 0.
void BM_ScriptOfSetSumIf(benchmark::State& st) {
    Rig rig;
    // Built and written before the loop, so only running it is timed. The 10,000 lines are 3334
    // SETs, 3333 SUMs and 3333 IFs.
    const std::string script = MixedScript(10000);
    rig.folder.Write("mixed.lst", script);
    for (auto _ : st) {
        rig.state().sScriptFileName = "mixed.lst";
        rig.form->RunScriptGuarded();
    }
    // Counts script lines, so an IF and the SET it guards are one command.
    st.counters["commands/s"] = benchmark::Counter(10000.0 * static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptOfSetSumIf)->Unit(benchmark::kMillisecond);

// The same dispatch with the store filled to its 4000 variables.
void BM_DispatchWithFullStore(benchmark::State& st) {
    Rig rig;
    // Adds 3984 names, FILL17 to FILL4000, so the total of 4000 takes in 16 variables that are
    // there beforehand.
    for (int i = 17; i <= 4000; ++i) rig.form->SetUserVariable("set FILL" + std::to_string(i) + " x");
    std::int64_t n = 0;
    for (auto _ : st) {
        // Both names exist already, so each pass expands one variable and overwrites another
        // without adding to the store.
        rig.Command("SET FILL3999 %FILL17");
        ++n;
    }
    st.counters["commands/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DispatchWithFullStore);

// Asks for the name added last, in lower case although it was set in upper case, so the cost of
// matching regardless of case is part of the figure.
void BM_LookupLastOfFourThousand(benchmark::State& st) {
    Rig rig;
    for (int i = 17; i <= 4000; ++i) rig.form->SetUserVariable("set FILL" + std::to_string(i) + " x");
    for (auto _ : st) benchmark::DoNotOptimize(rig.form->GetUserVariableN("fill4000"));
}
BENCHMARK(BM_LookupLastOfFourThousand);

// A guarded command that runs: the condition, its remainder and the guarded SET.
void BM_GuardedSet(benchmark::State& st) {
    Rig rig;
    // 1000 > 100 holds on every pass, as the guarded SET changes BIG and not TOTAL; a false
    // condition would leave the SET unmeasured.
    rig.Command("SET TOTAL 1000");
    std::int64_t n = 0;
    for (auto _ : st) {
        rig.Command("IF %TOTAL > 100 THEN SET BIG yes");
        ++n;
    }
    st.counters["commands/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GuardedSet);

// Numbers as scripts write them, read with and without the library conversion.
const std::vector<std::string>& NumberTexts() {
    // Integers, fractions and exponents, a word that is no number, and 1e400, which is beyond the
    // range of a double. The list is static, so its strings are built once and not on each timed
    // pass.
    static const std::vector<std::string> texts = {"0", "7", "-12", "100", "3.75", "0.25", "1.235E4", "12345678",
                                                   "9.999E9", "-0.001", "2.5e-3", "abc", "1e400", "42"};
    return texts;
}

void BM_ReadNumber(benchmark::State& st) {
    long double v = 0;
    for (auto _ : st)
        for (const std::string& t : NumberTexts()) benchmark::DoNotOptimize(qelvo::ReadNumber(t, v));
    // One pass reads all 14 texts, so items per second means single conversions.
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(NumberTexts().size()));
}
BENCHMARK(BM_ReadNumber);

// Reads the same texts in the same loop as BM_ReadNumber, so the two rates compare directly; a
// change to one loop belongs in the other.
void BM_ReadNumberByLibrary(benchmark::State& st) {
    long double v = 0;
    for (auto _ : st)
        for (const std::string& t : NumberTexts()) benchmark::DoNotOptimize(qelvo::ReadNumberByLibrary(t, v));
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(NumberTexts().size()));
}
BENCHMARK(BM_ReadNumberByLibrary);

// Shared by both formatting benchmarks: whole numbers, short fractions, values with no exact
// binary form (0.1 + 0.2, 1.0 / 3) and very small and large magnitudes.
const double kResults[] = {0.0, 6, -3, 3.75, 1e4, 12345, 9999.5, 0.1 + 0.2, 1.0 / 3, 123456789, 2.5e-7, 1e300};

void BM_FormatGeneral(benchmark::State& st) {
    for (auto _ : st)
        for (double v : kResults) benchmark::DoNotOptimize(qelvo::FormatGeneral(v, 4));
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(std::size(kResults)));
}
BENCHMARK(BM_FormatGeneral);

// The counterpart of BM_FormatGeneral, with the same 12 values and the same second argument, 4, so
// that only the formatting function differs.
void BM_FormatGeneralByLibrary(benchmark::State& st) {
    for (auto _ : st)
        for (double v : kResults) benchmark::DoNotOptimize(qelvo::FormatGeneralByLibrary(v, 4));
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(std::size(kResults)));
}
BENCHMARK(BM_FormatGeneralByLibrary);

}  // namespace
