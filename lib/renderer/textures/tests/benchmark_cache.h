#pragma once

// A texture cache on lavapipe for the benchmarks that need one.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "testsupport/zorv_gpu.h"
#include "zorv/render_worker.h"
#include "zorv/shader_library.h"
#include "zorv/texture_cache.h"

namespace Zorv::testing {

// Runs `body` with a cache of `streamWorkers` workers, or skips the benchmark without a device.
template <typename Body>
void withTextureCache(benchmark::State& state, uint32_t streamWorkers, Body body) {
    testsupport::ZorvGpu gpu;
    if (!gpu.open()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        ShaderLibrary library(false, false);
        library.setupCommonShaders(gpu.renderInterface.get(), gpu.device.get());
        RenderWorker copyWorker(gpu.device.get(), "Texture Copy", brell::RenderCommandListType::COPY);
        TextureCache cache(gpu.worker.get(), &copyWorker, streamWorkers, &library);
        body(cache);
    }
    gpu.close();
}

}  // namespace Zorv::testing
