#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <future>
#include <thread>

#include "present_fakes.h"
#include "zorv/timing.h"

// The present thread on the recording device: its cost per entry, how evenly it paces presents,
// and what the producer burns while the ring is full.

namespace Zorv {
namespace {

// One entry produced and presented, black under the UI: the thread's whole handling of it, woken
// and waited for (the goal: under 1 % of a 144 Hz frame, 69 us).
void BM_PresentEntry(benchmark::State& state) {
    PresentRig rig;
    rig.start();
    uint64_t id = 0;
    for (auto _ : state) {
        rig.produce(++id);
        rig.queue.waitForPresentId(id);
    }
}
BENCHMARK(BM_PresentEntry)->UseRealTime();

// Entries arrive faster than the target rate; presents are paced to it from a 30 Hz source.
void BM_PresentPacing(benchmark::State& state) {
    const auto target = static_cast<uint32_t>(state.range(0));
    constexpr uint64_t presents = 60;
    double meanError = 0.0;
    for (auto _ : state) {
        PresentRig rig;
        rig.neighbours.realClock = true;
        rig.shared.targetRate = target;
        rig.shared.gameRate = 30;
        rig.start();
        uint64_t first = 0;
        for (uint64_t id = 1; id <= presents; id++) {
            rig.produce(id);
            rig.queue.waitForPresentId(id);
            if (id == 1) first = Timer::now();
        }
        rig.queue.waitForThreadLock();
        const double period = 1e9 / target;
        const double mean = static_cast<double>(Timer::now() - first) / (presents - 1);
        meanError = (mean - period) / period * 100.0;
    }
    state.counters["mean_interval_error_pct"] = meanError;
}
BENCHMARK(BM_PresentPacing)->Arg(60)->Arg(120)->Arg(144)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The producer polls while the thread holds the oldest entry: process CPU over a 20 ms hold.
void BM_ProducerWhileRingFull(benchmark::State& state) {
    double cpuShare = 0.0;
    for (auto _ : state) {
        PresentRig rig;
        rig.neighbours.hold();
        rig.start();
        for (uint64_t id = 1; id <= 3; id++) rig.produce(id);
        const std::clock_t cpuBefore = std::clock();
        const auto wallBefore = std::chrono::steady_clock::now();
        auto fourth = std::async(std::launch::async, [&] { rig.produce(4); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rig.neighbours.release();
        fourth.get();
        const double cpu = static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        cpuShare = cpu / wall * 100.0;
    }
    state.counters["producer_cpu_pct_of_a_core"] = cpuShare;
}
BENCHMARK(BM_ProducerWhileRingFull)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace Zorv
