// What the benchmarks share: a scratch folder of their own, timing by hand in wall and
// CPU time, and the closing table that sets each scenario beside its peer.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <type_traits>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace ovk::bench {

// A folder of this process under the temporary folder, made on first use and removed by
// runBenchmarks.
inline const std::filesystem::path& scratchDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("ovk-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// Seconds per iteration. CPU time counts user and system time of the whole process and of
// the programs it ran and waited for: on a shared machine it moves less than wall time
// when other work competes for the cores.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

// The median timing of each named benchmark, for the closing table.
inline std::map<std::string, Timing>& timings() {
    static std::map<std::string, Timing> t;
    return t;
}

class Stopwatch {
public:
    Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(cpuSeconds()) {}
    Timing elapsed() const {
        return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(),
                cpuSeconds() - cpu_};
    }

private:
    static double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }
    static double cpuSeconds() {
        timespec ts{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        rusage children{};
        ::getrusage(RUSAGE_CHILDREN, &children);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9 + seconds(children.ru_utime) +
               seconds(children.ru_stime);
    }
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

// The middle value of each measure over `runs` (not empty), wall and CPU time apart: on a
// shared machine a few slow runs move it less than they move the mean.
inline Timing median(const std::vector<Timing>& runs) {
    auto middle = [&runs](double Timing::*measure) {
        std::vector<double> v;
        for (const Timing& t : runs) v.push_back(t.*measure);
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return {middle(&Timing::wall), middle(&Timing::cpu)};
}

// Runs `setup` untimed, then `body` timed, in each iteration of a benchmark registered with
// UseManualTime(); records the median under `name`. `body` may take the state.
template <class Setup, class Body>
void timed(benchmark::State& state, const std::string& name, Setup setup, Body body) {
    std::vector<Timing> runs;
    for (auto _ : state) {
        setup();
        const Stopwatch watch;
        if constexpr (std::is_invocable_v<Body, benchmark::State&>)
            body(state);
        else
            body();
        const Timing t = watch.elapsed();
        state.SetIterationTime(t.wall);
        runs.push_back(t);
    }
    if (runs.empty()) return;
    timings()[name] = median(runs);
    state.counters["cpu_ms"] = timings()[name].cpu * 1e3;
}

template <class Body>
void timed(benchmark::State& state, const std::string& name, Body body) {
    timed(state, name, [] {}, body);
}

// A line of the closing table.
struct Row {
    const char* scenario;
    const char* peer;  // nullptr: the scenario's time alone, for the record
    const char* what;
    bool throughput = false;  // target on peer time / scenario time, else scenario / peer
    double target = 0;        // 0: no target
};

// Prints each row whose timings were taken, the ratio in wall and in CPU time.
inline void printSummary(const std::vector<Row>& rows) {
    auto& t = timings();
    std::printf("\n%-56s %9s %9s %8s %9s %9s %8s  %s\n", "scenario / peer", "wall", "peer",
                "ratio", "cpu", "peer", "ratio", "target (wall, cpu)");
    for (const Row& r : rows) {
        if (!t.count(r.scenario)) continue;
        const Timing s = t[r.scenario];
        if (!r.peer) {
            std::printf("%-56s %7.1fms %9s %8s %7.1fms\n", r.what, s.wall * 1e3, "", "",
                        s.cpu * 1e3);
            continue;
        }
        if (!t.count(r.peer)) continue;
        const Timing p = t[r.peer];
        auto ratio = [&](double scenario, double peer) {
            return r.throughput ? peer / scenario : scenario / peer;
        };
        auto met = [&](double v) { return r.throughput ? v >= r.target : v <= r.target; };
        const double wall = ratio(s.wall, p.wall), cpu = ratio(s.cpu, p.cpu);
        const char* unit = r.throughput ? "%" : "x";
        const double scale = r.throughput ? 100 : 1;
        char target[64] = "(for the record)";
        if (r.target > 0)
            std::snprintf(target, sizeof target, "%s %.1f%s%s: %s, %s",
                          r.throughput ? ">=" : "<=", r.target * scale, unit,
                          r.throughput ? " throughput" : " time", met(wall) ? "met" : "MISSED",
                          met(cpu) ? "met" : "MISSED");
        std::printf("%-56s %7.1fms %7.1fms %7.2f%s %7.1fms %7.1fms %7.2f%s  %s\n", r.what,
                    s.wall * 1e3, p.wall * 1e3, wall * scale, unit, s.cpu * 1e3, p.cpu * 1e3,
                    cpu * scale, unit, target);
    }
}

// The main function of a benchmark program: runs the benchmarks, prints `rows` and removes
// the scratch folder.
inline int runBenchmarks(int argc, char** argv, const std::vector<Row>& rows = {}) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!rows.empty()) printSummary(rows);
    std::error_code ignored;
    std::filesystem::remove_all(scratchDir(), ignored);
    return 0;
}

}  // namespace ovk::bench
