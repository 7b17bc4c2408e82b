// The framebuffer operations of a workload on the GPU, in two passes: the first makes every tile
// copy and render target they use exist at its size, the second records the work.

#include <algorithm>
#include <cmath>

#include "rounding.h"
#include "zorv/framebuffer_manager.h"
#include "zorv/render_worker.h"

namespace Zorv {
namespace {

// One queued draw from a target's resolved texture into a tile copy. The pointers own nothing and
// are meant for the call that queued them; scratch holds on to them until its next clear.
struct CopyRecord {
    brell::RenderTexture* texture;
    const brell::RenderFramebuffer* framebuffer;
    brell::RenderDescriptorSet* descriptorSet;
    TextureCopyCB constants;
};

// One queued compute dispatch. The source texture is not listed, since the descriptor set already
// names it.
struct ReinterpretRecord {
    brell::RenderTexture* destination;
    brell::RenderDescriptorSet* descriptorSet;
    FbReinterpretCB constants;
};

// Per thread, emptied at the start of every second pass and never freed, so that the steady
// state allocates nothing and two threads never share it.
struct OperationScratch {
    std::vector<CopyRecord> copies;
    // Targets read by the queued copies, collected so that their resolved textures can be made
    // readable in one batch ahead of the draws.
    RenderTargetSet usedTargets;
    std::vector<ReinterpretRecord> reinterprets;
    std::vector<brell::RenderTexture*> newTextures;
    std::vector<brell::RenderTextureBarrier> barriers;

    void clear() {
        copies.clear();
        usedTargets.clear();
        reinterprets.clear();
        newTextures.clear();
        barriers.clear();
    }
};

thread_local OperationScratch scratch;

// right - left clamped at 0: a rectangle that starts past the target's edge copies nothing.
uint32_t extentInside(uint32_t start, uint32_t length, uint32_t limit) {
    // A start of 100 with length 50 and limit 120 gives 20. Testing start first keeps the unsigned
    // subtraction from wrapping.
    return start < limit ? std::min(start + length, limit) - start : 0;
}

// Adds a barrier moving the texture of each item to the layout.
template <class Items, class TextureOf>
void addBarriers(const Items& items, TextureOf textureOf, brell::RenderTextureLayout layout) {
    for (const auto& item : items) scratch.barriers.push_back({textureOf(item), layout});
}

// Records the collected barriers as one call and empties them.
void recordBarriers(brell::RenderCommandList* list, brell::RenderBarrierStages stages) {
    // The call reads the array directly, so the vector may be emptied only after it. Emptying it
    // here lets the next batch start clean.
    list->barriers(stages, nullptr, 0, scratch.barriers.data(), static_cast<uint32_t>(scratch.barriers.size()));
    scratch.barriers.clear();
}

constexpr auto itself = [](brell::RenderTexture* texture) { return texture; };
constexpr auto copyTexture = [](const CopyRecord& record) { return record.texture; };
constexpr auto destinationTexture = [](const ReinterpretRecord& record) { return record.destination; };
constexpr auto resolvedTexture = [](const RenderTarget* target) { return target->getResolvedTexture(); };
// For textures that a later compute dispatch or a later draw may read.
constexpr brell::RenderBarrierStages graphicsAndCompute =
    brell::RenderBarrierStage::GRAPHICS | brell::RenderBarrierStage::COMPUTE;

}  // namespace

// Used for tile copies and for reinterpretation destinations alike. The caller must have released
// an outgrown texture and the framebuffer built on it.
void FramebufferManager::makeCopyTexture(RenderWorker* worker, TileCopy& copy, uint32_t width, uint32_t height,
                                         bool highPrecisionColor) {
    // Rounded up to a multiple of 32, so 321 becomes 352 while 320 stays. The slack lets a copy
    // that grows slightly keep its texture. It also means the texture can be larger than the copy,
    // so readers need copy.width and copy.height.
    copy.textureWidth = (width + 31) & ~31u;
    copy.textureHeight = (height + 31) & ~31u;
    brell::RenderTextureDesc desc;
    desc.dimension = brell::RenderTextureDimension::TEXTURE_2D;
    desc.width = copy.textureWidth;
    desc.height = copy.textureHeight;
    desc.format = RenderTarget::colorBufferFormat(highPrecisionColor);
    // A tile copy is drawn into and a reinterpretation is written by compute, so the flags cover
    // both ways of writing.
    desc.flags = brell::RenderTextureFlag::RENDER_TARGET | brell::RenderTextureFlag::STORAGE |
                 brell::RenderTextureFlag::UNORDERED_ACCESS;
    copy.texture = worker->device->createTexture(desc);
    // Tells the second pass that the texture still needs its first layout transition and discard.
    copy.newTexture = true;
}

// Sizes the copy in scaled pixels, makes its texture and framebuffer, and grows the targets it
// will read. It records no copy itself; what the second pass has to know is left in the TileCopy.
void FramebufferManager::prepareTileCopy(RenderWorker* worker, const FramebufferOperation::CreateTileCopy& operation,
                                         const Vector4& scale, RenderTargetManager& renderTargets,
                                         RenderTargetSet& resized) {
    TileCopy& copy = tileCopy(operation.id);
    Framebuffer* framebuffer = find(operation.address);
    // Only the invalid flag changes here. The other fields may still describe an earlier use, so
    // the flag has to be checked before they are read.
    if (framebuffer == nullptr) {
        copy.invalid = true;
        return;
    }
    const FramebufferTile& tile = operation.tile;
    // A tile from 10 to 50 at scale 2 is 80 pixels wide and starts at 20. Sizes are at least 1
    // because a texture needs an area, while positions may be 0.
    const uint32_t width = roundClamped(static_cast<float>(tile.right - tile.left) * scale.x, 1, maxRenderTargetSize);
    const uint32_t height = roundClamped(static_cast<float>(tile.bottom - tile.top) * scale.y, 1, maxRenderTargetSize);
    const uint32_t left = roundClamped(static_cast<float>(tile.left) * scale.x, 0, maxRenderTargetSize);
    const uint32_t top = roundClamped(static_cast<float>(tile.top) * scale.y, 0, maxRenderTargetSize);
    copy.address = operation.address;
    copy.width = width;
    copy.height = height;
    copy.left = left;
    copy.top = top;
    // Neutral addressing for a straight copy: no shift and a full mask. prepareReinterpretation
    // writes the same fields from its operation, so values left from such a use must not remain.
    copy.ulScaleS = 1;
    copy.texelShiftS = 0;
    copy.texelShiftT = 0;
    copy.texelMaskS = 0xFFFFFFFF;
    copy.texelMaskT = 0xFFFFFFFF;
    // The copy starts at its own pixel 0, so the offset keeps the tile's position in the target
    // for the dither pattern.
    copy.ditherOffset[0] = left;
    copy.ditherOffset[1] = top;
    // Render to RAM's targets hold what its draws dithered into RDRAM: a second dither would raise
    // what the console reads as stored.
    copy.ditherPattern = targetsHoldRDRAM_ ? ditherPatternNone : tile.ditherPattern;
    // Cleared before the targets are grown, as a flag left from an earlier workload would make the
    // second pass clear and refill a target that did not change.
    copy.colorTargetResized = false;
    copy.depthTargetResized = false;
    copy.invalid = false;

    // Either dimension being too small is enough to replace the texture; a larger one is kept. The
    // framebuffer goes first because it was created on that texture.
    if (copy.texture != nullptr && (copy.textureWidth < width || copy.textureHeight < height)) {
        copy.framebuffer.reset();
        copy.texture.reset();
    }
    if (copy.texture == nullptr) makeCopyTexture(worker, copy, width, height, renderTargets.highPrecisionColor());
    // Also reached when the texture was kept but has no framebuffer, as with one made for a
    // reinterpretation, which needs none.
    if (copy.framebuffer == nullptr) {
        const brell::RenderTexture* attachments[] = {copy.texture.get()};
        brell::RenderFramebufferDesc desc;
        desc.colorAttachments = attachments;
        desc.colorAttachmentsCount = 1;
        copy.framebuffer = worker->device->createFramebuffer(desc);
    }

    uint32_t scaledWidth;
    uint32_t scaledHeight;
    int32_t misalignment;
    // Uses the size of the whole framebuffer and not of the tile, since the target holds the
    // complete image.
    RenderTarget::computeScaledSize(framebuffer->width, framebuffer->height, scale, scaledWidth, scaledHeight,
                                    misalignment);
    // Returns true only if this call changed the size. When two copies read the same framebuffer,
    // the one whose call grew the target carries the flag, and so the refill is not repeated for
    // the other.
    const auto growTarget = [&](uint32_t usage) {
        RenderTarget& target =
            renderTargets.get({framebuffer->addressStart, framebuffer->width, framebuffer->siz, usage});
        if (!target.resize(worker, scaledWidth, scaledHeight)) return false;
        // Stored together with the new size, so that the target's scale matches its pixels. A
        // target that keeps its size keeps its recorded scale.
        target.resolutionScale = scale;
        resized.insert(&target);
        return true;
    };
    copy.colorTargetResized = growTarget(renderTargetUsageColor);
    // The depth target is needed when the image was last written as depth, because its contents
    // are then copied into the color target first.
    if (framebuffer->usedAsDepth) copy.depthTargetResized = growTarget(renderTargetUsageDepth);
}

// Derives the destination's size from its source copy, so the operation that prepares the source
// has to come earlier in the list.
void FramebufferManager::prepareReinterpretation(RenderWorker* worker,
                                                 const FramebufferOperation::ReinterpretTile& operation,
                                                 bool highPrecisionColor) {
    TileCopy& source = tileCopy(operation.srcId);
    // The destination is left untouched. The second pass sees the source's flag and skips the
    // reinterpretation.
    if (source.texture == nullptr) {
        source.invalid = true;
        return;
    }
    // A row keeps its bytes while the pixel size changes. From siz 2 to siz 1 a width of 320
    // becomes 640 and sampleScale 0.5; from siz 2 to siz 3 it becomes 160 and 2. The scale is the
    // number of source pixels that one destination pixel steps over.
    uint32_t width = source.width;
    float sampleScale = 1.0f;
    if (operation.dstSiz > operation.srcSiz) {
        const uint32_t shift = operation.dstSiz - operation.srcSiz;
        width >>= shift;
        sampleScale = static_cast<float>(1u << shift);
    } else if (operation.dstSiz < operation.srcSiz) {
        const uint32_t shift = operation.srcSiz - operation.dstSiz;
        width <<= shift;
        sampleScale = 1.0f / static_cast<float>(1u << shift);
    }
    // Shifting a narrow source can give 0, for example 1 >> 1, and a texture of width 0 cannot be
    // created.
    width = std::clamp(width, 1u, maxRenderTargetSize);
    const uint32_t height = std::clamp(source.height, 1u, maxRenderTargetSize);

    TileCopy& destination = tileCopy(operation.dstId);
    destination.ulScaleS = operation.ulScaleS;
    destination.texelShiftS = operation.texelShiftS;
    destination.texelShiftT = operation.texelShiftT;
    destination.texelMaskS = operation.texelMaskS;
    destination.texelMaskT = operation.texelMaskT;
    destination.width = width;
    destination.height = height;
    destination.sampleScale = sampleScale;
    // The destination shows the same part of the image, so it takes over the source's dither
    // position and pattern.
    destination.ditherOffset[0] = source.ditherOffset[0];
    destination.ditherOffset[1] = source.ditherOffset[1];
    destination.ditherPattern = source.ditherPattern;
    source.invalid = false;

    if (destination.texture != nullptr && (destination.textureWidth < width || destination.textureHeight < height)) {
        destination.framebuffer.reset();
        destination.texture.reset();
    }
    // No framebuffer is made here, because compute writes the texture through a descriptor set.
    if (destination.texture == nullptr) makeCopyTexture(worker, destination, width, height, highPrecisionColor);
}

void FramebufferManager::performOperations(RenderWorker* worker, std::span<const FramebufferOperation> operations,
                                           const Vector4& scale, RenderTargetManager& renderTargets,
                                           RenderTargetSet& resized) {
    // List order matters, as a reinterpretation reads the size and texture its source got earlier
    // in the loop. WriteChanges needs no preparation and is passed over.
    for (const FramebufferOperation& operation : operations) {
        if (operation.type == FramebufferOperationType::CreateTileCopy) {
            prepareTileCopy(worker, operation.createTileCopy, scale, renderTargets, resized);
        } else if (operation.type == FramebufferOperationType::ReinterpretTile) {
            prepareReinterpretation(worker, operation.reinterpretTile, renderTargets.highPrecisionColor());
        }
    }
}

// A palette the texture cache lacks leaves the range with the palette it named before. That one
// is looked up again, as the cache may have freed its texture since: the range may not keep
// naming a freed texture, and takes the dummy palette then, as it does for no palette at all.
const brell::RenderTexture* FramebufferManager::paletteFor(RenderWorker* worker, FramebufferPasses& passes,
                                                           uint64_t tlutHash, uint64_t& bound, uint64_t submissionFrame) {
    if (tlutHash != 0) {
        if (const brell::RenderTexture* palette = passes.usePaletteTexture(tlutHash, submissionFrame)) {
            // bound refers to the hash stored beside the descriptor set. It is what the fallback
            // below looks up when the same set is used again with a missing palette.
            bound = tlutHash;
            return palette;
        }
        if (bound != 0) {
            if (const brell::RenderTexture* previous = passes.usePaletteTexture(bound, submissionFrame)) return previous;
        }
    }
    // Forgetting the hash keeps a later call from looking up a palette that this set no longer
    // names.
    bound = 0;
    return dummyPalette(worker);
}

// Made at first need and then kept. The barrier goes into the command list at once, which puts it
// ahead of the dispatches, since performPairOperations records those after its loop.
const brell::RenderTexture* FramebufferManager::dummyPalette(RenderWorker* worker) {
    if (dummyTlutTexture_ == nullptr) {
        brell::RenderTextureDesc desc;
        desc.dimension = brell::RenderTextureDimension::TEXTURE_1D;
        desc.width = 4;
        desc.height = 1;
        desc.format = brell::RenderFormat::R8_UINT;
        dummyTlutTexture_ = worker->device->createTexture(desc);
        const brell::RenderTextureBarrier barrier{dummyTlutTexture_.get(), brell::RenderTextureLayout::SHADER_READ};
        worker->commandList->barriers(brell::RenderBarrierStage::COMPUTE, nullptr, 0, &barrier, 1);
    }
    return dummyTlutTexture_.get();
}

// The loop applies RDRAM changes, refills and resolves targets as it meets them, but only queues
// tile copies and reinterpretations in scratch. After the loop come the transitions of new
// textures, then the copies, then the reinterpretations. That order lets a reinterpretation read a
// copy made in the same call, and batching the barriers avoids a separate call per texture.
// performOperations must have run on the same operations before.
void FramebufferManager::performPairOperations(RenderWorker* worker, FramebufferChangePool& workloadChanges,
                                               const RDRAMStorage& storage, FramebufferPasses& passes,
                                               std::span<const FramebufferOperation> operations,
                                               RenderTargetManager& renderTargets, const Vector4& scale,
                                               int32_t snapshotKind, uint64_t submissionFrame) {
    scratch.clear();
    brell::RenderCommandList* list = worker->commandList.get();

    // Clears the target when it grew and fills it again from the stored RDRAM snapshot.
    const auto refillResizedTarget = [&](RenderTarget& target, Framebuffer& framebuffer, uint32_t writeType) {
        if (writeType == writeTypeDepth) {
            target.clearDepthTarget(worker);
        } else {
            target.clearColorTarget(worker);
        }
        // Takes the change from the manager's own pool, while WriteChanges looks its changes up in
        // workloadChanges. If none comes back, the target simply stays cleared.
        FramebufferChange* change = passes.uploadRAMChanges(worker, framebuffer, storage, changePool_, writeType,
                                                            framebuffer.fmt, snapshotKind, 0, framebuffer.height);
        if (change != nullptr) {
            passes.copyFromChanges(worker, target, *change, framebuffer.width, framebuffer.height, 0);
        }
    };

    for (const FramebufferOperation& operation : operations) {
        switch (operation.type) {
        case FramebufferOperationType::WriteChanges: {
            Framebuffer* framebuffer = find(operation.writeChanges.address);
            // Without a last write there is no usage to choose a target by: lastWriteType is part
            // of the key below, so the change goes to the target that was written last.
            if (framebuffer == nullptr || framebuffer->lastWriteType == writeTypeNone) break;
            FramebufferChange* change = workloadChanges.find(operation.writeChanges.id);
            if (change == nullptr) break;
            RenderTarget& target = renderTargets.get(
                {framebuffer->addressStart, framebuffer->width, framebuffer->siz, framebuffer->lastWriteType});
            if (!target.isEmpty()) {
                passes.copyFromChanges(worker, target, *change, framebuffer->width, framebuffer->height, 0);
            }
            break;
        }
        case FramebufferOperationType::CreateTileCopy: {
            TileCopy& copy = tileCopy(operation.createTileCopy.id);
            // The framebuffer may also have gone since the first pass, reloaded in between.
            Framebuffer* framebuffer = find(operation.createTileCopy.address);
            if (copy.invalid || framebuffer == nullptr) break;
            // The color target is used even for an image last written as depth; its depths are
            // copied in below, so that the draw has a single kind of source.
            RenderTarget& target = renderTargets.get(
                {framebuffer->addressStart, framebuffer->width, framebuffer->siz, renderTargetUsageColor});
            // Has to come before the depth copy, because the clear would wipe what that copy
            // wrote.
            if (copy.colorTargetResized) refillResizedTarget(target, *framebuffer, writeTypeColor);
            // A texture reads the stored pixels, in the image's format when it was loaded; the
            // target of an image last written as depth holds its depths as grey.
            const bool asRDRAM = targetsHoldRDRAM_ && framebuffer->lastWriteType != writeTypeDepth;
            if (framebuffer->lastWriteType == writeTypeDepth) {
                RenderTarget& depthTarget = renderTargets.get(
                    {framebuffer->addressStart, framebuffer->width, framebuffer->siz, renderTargetUsageDepth});
                // Refilled before it is read, or the copy below would take its pixels from a
                // target that has just lost its contents to the resize.
                if (copy.depthTargetResized) refillResizedTarget(depthTarget, *framebuffer, writeTypeDepth);
                const FixedRect& region = framebuffer->modifiedRegion;
                passes.copyFromTarget(worker, target, depthTarget, region.left(false), region.top(false),
                                      region.width(false, true), region.height(false, true));
                // The region has been transferred, so it is cleared to start collecting afresh
                // with the next write.
                framebuffer->clearModified();
            }
            // Follows the refill and the depth copy so that both reach the resolved texture, which
            // is what the draw samples.
            passes.resolveTarget(worker, target);
            scratch.usedTargets.insert(&target);
            if (copy.newTexture) {
                scratch.newTextures.push_back(copy.texture.get());
                // Cleared as soon as the texture is queued, so that it is transitioned and
                // discarded once and a later workload does not throw away its pixels.
                copy.newTexture = false;
            }
            // Created on the first copy and kept with the target. The texture is set only at
            // creation, so a target whose resolved texture is replaced needs a new set.
            if (target.resolvedCopySet == nullptr) {
                target.resolvedCopySet = std::make_unique<TextureCopyDescriptorSet>(worker->device);
                target.resolvedCopySet->descriptorSet->setTexture(
                    target.resolvedCopySet->gInput, target.getResolvedTexture(),
                    brell::RenderTextureLayout::SHADER_READ, target.getResolvedTextureView());
            }
            // The part of the copy that lies on the target: with a target 640 wide, a copy at 600
            // that is 80 wide gets 40.
            const uint32_t width = extentInside(copy.left, copy.width, target.width);
            const uint32_t height = extentInside(copy.top, copy.height, target.height);
            // A viewport must have an area; a copy wholly outside the target draws nothing.
            if (width == 0 || height == 0) break;
            // Offset and size are in target pixels, not normalized. The draws below read the size
            // back from uvScale for their viewport.
            TextureCopyCB constants{{static_cast<float>(copy.left), static_cast<float>(copy.top)},
                                    {static_cast<float>(width), static_cast<float>(height)}};
            if (asRDRAM) {
                constants.asRDRAM = 1;
                // Format and size come from the tile in the operation, which recorded them when it
                // was made, as the framebuffer may have changed since.
                constants.fmt = operation.createTileCopy.tile.fmt;
                constants.siz = operation.createTileCopy.tile.siz;
            }
            scratch.copies.push_back(
                {copy.texture.get(), copy.framebuffer.get(), target.resolvedCopySet->descriptorSet.get(), constants});
            break;
        }
        case FramebufferOperationType::ReinterpretTile: {
            const FramebufferOperation::ReinterpretTile& reinterpret = operation.reinterpretTile;
            TileCopy& source = tileCopy(reinterpret.srcId);
            TileCopy& destination = tileCopy(reinterpret.dstId);
            // Covers a source that the first pass rejected as well as one without a texture.
            // Neither uses up a descriptor set.
            if (source.invalid || source.texture == nullptr) break;
            FbReinterpretCB constants;
            constants.resolution[0] = destination.width;
            constants.resolution[1] = destination.height;
            constants.sampleScale = destination.sampleScale;
            constants.srcSiz = reinterpret.srcSiz;
            constants.srcFmt = reinterpret.srcFmt;
            constants.dstSiz = reinterpret.dstSiz;
            constants.dstFmt = reinterpret.dstFmt;
            // A palette can come from a texture, named by its hash, or from a paletteLine other
            // than 0.
            const bool palette = reinterpret.tlutHash != 0 || reinterpret.paletteLine != 0;
            // 0 is kept for no palette, so the formats move up by one: format 0 is sent as 1.
            constants.tlutFormat = palette ? reinterpret.tlutFormat + 1 : 0;
            constants.ditherPattern = destination.ditherPattern;
            // Differs between destinations and changes with the modification counter. Cutting both
            // to 32 bits and letting the sum wrap does no harm to a seed.
            constants.ditherRandomSeed =
                static_cast<uint32_t>(reinterpret.dstId) + static_cast<uint32_t>(modificationCounter_);
            constants.ditherOffset[0] = destination.ditherOffset[0];
            constants.ditherOffset[1] = destination.ditherOffset[1];
            constants.usesHDR = passes.usesHDR() ? 1 : 0;
            constants.tlutPalette = reinterpret.tlutPalette;
            constants.resolutionScale = scale.x;
            constants.paletteStart = reinterpret.paletteStart;
            constants.paletteLine = reinterpret.paletteLine;
            // The used size of the source, since its texture is rounded up to 32 and may hold
            // unrelated pixels beyond that.
            constants.sourceWidth = source.width;
            constants.sourceHeight = source.height;
            if (destination.newTexture) {
                scratch.newTextures.push_back(destination.texture.get());
                destination.newTexture = false;
            }
            // One set per reinterpretation of the workload; the sets stay for the next workloads.
            if (reinterpretCount_ == reinterpretDescriptorSets_.size()) {
                reinterpretDescriptorSets_.push_back(std::make_unique<FramebufferOperationDescriptorSet>(worker->device));
                reinterpretPaletteHashes_.push_back(0);
            }
            // Taken after the growth above, because push_back may move the hashes and leave an
            // earlier reference dangling.
            uint64_t& boundPalette = reinterpretPaletteHashes_[reinterpretCount_];
            // Moving to the next set matters: rewriting one that a queued dispatch already uses
            // would change what that dispatch reads.
            FramebufferOperationDescriptorSet& set = *reinterpretDescriptorSets_[reinterpretCount_++];
            brell::RenderDescriptorSet* descriptorSet = set.descriptorSet.get();
            descriptorSet->setTexture(set.gInputColor, source.texture.get(), brell::RenderTextureLayout::SHADER_READ);
            // GENERAL has to match the layout that the barrier before the dispatches gives the
            // destination.
            descriptorSet->setTexture(set.gOutput, destination.texture.get(), brell::RenderTextureLayout::GENERAL);
            descriptorSet->setTexture(set.gInputTLUT,
                                      paletteFor(worker, passes, reinterpret.tlutHash, boundPalette, submissionFrame),
                                      brell::RenderTextureLayout::SHADER_READ);
            scratch.reinterprets.push_back({destination.texture.get(), descriptorSet, constants});
            break;
        }
        default:
            break;
        }
    }

    // New textures have no contents worth keeping. They are moved to a writable layout first and
    // then discarded, before a copy or dispatch writes to them.
    if (!scratch.newTextures.empty()) {
        addBarriers(scratch.newTextures, itself, brell::RenderTextureLayout::COLOR_WRITE);
        recordBarriers(list, brell::RenderBarrierStage::GRAPHICS);
        for (const brell::RenderTexture* texture : scratch.newTextures) list->discardTexture(texture);
    }

    // One batch makes the copies writable and the resolved targets readable before the first draw,
    // so no barrier is needed between the draws.
    if (!scratch.copies.empty()) {
        addBarriers(scratch.copies, copyTexture, brell::RenderTextureLayout::COLOR_WRITE);
        addBarriers(scratch.usedTargets, resolvedTexture, brell::RenderTextureLayout::SHADER_READ);
        recordBarriers(list, brell::RenderBarrierStage::GRAPHICS);
        const PipelinePair pipeline = passes.textureCopyPipeline();
        list->setPipeline(pipeline.pipeline);
        list->setGraphicsPipelineLayout(pipeline.layout);
        // No vertex buffer is bound; the three vertices of each draw come from the vertex shader
        // alone.
        list->setVertexBuffers(0, nullptr, 0, nullptr);
        // Consecutive copies from the same target share its set, which is then bound once for the
        // run.
        const brell::RenderDescriptorSet* boundSet = nullptr;
        for (const CopyRecord& record : scratch.copies) {
            const float width = record.constants.uvScale[0];
            const float height = record.constants.uvScale[1];
            // Starts at 0, 0 because the tile fills its own texture from the corner. Its position
            // in the target reaches the shader through the constants.
            const brell::RenderViewport viewport{0.0f, 0.0f, width, height, 0.0f, 1.0f};
            // Width and height were whole numbers before they became floats, so the rounding only
            // converts them back.
            const brell::RenderRect scissor{0, 0, static_cast<int32_t>(std::lround(width)),
                                            static_cast<int32_t>(std::lround(height))};
            list->setFramebuffer(record.framebuffer);
            list->setViewports(&viewport, 1);
            list->setScissors(&scissor, 1);
            if (record.descriptorSet != boundSet) {
                list->setGraphicsDescriptorSet(record.descriptorSet, 0);
                boundSet = record.descriptorSet;
            }
            list->setGraphicsPushConstants(0, &record.constants, 0, sizeof(record.constants));
            list->drawInstanced(3, 1, 0, 0);
        }
        // The reinterpretations below read the copies in compute and draws may sample them, hence
        // both stages.
        addBarriers(scratch.copies, copyTexture, brell::RenderTextureLayout::SHADER_READ);
        recordBarriers(list, graphicsAndCompute);
    }

    // Runs after the copies have become readable. Destinations turn to GENERAL together, ahead of
    // the first dispatch.
    if (!scratch.reinterprets.empty()) {
        addBarriers(scratch.reinterprets, destinationTexture, brell::RenderTextureLayout::GENERAL);
        recordBarriers(list, brell::RenderBarrierStage::COMPUTE);
        const PipelinePair pipeline = passes.reinterpretPipeline();
        list->setPipeline(pipeline.pipeline);
        list->setComputePipelineLayout(pipeline.layout);
        for (const ReinterpretRecord& record : scratch.reinterprets) {
            list->setComputeDescriptorSet(record.descriptorSet, 0);
            list->setComputePushConstants(0, &record.constants, 0, sizeof(record.constants));
            // Rounded up to groups of 8 pixels, so a partial group at the edge is still covered:
            // 320 gives 40 groups and 321 gives 41.
            list->dispatch((record.constants.resolution[0] + 7) / 8, (record.constants.resolution[1] + 7) / 8, 1);
        }
        // Leaves the destinations readable, in the layout that a descriptor set naming one as a
        // source expects.
        addBarriers(scratch.reinterprets, destinationTexture, brell::RenderTextureLayout::SHADER_READ);
        recordBarriers(list, graphicsAndCompute);
    }
}

// Runs both passes with the same operations and scale. The second relies on the sizes, textures
// and resize flags that the first left in the tile copies.
void FramebufferManager::performAllOperations(RenderWorker* worker, FramebufferChangePool& workloadChanges,
                                              const RDRAMStorage& storage, FramebufferPasses& passes,
                                              std::span<const FramebufferOperation> operations,
                                              RenderTargetManager& renderTargets, const Vector4& scale,
                                              int32_t snapshotKind, uint64_t submissionFrame,
                                              RenderTargetSet& resized) {
    // Comes before the second pass, which picks its descriptor sets by counting on from the value
    // it finds.
    resetOperationCount();
    performOperations(worker, operations, scale, renderTargets, resized);
    performPairOperations(worker, workloadChanges, storage, passes, operations, renderTargets, scale, snapshotKind,
                          submissionFrame);
}

// Returns null past the sets made so far. Sets outlive their workload, so an index beyond the
// current count can still return one filled earlier.
const FramebufferOperationDescriptorSet* FramebufferManager::reinterpretDescriptorSet(uint32_t index) const {
    return index < reinterpretDescriptorSets_.size() ? reinterpretDescriptorSets_[index].get() : nullptr;
}

}  // namespace Zorv
