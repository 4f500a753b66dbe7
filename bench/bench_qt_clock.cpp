// Command throughput with the program's own clock adapter (the "time" stamp before every
// command reads the wall clock), against the toolkit's local date-time on every command.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <string>

#include "BenchScripts.h"
#include "fakes/Fakes.h"
#include "adapters/qt/QtClock.h"

namespace {

using qelvo::test::Rig;

// The wall clock as read before: the toolkit's local date-time, which looks the zone up
// (a stat of the zone file) on every call.
class ToolkitDateTimeClock : public qelvo::qt::QtClock {
public:
    qelvo::LocalDateTime Now() override {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate d = now.date();
        const QTime t = now.time();
        return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
    }
};

using qelvo::bench::MixedScript;

template <class ClockType>
void ScriptOfSetSumIf(benchmark::State& st) {
    constexpr int kLines = 10000;
    Rig rig;
    ClockType clock;
    qelvo::TformQelvoscript1 form(
        qelvo::Ports{rig.window, rig.dialogs, rig.pump, clock, rig.player, rig.aux, rig.sound, rig.shell});
    rig.folder.Write("mixed.lst", MixedScript(kLines));
    for (auto _ : st) {
        form.state.sScriptFileName = "mixed.lst";
        form.RunScriptGuarded();
    }
    st.counters["commands/s"] = benchmark::Counter(kLines * static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}

void BM_SetSumIfWithQtClock(benchmark::State& st) { ScriptOfSetSumIf<qelvo::qt::QtClock>(st); }
BENCHMARK(BM_SetSumIfWithQtClock)->Unit(benchmark::kMillisecond);

void BM_SetSumIfWithToolkitDateTime(benchmark::State& st) { ScriptOfSetSumIf<ToolkitDateTimeClock>(st); }
BENCHMARK(BM_SetSumIfWithToolkitDateTime)->Unit(benchmark::kMillisecond);

void BM_SetSumIfWithFakeClock(benchmark::State& st) { ScriptOfSetSumIf<qelvo::test::FakeClock>(st); }
BENCHMARK(BM_SetSumIfWithFakeClock)->Unit(benchmark::kMillisecond);

void BM_TimeOfDayQtClock(benchmark::State& st) {
    qelvo::qt::QtClock clock;
    for (auto _ : st) benchmark::DoNotOptimize(clock.Now());
}
BENCHMARK(BM_TimeOfDayQtClock);

void BM_TimeOfDayToolkitDateTime(benchmark::State& st) {
    ToolkitDateTimeClock clock;
    for (auto _ : st) benchmark::DoNotOptimize(clock.Now());
}
BENCHMARK(BM_TimeOfDayToolkitDateTime);

}  // namespace
