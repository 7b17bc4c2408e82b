// Deriving 10,000 recorded barriers from the states their buffers and textures remember, beside a memcpy
// of as many barrier records: the derivation should cost no more than five times the copy. Each resource
// goes back and forth between a write and a read use, as a frame's passes move it.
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

struct TrackedBuffer {
    uint32_t state = 0;
    RenderBufferFlags flags = 0;
    RenderBarrierStages stages[2] = {};
    RenderBufferAccessBits access[2] = {};
};

struct TrackedTexture {
    uint32_t state = 0;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
    RenderTextureFlags flags = 0;
    RenderTextureLayout layouts[2] = {};
};

struct Frame {
    std::vector<TrackedBuffer> buffers;
    std::vector<TrackedTexture> textures;
    Frame() {
        std::mt19937 random(84);
        using namespace RenderBufferFlag;
        const RenderBufferFlags bufferKinds[] = {VERTEX, INDEX, CONSTANT, UNORDERED_ACCESS, VERTEX | UNORDERED_ACCESS};
        for (size_t i = 0; i < barrierCount / 2; ++i) {
            TrackedBuffer b;
            b.flags = bufferKinds[random() % 5];
            b.stages[0] = RenderBarrierStage::COPY;
            b.access[0] = RenderBufferAccess::WRITE;
            b.stages[1] = random() % 2 ? RenderBarrierStage::GRAPHICS : RenderBarrierStage::COMPUTE;
            b.access[1] = (b.flags & UNORDERED_ACCESS) ? RenderBufferAccess::WRITE : RenderBufferAccess::READ;
            buffers.push_back(b);
        }
        const RenderTextureLayout writes[] = {RenderTextureLayout::COLOR_WRITE, RenderTextureLayout::DEPTH_WRITE,
                                              RenderTextureLayout::COPY_DEST, RenderTextureLayout::GENERAL};
        for (size_t i = 0; i < barrierCount / 2; ++i) {
            TrackedTexture t;
            t.layouts[0] = writes[random() % 4];
            t.layouts[1] = random() % 2 ? RenderTextureLayout::SHADER_READ : RenderTextureLayout::COPY_SOURCE;
            t.flags = t.layouts[0] == RenderTextureLayout::GENERAL ? RenderTextureFlag::UNORDERED_ACCESS : 0;
            textures.push_back(t);
        }
    }
};

void BM_DeriveBarriers(benchmark::State& state) {
    Frame frame;
    std::vector<BarrierRecord> records(barrierCount);
    unsigned pass = 0;
    for (auto _ : state) {
        pass ^= 1;
        size_t count = 0;
        // Written every time and kept only when there is one, as the list does.
        for (TrackedBuffer& b : frame.buffers) {
            const BarrierStep step = bufferBarrier(b.state, b.stages[pass], b.flags, b.access[pass], false);
            records[count] = {uint32_t(step.kind), 0, &b, 0xFFFFFFFFu, step.before, step.after, 0};
            count += step.kind != BarrierKind::NONE;
        }
        for (TrackedTexture& t : frame.textures) {
            const BarrierStep step =
                textureBarrier(t.state, t.layout, RenderBarrierStage::GRAPHICS, t.layouts[pass], t.flags, false);
            records[count] = {uint32_t(step.kind), 0, &t, 0xFFFFFFFFu, step.before, step.after, 0};
            count += step.kind != BarrierKind::NONE;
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
