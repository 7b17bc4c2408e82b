// Frame pacing with the precise sleep: 1,000 sleeps to deadlines one display period apart (60 Hz
// and 144 Hz). Reports how late each wake was (a histogram of wake minus deadline, with its median,
// 99th percentile and worst case), the share of the wall time spent in the final spin, and the share
// the thread spent on the CPU (the spin plus the cost of every short sleep). The goal: 99 % of
// wakes within 50 us of the deadline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "platform/clock.h"
#include "zorv/timing.h"

namespace {

// The platform's clock and sleep, as the precise sleep uses them, noting when the last sleep ended:
// from there to the deadline the thread spins.
class ObservedSleep final : public Zorv::Timer::SleepSource {
public:
    uint64_t now() override { return platform::monotonic_ns(); }
    void shortSleep() override {
        platform::sleep_ns(100'000);
        lastWake = platform::monotonic_ns();
    }

    uint64_t lastWake = 0;
};

void BM_PreciseSleepUntil(benchmark::State& state) {
    const auto period = static_cast<uint64_t>(state.range(0)) * 10'000;  // range in 10 us steps
    std::vector<double> lateness;                                        // microseconds
    lateness.reserve(static_cast<std::size_t>(state.max_iterations));

    Zorv::Timer::SleepStatistics statistics;
    ObservedSleep source;
    uint64_t spinning = 0;
    uint64_t deadline = Zorv::Timer::now() + period;
    const std::clock_t cpuStart = std::clock();
    const uint64_t wallStart = Zorv::Timer::now();
    for (auto _ : state) {
        const uint64_t start = Zorv::Timer::now();
        source.lastWake = start;
        Zorv::Timer::preciseSleepUntil(deadline, statistics, source);
        const uint64_t woke = Zorv::Timer::now();
        spinning += woke - std::max(source.lastWake, start);
        lateness.push_back(static_cast<double>(woke - deadline) / 1000.0);
        deadline += period;
        // A wake so late that the next deadline has passed starts a new pace instead of racing.
        if (deadline <= woke) deadline = woke + period;
    }
    const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double wallSeconds = static_cast<double>(Zorv::Timer::now() - wallStart) / 1e9;

    std::sort(lateness.begin(), lateness.end());
    const auto share = [&](double below) {
        const auto count = std::lower_bound(lateness.begin(), lateness.end(), below) - lateness.begin();
        return 100.0 * static_cast<double>(count) / static_cast<double>(lateness.size());
    };
    const auto percentile = [&](double p) {
        return lateness[std::min(lateness.size() - 1, static_cast<std::size_t>(p * lateness.size()))];
    };
    state.counters["late_p50_us"] = percentile(0.50);
    state.counters["late_p99_us"] = percentile(0.99);
    state.counters["late_max_us"] = lateness.back();
    state.counters["within_10us_%"] = share(10.0);
    state.counters["within_25us_%"] = share(25.0);
    state.counters["within_50us_%"] = share(50.0);
    state.counters["within_100us_%"] = share(100.0);
    state.counters["within_1ms_%"] = share(1000.0);
    state.counters["spin_share_%"] = 100.0 * static_cast<double>(spinning) / 1e9 / wallSeconds;
    state.counters["cpu_share_%"] = 100.0 * cpuSeconds / wallSeconds;
    state.counters["sleep_estimate_us"] = statistics.estimate * 1e6;
}

// 16.67 ms (60 Hz) and 6.94 ms (144 Hz).
BENCHMARK(BM_PreciseSleepUntil)->Arg(1667)->Arg(694)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
