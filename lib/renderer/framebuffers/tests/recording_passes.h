#pragma once

// The framebuffer tests' stand-ins for what other stages own: a render worker on the recording
// device, and passes that record each call with its arguments. The pipelines are recording
// pipelines of that device; RDRAM snapshot uploads take a pool entry as the frame pipeline's do.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "testsupport/recording_device.h"
#include "zorv/framebuffer_manager.h"
#include "zorv/render_worker.h"

namespace Zorv::testing {

struct PassCall {
    enum class Kind : uint8_t { uploadRDRAM, uploadRAMChanges, copyFromChanges, copyFromTarget, resolveTarget };
    Kind kind{};
    const Framebuffer* framebuffer = nullptr;
    const RenderTarget* target = nullptr;
    const RenderTarget* source = nullptr;
    const FramebufferChange* change = nullptr;
    uint32_t writeType = 0;
    int32_t snapshotKind = 0;
    // copyFromTarget: x, y, width, height; copyFromChanges and the uploads: width or -, rows, first row.
    int32_t rect[4] = {};
};

class RecordingPasses final : public FramebufferPasses {
public:
    explicit RecordingPasses(testsupport::RecordingDevice& device);

    bool usesHDR() const override { return hdr; }
    PipelinePair textureCopyPipeline() const override { return {textureCopy.get(), textureCopyLayout.get()}; }
    PipelinePair reinterpretPipeline() const override { return {reinterpret.get(), reinterpretLayout.get()}; }
    const brell::RenderTexture* usePaletteTexture(uint64_t tlutHash, uint64_t submissionFrame) override;
    uint32_t uploadRDRAM(RenderWorker* worker, Framebuffer& framebuffer, FramebufferChange& change,
                         const uint8_t* pixels, uint32_t firstRow, uint32_t rows, uint8_t fmt,
                         bool skipComparison) override;
    FramebufferChange* uploadRAMChanges(RenderWorker* worker, Framebuffer& framebuffer, const RDRAMStorage& storage,
                                        FramebufferChangePool& pool, uint32_t writeType, uint8_t fmt,
                                        int32_t snapshotKind, uint32_t firstRow, uint32_t rows) override;
    void copyFromChanges(RenderWorker* worker, RenderTarget& target, const FramebufferChange& change, uint32_t width,
                         uint32_t height, uint32_t firstRow) override;
    void copyFromTarget(RenderWorker* worker, RenderTarget& target, RenderTarget& source, int32_t x, int32_t y,
                        int32_t width, int32_t height) override;
    void resolveTarget(RenderWorker* worker, RenderTarget& target) override;

    std::vector<PassCall> calls;
    bool hdr = false;
    // What uploadRDRAM reports as changed pixels.
    uint32_t changedPixels = 0;
    // The palettes the texture cache holds, and the (hash, frame) pairs it was asked for.
    std::unordered_map<uint64_t, const brell::RenderTexture*> palettes;
    std::vector<std::pair<uint64_t, uint64_t>> paletteLookups;
    std::unique_ptr<brell::RenderPipelineLayout> textureCopyLayout;
    std::unique_ptr<brell::RenderPipeline> textureCopy;
    std::unique_ptr<brell::RenderPipelineLayout> reinterpretLayout;
    std::unique_ptr<brell::RenderPipeline> reinterpret;
};

// A recording device with a "Framebuffer Graphics" worker on it.
struct RecordingGpu {
    RecordingGpu() : worker(&device, "Framebuffer Graphics", brell::RenderCommandListType::DIRECT) {}

    testsupport::RecordingCommandList& list() {
        return static_cast<testsupport::RecordingCommandList&>(*worker.commandList);
    }
    testsupport::RecordingTexture& texture(const brell::RenderTexture* texture) {
        return *static_cast<testsupport::RecordingTexture*>(const_cast<brell::RenderTexture*>(texture));
    }

    testsupport::RecordingDevice device;
    RenderWorker worker;
};

}  // namespace Zorv::testing
