// Frame pacing with the precise sleep: 1,000 sleeps to deadlines one display period apart (60 Hz
// and 144 Hz). Reports how late each wake was (a histogram of wake minus deadline, with its median,
// 99th percentile and worst case) and the share of the wall time the thread spent on the CPU,
// which is mostly the final spin. The goal: 99 % of wakes within 50 us of the deadline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "zorv/timing.h"

namespace {

void BM_PreciseSleepUntil(benchmark::State& state) {
    const auto period = static_cast<uint64_t>(state.range(0)) * 10'000;  // range in 10 us steps
    std::vector<double> lateness;  // microseconds
    lateness.reserve(static_cast<std::size_t>(state.max_iterations));

    uint64_t deadline = Zorv::Timer::now() + period;
    const std::clock_t cpuStart = std::clock();
    const uint64_t wallStart = Zorv::Timer::now();
    for (auto _ : state) {
        Zorv::Timer::preciseSleepUntil(deadline);
        const uint64_t woke = Zorv::Timer::now();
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
    state.counters["cpu_share_%"] = 100.0 * cpuSeconds / wallSeconds;
}

// 16.67 ms (60 Hz) and 6.94 ms (144 Hz).
BENCHMARK(BM_PreciseSleepUntil)
    ->Arg(1667)
    ->Arg(694)
    ->Iterations(1000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
