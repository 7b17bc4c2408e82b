/*
 * Measures the CPU cost of two recording steps against a recording device instead of a real GPU.
 * The first benchmark fills a texture set once, then repeatedly bumps the versions of some slots,
 * passes them to the binding's cache with the clock stopped, and times only the set update. The
 * second builds one workload and its targets up front, then times resetting the renderer and
 * adding the same framebuffer pair again in each iteration. Everything the descriptions point to
 * is a local that outlives the loop.
 */
#include <benchmark/benchmark.h>

#include "recording_library.h"
#include "testsupport/display_list_harness.h"
#include "zorv/framebuffer_renderer.h"
#include "zorv/render_target.h"
#include "zorv/render_worker.h"
#include "zorv/shader_cache.h"
#include "zorv/workload.h"

// The frame's recording on the recording device: the texture-set update when few slots changed
// against all of them (the goal: at most 5 %), and the preparation of a pair of 1,500 draw calls
// (the goal: within 0.3 ms).

namespace Zorv {
namespace {

class Slots final : public TextureSlotSource {
public:
    explicit Slots(brell::RenderDevice& device, uint32_t count) {
        brell::RenderTextureDesc desc;
        desc.width = desc.height = 4;
        desc.format = brell::RenderFormat::R8G8B8A8_UNORM;
        for (uint32_t i = 0; i < count; i++) {
            // The arrays hold raw pointers to textures owned by the other vector. Growing that
            // vector moves the owners, not the textures, so the pointers stay valid for the life
            // of this object.
            textures.push_back(device.createTexture(desc));
            arrays.textures.push_back({textures.back().get(), nullptr});
            arrays.versions.push_back(1);
            arrays.replacements.push_back(nullptr);
        }
        arrays.changeCounter = 1;
    }
    void copySlots(TextureSlotArrays& out) override { out = arrays; }
    // The next frame's cache: `changed` slots spread over the array have a new version.
    void change(uint32_t changed) {
        arrays.changeCounter++;
        // With 4000 slots, 10 changes give a step of 400 and touch slots 0, 400, up to 3600; 4000
        // changes give a step of 1 and touch them all. The count must be neither zero, as it
        // divides, nor above the number of slots, where the step would fall to 0.
        const size_t step = arrays.versions.size() / changed;
        for (uint32_t i = 0; i < changed; i++) arrays.versions[i * step]++;
    }

    std::vector<std::unique_ptr<brell::RenderTexture>> textures;
    TextureSlotArrays arrays;
};

void BM_TextureSetUpdate(benchmark::State& state) {
    const auto changed = static_cast<uint32_t>(state.range(0));
    testsupport::RecordingDevice device;
    device.capabilities.descriptorIndexing = true;
    RenderWorker worker(&device, "Workload Graphics", brell::RenderCommandListType::DIRECT);
    Slots slots(device, 4000);
    FrameTextureBinding binding(&device);
    // The first full update happens before the loop, so the timed updates start from a set that is
    // already filled.
    binding.updateTextureCache(slots);
    binding.updateTextureSet(&worker);
    for (auto _ : state) {
        state.PauseTiming();
        slots.change(changed);
        binding.updateTextureCache(slots);
        state.ResumeTiming();
        binding.updateTextureSet(&worker);
    }
}
BENCHMARK(BM_TextureSetUpdate)->Arg(10)->Arg(4000);

void BM_AddFramebuffer(benchmark::State& state) {
    const auto drawCalls = static_cast<uint32_t>(state.range(0));
    testsupport::FakePort port;
    testsupport::PortBinding binding(port);
    RecordingLibrary rig;
    ShaderCache cache(0, 1);
    cache.setupUberShader(&rig.device, brell::RenderShaderFormat::SPIRV, rig.library, {});
    // Waiting here keeps pipeline creation from running alongside the timed loop.
    cache.getUberShader()->waitForPipelineCreation();
    RenderWorker worker(&rig.device, "Workload Graphics", brell::RenderCommandListType::DIRECT);
    RenderTarget color(1, renderTargetUsageColor, {}, false);
    RenderTarget depth(2, renderTargetUsageDepth, {}, false);
    color.setupColor(&worker, 1280, 960);
    depth.setupDepth(&worker, 1280, 960);
    RenderTargetPairCache pairs(&rig.device);
    RenderTargetPairDescription key;
    key.targetIndex = 1;
    RenderTargetPairCache::Entry& entry = pairs.get(key, &color, &depth);

    Workload workload;
    workload.reset();
    DrawData& data = workload.drawData;
    FramebufferPair& pair = workload.framebufferPairs[0];
    pair.drawColorArea = {0, 0, 1280, 960};
    // Ten viewports of 3D draws and a run of rectangles, as a race frame has them.
    for (uint32_t p = 0; p < 10; p++) {
        data.rspViewports.push_back({{160.0f, 120.0f, 0.5f}, {160.0f, 120.0f, 0.5f}});
        data.clipRatios.insert(data.clipRatios.end(), {1, 1, -1, -1});
        data.viewportOrigins.push_back(noOrigin);
    }
    for (uint32_t i = 0; i < drawCalls; i++) {
        // Splits the calls into eleven runs in order: with 1500 calls, 0 to 136 fall in run 0, and
        // 1364 to 1499 in run 10, the rectangles. The check below adds at most one projection per
        // call, which suffices as long as there are at least eleven calls.
        const uint32_t projection = i * 11 / drawCalls;
        if (pair.projectionCount <= projection) {
            pair.addProjection(projection < 10 ? projection + 1 : 0,
                               projection < 10 ? projectionTypePerspective : projectionTypeRectangle);
        }
        DrawCall call;
        call.instanceIndex = i;
        call.scissor = {0, 0, 1280, 960};
        call.rect = {40, 40, 200, 120};
        call.triangleCount = 12;
        call.omL = call.shaderDescription.omL = (1u << 4) | (1u << 5);
        // Cycles through 37 different shader descriptions, so neighbouring calls never share one.
        call.shaderDescription.ccL = i % 37;
        pair.addDrawCall(call);
    }

    FramebufferRenderer renderer(&worker, true, &rig.library);
    FramebufferRenderer::PairDescription d;
    d.worker = &worker;
    d.targets = &entry;
    d.workload = &workload;
    d.targetWidth = 1280;
    d.targetHeight = 960;
    d.shaderCache = &cache;
    d.resolutionScale = {4.0f, 4.0f, 1.0f, 1.0f};
    for (auto _ : state) {
        // The reset is part of the measured time; it starts each iteration on a new recording, so
        // the pair is not added on top of the last one.
        renderer.resetFramebuffers(&worker, false, 1.0f, {});
        renderer.addFramebuffer(d);
        benchmark::DoNotOptimize(renderer.instructions().data());
    }
}
// Microseconds make the result easy to hold against the goal, which is 300 in this unit.
BENCHMARK(BM_AddFramebuffer)->Arg(1500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Zorv
