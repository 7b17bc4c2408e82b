// Set-up time of the shader library on the machine's Vulkan device (lavapipe here): every common
// pipeline, then the multisampled ones for 4 samples.

#include <benchmark/benchmark.h>

#include "brell/vulkan.h"
#include "zorv/shader_library.h"

namespace {

void shaderLibrarySetup(benchmark::State& state) {
    auto renderInterface = brell::createVulkanInterface();
    auto device = renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    brell::RenderMultisampling multisampling;
    multisampling.sampleCount = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        Zorv::ShaderLibrary library(false, false);
        library.setupCommonShaders(renderInterface.get(), device.get());
        library.setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
        benchmark::DoNotOptimize(library.idle.pipeline.get());
    }
}
BENCHMARK(shaderLibrarySetup)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
