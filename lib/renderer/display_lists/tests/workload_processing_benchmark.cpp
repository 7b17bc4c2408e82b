// The workload thread drawing one frame on lavapipe (validation on) at resolution scales 1 and 2:
// a screen fill, a shaded triangle and a copy-mode texture rectangle through the texture cache,
// run through the processor and a full sync and drawn by processWorkload. Each iteration is the
// whole frame, game side included; the counters are processWorkload's own CPU time per frame and
// the GPU time of its command list.
#include <benchmark/benchmark.h>

#include <vector>

#include "oracle_rig.h"
#include "zorv/workload_queue.h"

namespace {

using namespace Zorv::oracle;

void processWorkload(benchmark::State& bench) {
    const auto scale = static_cast<uint32_t>(bench.range(0));
    Rig rig;
    if (!rig.open(true)) {
        bench.SkipWithError("no Vulkan device");
        return;
    }
    rig.setScale(scale);
    std::vector<GBICommand> frame = fillScreen(background);
    for (const auto& part : {shadeTriangle(rig.harness->rdram), copyTextureRectangle(rig.harness->rdram)}) {
        frame.insert(frame.end(), part.begin(), part.end());
    }
    // The timers' rings hold 120 frames: they are full of drawn frames before measuring.
    const Zorv::WorkloadQueue& queue = rig.harness->workloadQueue;
    for (uint32_t i = 0; i < queue.processingTimes().historySize(); i++) {
        rig.runFrame(frame);
        rig.waitForWorkloadThread();
    }
    for (auto _ : bench) {
        rig.runFrame(frame);
        rig.waitForWorkloadThread();
    }
    bench.counters["processWorkload_ms"] = queue.processingTimes().average();
    bench.counters["gpu_ms"] = queue.gpuTimes().average();
}
BENCHMARK(processWorkload)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
