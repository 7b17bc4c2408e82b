// Deriving 10,000 recorded barriers (buffers and textures alike, from their remembered states), beside a
// memcpy of as many barrier records: the derivation should cost no more than five times the copy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "d3d12_command_rules.h"

namespace {

using namespace brell;
using namespace brell::d3d12rules;

constexpr size_t barrierCount = 10000;

// The size and shape of a transition barrier as the list hands it to the API.
struct BarrierRecord {
    uint32_t type;
    uint32_t flags;
    const void* resource;
    uint32_t subresource;
    uint32_t before;
    uint32_t after;
    uint32_t padding;
};
static_assert(sizeof(BarrierRecord) == 32);

struct Tracked {
    uint32_t state = 0;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
    uint32_t flags = 0;
    bool texture = false;
    RenderTextureLayout nextLayout = RenderTextureLayout::UNKNOWN;
    RenderBufferAccessBits nextAccess = 0;
};

std::vector<Tracked> resources() {
    std::mt19937 random(84);
    std::vector<Tracked> tracked(barrierCount);
    for (Tracked& t : tracked) {
        t.texture = random() % 2 == 0;
        t.flags = random() % 16;
        t.nextLayout = static_cast<RenderTextureLayout>(1 + random() % 10);
        t.nextAccess = 1 + random() % 3;
    }
    return tracked;
}

void BM_DeriveBarriers(benchmark::State& state) {
    std::vector<Tracked> tracked = resources();
    std::vector<BarrierRecord> records(barrierCount);
    for (auto _ : state) {
        size_t count = 0;
        for (Tracked& t : tracked) {
            const BarrierStep step =
                t.texture ? textureBarrier(t.state, t.layout, RenderBarrierStage::GRAPHICS, t.nextLayout, t.flags, false)
                          : bufferBarrier(t.state, RenderBarrierStage::GRAPHICS, t.flags, t.nextAccess, false);
            if (step.kind == BarrierKind::NONE) continue;
            records[count++] = {uint32_t(step.kind), 0, &t, 0xFFFFFFFFu, step.before, step.after, 0};
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(barrierCount));
}
BENCHMARK(BM_DeriveBarriers);

void BM_CopyBarrierRecords(benchmark::State& state) {
    std::vector<BarrierRecord> source(barrierCount, BarrierRecord{1, 0, nullptr, 0xFFFFFFFFu, 0, 4, 0});
    std::vector<BarrierRecord> records(barrierCount);
    for (auto _ : state) {
        std::memcpy(records.data(), source.data(), barrierCount * sizeof(BarrierRecord));
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(barrierCount));
}
BENCHMARK(BM_CopyBarrierRecords);

}  // namespace

BENCHMARK_MAIN();
