// The render-to-RAM frame: the graphics thread draws the closed workload itself at the console's
// resolution, batch by batch, and copies the drawn images back into RDRAM.

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "zorv/buffer_uploader.h"
#include "zorv/frame_texture_binding.h"
#include "zorv/framebuffer_renderer.h"
#include "zorv/render_worker.h"
#include "zorv/renderer_settings.h"
#include "zorv/rsp_processor.h"
#include "zorv/shader_library.h"
#include "zorv/state.h"
#include "zorv/texture_cache.h"
#include "zorv/workload_queue.h"

namespace Zorv {
namespace {

// Quarter pixels to whole pixels, rounded up or down.
int32_t pixelsUp(int32_t quarters) { return (quarters + 3) >> 2; }
// The pair rounds outwards, so a partly covered pixel counts as drawn: 7 quarters are 2 pixels up
// and 1 down.
int32_t pixelsDown(int32_t quarters) { return quarters >> 2; }

// The width of an area's rows to read back: a single drawn row reads back only its drawn part.
int32_t drawnWidth(int32_t pairWidth, const FixedRect& area) {
    // The test looks at the bottom edge, counted from the top of the image, so only drawing
    // confined to row 0 is narrowed. An lry of 4 is one row and uses lrx; an lry of 5 reaches a
    // second row and takes the full width.
    if (pixelsUp(area.lry) >= 2) return pairWidth;
    return std::min(pairWidth, pixelsUp(area.lrx));
}

// The per-thread lists of the frame, emptied before each use so that frames allocate nothing.
struct RenderToRAMLists {
    // Targets whose size changed. resizeCoupledTargets drops the cached pairs built on them and
    // empties the set.
    RenderTargetSet grown;
    // Each colour target with the depth target it is drawn with, for the whole frame; the depth
    // target must follow the colour target's size.
    std::vector<std::pair<RenderTarget*, RenderTarget*>> couples;
    std::vector<BufferUploader*> extraUploaders;
};

RenderToRAMLists& lists() {
    // The object outlives the frame, so the vectors keep their capacity; whoever uses a list must
    // clear it first.
    static thread_local RenderToRAMLists perThread;
    return perThread;
}

// A frame drawn without textures from the cache binds no slot.
class NoTextureSlots final : public TextureSlotSource {
public:
    void copySlots(TextureSlotArrays& out) override { out = {}; }
};

}  // namespace

// Fills the framebuffer half of the shared pairTargets, which holds one pair at a time: each call
// discards the previous result. A pair that drew no colour returns false with everything reset.
// The write-back uses this alone, since it needs no render targets.
bool State::findPairFramebuffers(const Workload& workload, uint32_t pairIndex) {
    const FramebufferPair& pair = workload.framebufferPairs[pairIndex];
    PairTargets& t = pairTargets;
    t = {};
    if (pair.drawColorArea.isEmpty()) return false;
    const int32_t pairWidth = pair.colorWidth;
    // The height counts from the image's row 0 down to the last drawn row, not from the top of the
    // drawn area, because the framebuffer starts at the image's address.
    t.drawnHeight = pixelsUp(pair.drawColorArea.lry);
    t.colorWidth = drawnWidth(pairWidth, pair.drawColorArea);
    t.colorTop = pixelsDown(pair.drawColorArea.uly);
    t.colorBottom = t.drawnHeight;
    const auto height = static_cast<uint32_t>(t.drawnHeight);
    t.colorFramebuffer = &framebufferManager.get(pair.colorAddress, pair.colorSiz, pair.colorWidth, height);
    if (pair.depthRead != 0 || pair.depthWrite != 0) {
        // The depth image has no width of its own on the RDP and shares the colour image's; its
        // size code 2 is 16 bits per pixel.
        t.depthFramebuffer = &framebufferManager.get(pair.depthAddress, 2, pair.colorWidth, height);
        t.depthFramebuffer->usedAsDepth = true;
        // If no depth was drawn, depthWidth stays 0, which later steps take as nothing to copy
        // back, even though the depth framebuffer is bound.
        if (!pair.drawDepthArea.isEmpty()) {
            t.depthWidth = drawnWidth(pairWidth, pair.drawDepthArea);
            t.depthTop = pixelsDown(pair.drawDepthArea.uly);
            t.depthBottom = pixelsUp(pair.drawDepthArea.lry);
        }
    }
    return true;
}

// Adds the render targets and the size they need to what findPairFramebuffers found. It resizes
// nothing itself; renderFrameToRAM does that with targetWidth and targetHeight.
bool State::preparePairTargets(const Workload& workload, uint32_t pairIndex) {
    if (!findPairFramebuffers(workload, pairIndex)) return false;
    PairTargets& t = pairTargets;
    const Framebuffer& color = *t.colorFramebuffer;
    t.colorKey = {color.addressStart, color.width, color.siz, renderTargetUsageColor};
    t.colorTarget = &renderTargetManager.get(t.colorKey);
    // The maximum with the present size means a target is never asked to shrink when a smaller
    // pair follows a larger one.
    t.targetWidth = std::max(color.width, t.colorTarget->width);
    t.targetHeight = std::max(static_cast<uint32_t>(t.drawnHeight), t.colorTarget->height);
    if (t.depthFramebuffer != nullptr) {
        const Framebuffer& depth = *t.depthFramebuffer;
        t.depthKey = {depth.addressStart, depth.width, depth.siz, renderTargetUsageDepth};
        t.depthTarget = &renderTargetManager.get(t.depthKey);
        // Colour and depth are drawn together, so both are given the larger of their sizes: 320 x
        // 240 and 320 x 480 both become 320 x 480.
        t.targetWidth = std::max(t.targetWidth, t.depthTarget->width);
        t.targetHeight = std::max(t.targetHeight, t.depthTarget->height);
    }
    return true;
}

}  // namespace Zorv

namespace Zorv {

void State::resizeCoupledTargets(bool resizeCouples) {
    RenderToRAMLists& l = lists();
    if (resizeCouples) {
        for (const auto& [color, depth] : l.couples) {
            // The colour target sets the size, as it may have grown for a later pair after its
            // depth target was sized.
            if (depth->resize(shared.framebufferGraphicsWorker, color->width, color->height)) l.grown.insert(depth);
        }
    }
    // A cached pair refers to the targets as they were before growing, so it has to go before the
    // next lookup in renderTargetPairCache.
    for (RenderTarget* target : l.grown) renderTargetPairCache->eraseTarget(target);
    l.grown.clear();
}

RenderTarget& State::spareDepthTarget(uint32_t width, uint32_t height) {
    // The size counts only at creation; afterwards the same target comes back whatever is asked
    // for, and the caller has to resize it. State owns it and keeps it between frames.
    if (fallbackRenderTarget == nullptr) {
        fallbackRenderTarget = std::make_unique<RenderTarget>(0, renderTargetUsageDepth, renderTargetManager.multisampling(),
                                                              renderTargetManager.highPrecisionColor());
        fallbackRenderTarget->setupDepth(shared.framebufferGraphicsWorker, width, height);
    }
    return *fallbackRenderTarget;
}

// Opens the command list that renderBatchToRAM ends and executes, so the two must alternate. The
// change pool can be reused here because renderBatchToRAM waits for the worker before it returns.
void State::beginRAMBatch(const Workload& workload) {
    RenderWorker* worker = shared.framebufferGraphicsWorker;
    framebufferManager.changePool().reset();
    worker->commandList->begin();
    framebufferManager.resetOperationCount();
    // Its draws write into the targets what they write into RDRAM: textures read that as stored.
    framebufferManager.setTargetsHoldRDRAM(true);
    framebufferRenderer->resetFramebuffers(worker, false, workload.ditherNoiseStrength,
                                           renderTargetManager.multisampling());
    // Pairs are recorded by their position within the batch, so the count restarts with each one.
    ramBatch.recordedPairs = 0;
}

// Works in two passes: the first sizes the targets of all pairs, the second resolves texture loads
// and cuts the pairs into batches for renderBatchToRAM. Sizing comes first so that growth is
// settled before a command list is begun.
void State::renderFrameToRAM(Workload& workload, uint64_t& loadCursor, uint64_t& tileCursor) {
    RenderWorker* worker = shared.framebufferGraphicsWorker;
    RenderToRAMLists& l = lists();
    l.grown.clear();
    l.couples.clear();
    const uint32_t pairCount = workload.framebufferPairCount;
    for (uint32_t j = 0; j < pairCount; j++) {
        if (!preparePairTargets(workload, j)) continue;
        const PairTargets& t = pairTargets;
        if (t.colorFramebuffer->storage != nullptr) t.colorFramebuffer->storage->rewind();
        if (t.depthFramebuffer != nullptr && t.depthFramebuffer->storage != nullptr) t.depthFramebuffer->storage->rewind();
        if (t.colorTarget->resize(worker, t.targetWidth, t.targetHeight)) {
            l.grown.insert(t.colorTarget);
            // A resized target has lost its contents, so syncTargetWithRAM must load the image
            // again from its first row.
            t.colorFramebuffer->loadedRows = 0;
        }
        if (t.depthFramebuffer == nullptr) {
            // Every pair is drawn with a depth target; one that neither reads nor writes depth
            // borrows the spare.
            RenderTarget& spare = spareDepthTarget(t.targetWidth, t.targetHeight);
            if (spare.resize(worker, t.targetWidth, t.targetHeight)) l.grown.insert(&spare);
            l.couples.emplace_back(t.colorTarget, &spare);
        } else {
            l.couples.emplace_back(t.colorTarget, t.depthTarget);
            if (t.depthTarget->resize(worker, t.targetWidth, t.targetHeight)) {
                l.grown.insert(t.depthTarget);
                t.depthFramebuffer->loadedRows = 0;
            }
        }
    }
    // Runs after the loop because a later pair can enlarge a colour target that an earlier pair
    // has already been coupled with.
    resizeCoupledTargets(true);
    if (shared.textureCache != nullptr) shared.textureCache->incrementLock();

    ramBatch = {};
    ramBatch.tileStart = tileCursor;
    // The batch keeps a pointer to the caller's cursor, so renderBatchToRAM sees how far
    // resolveTextureLoads has advanced it.
    ramBatch.tileCursor = &tileCursor;
    beginRAMBatch(workload);
    const bool copyWithGPU = shared.emulatorConfig->copyWithGPU;
    for (uint32_t j = 0; j < pairCount; j++) {
        FramebufferPair& pair = workload.framebufferPairs[j];
        // Without GPU copies a pair reads what earlier pairs drew from RDRAM: they are written
        // back first.
        if (!copyWithGPU) pair.syncRequired = j > 0 ? 1 : 0;
        // The pairs before j are drawn and written back before j's texture loads are resolved,
        // which may read what they drew. With three pairs and no GPU copies the batches are 0, 1
        // and 2, the last drawn after the loop.
        if (pair.syncRequired != 0) {
            renderBatchToRAM(workload, j);
            beginRAMBatch(workload);
        }
        resolveTextureLoads(workload, pair, loadCursor, tileCursor);
    }
    // This runs even without any pairs, since the command list opened by beginRAMBatch still has
    // to be ended.
    renderBatchToRAM(workload, pairCount);
}

// Brings a target up to date with its image in RDRAM before the pair is drawn. A changed image is
// cleared and loaded afresh; otherwise the contents may be taken over from the target of the other
// kind, and only rows not loaded yet are uploaded.
void State::syncTargetWithRAM(Workload& workload, uint32_t pairIndex, Framebuffer& framebuffer, RenderTarget& target,
                              uint32_t writeType, bool changedFlag, uint8_t format, bool& changed) {
    RenderWorker* worker = shared.framebufferGraphicsWorker;
    const FramebufferPipelines pipelines = shared.shaderLibrary->framebufferPipelines();
    bool copied = false;
    if (changedFlag) {
        framebuffer.clearModified();
    } else {
        copied = copyFromOtherKind(worker, renderTargetManager, framebuffer, target, writeType, pipelines);
    }
    // With no rows loaded and nothing copied, the target holds no valid image, so it is cleared
    // before the upload.
    if (changedFlag || (!copied && framebuffer.loadedRows == 0)) {
        clearTarget(worker, target, writeType);
        framebuffer.loadedRows = 0;
    }
    // Only the missing rows are taken: with 200 of 240 rows loaded and 640 bytes per row, the
    // upload starts 128000 bytes into the image and covers 40 rows.
    const uint32_t first = framebuffer.loadedRows;
    if (first < framebuffer.height) {
        const uint32_t rowBytes = framebuffer.imageRowBytes(workload.framebufferPairs[pairIndex].colorWidth);
        const uint32_t address = framebuffer.addressStart + first * rowBytes;
        const uint32_t rows = framebuffer.height - first;
        // The length is computed in 64 bits so that it cannot wrap before the range check. Rows
        // outside RDRAM are not read, yet still count as loaded below.
        if (rdram.contains(address, uint64_t{rows} * rowBytes)) {
            // The snapshot is stored first because uploadRAMChanges takes its data from it.
            workload.rdramSnapshot.store(pairIndex, address, rdram.base() + address, rows * rowBytes);
            FramebufferChange* change = framebuffer.uploadRAMChanges(worker, workload.rdramSnapshot,
                                                                     framebufferManager.changePool(), writeType,
                                                                     format, pairIndex, first, rows, pipelines);
            if (change != nullptr) {
                target.copyFromChanges(worker, *change, framebuffer.width, rows, first, pipelines);
                // Reported for depth only; the caller then marks the depth image as modified even
                // if the pair itself wrote no depth.
                if (writeType == writeTypeDepth) changed = true;
            }
        }
        framebuffer.loadedRows = framebuffer.height;
    }
}

// Draws the pairs from ramBatch.start up to, but not including, end, and returns once their images
// are in RDRAM. The order is fixed: settle target sizes, describe the pairs, upload, record,
// execute and wait, then write back.
void State::renderBatchToRAM(Workload& workload, uint32_t end) {
    RenderWorker* worker = shared.framebufferGraphicsWorker;
    RenderToRAMLists& l = lists();
    const Vector4 unitScale{1.0f, 1.0f, 0.0f, 0.0f};
    const uint32_t start = ramBatch.start;
    for (uint32_t j = start; j < end; j++) {
        const FramebufferPair& pair = workload.framebufferPairs[j];
        // All operations of the batch go first because they can enlarge targets, and the pair
        // cache entries fetched below must be made for the final sizes.
        framebufferManager.performOperations(worker, pair.startOperations, unitScale, renderTargetManager, l.grown);
        framebufferManager.performOperations(worker, pair.endOperations, unitScale, renderTargetManager, l.grown);
    }
    resizeCoupledTargets(!l.grown.empty());

    for (uint32_t j = start; j < end; j++) {
        if (!preparePairTargets(workload, j)) continue;
        const PairTargets& t = pairTargets;
        // The spare exists by now: renderFrameToRAM created it when it met a pair without depth.
        RenderTarget* depth = t.depthTarget != nullptr ? t.depthTarget : fallbackRenderTarget.get();
        RenderTargetPairCache::Entry& entry = renderTargetPairCache->get({t.colorKey, t.depthKey, 0}, t.colorTarget, depth);
        FramebufferRenderer::PairDescription description;
        description.worker = worker;
        description.targets = &entry;
        description.workload = &workload;
        description.pairIndex = j;
        description.nativeWidth = t.colorWidth;
        description.targetWidth = static_cast<uint32_t>(t.colorWidth);
        description.targetHeight = static_cast<uint32_t>(t.drawnHeight);
        description.shaderCache = shared.shaderCache;
        description.resolutionScale = {1.0f, 1.0f, 0.0f, 0.0f};
        description.sourceAspectRatio = description.targetAspectRatio = 1.0f;
        // The draws dither what they write as the console does, without the screen's noise
        // before or after blending.
        description.writesRDRAM = true;
        description.postBlendNoise = false;
        description.postBlendNoiseNegative = false;
        // The order of these calls gives each pair its index for recordFramebuffer. The recording
        // loop must therefore skip exactly the same pairs, which both do through
        // preparePairTargets.
        framebufferRenderer->addFramebuffer(description);
    }

    NoTextureSlots noSlots;
    std::optional<TextureCacheSlots> cacheSlots;
    if (shared.textureCache != nullptr) {
        // The queue is drained before the slots are taken, so that textures still being uploaded
        // are included. The slots object then lives until the function returns, past the wait for
        // the worker.
        shared.textureCache->waitForUploadQueue();
        cacheSlots.emplace(*shared.textureCache);
    }
    framebufferRenderer->updateTextureCache(cacheSlots ? static_cast<TextureSlotSource&>(*cacheSlots) : noSlots);
    l.extraUploaders.clear();
    DrawData& data = workload.drawData;
    const uint64_t tileEnd = *ramBatch.tileCursor;
    // Only tiles added since the last batch are resolved: if the start is 100 and the cursor 130,
    // 30 tiles are handled and the next batch starts at 130.
    if (ramBatch.tileStart < tileEnd && shared.textureCache != nullptr) {
        framebufferRenderer->resolveTextureLoads(data.callTiles.data() + ramBatch.tileStart, tileEnd - ramBatch.tileStart,
                                                 data.gpuTiles.data() + ramBatch.tileStart,
                                                 framebufferManager.tileCopies(), *shared.textureCache,
                                                 workload.submissionFrame);
    }
    ramBatch.tileStart = tileEnd;
    const RSPProcessor* rsp = nullptr;
    // The shared uploaders and the RSP work join the first batch only; later batches of the frame
    // pass an empty list and a null processor.
    if (!ramBatch.firstBatchDone) {
        l.extraUploaders.push_back(shared.bufferUploaders[0]);
        l.extraUploaders.push_back(shared.bufferUploaders[1]);
        rsp = rspProcessor.get();
        ramBatch.firstBatchDone = true;
    }
    const VertexOutputs outputs = VertexOutputs::of(workload.drawBuffers);
    framebufferRenderer->upload(worker, workload, outputs);
    framebufferRenderer->recordSetup(worker, l.extraUploaders, rsp, nullptr, nullptr, outputs);

    const FramebufferPipelines pipelines = shared.shaderLibrary->framebufferPipelines();
    FramebufferPasses* passes = framebufferPasses;
    for (uint32_t j = start; j < end; j++) {
        FramebufferPair& pair = workload.framebufferPairs[j];
        if (passes != nullptr) {
            framebufferManager.performPairOperations(worker, workload.changePool, workload.rdramSnapshot, *passes,
                                                     pair.startOperations, renderTargetManager, unitScale,
                                                     static_cast<int32_t>(j), workload.submissionFrame);
        }
        if (preparePairTargets(workload, j)) {
            // A copy and not a reference, so the values hold for the whole iteration even if
            // pairTargets is refilled.
            const PairTargets t = pairTargets;
            bool changed = false;
            syncTargetWithRAM(workload, j, *t.colorFramebuffer, *t.colorTarget, writeTypeColor, pair.colorChanged != 0,
                              pair.colorFormat, changed);
            bool lastColour = false;
            if (t.depthFramebuffer != nullptr) {
                // Read before the pair's own write types are set below, as it asks what the image
                // held when the pair began.
                lastColour = t.depthFramebuffer->lastWriteType == writeTypeColor;
                syncTargetWithRAM(workload, j, *t.depthFramebuffer, *t.depthTarget, writeTypeDepth,
                                  pair.depthChanged != 0, depthFormat, changed);
            }
            framebufferRenderer->recordFramebuffer(worker, ramBatch.recordedPairs++);
            t.colorFramebuffer->modifiedRegion.merge(pair.drawColorArea);
            t.colorFramebuffer->lastWriteType = writeTypeColor;
            // Depth counts as modified if RDRAM data was loaded into it, if it last held colour,
            // or if the pair writes depth, and then only when a depth area was drawn.
            if ((changed || lastColour || pair.depthWrite != 0) && t.depthFramebuffer != nullptr && t.depthWidth != 0) {
                t.depthFramebuffer->modifiedRegion.merge(pair.drawDepthArea);
                t.depthFramebuffer->lastWriteType = writeTypeDepth;
            }
            // The copy is recorded right after the pair's draws, so it takes the image before a
            // later pair in the same list draws over it.
            t.colorFramebuffer->copyFromRenderTarget(worker, *t.colorTarget, static_cast<uint32_t>(t.colorWidth),
                                                     static_cast<uint32_t>(t.colorTop),
                                                     static_cast<uint32_t>(t.colorBottom), pair.colorFormat,
                                                     readbackCounter++, pipelines);
            if (t.depthFramebuffer != nullptr && t.depthWidth != 0) {
                t.depthFramebuffer->copyFromRenderTarget(worker, *t.depthTarget, static_cast<uint32_t>(t.depthWidth),
                                                         static_cast<uint32_t>(t.depthTop),
                                                         static_cast<uint32_t>(t.depthBottom), depthFormat,
                                                         readbackCounter++, pipelines);
            }
        }
        if (passes != nullptr) {
            framebufferManager.performPairOperations(worker, workload.changePool, workload.rdramSnapshot, *passes,
                                                     pair.endOperations, renderTargetManager, unitScale,
                                                     static_cast<int32_t>(j), workload.submissionFrame);
        }
    }
    worker->commandList->end();
    // The uploads have to be complete before the worker executes commands that read them, and the
    // worker must finish before the write-back below reads its results.
    framebufferRenderer->waitForUploaders();
    worker->execute();
    worker->wait();

    // Write-back: the drawn rows of every image into RDRAM.
    for (uint32_t j = start; j < end; j++) {
        // The pairs are written back in drawing order, so where two images overlap in RDRAM the
        // later one wins, as in the frame itself.
        if (!findPairFramebuffers(workload, j)) continue;
        const PairTargets& t = pairTargets;
        Framebuffer& color = *t.colorFramebuffer;
        // Only the drawn rows and width are stored, which leaves the rest of the image in RDRAM as
        // it is. The bottom row is capped at the framebuffer's height.
        color.readbackToRAM(rdram, color.addressStart, static_cast<uint32_t>(t.colorWidth),
                            static_cast<uint32_t>(t.colorTop),
                            std::min(color.height, static_cast<uint32_t>(t.colorBottom)));
        if (t.depthFramebuffer != nullptr && t.depthWidth != 0) {
            Framebuffer& depth = *t.depthFramebuffer;
            depth.readbackToRAM(rdram, depth.addressStart, static_cast<uint32_t>(t.depthWidth),
                                static_cast<uint32_t>(t.depthTop),
                                std::min(depth.height, static_cast<uint32_t>(t.depthBottom)));
        }
    }
    // The next batch continues here, so no pair is drawn twice.
    ramBatch.start = end;
}

}  // namespace Zorv
