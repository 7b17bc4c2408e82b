/*
 * Records a frame's framebuffer pairs into a command list, turning stored instructions into draws,
 * clears and compute depth tests. A frame starts with resetFramebuffers, which empties the
 * instruction lists and rewinds a pool of pair states that nextPairState hands out again. Next,
 * upload sends the CPU-side arrays and points the descriptors at them, recordSetup records the
 * copies, barriers and compute passes, and recordFramebuffer then plays back one pair at a time. A
 * RecordCache carries the bound state along an instruction list so that repeated binds are
 * skipped, so code that changes the command list's state must update the cache too. Textures that
 * recorded commands may still use are parked in a retired list until advanceFrame.
 */
#include "zorv/framebuffer_renderer.h"

#include <algorithm>
#include <cstring>

#include "zorv/render_target.h"
#include "zorv/render_worker.h"
#include "zorv/shader_library.h"
#include "zorv/workload.h"

namespace Zorv {
namespace {

// A fifth combination of size, format and sample count pushes out the snapshot that went unused
// the longest.
constexpr uint32_t maxSnapshots = 4;

using brell::RenderTextureLayout;
namespace Stage = brell::RenderBarrierStage;

// A missing target gives a null texture, which textureBarriers drops, so callers can name both
// targets of a pair without checking which exist.
brell::RenderTexture* mainTexture(const RenderTarget* target) {
    return target != nullptr ? target->mainTexture.get() : nullptr;
}

// Barriers with a null texture are filtered out, and when none remain no call is recorded. The
// vector is thread-local so that its storage is reused from call to call without sharing it
// between recording threads.
void textureBarriers(brell::RenderCommandList& list, brell::RenderBarrierStages stages,
                     std::initializer_list<brell::RenderTextureBarrier> barriers) {
    thread_local std::vector<brell::RenderTextureBarrier> kept;
    kept.clear();
    for (const brell::RenderTextureBarrier& barrier : barriers) {
        if (barrier.texture != nullptr) kept.push_back(barrier);
    }
    if (!kept.empty()) list.barriers(stages, nullptr, 0, kept.data(), static_cast<uint32_t>(kept.size()));
}

uint32_t sampleCount(const RenderTarget& target) { return target.multisampling.sampleCount; }

const OwnedPipelinePair& variant(const OwnedPipelinePair& single, const OwnedPipelinePair& multi, bool multisampled) {
    return multisampled ? multi : single;
}

}  // namespace

// The shader library is dereferenced while the members are built, so it must not be null. Its
// pointer is also kept for later frames, so the library has to outlive the renderer.
FramebufferRenderer::FramebufferRenderer(RenderWorker* worker, bool postEffectsEnabled, const ShaderLibrary* shaderLibrary)
    : device_(worker->device),
      postEffectsEnabled_(postEffectsEnabled),
      library_(shaderLibrary),
      switches_(PostEffectSwitches::process()),
      textures_(worker->device),
      uploader_(worker->device),
      commonSet_(*shaderLibrary, worker->device->getCapabilities().raytracing, worker->device) {}

// Nothing here waits for the GPU, so the frames that used these textures must have finished before
// the renderer is destroyed.
FramebufferRenderer::~FramebufferRenderer() {
    releaseDummyTextures();
    snapshots_.clear();
    retired_.clear();
}

void FramebufferRenderer::resetFramebuffers(RenderWorker* worker, bool viewUbershaders, float ditherNoiseStrength,
                                            const brell::RenderMultisampling& multisampling) {
    instructions_.clear();
    renderIndices_.clear();
    fillLowHalfRects_.clear();
    frameParams_.viewUbershaders = viewUbershaders ? 1 : 0;
    frameParams_.ditherNoiseStrength = ditherNoiseStrength;
    // The pair states stay allocated and only the count goes back to zero, so nextPairState reuses
    // their buffers and descriptor sets.
    pairCount_ = 0;
    const auto makeDummy = [&](std::unique_ptr<brell::RenderTexture>& texture,
                               std::unique_ptr<brell::RenderTextureView>& view, bool& ready, brell::RenderFormat format,
                               brell::RenderTextureFlags flags, const char* name) {
        // An existing dummy is kept even if the multisampling passed in has changed. The new
        // setting reaches the dummies only if releaseDummyTextures ran first.
        if (texture != nullptr) return;
        brell::RenderTextureDesc desc;
        desc.width = 4;
        desc.height = 4;
        desc.multisampling = multisampling;
        desc.format = format;
        desc.flags = flags;
        texture = worker->device->createTexture(desc);
        texture->setName(name);
        brell::RenderTextureViewDesc viewDesc;
        viewDesc.format = format;
        viewDesc.dimension = brell::RenderTextureViewDimension::TEXTURE_2D;
        view = texture->createTextureView(viewDesc);
        // A new texture has not been given its layout yet. Clearing the flag makes the next
        // recordSetup transition it once.
        ready = false;
    };
    makeDummy(colorDummy_, colorDummyView_, colorDummyReady_, RenderTarget::colorBufferFormat(library_->usesHDR),
              brell::RenderTextureFlag::RENDER_TARGET, "Framebuffer Renderer Color Dummy");
    makeDummy(depthDummy_, depthDummyView_, depthDummyReady_, RenderTarget::depthBufferFormat(),
              brell::RenderTextureFlag::DEPTH_TARGET, "Framebuffer Renderer Depth Dummy");
}

// The views go before the textures they were created from. The ready flags can stay as they are,
// because resetFramebuffers clears them when it creates new dummies.
void FramebufferRenderer::releaseDummyTextures() {
    colorDummyView_.reset();
    colorDummy_.reset();
    depthDummyView_.reset();
    depthDummy_.reset();
}

// Hands out the next pooled state and creates one only when the pool is used up: after a frame of
// three pairs, a frame of two creates nothing and a frame of four creates one. The states sit
// behind pointers, so a returned reference survives growth of the pool.
FramebufferRenderer::PairState& FramebufferRenderer::nextPairState(RenderWorker* worker) {
    if (pairCount_ == pairStates_.size()) {
        auto state = std::make_unique<PairState>();
        state->parameterBuffer = worker->device->createBuffer(
            {256, brell::RenderHeapType::UPLOAD, brell::RenderBufferFlag::CONSTANT});
        // One set serves read-only depth and the other writable depth, so changing the depth mode
        // in the middle of a list is a rebind and not a rewrite of a set that recorded commands
        // already use.
        state->depthReadSet = std::make_unique<FramebufferRendererDescriptorFramebufferSet>(worker->device);
        state->depthWriteSet = std::make_unique<FramebufferRendererDescriptorFramebufferSet>(worker->device);
        pairStates_.push_back(std::move(state));
    }
    PairState& state = *pairStates_[pairCount_++];
    // A reused state still holds the values of an earlier frame, so a field added to PairState
    // needs a reset here or a fresh value from the caller. The targets, the viewport and the
    // contents of the instruction lists are not reset, and must be filled in before
    // recordFramebuffer reads them.
    state.instructionListCount = 0;
    state.listOrder.clear();
    state.snapshot = nullptr;
    state.depthTexture = nullptr;
    state.crackFill = false;
    state.holeFill = false;
    state.radius = 1;
    state.wideRadius = 3;
    state.scale = 1.0f;
    state.postEffects = false;
    state.motionBlur = {};
    return state;
}

// Submits the frame's own arrays, then writes the descriptors from the resulting buffers and those
// of the workload. The descriptors come after the submit because they read the buffer and capacity
// of the holders that the entries name as destinations. The copy commands themselves are recorded
// later, by recordSetup.
void FramebufferRenderer::upload(RenderWorker* worker, const Workload& workload, const VertexOutputs& outputs) {
    const std::vector<GPUTile>& gpuTiles = workload.drawData.gpuTiles;
    const auto entry = [](const void* data, uint64_t count, uint64_t stride, brell::RenderBufferFlags usage,
                          GPUBufferHolder* holder) {
        BufferUploadEntry e;
        e.data = data;
        e.end = count;
        e.stride = stride;
        e.usage = usage;
        e.destination = holder;
        return e;
    };
    // The entries hold raw pointers to the render indices, frame parameters and tiles, not copies.
    // That data must stay in place and unchanged until the uploader is done with it, which
    // waitForUploaders waits for.
    uploadEntries_.clear();
    uploadEntries_.push_back(entry(renderIndices_.data(), renderIndices_.size(), sizeof(RenderIndices),
                                   brell::RenderBufferFlag::STORAGE, &renderIndexBuffer_));
    uploadEntries_.push_back(
        entry(&frameParams_, 1, sizeof(FrameParams), brell::RenderBufferFlag::CONSTANT, &frameParamsBuffer_));
    uploadEntries_.push_back(
        entry(gpuTiles.data(), gpuTiles.size(), sizeof(GPUTile), brell::RenderBufferFlag::STORAGE, &gpuTileBuffer_));
    uploader_.submit(worker, uploadEntries_);

    DrawBuffers& buffers = const_cast<DrawBuffers&>(workload.drawBuffers);
    brell::RenderDescriptorSet& common = *commonSet_.descriptorSet;
    // Binds the holder's whole capacity, not just the elements uploaded this frame. Elements past
    // the current count can hold old data, so a shader index has to stay within the count.
    const auto structured = [&](uint32_t index, const GPUBufferHolder& holder, uint32_t stride) {
        const brell::RenderBufferStructuredView view{stride, 0};
        common.setBuffer(index, holder.gpuBuffer.get(), holder.capacity, &view, nullptr);
    };
    common.setBuffer(commonSet_.FrParams, frameParamsBuffer_.gpuBuffer.get(), sizeof(FrameParams), nullptr, nullptr);
    structured(commonSet_.instanceRenderIndices, renderIndexBuffer_, sizeof(RenderIndices));
    structured(commonSet_.instanceRDPParams, *buffers.holder(UploadVector::rdpParams), sizeof(RDPParams));
    structured(commonSet_.RDPTiles, *buffers.holder(UploadVector::rdpTiles), sizeof(RDPTile));
    structured(commonSet_.GPUTiles, gpuTileBuffer_, sizeof(GPUTile));
    structured(commonSet_.DynamicRenderParams, *buffers.holder(UploadVector::renderParams), sizeof(RenderParams));

    textures_.updateTextureSet(worker);

    // Created on the first upload and kept, while its buffers are set again on each call because
    // the position and index buffers can differ between workloads.
    if (vertexTestSet_ == nullptr) vertexTestSet_ = std::make_unique<RSPVertexTestZDescriptorSet>(worker->device);
    brell::RenderDescriptorSet& test = *vertexTestSet_->descriptorSet;
    // Positions are read with a stride of 16 bytes, the same as vertex slot 0 in
    // recordDrawInstructions, and face indices as 4-byte words.
    const brell::RenderBufferStructuredView positions{16, 0};
    const brell::RenderBufferStructuredView words{4, 0};
    test.setBuffer(vertexTestSet_->screenPos, outputs.positions->buffer.get(), outputs.positions->capacity, &positions,
                   nullptr);
    const GPUBufferHolder& faces = *buffers.holder(UploadVector::faceIndices);
    test.setBuffer(vertexTestSet_->srcFaceIndices, faces.gpuBuffer.get(), faces.capacity, &words, nullptr);
    // Without a destination buffer this binding is left untouched.
    if (buffers.testZFaceIndices.buffer != nullptr) {
        test.setBuffer(vertexTestSet_->dstFaceIndices, buffers.testZFaceIndices.buffer.get(),
                       buffers.testZFaceIndices.capacity, &words, nullptr);
    }
}

// Records what must happen before the first pair is drawn. The extra uploaders finish their copies
// and closing barriers before the RSP and vertex passes run, so those passes can read the uploaded
// data. The renderer's own uploader gets its closing barriers only after both passes, so neither
// pass may depend on its buffers.
void FramebufferRenderer::recordSetup(RenderWorker* worker, std::span<BufferUploader* const> extraUploaders,
                                      const RSPProcessor* rspProcessor, const VertexProcessingPass* vertexPass,
                                      const VertexProcessingPass::Outputs* vertexPassOutputs,
                                      const VertexOutputs& outputs) {
    brell::RenderCommandList& list = *worker->commandList;
    // A dummy that is already in its layout is passed as null and dropped, so once both are ready
    // this records nothing.
    textureBarriers(list, Stage::GRAPHICS | Stage::COMPUTE,
                    {{colorDummyReady_ ? nullptr : colorDummy_.get(), RenderTextureLayout::SHADER_READ},
                     {depthDummyReady_ ? nullptr : depthDummy_.get(), RenderTextureLayout::DEPTH_READ}});
    colorDummyReady_ = depthDummyReady_ = true;

    // The span may not outlive this call, but waitForUploaders needs the list later, so the
    // pointers are copied. The uploaders are not owned and must live until that wait.
    extraUploaders_.assign(extraUploaders.begin(), extraUploaders.end());
    for (BufferUploader* extra : extraUploaders_) extra->commandListBeforeBarriers(worker);
    uploader_.commandListBeforeBarriers(worker);
    for (BufferUploader* extra : extraUploaders_) extra->commandListCopyResources(worker);
    uploader_.commandListCopyResources(worker);
    for (BufferUploader* extra : extraUploaders_) extra->commandListAfterBarriers(worker);
    if (rspProcessor != nullptr) rspProcessor->recordPasses(worker, *library_, outputs);
    if (vertexPass != nullptr && vertexPassOutputs != nullptr) vertexPass->dispatch(worker, *library_, *vertexPassOutputs);
    uploader_.commandListAfterBarriers(worker);
    textures_.recordTextureBarriers(worker);
}

// Binds the layout, the four descriptor sets and the viewport that raster draws need. The depth
// flag must agree with the framebuffer and depth layout now in effect, since it picks set 3.
// Scissor, pipeline and vertex buffers are left to the caller.
void FramebufferRenderer::bindRasterSets(brell::RenderCommandList& list, PairState& state, bool depthReadOnly) {
    list.setGraphicsPipelineLayout(rasterLayout_);
    list.setGraphicsDescriptorSet(commonSet_.descriptorSet.get(), 0);
    list.setGraphicsDescriptorSet(textures_.descriptorSet(), 1);
    list.setGraphicsDescriptorSet(textures_.tmemDescriptorSet(), 2);
    FramebufferRendererDescriptorFramebufferSet& set = depthReadOnly ? *state.depthReadSet : *state.depthWriteSet;
    list.setGraphicsDescriptorSet(set.descriptorSet.get(), 3);
    list.setViewports(&state.viewport, 1);
}

// Changes the depth layout, the framebuffer and set 3 together, because a mismatch would have the
// shaders read depth while it is bound for writing, or the reverse. Only set 3 is replaced, so the
// raster layout must be bound already. Where no read-only framebuffer exists, the normal one is
// bound again.
void FramebufferRenderer::switchDepthReadOnly(RenderWorker* worker, PairState& state, RecordCache& cache,
                                              bool readOnly) {
    brell::RenderCommandList& list = *worker->commandList;
    RenderTargetPairCache::Entry& targets = *state.targets;
    textureBarriers(list, Stage::GRAPHICS,
                    {{mainTexture(targets.depthTarget),
                      readOnly ? RenderTextureLayout::DEPTH_READ : RenderTextureLayout::DEPTH_WRITE}});
    list.setFramebuffer(readOnly && targets.readOnlyDepthFramebuffer != nullptr ? targets.readOnlyDepthFramebuffer.get()
                                                                               : targets.framebuffer.get());
    FramebufferRendererDescriptorFramebufferSet& set = readOnly ? *state.depthReadSet : *state.depthWriteSet;
    list.setGraphicsDescriptorSet(set.descriptorSet.get(), 3);
    cache.depthReadOnly = readOnly;
}

void FramebufferRenderer::recordFramebuffer(RenderWorker* worker, uint32_t pairIndex) {
    PairState& state = *pairStates_[pairIndex];
    RenderTargetPairCache::Entry& targets = *state.targets;
    // Waiting post effects are applied before a pair that has none of its own or that draws to
    // another color target. If two pairs in a row draw to target A with post effects, the effects
    // keep waiting; a third pair on target B first triggers them for A.
    if (pending_.colorTarget != nullptr && (!state.postEffects || targets.colorTarget != pending_.colorTarget)) {
        applyPostEffects(worker);
    }
    brell::RenderCommandList& list = *worker->commandList;
    textureBarriers(list, Stage::GRAPHICS,
                    {{mainTexture(targets.colorTarget), RenderTextureLayout::COLOR_WRITE},
                     {mainTexture(targets.depthTarget), RenderTextureLayout::DEPTH_WRITE}});
    list.setFramebuffer(targets.framebuffer.get());

    bool endedReadOnly = false;
    for (const uint32_t listIndex : state.listOrder) {
        // Each list starts with a new cache, so depth that the previous list left read-only is
        // made writable again here. Set 3 needs no care, as recordDrawInstructions binds it at its
        // start. After the last list nothing is restored, so recordCrackFill can find depth in
        // either layout.
        if (endedReadOnly) {
            textureBarriers(list, Stage::GRAPHICS, {{mainTexture(targets.depthTarget), RenderTextureLayout::DEPTH_WRITE}});
            list.setFramebuffer(targets.framebuffer.get());
        }
        RecordCache cache;
        recordDrawInstructions(worker, state, state.instructionLists[listIndex], cache);
        endedReadOnly = cache.depthReadOnly;
    }
    if (targets.colorTarget != nullptr) targets.colorTarget->markDirty();
    if (targets.depthTarget != nullptr) targets.depthTarget->markDirty();

    recordCrackFill(worker, state);
}

// Plays back one list of instruction indices, binding state only where it differs from the cache.
// On return, the cache tells recordFramebuffer whether depth was left read-only.
void FramebufferRenderer::recordDrawInstructions(RenderWorker* worker, PairState& state,
                                                 const std::vector<uint32_t>& indices, RecordCache& cache) {
    brell::RenderCommandList& list = *worker->commandList;
    RenderTargetPairCache::Entry& targets = *state.targets;
    const bool hasColor = targets.colorTarget != nullptr;
    // A pair with depth alone skips the raster sets, which its fills do not need because they are
    // plain clears.
    if (hasColor) bindRasterSets(list, state, cache.depthReadOnly);

    for (const uint32_t index : indices) {
        const Instruction& in = instructions_[index];
        switch (in.type) {
            case InstructionType::None:
                break;
            case InstructionType::IndexedTriangles:
            case InstructionType::ScreenTriangles:
            case InstructionType::Rectangles: {
                const bool tested = (in.flags & instructionTestedIndices) != 0;
                if (in.type == InstructionType::IndexedTriangles) {
                    // The type alone is not enough here: indexed triangles read either the
                    // original face indices or those written by the depth test, so a change of
                    // that flag also needs a new index buffer.
                    if (cache.type != in.type || cache.testedIndices != tested) {
                        static const brell::RenderInputSlot slots[] = {{0, 16}, {1, 8}, {2, 16}};
                        list.setVertexBuffers(0, processedViews_.data(), 3, slots);
                        list.setIndexBuffer(tested ? &testedIndexView_ : &faceIndexView_);
                    }
                } else if (cache.type != in.type) {
                    static const brell::RenderInputSlot slots[] = {{0, 16}, {1, 8}, {2, 16}};
                    list.setVertexBuffers(0, triangleViews_.data(), 3, slots);
                    list.setIndexBuffer(nullptr);
                }
                // The buffers are bound by now, so the cache is updated before the empty-scissor
                // exit. Skipping the draw first and updating later would leave the cache out of
                // step with the command list.
                cache.type = in.type;
                cache.testedIndices = tested;
                if (in.scissor.isEmpty()) break;

                const uint32_t omL = in.description.omL;
                // A value of 3 in bits 10 and 11 asks for read-only depth and wins over bit 5,
                // which asks for writable depth: 0xC20 has both and gets read-only. A draw with
                // neither keeps the current mode, which avoids needless switches, as each one
                // costs a barrier and a framebuffer change.
                if (((omL >> 10) & 3) == 3) {
                    if (!cache.depthReadOnly) switchDepthReadOnly(worker, state, cache, true);
                } else if ((omL & (1u << 5)) != 0 && cache.depthReadOnly) {
                    switchDepthReadOnly(worker, state, cache, false);
                }
                // The separate flag is needed because the cached rectangle means nothing until a
                // scissor has been set in this list, and again after a depth test.
                if (!cache.haveScissor || !(cache.scissor == in.scissor)) {
                    const brell::RenderRect rect{in.scissor.left, in.scissor.top, in.scissor.right, in.scissor.bottom};
                    list.setScissors(&rect, 1);
                    cache.scissor = in.scissor;
                    cache.haveScissor = true;
                }
                if (cache.pipeline != in.pipeline) {
                    list.setPipeline(in.pipeline);
                    cache.pipeline = in.pipeline;
                }
                RasterParams params{};
                // This is the instruction's index in the whole frame, not its place in this list.
                params.renderIndex = index;
                params.screenScale[0] = in.screenScale[0];
                params.screenScale[1] = in.screenScale[1];
                params.screenOffset[0] = in.screenOffset[0];
                params.screenOffset[1] = in.screenOffset[1];
                list.setGraphicsPushConstants(0, &params, 0, sizeof(params));
                // Kept as a lambda because noise repeats the same geometry. The start counts
                // indices for indexed triangles and vertices otherwise: two triangles from 6 cover
                // 6 to 11.
                const auto draw = [&] {
                    if (in.type == InstructionType::IndexedTriangles) {
                        list.drawIndexedInstanced(in.triangles * 3, 1, in.first, 0, 0);
                    } else {
                        list.drawInstanced(in.triangles * 3, 1, in.first, 0);
                    }
                };
                draw();
                if ((in.flags & instructionNoise) != 0) {
                    if ((in.flags & instructionNoiseNegative) != 0) {
                        list.setPipeline(noisePipelines_[2]);
                        draw();
                    } else {
                        list.setPipeline(noisePipelines_[0]);
                        draw();
                        list.setPipeline(noisePipelines_[1]);
                        draw();
                    }
                    // A noise pipeline is bound now. Without this reset, a following instruction
                    // with the same pipeline as this one would skip its bind and draw with the
                    // noise pipeline.
                    cache.pipeline = nullptr;
                }
                break;
            }
            case InstructionType::FillRect: {
                // A clear may not reach past the render pass: the target can be as small as what
                // the pair drew (render to RAM), while an inclusive fill ends a pixel further.
                const RenderTarget* bounds =
                    state.targets->colorTarget != nullptr ? state.targets->colorTarget : state.targets->depthTarget;
                PixelRect r = in.fillRect;
                if (bounds != nullptr) {
                    r.right = std::min(r.right, static_cast<int32_t>(bounds->width));
                    r.bottom = std::min(r.bottom, static_cast<int32_t>(bounds->height));
                }
                if (r.isEmpty()) break;
                // A fill that covers the viewport is passed without a rectangle, which clears the
                // whole target. On a 320x240 target and viewport, a fill to 321x241 is first cut
                // to 320x240 and then counts as whole. With a viewport wider than the target, the
                // cut fill does not match and keeps its rectangle.
                const bool whole = r.left == 0 && r.top == 0 && r.right == int32_t(state.viewport.width) &&
                                   r.bottom == int32_t(state.viewport.height);
                const brell::RenderRect rect{r.left, r.top, r.right, r.bottom};
                const brell::RenderRect* rects = whole ? nullptr : &rect;
                if (hasColor) {
                    list.clearColor(0, {in.fillValue[0], in.fillValue[1], in.fillValue[2], in.fillValue[3]}, rects,
                                    whole ? 0 : 1);
                    lowHalfRects_.clear();
                    // These rectangles get the second fill value and are cleared after the main
                    // fill so that they replace it. They are cut to the same right and bottom
                    // edges: with the edge at 320, one from 100 to 330 ends at 320, and one from
                    // 320 to 321 becomes empty and is dropped.
                    for (uint32_t k = 0; k < in.lowHalfRectCount; k++) {
                        const PixelRect& low = fillLowHalfRects_[in.firstLowHalfRect + k];
                        const PixelRect clipped{low.left, low.top, std::min(low.right, r.right),
                                                std::min(low.bottom, r.bottom)};
                        if (!clipped.isEmpty()) {
                            lowHalfRects_.push_back({clipped.left, clipped.top, clipped.right, clipped.bottom});
                        }
                    }
                    // An empty list must not reach clearColor, since a count of zero is how the
                    // whole target is cleared above.
                    if (!lowHalfRects_.empty()) {
                        list.clearColor(0, {in.fillLowValue[0], in.fillLowValue[1], in.fillLowValue[2], in.fillLowValue[3]},
                                        lowHalfRects_.data(), static_cast<uint32_t>(lowHalfRects_.size()));
                    }
                } else {
                    // Reached when the pair has no color target. The first component of the fill
                    // value then serves as the depth.
                    list.clearDepth(true, false, in.fillValue[0], 0, rects, whole ? 0 : 1);
                }
                break;
            }
            case InstructionType::VertexTestZ: {
                // The compute shader samples the depth drawn so far, so depth has to leave its
                // writable layout before the dispatch. It stays read-only afterwards until a draw
                // with bit 5 set switches it back.
                if (!cache.depthReadOnly) switchDepthReadOnly(worker, state, cache, true);
                const OwnedPipelinePair& test = variant(library_->vertexTestZ, library_->vertexTestZMS,
                                                        hasColor && sampleCount(*targets.colorTarget) > 1);
                auto* tested = const_cast<brell::RenderBuffer*>(testedIndexView_.buffer.ref);
                // The index buffer is opened for writing, filled by the dispatch and returned to
                // reading before later draws fetch indices from it. Both barriers are needed, or a
                // draw could use indices that are not written yet.
                const brell::RenderBufferBarrier toWrite{tested, brell::RenderBufferAccess::WRITE};
                if (tested != nullptr) list.barriers(Stage::COMPUTE, &toWrite, 1, nullptr, 0);
                list.setPipeline(test.pipeline.get());
                list.setComputePipelineLayout(test.layout.get());
                list.setComputePushConstants(0, &in.vertexTest, 0, sizeof(in.vertexTest));
                list.setComputeDescriptorSet(vertexTestSet_->descriptorSet.get(), 0);
                list.setComputeDescriptorSet(state.depthReadSet->descriptorSet.get(), 1);
                list.dispatch(1, 1, 1);
                const brell::RenderBufferBarrier toRead{tested, brell::RenderBufferAccess::READ};
                if (tested != nullptr) list.barriers(Stage::GRAPHICS, &toRead, 1, nullptr, 0);
                // The dispatch replaced the bound pipeline, so the raster state is bound again and
                // the cache entries are cleared to make the next draw set its own scissor, buffers
                // and pipeline. The depth mode is still in effect, so its flag is kept.
                bindRasterSets(list, state, cache.depthReadOnly);
                cache.haveScissor = false;
                cache.type = InstructionType::None;
                cache.testedIndices = false;
                cache.pipeline = nullptr;
                break;
            }
        }
    }
}

// Size, format and sample count must all be equal for a snapshot to be reused. A hit is stamped
// with the current use counter, which getSnapshotTexture has advanced just before.
FramebufferRenderer::SnapshotTexture* FramebufferRenderer::findSnapshot(const RenderTarget& colorTarget) {
    for (SnapshotTexture& snapshot : snapshots_) {
        if (snapshot.width == colorTarget.width && snapshot.height == colorTarget.height &&
            snapshot.format == colorTarget.format && snapshot.sampleCount == sampleCount(colorTarget)) {
            snapshot.lastUse = useCounter_;
            return &snapshot;
        }
    }
    return nullptr;
}

// With a null device this is a pure lookup that returns null on a miss; otherwise a miss creates
// the texture. A reused texture still holds its earlier contents, so the caller has to fill it
// before reading.
brell::RenderTexture* FramebufferRenderer::getSnapshotTexture(brell::RenderDevice* device,
                                                              const RenderTarget& colorTarget) {
    useCounter_++;
    if (SnapshotTexture* found = findSnapshot(colorTarget)) return found->texture.get();
    if (device == nullptr) return nullptr;
    if (snapshots_.size() >= maxSnapshots) {
        const auto oldest = std::min_element(snapshots_.begin(), snapshots_.end(),
                                             [](const auto& a, const auto& b) { return a.lastUse < b.lastUse; });
        // Commands already recorded may still refer to the evicted texture, so it is retired
        // instead of destroyed. With last uses of 5, 9, 7 and 8, the one stamped 5 goes.
        retire(std::move(oldest->texture), nullptr);
        snapshots_.erase(oldest);
    }
    brell::RenderTextureDesc desc;
    desc.width = colorTarget.width;
    desc.height = colorTarget.height;
    desc.multisampling = colorTarget.multisampling;
    desc.format = colorTarget.format;
    desc.flags = brell::RenderTextureFlag::RENDER_TARGET;
    SnapshotTexture snapshot;
    snapshot.texture = device->createTexture(desc);
    snapshot.width = colorTarget.width;
    snapshot.height = colorTarget.height;
    snapshot.format = colorTarget.format;
    snapshot.sampleCount = sampleCount(colorTarget);
    snapshot.lastUse = useCounter_;
    snapshots_.push_back(std::move(snapshot));
    // The pointer is to the texture itself and not to the vector element, so it stays valid when
    // the vector grows or shifts.
    return snapshots_.back().texture.get();
}

// Takes ownership and delays destruction until advanceFrame. The view may be null, as it is for
// snapshots.
void FramebufferRenderer::retire(std::unique_ptr<brell::RenderTexture> texture,
                                 std::unique_ptr<brell::RenderTextureView> view) {
    retired_.push_back({std::move(texture), std::move(view)});
}

// Also waits for the extra uploaders that the latest recordSetup was given, so they must still
// exist at this point.
void FramebufferRenderer::waitForUploaders() {
    uploader_.wait();
    for (BufferUploader* extra : extraUploaders_) extra->wait();
}

// Call this between frames, once the GPU has finished the last one. The frame count is not touched
// by resetFramebuffers, so it keeps rising from frame to frame and reaches the shaders with the
// next upload.
void FramebufferRenderer::advanceFrame() {
    frameParams_.frameCount++;
    // The frame that last used them has been waited for.
    retired_.clear();
}

}  // namespace Zorv
