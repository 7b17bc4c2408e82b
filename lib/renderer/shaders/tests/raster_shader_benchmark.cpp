// The specialised raster shader's two costs on the machine's Vulkan device (lavapipe here): our
// specialisation of the largest pixel module, and the creation of its pipeline. The first must
// stay a small fraction of the second, and a warm thread specialises without allocating.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "brell/vulkan.h"
#include "zorv/embedded_shaders.h"
#include "zorv/raster_shader.h"
#include "zorv/shader_cache.h"
#include "zorv/shader_library.h"
#include "zorv/spirv_optimizer.h"
#include "zorv/spirv_shader.h"

namespace {

// Atomic because other threads, such as the cache's worker, may allocate at the same time. It is
// initialised at compile time, so allocations made before main find it ready.
std::atomic<uint64_t> allocations{0};

}  // namespace

// Every allocation counts; the replacement pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for a size of zero, but operator new must give a real pointer, so one
    // byte is asked for instead.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
// The compiler may call the form with a size, so both forms have to be replaced to pair with
// malloc.
void operator delete(void* memory, size_t) noexcept { std::free(memory); }

namespace {

using Zorv::ShaderModule;

// Shared by both benchmarks, so that their times refer to the same specialisation.
const Zorv::ShaderDescription description{0xFC121824u, 0xFF33FFFFu, 0x00552078u, 0x00102C00u, 0x8003FE61u};

ShaderModule largestPixelModule() {
    const ShaderModule candidates[] = {ShaderModule::rasterPS, ShaderModule::rasterMSPS, ShaderModule::rasterFlatPS,
                                       ShaderModule::rasterFlatMSPS};
    ShaderModule largest = candidates[0];
    for (ShaderModule module : candidates) {
        // Size is counted in SPIR-V words; on a tie the earlier candidate stays.
        if (Zorv::embeddedShader(module).spirv.size() > Zorv::embeddedShader(largest).spirv.size()) largest = module;
    }
    return largest;
}

void specialiseLargestPixelModule(benchmark::State& state) {
    const std::span<const uint32_t> words = Zorv::embeddedShader(largestPixelModule()).spirv;
    Zorv::SpirvShader shader;
    if (!shader.parse(words.data(), words.size_bytes())) {
        state.SkipWithError("the module does not parse");
        return;
    }
    const Zorv::SpirvOptimizer::SpecConstant constants[] = {
        {0, {description.omL}}, {1, {description.omH}}, {2, {description.ccL}}, {3, {description.ccH}},
        {4, {description.flags}}};
    std::vector<uint32_t> output;
    // Without this run, the first growth of output and of the thread's storage would be counted
    // against the timed loop.
    Zorv::SpirvOptimizer::run(shader, constants, 5, output, true);  // warms this thread's storage
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Zorv::SpirvOptimizer::run(shader, constants, 5, output, true));
    }
    // The total over the whole loop, not a mean per iteration. The subtraction removes what
    // parsing and the warming run allocated.
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
    state.counters["words"] = static_cast<double>(output.size());
}
BENCHMARK(specialiseLargestPixelModule)->Unit(benchmark::kMicrosecond);

void createSpecialisedPipeline(benchmark::State& state) {
    auto renderInterface = brell::createVulkanInterface();
    // A missing interface also leaves the device null, so the one check below covers both
    // failures.
    auto device = renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    Zorv::ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface.get(), device.get());
    Zorv::ShaderCache cache(1, 1);
    cache.setupUberShader(device.get(), brell::RenderShaderFormat::SPIRV, library, {});
    // Keeps the uber shader's own pipeline creation from running alongside the timed loop and
    // slowing it.
    cache.getUberShader()->waitForPipelineCreation();
    const std::span<const uint32_t> vertexWords = Zorv::embeddedShader(ShaderModule::rasterVS).spirv;
    const std::span<const uint32_t> pixelWords = Zorv::embeddedShader(largestPixelModule()).spirv;
    auto vertexShader = device->createShader(vertexWords.data(), vertexWords.size_bytes(), "VSMain",
                                             brell::RenderShaderFormat::SPIRV);
    auto pixelShader = device->createShader(pixelWords.data(), pixelWords.size_bytes(), "PSMain",
                                            brell::RenderShaderFormat::SPIRV);
    Zorv::RasterShader::PipelineCreation creation = Zorv::RasterShader::pipelineState(description, {});
    creation.device = device.get();
    creation.pipelineLayout = cache.getUberShader()->layout();
    creation.vertexShader = vertexShader.get();
    creation.pixelShader = pixelShader.get();
    // The driver specialises the module from these values, so its share of that work is part of
    // the time measured.
    creation.specConstants = {{0, description.omL}, {1, description.omH}, {2, description.ccL},
                              {3, description.ccH}, {4, description.flags}};
    for (auto _ : state) {
        // The pipeline is destroyed at the end of each iteration, so its release is timed along
        // with its creation.
        auto pipeline = Zorv::RasterShader::createPipeline(creation);
        benchmark::DoNotOptimize(pipeline.get());
    }
}
// The fixed count of three replaces the library's own search for a number of iterations.
BENCHMARK(createSpecialisedPipeline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
