// Memory a very long script line takes: a 100 MB line, run once in a child process of its
// own, so that its peak resident size is its own. The counter "peak/line" is the peak above
// an empty run's, over the line's size. A second child runs the same line under an
// address-space limit and tells whether the run ended with the named message (1) or
// otherwise (0); it needs a build without AddressSanitizer, whose shadow memory no such
// limit leaves room for.
//   build/release/bench/bench_long_line
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fakes/Fakes.h"

namespace {

using qelvo::test::Rig;

constexpr std::size_t kLineBytes = std::size_t{100} << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What a child sends back: its peak resident size in KB and whether the run ended with the
// message that names the line.
struct ChildResult {
    long peakKb = 0;
    int named = 0;
};

template <class Body>
ChildResult InChild(Body&& body) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ChildResult r;
        r.named = body();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        r.peakKb = usage.ru_maxrss;
        [[maybe_unused]] const ssize_t n = write(fds[1], &r, sizeof r);
        _exit(0);
    }
    close(fds[1]);
    ChildResult r;
    if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r = {};
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return r;
}

// Runs "SET X <one 100 MB word>" (or an empty script); 1 when the run ended with the
// message that names the line, 2 when it ran to its end, 0 otherwise.
int RunLongLine(bool empty) {
    Rig rig;
    if (!empty) {
        std::string script = "SET X ";
        script.append(kLineBytes, 'a');
        script += "\r\n";
        rig.folder.Write("long.lst", script);
    } else {
        rig.folder.Write("long.lst", "SET X a\r\n");
    }
    rig.state().sScriptFileName = "long.lst";
    rig.form->RunScriptGuarded();
    for (const auto& shown : rig.dialogs.shown)
        if (shown.text.rfind("Cannot hold line 1 of script file long.lst in memory", 0) == 0) return 1;
    return rig.dialogs.shown.empty() && rig.Var("X").size() == (empty ? 1 : kLineBytes) ? 2 : 0;
}

void BM_HundredMegabyteLine(benchmark::State& st) {
    double ratio = 0, named = -1;
    for (auto _ : st) {
        const ChildResult base = InChild([] { return RunLongLine(true); });
        const ChildResult run = InChild([] { return RunLongLine(false); });
        ratio = static_cast<double>(run.peakKb - base.peakKb) * 1024.0 / static_cast<double>(kLineBytes);
        if (!kSanitized) {
            // Room for the script's bytes and one more copy of the line, not for the five
            // copies the run takes at its peak.
            const ChildResult limited = InChild([] {
                rlimit limit{};
                getrlimit(RLIMIT_AS, &limit);
                const rlim_t room = static_cast<rlim_t>(5 * kLineBytes / 2) + (rlim_t{128} << 20);
                limit.rlim_cur = room;
                setrlimit(RLIMIT_AS, &limit);
                return RunLongLine(false);
            });
            named = limited.named;
        }
    }
    st.counters["peak/line"] = ratio;
    st.counters["named message under RLIMIT_AS"] = named;
}
BENCHMARK(BM_HundredMegabyteLine)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
