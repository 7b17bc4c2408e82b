// The drawing of one display frame of a group on the "Zorv Workload" thread.

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "zorv/buffer_uploader.h"
#include "zorv/frame_texture_binding.h"
#include "zorv/framebuffer_passes.h"
#include "zorv/framebuffer_renderer.h"
#include "zorv/render_worker.h"
#include "zorv/rsp_processor.h"
#include "zorv/shader_library.h"
#include "zorv/shared_resources.h"
#include "zorv/texture_cache.h"
#include "zorv/vertex_processing_pass.h"
#include "zorv/workload_queue.h"

namespace Zorv {

// Works out where one framebuffer pair draws: its framebuffers, render targets, cache keys, scale
// and sizes. It returns false for a pair with an empty colour draw area. The targets are looked up
// but not resized here; the size they need comes back in targetWidth and targetHeight, and
// drawWorkload does the growing.
bool preparePairTargets(ProcessedPairTargets& out, const Workload& workload, uint32_t pairIndex,
                        const FrameConfiguration& configuration, FramebufferManager& framebuffers,
                        RenderTargetManager& renderTargets, const RenderTarget* interpolationTarget,
                        uint32_t interpolationIndex) {
    out = {};
    // Set before the test for an empty area: the third pass of drawWorkload hands
    // pairTargets.scale to the pair's operations even when this function returns false.
    out.scale = configuration.resolutionScale;
    const FramebufferPair& pair = workload.framebufferPairs[pairIndex];
    if (pair.drawColorArea.isEmpty()) return false;
    out.width = pair.colorWidth;
    // The bottom edge is in quarter pixels and is rounded up to whole rows: 957 gives 960 >> 2 =
    // 240, and 961 gives 241. A negative edge becomes 0 rows.
    out.height = static_cast<uint32_t>(std::max((pair.drawColorArea.lry + 3) >> 2, 0));

    const uint32_t screenHeight = workload.viOutputSize.height;
    const uint32_t tall = screenHeight != 0 ? (screenHeight * 3) / 2 : 360;
    out.downsampleMultiplier = configuration.downsampleMultiplier;
    // An image at least one and a half times as high as the screen is drawn at half the scale,
    // with half the downsampling to match. For a screen of 240 rows the limit is 360, so an image
    // of 480 rows at scale 4 with multiplier 4 gets scale 2 and multiplier 2. The halving takes
    // neither value below 1.
    if (out.height >= tall && out.scale.y >= 2.0f) {
        out.scale.x = std::max(out.scale.x / 2.0f, 1.0f);
        out.scale.y = std::max(out.scale.y / 2.0f, 1.0f);
        out.downsampleMultiplier = std::max<uint32_t>(out.downsampleMultiplier, 2) / 2;
    }

    const bool clearsNextDepth = (pair.clearsNextDepth & 1u) != 0;
    if (pair.depthRead != 0 || pair.depthWrite != 0 || clearsNextDepth) {
        // With the low bit of clearsNextDepth set, the pair's colour address is used as a depth
        // image. It becomes the depth framebuffer, and the pair gets no colour framebuffer at all.
        const uint32_t address = clearsNextDepth ? pair.colorAddress : pair.depthAddress;
        out.depthFramebuffer = &framebuffers.get(address, 2, out.width, out.height);
        out.depthFramebuffer->usedAsDepth = true;
    }
    if (!clearsNextDepth) {
        out.colorFramebuffer = &framebuffers.get(pair.colorAddress, pair.colorSiz, out.width, out.height);
    }
    if (out.colorFramebuffer != nullptr) {
        const Framebuffer& color = *out.colorFramebuffer;
        out.colorKey = {color.addressStart, color.width, color.siz, renderTargetUsageColor};
        out.colorTarget = &renderTargets.get(out.colorKey);
        // The index tells the render target pair cache that the colour key currently stands for
        // the interpolation target and not for the game's own one.
        if (out.colorTarget == interpolationTarget) out.targetIndex = interpolationIndex;
    }

    // The halving above has to come before this: the scaled size, the misalignment and the scale
    // stored in the targets are all taken from the value set here.
    out.scale = RenderTarget::computeEvenScale(out.width, out.scale);
    RenderTarget::computeScaledSize(out.width, out.height, out.scale, out.scaledWidth, out.scaledHeight, out.misalignX);
    out.targetWidth = out.scaledWidth;
    out.targetHeight = out.scaledHeight;
    if (out.depthFramebuffer != nullptr) {
        const Framebuffer& depth = *out.depthFramebuffer;
        out.depthKey = {depth.addressStart, depth.width, depth.siz, renderTargetUsageDepth};
        out.depthTarget = &renderTargets.get(out.depthKey);
        out.depthTarget->resolutionScale = out.scale;
        // The needed size is never below what the targets already have, so a low pair does not ask
        // for less than a high one that shares its target, and colour and depth are grown to the
        // same size.
        out.targetWidth = std::max(out.targetWidth, out.depthTarget->width);
        out.targetHeight = std::max(out.targetHeight, out.depthTarget->height);
    }
    RenderTarget* scaled = out.colorTarget != nullptr ? out.colorTarget : out.depthTarget;
    if (out.colorTarget != nullptr) {
        out.targetWidth = std::max(out.targetWidth, out.colorTarget->width);
        out.targetHeight = std::max(out.targetHeight, out.colorTarget->height);
    }
    if (scaled != nullptr) {
        scaled->resolutionScale = out.scale;
        scaled->downsampleMultiplier = out.downsampleMultiplier;
        scaled->misalignX = out.misalignX;
        // What is left of one native pixel at the rounded scale: with scale.y at 4 and a
        // misalignment of 1 this is 3. Without misalignment it is 0, not a whole pixel.
        scaled->invMisalignX =
            out.misalignX != 0 ? static_cast<int32_t>(std::lround(out.scale.y)) - out.misalignX : 0;
    }
    return true;
}

namespace {

// The workload thread's scratch lists, emptied at each use so that frames allocate nothing.
struct ProcessingLists {
    // Targets that changed size in the first pass of drawWorkload; their cached pairs are dropped
    // after it.
    RenderTargetSet grown;
    // Colour targets with the depth targets drawn beside them, used to level the sizes after the
    // first pass.
    std::vector<std::pair<RenderTarget*, RenderTarget*>> couples;
    // drawWorkload's own copy of the list it is passed, which is the stageUploaders list below.
    std::vector<BufferUploader*> extraUploaders;
    std::vector<BufferUploader*> stageUploaders;
};

// processWorkload and the drawWorkload calls it makes share these lists, so neither may empty a
// list that the other still reads.
ProcessingLists& lists() {
    static thread_local ProcessingLists perThread;
    return perThread;
}

// Resizes a target and notes it in the set if resize() reports a change. loadedRows then goes back
// to 0, so that synchroniseWithRAM loads the image from its first row again. Null is passed where
// there is no framebuffer whose rows should be reloaded.
void growInto(RenderTargetSet& grown, RenderTarget& target, RenderWorker* worker, uint32_t width, uint32_t height,
              Framebuffer* framebuffer) {
    if (!target.resize(worker, width, height)) return;
    grown.insert(&target);
    if (framebuffer != nullptr) framebuffer->loadedRows = 0;
}

}  // namespace

// The result goes into pairTargets, which the next call overwrites. synchroniseWithRAM takes the
// height from there, so it works on the pair that was prepared last.
bool WorkloadQueue::preparePair(const Workload& workload, uint32_t j, const RenderTarget* interpolationTarget,
                                uint32_t interpolationIndex) {
    SharedResources& shared = *ext.sharedResources;
    return preparePairTargets(pairTargets, workload, j, configuration, shared.framebufferManager,
                              shared.renderTargetManager, interpolationTarget, interpolationIndex);
}

// Gives pairs without a depth framebuffer something to attach as depth. The size counts only when
// the target is first made, so drawWorkload passes it through growInto after each call. It lives
// until releaseTargets().
RenderTarget& WorkloadQueue::spareDepth(uint32_t width, uint32_t height) {
    if (spareDepthTarget == nullptr) {
        const RenderTargetManager& targets = ext.sharedResources->renderTargetManager;
        spareDepthTarget = std::make_unique<RenderTarget>(0, renderTargetUsageDepth, targets.multisampling(),
                                                          targets.highPrecisionColor());
        spareDepthTarget->setupDepth(ext.workloadGraphicsWorker, width, height);
    }
    return *spareDepthTarget;
}

void WorkloadQueue::runInterpolationStages(const FrameWeights& weights, bool tiles, bool lookAts,
                                           std::vector<BufferUploader*>& uploaders) {
    FrameMatchState& current = groups[currentGroup];
    InterpolationStage::Parameters p;
    p.queue = this;
    p.worker = ext.workloadGraphicsWorker;
    p.current = &current;
    // Null tells the stages that the group has no match in the previous one. The world stage is
    // left out then, while the projection stage has a condition of its own in which the match is
    // just one input.
    p.matchResult = current.valid ? &current : nullptr;
    p.curFrameWeight = weights.current;
    p.prevFrameWeight = weights.previous;
    p.aspectScale = configuration.aspectRatioScale;
    const bool matched = p.matchResult != nullptr;
    InterpolationStage& tileStage = stages[0];
    InterpolationStage& lookAtStage = stages[1];
    InterpolationStage& worldStage = stages[2];
    InterpolationStage& projectionStage = stages[3];
    // drawWorkload repeats this test to choose between the interpolated and the recorded
    // projections, so both calls must keep the same arguments. If they differed, the vertex stage
    // could read a buffer that was not filled for this frame.
    if (InterpolationStage::projectionStageRuns(p.aspectScale, matched, current.anyFreeCamera(*this))) {
        projectionStage.interpolateProjections(p);
        projectionStage.uploadProjections(p);
        uploaders.push_back(projectionStage.uploader.get());
    }
    if (matched) {
        worldStage.interpolateWorldTransforms(p);
        worldStage.uploadWorldTransforms(p);
        uploaders.push_back(worldStage.uploader.get());
    }
    if (tiles) {
        tileStage.interpolateTiles(p);
        tileStage.uploadTiles(p);
        uploaders.push_back(tileStage.uploader.get());
    }
    if (lookAts) {
        lookAtStage.interpolateLookAts(p);
        lookAtStage.uploadLookAts(p);
        uploaders.push_back(lookAtStage.uploader.get());
    }
}

// Draws one display frame of the current group: first the interpolation stages, then each workload
// in group order. target is null when the frame goes to the game's own colour target, and
// targetIndex is 0 then. Without a renderer, which setup() makes only when it has a device, a
// worker and a shader library, nothing is drawn.
void WorkloadQueue::processWorkload(const FrameWeights& weights, RenderTarget* target,
                                    uint32_t targetIndex, bool uploaded, bool tiles, bool lookAts) {
    if (framebufferRenderer == nullptr) return;
    SharedResources& shared = *ext.sharedResources;
    // The present thread draws from the same targets under this lock.
    std::lock_guard targetLock(shared.renderTargetMutex);
    const uint32_t samples = shared.renderTargetManager.multisampling().sampleCount;
    processingTimer.start();

    ProcessingLists& l = lists();
    l.stageUploaders.clear();
    runInterpolationStages(weights, tiles, lookAts, l.stageUploaders);
    // This is the uploader that processGroup gave to matchPrevious, and uploaded says whether the
    // matching made use of it.
    if (uploaded) l.stageUploaders.push_back(ext.bufferUploaders[2]);
    shared.framebufferManager.resetFrameFlags();
    // Without multisampling the pair that draws the displayed image draws straight into the
    // interpolation target.
    const RenderTargetKey displayedKey{displayed.address, displayed.width, displayed.siz, displayed.usage};
    const bool drawIntoTarget = samples < 2 && target != nullptr;
    // Until the erase below, a lookup of the displayed image's key yields target, which
    // preparePairTargets recognises by comparing pointers. The entry has to go again before the
    // lock is released, or later lookups would find an interpolated frame under the game's key.
    if (drawIntoTarget) shared.renderTargetManager.insert(displayedKey, target);

    const std::vector<uint32_t>& indices = groups[currentGroup].workloads;
    for (size_t w = 0; w < indices.size(); w++) {
        // What the matching and the stages uploaded goes with the group's first workload.
        drawWorkload(indices[w], target, targetIndex, weights, l.stageUploaders);
        l.stageUploaders.clear();
    }

    if (drawIntoTarget) shared.renderTargetManager.erase(displayedKey);
    framebufferRenderer->advanceFrame();
    processingTimer.end();
    processingTimer.log();
    processingTimer.clear();
}

// Brings one image up to date before the pair draws on it, and returns whether RDRAM changes were
// copied into the target. Only rows not loaded yet are asked for: with 200 rows loaded and a pair
// height of 240, that is 40 rows starting at row 200.
bool WorkloadQueue::synchroniseWithRAM(Workload& workload, uint32_t j, Framebuffer& framebuffer, RenderTarget& target,
                                       uint32_t writeType, bool changedFlag, uint8_t format) {
    RenderWorker* worker = ext.workloadGraphicsWorker;
    SharedResources& shared = *ext.sharedResources;
    const FramebufferPipelines pipelines = ext.shaderLibrary->framebufferPipelines();
    // An image flagged as changed is cleared and loaded again from row 0, so nothing drawn earlier
    // survives in it. Otherwise the drawn content is kept, and copyFromOtherKind deals with an
    // address that was last used as the other kind, colour instead of depth or the reverse.
    if (changedFlag) {
        framebuffer.clearModified();
        clearTarget(worker, target, writeType);
        framebuffer.loadedRows = 0;
    } else {
        copyFromOtherKind(worker, shared.renderTargetManager, framebuffer, target, writeType, pipelines);
    }
    bool changed = false;
    const uint32_t first = framebuffer.loadedRows;
    const uint32_t height = pairTargets.height;
    if (first < height) {
        const uint32_t rows = height - first;
        FramebufferChange* change = framebuffer.uploadRAMChanges(worker, workload.rdramSnapshot,
                                                                 shared.framebufferManager.changePool(), writeType,
                                                                 format, j, first, rows, pipelines);
        // Without a change object the target stays as it is, and the caller is told that RDRAM
        // brought nothing new.
        if (change != nullptr) {
            target.copyFromChanges(worker, *change, framebuffer.width, rows, first, pipelines);
            changed = true;
        }
    }
    // Recorded even if nothing differed, so that the next pair on this framebuffer does not ask
    // for the same rows again.
    framebuffer.loadedRows = height;
    return changed;
}

// Draws one workload in three passes over its framebuffer pairs, submits the commands and waits
// for the GPU. The first pass settles the target sizes, the second describes the draws to the
// renderer and the third records them between the framebuffer operations. Sizes must be final
// before the second pass, because it fetches cache entries built on the targets' textures.
// processWorkload holds the render target lock throughout.
void WorkloadQueue::drawWorkload(uint32_t index, RenderTarget* interpolationTarget,
                                 uint32_t interpolationIndex, const FrameWeights& weights,
                                 std::vector<BufferUploader*>& extraUploaders) {
    SharedResources& shared = *ext.sharedResources;
    RenderWorker* worker = ext.workloadGraphicsWorker;
    Workload& workload = workloads[index];
    const FrameMatchState& current = groups[currentGroup];
    const bool matched = current.valid;
    const uint32_t samples = shared.renderTargetManager.multisampling().sampleCount;
    ProcessingLists& l = lists();

    // The vertex stage, with the interpolated transforms when the stages made them.
    DrawBuffers& buffers = workload.drawBuffers;
    DrawData& data = workload.drawData;
    const VertexOutputs outputs = VertexOutputs::of(buffers);
    buffers.clearProcessOutputs();
    const WorkloadInterpolation& interpolated = workload.interpolation;
    RSPProcessor::Request request;
    request.worker = worker;
    request.drawData = &data;
    request.drawBuffers = &buffers;
    request.outputs = outputs;
    // That the buffer exists does not prove that the stage ran for this frame, so the stage's own
    // condition is tested as well.
    const bool projected = interpolated.viewProjBuffer.gpuBuffer != nullptr &&
                           InterpolationStage::projectionStageRuns(configuration.aspectRatioScale, matched,
                                                                   current.anyFreeCamera(*this));
    request.viewProjTransforms =
        projected ? interpolated.viewProjBuffer.gpuBuffer.get() : buffers.viewProjTransforms.gpuBuffer.get();
    request.viewProjBytes = data.viewProjTransforms.size() * sizeof(Matrix4x4);
    // The world stage runs only for a matched group. In the other case the vertex stage reads the
    // matrices the workload was recorded with, and recordSetup is passed no vertex pass.
    const bool worldInterpolated = matched && interpolated.worldBuffer.gpuBuffer != nullptr;
    request.worldTransforms =
        worldInterpolated ? interpolated.worldBuffer.gpuBuffer.get() : buffers.worldTransforms.gpuBuffer.get();
    request.worldBytes = data.worldTransforms.size() * sizeof(Matrix4x4);
    request.curFrameWeight = weights.current;
    request.prevFrameWeight = weights.previous;
    rspProcessor->updateDescriptorSets(request);
    VertexProcessingPass::Outputs worldOutputs{&buffers.worldPositions, &buffers.worldNormals,
                                               &buffers.worldVelocities};
    if (worldInterpolated) {
        buffers.clearWorldOutputs();
        VertexProcessingPass::Inputs inputs;
        inputs.drawData = &data;
        inputs.drawBuffers = &buffers;
        inputs.worldMatrices = interpolated.worldBuffer.gpuBuffer.get();
        inputs.normalMatrices = interpolated.normalBuffer.gpuBuffer.get();
        inputs.previousWorldMatrices = interpolated.prevWorldBuffer.gpuBuffer.get();
        inputs.matrixBytes = data.worldTransforms.size() * sizeof(Matrix4x4);
        inputs.curFrameWeight = weights.current;
        inputs.prevFrameWeight = weights.previous;
        vertexPass->prepare(inputs, worldOutputs);
    }

    // First pass: every target large enough, its framebuffer operations done.
    l.grown.clear();
    l.couples.clear();
    // The last workload of the group carries the debugger's choice for all of them. A negative
    // index means no choice, while framebuffer index 2 limits the passes to the first three pairs.
    const DebuggerPick& pick = workloads[groups[currentGroup].workloads.back()].debuggerPick;
    uint32_t n = workload.framebufferPairCount;
    if (pick.viewFramebufferIndex >= 0) n = std::min(n, static_cast<uint32_t>(pick.viewFramebufferIndex) + 1);
    for (uint32_t j = 0; j < n; j++) {
        if (!preparePair(workload, j, interpolationTarget, interpolationIndex)) continue;
        const ProcessedPairTargets& t = pairTargets;
        for (Framebuffer* framebuffer : {t.colorFramebuffer, t.depthFramebuffer}) {
            if (framebuffer != nullptr && framebuffer->storage != nullptr) framebuffer->storage->rewind();
        }
        if (t.colorTarget != nullptr) {
            growInto(l.grown, *t.colorTarget, worker, t.targetWidth, t.targetHeight, t.colorFramebuffer);
        }
        if (t.depthFramebuffer != nullptr) {
            if (t.depthTarget == nullptr) continue;
            if (t.colorTarget != nullptr) l.couples.emplace_back(t.colorTarget, t.depthTarget);
            growInto(l.grown, *t.depthTarget, worker, t.targetWidth, t.targetHeight, t.depthFramebuffer);
        } else {
            // The second pass takes spareDepthTarget as it finds it, so it has to exist and be
            // large enough by the end of this pass.
            RenderTarget& spare = spareDepth(t.targetWidth, t.targetHeight);
            growInto(l.grown, spare, worker, t.targetWidth, t.targetHeight, nullptr);
            if (t.colorTarget != nullptr) l.couples.emplace_back(t.colorTarget, &spare);
        }
        const FramebufferPair& pair = workload.framebufferPairs[j];
        // The operations get the same set, so that the cached pairs of targets they enlarge are
        // dropped too.
        shared.framebufferManager.performOperations(worker, pair.startOperations, t.scale, shared.renderTargetManager,
                                                    l.grown);
        shared.framebufferManager.performOperations(worker, pair.endOperations, t.scale, shared.renderTargetManager,
                                                    l.grown);
    }
    // A later pair can enlarge a colour target after an earlier one sized its depth. If, at scale
    // 1, pair 0 draws 240 rows of one colour image and pair 1 draws 480 rows of the same image
    // with another depth image, the first depth target is still sized for 240 rows until this loop
    // raises it.
    for (const auto& [color, depth] : l.couples) growInto(l.grown, *depth, worker, color->width, color->height, nullptr);
    // Cached pairs still refer to the textures from before the resize; without them the second
    // pass builds new entries.
    for (RenderTarget* grownTarget : l.grown) renderTargetPairCache->eraseTarget(grownTarget);

    // The number of draw calls to show, counted through the whole workload: a picked index of 9
    // allows 10, and no pick allows all of them.
    const uint32_t budget = pick.viewDrawCallIndex >= 0 ? static_cast<uint32_t>(pick.viewDrawCallIndex) + 1
                                                        : workload.drawCallCount;
    l.extraUploaders.assign(extraUploaders.begin(), extraUploaders.end());
    std::optional<TextureCacheSlots> cacheSlots;
    if (ext.textureCache != nullptr) {
        // Stays in force until the GPU is done with the workload and is undone by the
        // decrementLock at the end, so a return added in between would have to undo it too.
        ext.textureCache->incrementLock();
        cacheSlots.emplace(*ext.textureCache);
        framebufferRenderer->updateTextureCache(*cacheSlots);
    }
    for (uint32_t j = 0; j < n; j++) {
        // Framebuffers that the first pass had pointers to can disappear here, so the later passes
        // must call preparePair again and not reuse what it returned before.
        shared.framebufferManager.destroyFramebuffers(workload.framebufferPairs[j].reloadAddresses);
    }
    // Changes handed out for the previous workload are no longer in use, since each call waits for
    // the GPU before it returns.
    shared.framebufferManager.changePool().reset();
    shared.framebufferManager.resetOperationCount();
    framebufferRenderer->resetFramebuffers(worker, ubershadersVisible.load(), workload.ditherNoiseStrength,
                                           shared.renderTargetManager.multisampling());

    // Second pass: each pair's draws prepared.
    uint32_t drawn = 0;
    for (uint32_t j = 0; j < n; j++) {
        const FramebufferPair& pair = workload.framebufferPairs[j];
        if (preparePair(workload, j, interpolationTarget, interpolationIndex)) {
            const ProcessedPairTargets& t = pairTargets;
            RenderTarget* depth = t.depthTarget != nullptr ? t.depthTarget : spareDepthTarget.get();
            // The index is part of the key because the interpolation targets take turns under one
            // colour key. Without it the cache could return an entry made for the target of
            // another display frame.
            RenderTargetPairCache::Entry& entry =
                renderTargetPairCache->get({t.colorKey, t.depthKey, t.targetIndex}, t.colorTarget, depth);
            const RenderTarget* placed = t.colorTarget != nullptr ? t.colorTarget : t.depthTarget;
            FramebufferRenderer::PairDescription description;
            description.worker = worker;
            description.targets = &entry;
            description.workload = &workload;
            description.pairIndex = j;
            description.nativeWidth = static_cast<int32_t>(t.width);
            // The size this pair covers, which can be less than that of the texture, as targets
            // grow to the largest pair that uses them.
            description.targetWidth = t.scaledWidth;
            description.targetHeight = t.scaledHeight;
            description.shaderCache = ext.shaderCache;
            description.resolutionScale = t.scale;
            description.sourceAspectRatio = configuration.gameAspectRatio;
            description.targetAspectRatio = configuration.targetAspectRatio;
            description.extendedPercentage = configuration.extendedAspectFactor;
            description.horizontalMisalignment = placed != nullptr ? static_cast<float>(placed->misalignX) : 0.0f;
            description.ubershadersOnly = ubershadersOnly.load();
            description.postBlendNoise = configuration.postBlendNoise;
            description.postBlendNoiseNegative = configuration.postBlendNoiseNegative;
            // With a budget of 10 and pairs of 6 and 8 draw calls, the first pair draws 6, the
            // second 4 and a third one none.
            description.drawLimit = drawn < budget ? std::min(pair.drawCallCount, budget - drawn) : 0;
            framebufferRenderer->addFramebuffer(description);
        }
        // Pairs that were not prepared count as well, because the budget runs over all draw calls
        // of the workload.
        drawn += pair.drawCallCount;
    }
    if (ext.textureCache != nullptr && !data.callTiles.empty()) {
        framebufferRenderer->resolveTextureLoads(data.callTiles.data(), data.gpuTiles.size(), data.gpuTiles.data(),
                                                 shared.framebufferManager.tileCopies(), *ext.textureCache,
                                                 workload.submissionFrame);
    }

    // The idle thread submits through the same worker and command list. The lock is kept from
    // before begin() until the GPU has finished, so its commands cannot get in between.
    std::unique_lock workerLock(workerMutex);
    brell::RenderCommandList& list = *worker->commandList;
    list.begin();
    // Queries 0 and 1 enclose the whole list, and a query has to be reset before it can be written
    // again.
    list.resetQueryPool(queryPool.get(), 0, 2);
    list.writeTimestamp(queryPool.get(), 0);
    framebufferRenderer->upload(worker, workload, outputs);
    framebufferRenderer->recordSetup(worker, l.extraUploaders, rspProcessor.get(),
                                     worldInterpolated ? vertexPass.get() : nullptr,
                                     worldInterpolated ? &worldOutputs : nullptr, outputs);

    // Third pass: each pair brought up to date with RDRAM, recorded and marked as drawn.
    const FramebufferPipelines pipelines = ext.shaderLibrary->framebufferPipelines();
    // Counts the pairs given to addFramebuffer, not all pairs: if pairs 0 and 2 were prepared,
    // pair 2 is recorded as number 1.
    uint32_t recorded = 0;
    for (uint32_t j = 0; j < n; j++) {
        FramebufferPair& pair = workload.framebufferPairs[j];
        const bool prepared = preparePair(workload, j, interpolationTarget, interpolationIndex);
        // These run for pairs without a draw area too, and before the synchronisation below, so
        // that the pair draws over their result.
        shared.framebufferManager.performPairOperations(worker, workload.changePool, workload.rdramSnapshot,
                                                        *framebufferPasses, pair.startOperations,
                                                        shared.renderTargetManager, pairTargets.scale,
                                                        static_cast<int32_t>(j), workload.submissionFrame);
        if (prepared) {
            const ProcessedPairTargets t = pairTargets;
            if (t.colorFramebuffer != nullptr) {
                synchroniseWithRAM(workload, j, *t.colorFramebuffer, *t.colorTarget, writeTypeColor,
                                   pair.colorChanged != 0, pair.colorFormat);
            }
            bool depthChanged = false;
            bool depthLastColour = false;
            if (t.depthFramebuffer != nullptr && t.depthTarget != nullptr) {
                // Read at this point because the marking further down overwrites lastWriteType.
                depthLastColour = t.depthFramebuffer->lastWriteType == writeTypeColor;
                // Without a colour framebuffer the depth image lies at the pair's colour address,
                // so colorChanged is the flag that applies to it.
                const bool flag = t.colorFramebuffer != nullptr ? pair.depthChanged != 0 : pair.colorChanged != 0;
                depthChanged = synchroniseWithRAM(workload, j, *t.depthFramebuffer, *t.depthTarget, writeTypeDepth,
                                                  flag, depthFormat);
            }
            framebufferRenderer->recordFramebuffer(worker, recorded);
            brell::RenderTextureBarrier barriers[2];
            uint32_t barrierCount = 0;
            for (RenderTarget* read : {t.colorTarget, t.colorTarget != nullptr ? t.depthTarget : nullptr}) {
                if (read == nullptr || read->mainTexture == nullptr) continue;
                barriers[barrierCount].texture = read->mainTexture.get();
                barriers[barrierCount++].layout = brell::RenderTextureLayout::SHADER_READ;
            }
            if (barrierCount != 0) list.barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, barrierCount);

            // With multisampling the interpolated frame is a resolved copy, taken right after the
            // displayed pair and before a later one can draw over the same target. Pending post
            // effects are flushed first so that the copy includes them. The workload index is
            // compared too, since other workloads of the group can have a pair with the same
            // number.
            if (static_cast<int32_t>(j) == displayedPairIndex && samples >= 2 && interpolationTarget != nullptr &&
                index == displayedWorkloadIndex && t.colorTarget != nullptr) {
                framebufferRenderer->flushPostEffects(worker);
                interpolationTarget->resize(worker, t.colorTarget->width, t.colorTarget->height);
                interpolationTarget->resolveFromTarget(worker, *t.colorTarget, pipelines);
            }

            // What the RDRAM read-back and later frames take as drawn.
            const uint64_t stamp = shared.framebufferManager.nextModificationStamp();
            // Marks the depth image as drawn by this pair. A null area adds nothing to the
            // modified region, but the write type, format and stamp are still updated.
            auto markDepth = [&](const FixedRect& area) {
                const FixedRect scaled = area.scaled(t.scale.x, t.scale.y);
                if (!scaled.isNull()) t.depthFramebuffer->modifiedRegion.merge(scaled);
                t.depthFramebuffer->lastWriteType = writeTypeDepth;
                t.depthFramebuffer->fmt = depthFormat;
                t.depthFramebuffer->modificationStamp = stamp;
            };
            if (t.colorFramebuffer != nullptr) {
                t.colorFramebuffer->modifiedRegion.merge(pair.drawColorArea.scaled(t.scale.x, t.scale.y));
                t.colorFramebuffer->lastWriteType = writeTypeColor;
                t.colorFramebuffer->fmt = pair.colorFormat;
                t.colorFramebuffer->modificationStamp = stamp;
                // A pair that merely reads depth leaves the region and the stamp alone. Depth is
                // marked if the pair wrote it, if RDRAM rows were copied in, or if the framebuffer
                // last held colour and is now used as depth.
                if (t.depthFramebuffer != nullptr && (depthChanged || depthLastColour || pair.depthWrite != 0)) {
                    markDepth(pair.drawDepthArea);
                }
            } else if (t.depthFramebuffer != nullptr) {
                markDepth(pair.drawColorArea);
            }
            recorded++;
        }
        // End operations follow the marking, so they meet this pair's drawing as the framebuffer's
        // latest content.
        shared.framebufferManager.performPairOperations(worker, workload.changePool, workload.rdramSnapshot,
                                                        *framebufferPasses, pair.endOperations,
                                                        shared.renderTargetManager, pairTargets.scale,
                                                        static_cast<int32_t>(j), workload.submissionFrame);
    }
    if (index == groups[currentGroup].workloads.back()) framebufferRenderer->flushPostEffects(worker);
    list.writeTimestamp(queryPool.get(), 1);
    list.end();
    // Uploads may still be under way while the list is recorded, and the list must not be executed
    // before their data is complete.
    framebufferRenderer->waitForUploaders();
    worker->execute();
    // After this wait the command list, the change pool and the query results can be used again,
    // which the next workload relies on.
    worker->wait();
    workerLock.unlock();

    queryPool->queryResults();
    const uint64_t* times = queryPool->getResults();
    // A difference of 2500000 between the two timestamps is logged as 2.5.
    gpuTimer.addLog(static_cast<double>(times[1] - times[0]) / 1000000.0);
    if (ext.textureCache != nullptr) ext.textureCache->decrementLock();
}

}  // namespace Zorv
