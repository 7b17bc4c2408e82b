#pragma once

// The framebuffer operations' passes on the shader library's pipelines: uploads with GPU change
// detection, change drawing, copies and resolves of render targets. Palettes come from whoever
// holds them (the texture cache), through the lookup given at construction.

#include <functional>

#include "zorv/framebuffer_passes.h"

namespace Zorv {

class ShaderLibrary;

class LibraryFramebufferPasses final : public FramebufferPasses {
public:
    // The texture of a palette hash, marked used at the submission frame; null when not held.
    using PaletteLookup = std::function<const brell::RenderTexture*(uint64_t tlutHash, uint64_t submissionFrame)>;

    LibraryFramebufferPasses(const ShaderLibrary& library, PaletteLookup palettes);

    bool usesHDR() const override;
    PipelinePair textureCopyPipeline() const override;
    PipelinePair reinterpretPipeline() const override;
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

private:
    const ShaderLibrary& library_;
    PaletteLookup palettes_;
};

}  // namespace Zorv
