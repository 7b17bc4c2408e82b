/*
 * Passes framebuffer work on to the framebuffer or render target it concerns and adds the
 * pipelines of one shader library, so that a caller supplies only the worker and the data. RDRAM
 * content enters through a framebuffer and is tracked as a change, a change can be copied into a
 * target, and targets are copied to each other or resolved. The only state is the library and an
 * optional palette lookup, both set at construction.
 */
#include "zorv/library_framebuffer_passes.h"

#include "zorv/framebuffer.h"
#include "zorv/render_target.h"
#include "zorv/shader_library.h"

namespace Zorv {

LibraryFramebufferPasses::LibraryFramebufferPasses(const ShaderLibrary& library, PaletteLookup palettes)
    : library_(library), palettes_(std::move(palettes)) {}

bool LibraryFramebufferPasses::usesHDR() const { return library_.usesHDR; }

PipelinePair LibraryFramebufferPasses::textureCopyPipeline() const { return library_.textureCopy.view(); }

PipelinePair LibraryFramebufferPasses::reinterpretPipeline() const { return library_.reinterpret.view(); }

// An unset lookup is allowed and gives null for every hash, so callers have to handle null.
const brell::RenderTexture* LibraryFramebufferPasses::usePaletteTexture(uint64_t tlutHash, uint64_t submissionFrame) {
    return palettes_ ? palettes_(tlutHash, submissionFrame) : nullptr;
}

uint32_t LibraryFramebufferPasses::uploadRDRAM(RenderWorker* worker, Framebuffer& framebuffer,
                                               FramebufferChange& change, const uint8_t* pixels, uint32_t firstRow,
                                               uint32_t rows, uint8_t fmt, bool skipComparison) {
    // The caller passes the start of the whole image, not of the first changed row. With 640 bytes
    // to a row and firstRow 10, reading starts 6400 bytes in; the product is taken in 64 bits so
    // that it cannot wrap at 32.
    const uint8_t* first = pixels + uint64_t{firstRow} * framebuffer.imageRowBytes(framebuffer.width);
    return framebuffer.uploadRDRAM(worker, change, first, rows, fmt, skipComparison, library_.framebufferPipelines());
}

FramebufferChange* LibraryFramebufferPasses::uploadRAMChanges(RenderWorker* worker, Framebuffer& framebuffer,
                                                              const RDRAMStorage& storage,
                                                              FramebufferChangePool& pool, uint32_t writeType,
                                                              uint8_t fmt, int32_t snapshotKind, uint32_t firstRow,
                                                              uint32_t rows) {
    // Here firstRow is handed on unapplied, unlike in uploadRDRAM. A negative snapshotKind wraps
    // in the cast: -1 arrives as 4294967295.
    return framebuffer.uploadRAMChanges(worker, storage, pool, writeType, fmt, static_cast<uint32_t>(snapshotKind),
                                        firstRow, rows, library_.framebufferPipelines());
}

void LibraryFramebufferPasses::copyFromChanges(RenderWorker* worker, RenderTarget& target,
                                               const FramebufferChange& change, uint32_t width, uint32_t height,
                                               uint32_t firstRow) {
    target.copyFromChanges(worker, change, width, height, firstRow, library_.framebufferPipelines());
}

void LibraryFramebufferPasses::copyFromTarget(RenderWorker* worker, RenderTarget& target, RenderTarget& source,
                                              int32_t x, int32_t y, int32_t width, int32_t height) {
    // The first target receives the pixels and source supplies them.
    target.copyFromTarget(worker, source, x, y, width, height, library_.framebufferPipelines());
}

void LibraryFramebufferPasses::resolveTarget(RenderWorker* worker, RenderTarget& target) {
    target.resolveTarget(worker, library_.framebufferPipelines());
}

}  // namespace Zorv
