#pragma once

// What the framebuffer operations run but other stages own: the fixed pipelines of the shader
// library, the palette textures of the texture cache, and the shader passes that move pixels
// between RDRAM, change entries and render targets (the frame pipeline's framebuffers and render
// targets). The operations decide when each runs; the stage that brings these together
// implements this interface and hands it to the framebuffer manager.

#include <cstdint>

#include "brell/render_interface.h"

namespace Zorv {

class RenderWorker;
class RenderTarget;
class RDRAMStorage;
class FramebufferChangePool;
struct Framebuffer;
struct FramebufferChange;

// A fixed pipeline and its layout.
struct PipelinePair {
    const brell::RenderPipeline* pipeline = nullptr;
    const brell::RenderPipelineLayout* layout = nullptr;
};

// Push constants of the texture-copy shader (and of the resolve, which reads the rectangle only):
// the source rectangle in render-target pixels and, with `asRDRAM` set, the image's format and
// pixel size, into whose RDRAM pixels each texel is cut as the read-back cuts it.
struct TextureCopyCB {
    float uvScroll[2] = {};
    float uvScale[2] = {};
    uint32_t asRDRAM = 0;
    uint32_t fmt = 0;
    uint32_t siz = 0;
};
static_assert(sizeof(TextureCopyCB) == 28);

// Push constants of the reinterpretation shader.
struct FbReinterpretCB {
    uint32_t resolution[2] = {};  // the destination copy's size
    float sampleScale = 1.0f;
    uint32_t srcSiz = 0;
    uint32_t srcFmt = 0;
    uint32_t dstSiz = 0;
    uint32_t dstFmt = 0;
    uint32_t tlutFormat = 0;  // 0 without a palette, else the operation's format + 1
    uint32_t ditherPattern = 0;
    uint32_t ditherRandomSeed = 0;
    uint32_t ditherOffset[2] = {};
    uint32_t usesHDR = 0;
    uint32_t tlutPalette = 0;      // of a 4-bit destination
    float resolutionScale = 1.0f;  // texels of either copy per console texel along a row
    // The palette in the source copy, as the operation names it (line 0: in the palette texture),
    // and the copy's size in its texels.
    uint32_t paletteStart = 0;
    uint32_t paletteLine = 0;
    uint32_t sourceWidth = 0;
    uint32_t sourceHeight = 0;
};
static_assert(sizeof(FbReinterpretCB) == 76);

// The RDP's RGB dither mode that never raises a channel: for the passes' `ditherPattern`, where the
// pixels they take were dithered once already.
inline constexpr uint32_t ditherPatternNone = 3;

// Push constants of the framebuffer computes: change detection, decoding and read-back.
struct FbCommonCB {
    uint32_t offset[2] = {};
    uint32_t resolution[2] = {};
    uint32_t fmt = 0;
    uint32_t siz = 0;
    uint32_t ditherPattern = 0;
    uint32_t ditherRandomSeed = 0;
    uint32_t usesHDR = 0;
};
static_assert(sizeof(FbCommonCB) == 36);

// Push constants of the change-drawing shaders: the changed region's size in console pixels.
struct FbChangesDrawCommonCB {
    uint32_t Resolution[2] = {};
};
static_assert(sizeof(FbChangesDrawCommonCB) == 8);

struct RenderTargetCopyCB {
    uint32_t usesHDR = 0;
};
static_assert(sizeof(RenderTargetCopyCB) == 4);

// Push constants of the downsampling box filter.
struct BoxFilterCB {
    int32_t Resolution[2] = {};
    int32_t ResolutionScale[2] = {};
    int32_t Misalignment[2] = {};
};
static_assert(sizeof(BoxFilterCB) == 24);

// The shader library's pipelines that framebuffers and render targets record with, and its two
// switches. Pairs are null where the library has not made them (multisampled ones without
// multisampling).
struct FramebufferPipelines {
    bool usesHDR = false;
    bool usesHardwareResolve = false;
    PipelinePair changesCountClear;
    PipelinePair changesDetect;
    PipelinePair changesDecode;
    PipelinePair changesDraw[2];        // colour, depth
    PipelinePair readback[3];           // colour, depth, multisampled depth
    PipelinePair renderTargetCopy[4];   // colour to depth, depth to colour, then from multisampled sources
    PipelinePair resolve;
    PipelinePair boxFilter;
};

class FramebufferPasses {
public:
    virtual ~FramebufferPasses() = default;

    // The shader library's high-precision colour flag.
    virtual bool usesHDR() const = 0;
    // Draws a rectangle of a render target into a tile copy: one full-screen triangle sampling
    // gInput (a TextureCopyDescriptorSet at set 0) with TextureCopyCB push constants.
    virtual PipelinePair textureCopyPipeline() const = 0;
    // Reinterprets a tile copy (set 0 a FramebufferOperationDescriptorSet, FbReinterpretCB push
    // constants, 8 by 8 threads per group).
    virtual PipelinePair reinterpretPipeline() const = 0;

    // The texture cache's texture of a palette hash, marked used at the submission frame; null
    // when the cache does not hold it.
    virtual const brell::RenderTexture* usePaletteTexture(uint64_t tlutHash, uint64_t submissionFrame) = 0;

    // Uploads rows of the framebuffer's RDRAM pixels, compares them on the GPU with what was last
    // uploaded and writes the changed values and mask into the entry; returns the changed pixels.
    virtual uint32_t uploadRDRAM(RenderWorker* worker, Framebuffer& framebuffer, FramebufferChange& change,
                                 const uint8_t* pixels, uint32_t firstRow, uint32_t rows, uint8_t fmt,
                                 bool skipComparison) = 0;
    // Uploads the stored snapshot of the framebuffer's rows into an entry of the pool (depth for
    // write type 2); null when no snapshot of (kind, address of the first row) is stored.
    virtual FramebufferChange* uploadRAMChanges(RenderWorker* worker, Framebuffer& framebuffer,
                                                const RDRAMStorage& storage, FramebufferChangePool& pool,
                                                uint32_t writeType, uint8_t fmt, int32_t snapshotKind,
                                                uint32_t firstRow, uint32_t rows) = 0;

    // Draws the changed pixels of an entry into the target, scaled by its resolution scale.
    virtual void copyFromChanges(RenderWorker* worker, RenderTarget& target, const FramebufferChange& change,
                                 uint32_t width, uint32_t height, uint32_t firstRow) = 0;
    // Copies a rectangle of another target into this one, depth becoming colour or the reverse.
    virtual void copyFromTarget(RenderWorker* worker, RenderTarget& target, RenderTarget& source, int32_t x,
                                int32_t y, int32_t width, int32_t height) = 0;
    // Resolves a dirty multisampled target into its resolved texture.
    virtual void resolveTarget(RenderWorker* worker, RenderTarget& target) = 0;
};

}  // namespace Zorv
