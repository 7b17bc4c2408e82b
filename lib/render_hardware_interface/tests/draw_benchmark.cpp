#include <benchmark/benchmark.h>

#include "gpu_fixture.h"

namespace brell {
namespace {

// Draw calls recorded and submitted per second: one list of `range` small draws into a 64x64 target,
// submitted and waited for, on lavapipe without validation.
void recorded_and_submitted_draws(benchmark::State& state) {
    testing::GpuContext gpu;
    testing::SolidDraw draw;
    if (!gpu.open(false) || !draw.create(*gpu.device, 64, 64)) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const auto drawCount = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        RenderCommandList& list = *gpu.list;
        list.begin();
        draw.bind(list, RenderColor{0.5f, 0.5f, 0.5f, 1.0f});
        for (uint32_t i = 0; i < drawCount; i++) list.drawInstanced(3, 1, 0, 0);
        list.end();
        gpu.submitAndWait();
    }
    state.SetItemsProcessed(state.iterations() * drawCount);
}
BENCHMARK(recorded_and_submitted_draws)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brell
