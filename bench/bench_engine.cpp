// Dispatch speed of ordinary commands, and variable lookup in a full store.
#include <benchmark/benchmark.h>

#include "fakes/Fakes.h"

namespace {

using qelvo::test::Rig;

std::string MixedScript(int lines) {
    std::string script;
    for (int i = 0; i < lines; ++i) {
        switch (i % 3) {
            case 0: script += "SET V" + std::to_string(i % 50) + " " + std::to_string(i) + "\r\n"; break;
            case 1: script += "SUM TOTAL %TOTAL %V" + std::to_string((i - 1) % 50) + "\r\n"; break;
            default: script += "IF %TOTAL > 100 THEN SET BIG yes\r\n"; break;
        }
    }
    return script;
}

// 10,000 lines of SET, SUM and IF at troubleshooting level 0.
void BM_ScriptOfSetSumIf(benchmark::State& st) {
    Rig rig;
    const std::string script = MixedScript(10000);
    rig.folder.Write("mixed.lst", script);
    for (auto _ : st) {
        rig.state().sScriptFileName = "mixed.lst";
        rig.form->RunScriptGuarded();
    }
    st.counters["commands/s"] = benchmark::Counter(10000.0 * static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptOfSetSumIf)->Unit(benchmark::kMillisecond);

// The same dispatch with the store filled to its 4000 variables.
void BM_DispatchWithFullStore(benchmark::State& st) {
    Rig rig;
    for (int i = 17; i <= 4000; ++i) rig.form->SetUserVariable("set FILL" + std::to_string(i) + " x");
    std::int64_t n = 0;
    for (auto _ : st) {
        rig.Command("SET FILL3999 %FILL17");
        ++n;
    }
    st.counters["commands/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DispatchWithFullStore);

void BM_LookupLastOfFourThousand(benchmark::State& st) {
    Rig rig;
    for (int i = 17; i <= 4000; ++i) rig.form->SetUserVariable("set FILL" + std::to_string(i) + " x");
    for (auto _ : st) benchmark::DoNotOptimize(rig.form->GetUserVariableN("fill4000"));
}
BENCHMARK(BM_LookupLastOfFourThousand);

}  // namespace
