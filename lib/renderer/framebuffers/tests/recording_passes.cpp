/*
 * Stands in for the real passes by appending a PassCall for each call, so tests can compare order
 * and arguments without any drawing. Results come from fields that a test sets beforehand:
 * palettes, changedPixels and hdr. Snapshot uploads are the exception, as they depend on the
 * storage and pool passed in.
 */
#include "recording_passes.h"

namespace Zorv::testing {

// Each layout is made before its pipeline, because the description holds a bare pointer to it.
RecordingPasses::RecordingPasses(testsupport::RecordingDevice& device) {
    textureCopyLayout = device.createPipelineLayout({});
    brell::RenderGraphicsPipelineDesc graphics;
    graphics.pipelineLayout = textureCopyLayout.get();
    textureCopy = device.createGraphicsPipeline(graphics);
    reinterpretLayout = device.createPipelineLayout({});
    brell::RenderComputePipelineDesc compute;
    compute.pipelineLayout = reinterpretLayout.get();
    reinterpret = device.createComputePipeline(compute);
}

const brell::RenderTexture* RecordingPasses::usePaletteTexture(uint64_t tlutHash, uint64_t submissionFrame) {
    // Recorded before the search, so misses are kept too.
    paletteLookups.emplace_back(tlutHash, submissionFrame);
    const auto found = palettes.find(tlutHash);
    return found != palettes.end() ? found->second : nullptr;
}

uint32_t RecordingPasses::uploadRDRAM(RenderWorker*, Framebuffer& framebuffer, FramebufferChange& change,
                                      const uint8_t*, uint32_t firstRow, uint32_t rows, uint8_t, bool) {
    calls.push_back({PassCall::Kind::uploadRDRAM, &framebuffer, nullptr, nullptr, &change, 0, 0,
                     {static_cast<int32_t>(framebuffer.width), static_cast<int32_t>(rows),
                      static_cast<int32_t>(firstRow), 0}});
    // Whatever count the test has set; the pixels aren't compared.
    return changedPixels;
}

FramebufferChange* RecordingPasses::uploadRAMChanges(RenderWorker* worker, Framebuffer& framebuffer,
                                                     const RDRAMStorage& storage, FramebufferChangePool& pool,
                                                     uint32_t writeType, uint8_t, int32_t snapshotKind,
                                                     uint32_t firstRow, uint32_t rows) {
    FramebufferChange* change = nullptr;
    // The snapshot is looked up at the address of the first uploaded row: row 0 gives
    // addressStart, and later rows add whole image rows.
    const uint32_t address = framebuffer.addressStart + firstRow * framebuffer.imageRowBytes(framebuffer.width);
    if (storage.find(snapshotKind, address) != nullptr) {
        // A pool entry is taken only if a snapshot is found. Otherwise the call is still recorded,
        // with a null change, and null is returned.
        change = &pool.use(worker, writeType == writeTypeDepth, framebuffer.width, rows, hdr);
    }
    calls.push_back({PassCall::Kind::uploadRAMChanges, &framebuffer, nullptr, nullptr, change, writeType,
                     snapshotKind, {static_cast<int32_t>(framebuffer.width), static_cast<int32_t>(rows),
                                    static_cast<int32_t>(firstRow), 0}});
    return change;
}

void RecordingPasses::copyFromChanges(RenderWorker*, RenderTarget& target, const FramebufferChange& change,
                                      uint32_t width, uint32_t height, uint32_t firstRow) {
    // The first row goes in the third slot of rect, after width and height.
    calls.push_back({PassCall::Kind::copyFromChanges, nullptr, &target, nullptr, &change, 0, 0,
                     {static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<int32_t>(firstRow), 0}});
}

void RecordingPasses::copyFromTarget(RenderWorker*, RenderTarget& target, RenderTarget& source, int32_t x, int32_t y,
                                     int32_t width, int32_t height) {
    // Here rect starts with the origin, unlike in the other calls.
    calls.push_back({PassCall::Kind::copyFromTarget, nullptr, &target, &source, nullptr, 0, 0, {x, y, width, height}});
}

void RecordingPasses::resolveTarget(RenderWorker*, RenderTarget& target) {
    calls.push_back({PassCall::Kind::resolveTarget, nullptr, &target});
}

}  // namespace Zorv::testing
