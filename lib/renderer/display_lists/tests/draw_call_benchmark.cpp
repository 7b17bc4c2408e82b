// Submitting a frame's draw calls: each changes the combiner or a tile, is submitted and refreshed,
// building one tile, with a count of the allocations once the workload has grown.
#include <benchmark/benchmark.h>

#include "allocation_counter.h"
#include "testsupport/display_list_harness.h"
#include "zorv/rdp.h"

namespace {

using namespace Zorv;

constexpr uint32_t drawCallsPerFrame = 1500;

void submitFrame(testsupport::DisplayListHarness& h) {
    State& state = h.state;
    RDP& rdp = *state.rdp;
    Workload& workload = h.workload();
    workload.begin(0);
    workload.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
    workload.framebufferPairs[0].addProjection(0, projectionTypePerspective);
    for (uint32_t i = 0; i < drawCallsPerFrame; i++) {
        if (i & 1) {
            // TEXEL0 x SHADE, or TEXEL0 alone.
            rdp.setCombine((i & 2) ? 0xFC127E24 : 0xFC121E24, 0xFFFFF3F9);
        } else {
            rdp.setTileSize(0, 0, 0, static_cast<uint16_t>(124 + (i & 2) * 2), 124);
        }
        state.drawCall.triangleCount = 1;
        if (state.flushDrawCall()) state.updateDrawCall();
    }
    state.drawCall.triangleCount = 1;
    state.submitDrawCall();
}

void submitDrawCalls(benchmark::State& bench) {
    testsupport::DisplayListHarness h;
    RDP& rdp = *h.state.rdp;
    rdp.setTile(0, 0, 2, 8, 0, 0, 2, 2, 5, 5, 0, 0);
    h.state.drawCall.textureOn = 1;
    // Grown by the first frames.
    for (int i = 0; i < 3; i++) submitFrame(h);
    const uint64_t before = Zorv::testing::allocationCount();
    for (auto _ : bench) submitFrame(h);
    bench.counters["allocations"] = static_cast<double>(Zorv::testing::allocationCount() - before);
    bench.counters["drawCalls"] = static_cast<double>(h.workload().drawCallCount);
    bench.counters["tiles"] = static_cast<double>(h.workload().drawData.rdpTiles.size());
}
BENCHMARK(submitDrawCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
