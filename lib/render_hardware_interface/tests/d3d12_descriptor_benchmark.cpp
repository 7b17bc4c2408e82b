// Allocating and freeing runs of 1-16 positions on a 65,536-position heap under churn, beside std::map
// insertion and erase of the same keys: the heap's bookkeeping should cost no more than twice a map's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "d3d12_descriptor_runs.h"

namespace {

constexpr uint32_t heapSize = 65536;
constexpr size_t liveRuns = 2048;

struct Churn {
    std::vector<uint32_t> lengths;
    std::vector<size_t> victims;
    Churn() {
        std::mt19937 random(83);
        for (int i = 0; i < 4096; ++i) {
            lengths.push_back(1 + random() % 16);
            victims.push_back(random() % liveRuns);
        }
    }
};

const Churn& churn() {
    static const Churn c;
    return c;
}

void DescriptorRunsChurn(benchmark::State& state) {
    brell::DescriptorRuns runs(heapSize);
    std::vector<std::pair<uint32_t, uint32_t>> live;
    for (size_t i = 0; i < liveRuns; ++i) live.emplace_back(runs.allocate(churn().lengths[i]), churn().lengths[i]);
    size_t step = 0;
    for (auto _ : state) {
        const size_t at = step % churn().lengths.size();
        auto& victim = live[churn().victims[at]];
        runs.free(victim.first, victim.second);
        victim = {runs.allocate(churn().lengths[at]), churn().lengths[at]};
        benchmark::DoNotOptimize(victim);
        ++step;
    }
}
BENCHMARK(DescriptorRunsChurn);

// The same keys through a map: erase the victim's key, insert the new run's.
void StdMapChurn(benchmark::State& state) {
    brell::DescriptorRuns runs(heapSize);
    std::map<uint32_t, uint32_t> map;
    std::vector<std::pair<uint32_t, uint32_t>> live;
    for (size_t i = 0; i < liveRuns; ++i) live.emplace_back(runs.allocate(churn().lengths[i]), churn().lengths[i]);
    for (const auto& run : live) map.emplace(run.first, run.second);
    // Replay a fixed key sequence taken from the heap itself, so both sides see the same keys.
    std::vector<std::pair<uint32_t, uint32_t>> sequence;
    for (size_t step = 0; step < churn().lengths.size(); ++step) {
        auto& victim = live[churn().victims[step]];
        runs.free(victim.first, victim.second);
        const uint32_t offset = runs.allocate(churn().lengths[step]);
        sequence.emplace_back(victim.first, offset);
        victim = {offset, churn().lengths[step]};
    }
    size_t step = 0;
    for (auto _ : state) {
        const auto& [erased, inserted] = sequence[step % sequence.size()];
        map.erase(erased);
        map.emplace(inserted, 1u);
        benchmark::DoNotOptimize(map);
        ++step;
    }
}
BENCHMARK(StdMapChurn);

}  // namespace
