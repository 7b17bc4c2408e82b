// One frame of geometry through the display-list loop: 10,016 vertices in G_VTX batches of 32,
// each followed by 32 G_TRI2 (20,032 triangles), with a count of the allocations once the
// workload has grown.
#include <benchmark/benchmark.h>

#include "allocation_counter.h"
#include "geometry_frame.h"

namespace {

using namespace Zorv;
using namespace Zorv::testing;

constexpr uint32_t batches = 313;

Commands frameCommands(GeometryScene& scene) {
    Commands commands = frameSetup(scene);
    for (uint32_t batch = 0; batch < batches; batch++) {
        const uint32_t address = frameVertexAddress(batch);
        commands += gbi::f3dex2::vertex(frameBatchVertices, 0, address);
        for (uint32_t t = 0; t < 32; t++) {
            const uint32_t a = t % 24;
            commands += gbi::f3dex2::triangle2(a, a + 1, a + 8, a + 1, a + 9, a + 8);
        }
    }
    commands += gbi::f3dex2::endDisplayList();
    return commands;
}

void geometryFrame(benchmark::State& bench) {
    GeometryScene scene(GBIFamily::F3DEX2);
    scene.h.rdram.writeCommands(GeometryScene::listAddress, frameCommands(scene));
    // Grown by the first frames.
    for (int i = 0; i < 3; i++) runFrame(scene);
    const uint64_t before = allocationCount();
    for (auto _ : bench) runFrame(scene);
    // Taken before the counters, which allocate themselves.
    const uint64_t steady = allocationCount() - before;
    bench.counters["allocations"] = static_cast<double>(steady);
    bench.counters["vertices"] = static_cast<double>(scene.data().worldIndices.size());
    bench.counters["triangles"] = static_cast<double>(scene.data().faceIndices.size() / 3);
    if (steady != 0) bench.SkipWithError("the steady state allocated");
}
BENCHMARK(geometryFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
