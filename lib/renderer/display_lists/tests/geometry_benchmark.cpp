// One frame of geometry through the display-list loop: 10,016 vertices in G_VTX batches of 32,
// each followed by 32 G_TRI2 (20,032 triangles), with a count of the allocations once the
// workload has grown.
#include <benchmark/benchmark.h>

#include "allocation_counter.h"
#include "geometry_scene.h"

namespace {

using namespace Zorv;
using namespace Zorv::testing;

constexpr uint32_t batches = 313;
constexpr uint32_t batchVertices = 32;
constexpr uint32_t vertexSets = 8;  // batches cycle through these in RDRAM

Commands frameCommands(GeometryScene& scene) {
    const float perspective[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1.02f, -1}, {0, 0, -20.2f, 0}};
    const float modelView[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -100, 1}};
    scene.h.rdram.writeViewport(GeometryScene::viewportAddress, {640, -480, 511}, {640, 480, 511});
    Commands commands = scene.loadMatrix(0, perspective, true);
    commands += scene.loadMatrix(1, modelView, false)[0];
    commands += gbi::f3dex2::moveMem(8, 0, GeometryScene::viewportAddress);
    for (uint32_t set = 0; set < vertexSets; set++) {
        std::vector<ConsoleVertex> vertices;
        for (uint32_t i = 0; i < batchVertices; i++) {
            const auto x = static_cast<int16_t>(static_cast<int32_t>(i % 8) * 10 - 40 + static_cast<int32_t>(set));
            const auto y = static_cast<int16_t>(static_cast<int32_t>(i / 8) * 10 - 20);
            vertices.push_back({.x = x, .y = y, .z = 0, .s = 32, .t = 32, .r = 255, .a = 255});
        }
        scene.writeVertices(vertices, GeometryScene::vertexAddress + set * batchVertices * 16);
    }
    for (uint32_t batch = 0; batch < batches; batch++) {
        const uint32_t address = GeometryScene::vertexAddress + (batch % vertexSets) * batchVertices * 16;
        commands += gbi::f3dex2::vertex(batchVertices, 0, address);
        for (uint32_t t = 0; t < 32; t++) {
            const uint32_t a = t % 24;
            commands += gbi::f3dex2::triangle2(a, a + 1, a + 8, a + 1, a + 9, a + 8);
        }
    }
    commands += gbi::f3dex2::endDisplayList();
    return commands;
}

void runFrame(GeometryScene& scene) {
    scene.workload().begin(0);
    scene.rsp.reset();
    scene.rdp.colorImage.changed = 1;  // a new frame opens its pair again
    scene.h.processor.processTask(GeometryScene::listAddress);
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
