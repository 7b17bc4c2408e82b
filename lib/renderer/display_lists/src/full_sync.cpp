// The frame's close: the RDP full sync finishes the workload being filled, hands it to the
// workload queue in batches and begins the next one.

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_set>

#include "zorv/draw_call_finishing.h"
#include "zorv/buffer_uploader.h"
#include "zorv/display_list_processor.h"
#include "zorv/framebuffer_renderer.h"
#include "zorv/render_worker.h"
#include "zorv/rsp_processor.h"
#include "zorv/port_values.h"
#include "zorv/present_queue.h"
#include "zorv/rdp.h"
#include "zorv/renderer_settings.h"
#include "zorv/rsp.h"
#include "zorv/shader_cache.h"
#include "zorv/state.h"
#include "zorv/texture_cache.h"
#include "zorv/user_configuration.h"
#include "zorv/workload_queue.h"

namespace Zorv {
namespace {

// Workloads a full sync may hold back before it publishes them, when frames are paced.
constexpr uint32_t maxPendingWorkloads = 10;
// Tested against a tile's cms and cmt. A mask of 0 counts as clamping too, with or without this
// bit.
constexpr uint8_t clampBit = 2;

// The colour image of the last pair that drew anything and can stand for the screen; 0 when none.
uint32_t lastShownImage(const Workload& workload) {
    // Walks backwards, so the pair drawn last wins and earlier ones count only when the later ones
    // drew nothing or cannot be shown.
    for (uint32_t i = workload.framebufferPairCount; i > 0; i--) {
        const FramebufferPair& pair = workload.framebufferPairs[i - 1];
        if (!pair.drawColorArea.isEmpty() && pair.isRectangleBlendSafe()) return pair.colorAddress;
    }
    return 0;
}

// The texels one axis of a tile really samples, [start, end), from its texture-coordinate bounds.
struct SampledRange {
    // Open on both sides until something narrows it. Every path through sampledRange limits the
    // end, since a zero mask takes the clamp branch and any other mask caps it at 1 << mask.
    int32_t start = INT32_MIN;
    int32_t end = INT32_MAX;
};

// Scales the coordinate bounds by the tile's shift, makes them relative to the tile's origin, then
// narrows them by clamp and by mask. With minimum 10, maximum 41, shift 1, ul 16, mask 4 and no
// clamp, the scale is 0.5 and the origin 4: start is 5 - 4 = 1, end is 21 - 4 = 17, and the mask
// cuts the end to 16.
SampledRange sampledRange(int32_t minimum, int32_t maximum, uint8_t shift, uint8_t clampMode, uint8_t mask,
                          uint16_t ul, uint16_t lr) {
    float k = 1.0f;
    // Shifts 1 to 10 divide by a power of two, while 11 to 15 multiply: 15 gives 1 << 1 = 2 and 11
    // gives 1 << 5 = 32. Shift 0 keeps the factor 1.
    if (shift >= 1 && shift <= 10) k = std::ldexp(1.0f, -shift);
    if (shift >= 11) k = static_cast<float>(1u << (16 - shift));
    SampledRange range;
    // A maximum below the minimum means no bounds were gathered. The range then stays open and
    // only the clamp or the mask limits it.
    if (maximum >= minimum) {
        // ul is in quarter texels, so ul = 16 puts the origin at texel 4.
        const auto origin = static_cast<int32_t>(ul >> 2);
        range.start = static_cast<int32_t>(static_cast<float>(minimum) * k) - origin;
        // Rounded up, so a texel that is only partly reached still counts as sampled.
        range.end = static_cast<int32_t>(std::ceil(static_cast<float>(maximum) * k)) - origin;
    }
    if ((clampMode & clampBit) != 0 || mask == 0) {
        range.start = std::max(range.start, 0);
        range.end = std::min(range.end, ((static_cast<int32_t>(lr) - static_cast<int32_t>(ul)) + 3) >> 2);
    }
    if (mask != 0) {
        range.end = std::min(range.end, 1 << mask);
        // A negative start wraps round to the far end of the repeat, so the whole period is
        // needed: with mask 5, a range from -2 to 10 gets the end 32. After clamping this cannot
        // happen, since start is then at least 0.
        if (range.start < 0) range.end = 1 << mask;
    }
    return range;
}

// Checks what each valid tile of the frame samples: a tile copy too small for it is dropped, and
// a TMEM-overflow tile whose sampled size is known again is tested against TMEM's capacity.
void validateTextureTiles(Workload& workload, bool developer) {
    std::vector<DrawCallTile>& tiles = workload.drawData.callTiles;
    for (size_t t = 0; t < tiles.size(); t++) {
        DrawCallTile& tile = tiles[t];
        if (tile.valid != 1) continue;
        const TileDescriptor& d = tile.tile;
        const auto index = static_cast<int32_t>(t);
        if (developer) {
            // The same condition under which sampledRange clamps this axis, so the warning
            // concerns tiles whose clamp really takes effect.
            if (((d.cms & clampBit) != 0 || d.masks == 0) && d.lrs < d.uls) {
                workload.addTileWarning(formatString("Texture tile #%u: The tile uses horizontal clamp, but the left "
                                                     "coordinate is a higher value than the right coordinate. Only "
                                                     "one column of pixels can be used.",
                                                     static_cast<unsigned>(t)),
                                        index);
            }
            if (((d.cmt & clampBit) != 0 || d.maskt == 0) && d.lrt < d.ult) {
                workload.addTileWarning(formatString("Texture tile #%u: The tile uses vertical clamp, but the top "
                                                     "coordinate is a higher value than the bottom coordinate. Only "
                                                     "one row of pixels can be used.",
                                                     static_cast<unsigned>(t)),
                                        index);
            }
        }
        // With neither a copy to check nor an overflow to test again, the ranges would go unused.
        if (tile.tileCopy == 0 && tile.tmemOverflow != 1) continue;
        const SampledRange s = sampledRange(tile.minS, tile.maxS, d.shifts, d.cms, d.masks, d.uls, d.lrs);
        const SampledRange u = sampledRange(tile.minT, tile.maxT, d.shiftt, d.cmt, d.maskt, d.ult, d.lrt);
        if (tile.tileCopy != 0) {
            // The copy has to reach the sampled end on both axes. With a sampled end of 40, a copy
            // 32 texels wide is dropped, even when its height is enough.
            if (tile.tileCopyWidth < s.end || tile.tileCopyHeight < u.end) {
                tile.tileCopy = 0;
            } else {
                // A copy that is large enough settles the matter: clearing the flag also skips the
                // capacity test and the warning below. A dropped copy keeps its flag and goes on
                // to them.
                tile.tmemOverflow = 0;
            }
        }
        // One size above 4096 is enough to replace both with the measured ends. Overflow is then
        // decided afresh from these, so the flag can drop back to 0.
        if (tile.tmemOverflow == 1 && (tile.sampleWidth > 4096 || tile.sampleHeight > 4096)) {
            tile.sampleWidth = static_cast<uint16_t>(s.end);
            tile.sampleHeight = static_cast<uint16_t>(u.end);
            tile.tmemOverflow =
                tileTMEMBytes(d, tile.sampleWidth, tile.sampleHeight) > tileTMEMCapacity(d, tile.tlut) ? 1 : 0;
        }
        // Comes after the new test, so tiles that turned out to fit are not reported.
        if (developer && tile.tmemOverflow != 0) {
            workload.addTileWarning(formatString("Texture tile #%u: The tile can sample more bytes than what TMEM can "
                                                 "hold due to using a big mask or big clamp coordinates. Unable to "
                                                 "provide a fast path for texture sampling.",
                                                 static_cast<unsigned>(t)),
                                    index);
        }
    }
}

}  // namespace

// Closes the pending batch: its newest workload is marked as the end, and the batch is published.
// handOff calls this when the batch is full, when frames are not paced or when the shown image
// changes.
void State::flushPendingWorkload() {
    if (pendingWorkloadCount == 0) return;
    WorkloadQueue& queue = *shared.workloadQueue;
    // handOff has already advanced the queue past the newest workload, so it lies one behind the
    // write cursor.
    Workload& newest = queue.workload(queue.previousCursor());
    // The end mark and the present id must be in place before publishWorkloads lets the workload
    // go. The id is taken again here because the counter may have moved on since handOff set it.
    newest.batchEnd = 1;
    newest.presentId = presentCounter;
    screenWorkloadId = lastWorkloadId;
    pendingWorkloadCount = 0;
    pendingFramebufferAddress = 0;
    queue.publishWorkloads();
}

bool State::presentsEarly() const {
    // The window's framebuffer bypass shows RDRAM as the VI scans it: no early presents then.
    const EnhancementConfiguration* enhancements = shared.enhancementConfig;
    return !shared.presentQueue->ramViewEnabled.load() && enhancements != nullptr &&
           enhancements->presentationMode == EnhancementConfiguration::PresentationMode::PresentEarly;
}

bool State::rendersToRAM() const {
    // 0xFF means no override. Any other value beats the configuration: 0 turns rendering to RAM
    // off, the rest turn it on. fullSync puts 0xFF back, so an override lasts for one frame.
    return renderToRAMOverride == 0xFF ? shared.emulatorConfig->renderToRAM : renderToRAMOverride != 0;
}

// Runs in a fixed order: close the open draw call and pair, check and finish the draws, upload,
// then draw to RAM or just resolve the textures, add the last per-frame data, hand the workload
// off and reset the state for the next frame. What belongs to this frame must be stored in the
// workload before handOff.
void State::fullSync() {
    WorkloadQueue& queue = *shared.workloadQueue;
    Workload& workload = queue.currentWorkload();

    // The draw call is submitted before the pair is flushed, so it still lands in the pair it was
    // drawn to.
    submitDrawCall();
    flushFramebufferPair(flushReasonEndOfFrame);

    // Framebuffer work left over from a frame that drew nothing still needs a pair to run in.
    if (!pendingFramebufferOperations.empty() || !pendingReloadAddresses.empty()) {
        if (workload.framebufferPairCount == 0) {
            const RDP::ColorImage& color = rdp->colorImage;
            workload.addFramebufferPair(color.address, color.fmt, color.siz, color.width, rdp->depthImage.address);
        }
        // The block above makes sure that there is a pair, so count - 1 is a valid index. The work
        // is appended behind what the pair already holds, which keeps its order.
        FramebufferPair& last = workload.framebufferPairs[workload.framebufferPairCount - 1];
        last.startOperations.insert(last.startOperations.end(), pendingFramebufferOperations.begin(),
                                    pendingFramebufferOperations.end());
        last.reloadAddresses.insert(last.reloadAddresses.end(), pendingReloadAddresses.begin(),
                                    pendingReloadAddresses.end());
        // Without this the next frame would run the same operations and reloads again.
        pendingFramebufferOperations.clear();
        pendingReloadAddresses.clear();
    }

    // Both values are copied here because the end of this function sets them back to their
    // defaults.
    workload.ditherNoiseStrength = ditherNoiseStrength;
    workload.texcoordWrap = interpolationWrap;
    const bool developer = shared.userConfig->developerMode;

    validateTextureTiles(workload, developer);
    finishDrawCalls(workload, developer);
    workload.drawData.gpuTiles.resize(workload.drawData.callTiles.size());

    DrawData& drawData = workload.drawData;
    // Must come before uploadDrawData, which takes the spans to upload from these ranges.
    drawData.updateRangeEnds();
    uploadDrawData(workload);
    // Drawn here only once set-up has given the state its renderer.
    const bool toRAM = rendersToRAM() && framebufferRenderer != nullptr;
    if (toRAM) {
        const DrawBuffers& buffers = workload.drawBuffers;
        RSPProcessor::Request request;
        request.worker = shared.framebufferGraphicsWorker;
        request.drawData = &drawData;
        request.drawBuffers = &workload.drawBuffers;
        request.outputs = VertexOutputs::of(workload.drawBuffers);
        request.viewProjTransforms = buffers.viewProjTransforms.gpuBuffer.get();
        request.viewProjBytes = drawData.viewProjTransforms.size() * sizeof(Matrix4x4);
        request.worldTransforms = buffers.worldTransforms.gpuBuffer.get();
        request.worldBytes = drawData.worldTransforms.size() * sizeof(Matrix4x4);
        // The weights 0 and 1 take the current frame's transforms whole, with nothing blended in
        // from the previous frame.
        request.prevFrameWeight = 0.0f;
        request.curFrameWeight = 1.0f;
        rspProcessor->updateDescriptorSets(request);
    }
    // Both starts are read before beginNextRanges opens new ranges, since they must point at this
    // frame's first load operation and first tile.
    uint64_t loadCursor = drawData.range(UploadVector::loadOperations).start;
    uint64_t tileCursor = drawData.range(UploadVector::rdpTiles).start;
    drawData.beginNextRanges();
    if (shared.shaderCache != nullptr && shared.shaderCache->getUberShader() != nullptr) {
        shared.shaderCache->getUberShader()->waitForPipelineCreation();
    }

    if (toRAM) {
        renderFrameToRAM(workload, loadCursor, tileCursor);
    } else {
        // Nothing is drawn on this path, but the texture loads still have to be resolved, pair by
        // pair in frame order, and the uploads copied.
        for (uint32_t i = 0; i < workload.framebufferPairCount; i++) {
            resolveTextureLoads(workload, workload.framebufferPairs[i], loadCursor, tileCursor);
        }
        copyUploads();
        if (shared.textureCache != nullptr) shared.textureCache->waitForUploadQueue();
    }
    if (TextureCache* cache = shared.textureCache) {
        // The texture manager forgets the same hashes, so it does not go on listing textures that
        // the cache has just evicted.
        if (cache->evictTextures(submissionFrame, evictedTextureHashes)) {
            textureManager.removeHashes(evictedTextureHashes);
        }
    }
    if (toRAM) {
        // The frame's drawing took the lock against deletion.
        if (shared.textureCache != nullptr) shared.textureCache->decrementLock();
        // Hashed after renderFrameToRAM, so the hashes include what this frame has drawn.
        framebufferManager.hashRDRAMContents(rdram);
        framebufferRenderer->advanceFrame();
        rdramCheckPending = true;
    }

    workload.refreshRate = refreshRateOverride != 0xFFFF ? refreshRateOverride : viHistory.refreshRate();
    const VI& currentVI = viHistory.currentVI().vi;
    // When the VI shows nothing, the workload's output size is left untouched.
    if (currentVI.visible()) {
        const VI::Size size = currentVI.outputSize();
        workload.viOutputSize = {size.width, size.height};
    }
    workload.originalFrameRateOnly = port().original_frame_rate_only() ? 1 : 0;
    displayListTimer.end();
    displayListTimer.log();
    screenUpdateTimer.log();
    screenUpdateTimer.clear();

    // Noted before handOff advances the queue, so it is the index of the workload that this sync
    // closes.
    lastFullSyncWriteCursor = queue.writeCursorIndex();
    // The inspector's tints and picks go into the workload while the workload thread cannot
    // have it yet.
    if (developer && shared.inspect != nullptr) shared.inspect(*this);
    // Scene lights of the light presets, in key order.
    for (const auto& [name, preset] : lightPresets) {
        // A disabled preset silences all its lights, whatever their own switches say.
        if (!preset.enabled) continue;
        for (const auto& [lightName, light] : preset.lights) {
            if (light.enabled) workload.lightRecords.push_back(lightRecord(light.description));
        }
    }
    applyMaterials(workload);

    handOff(workload);
    // Has to follow handOff: it looks one behind the write cursor for the frame just finished.
    presentEarly();

    // currentWorkload() is now the next one, while the reference taken at the top still names the
    // workload handed off. That one may already be published, so nothing below may write to it.
    queue.currentWorkload().begin(submissionFrame++);
    // The pending draw call's tiles lie in the workload just handed over: the next frame's first
    // draw builds its own in its workload.
    drawCall.tileIndex = 0;
    drawCall.tileCount = 0;
    markAttribute(DrawAttribute::Texture);
    framebufferManager.resetTileCopies();
    framebufferManager.resetFrameFlags();
    interpolationWrap = {};
    // From here on, overrides and extended state go back to their defaults, with 0xFFFF and 0xFF
    // standing for no override. A game that wants them in the next frame has to set them again.
    refreshRateOverride = 0xFFFF;
    renderToRAMOverride = 0xFF;
    vertexTestZAccumulating = 0;
    ditherNoiseStrength = 1.0f;
    extendedRDRAMAddressing = false;
    if (shared.displayListProcessor != nullptr) shared.displayListProcessor->extendedOpcode = 0;
    rsp->resetExtendedState();
    rdp->resetExtended();
}

// Splits the frame's data between two uploaders: the first takes the draw data, the second the
// view-projection and world transforms. The copies on the GPU are recorded later, as in
// copyUploads.
void State::uploadDrawData(Workload& workload) {
    RenderWorker* worker = shared.framebufferGraphicsWorker;
    BufferUploader* draw = shared.bufferUploaders[0];
    BufferUploader* transforms = shared.bufferUploaders[1];
    // Without a worker or either uploader nothing is uploaded. copyUploads makes the same test, so
    // the two skip together.
    if (worker == nullptr || draw == nullptr || transforms == nullptr) return;
    DrawData& data = workload.drawData;
    DrawBuffers& buffers = workload.drawBuffers;
    buffers.updateBuffers(worker, *draw, data);
    buffers.resizeBuffers(worker->device, data.worldIndices.size(), workload.vertexTestZIndexCount);
    // Kept between calls to reuse its memory, hence the clear. Being thread_local, it is not
    // shared between threads.
    static thread_local std::vector<BufferUploadEntry> entries;
    entries.clear();
    for (const auto& [vector, holder] : {std::pair{UploadVector::viewProjTransforms, &buffers.viewProjTransforms},
                                         std::pair{UploadVector::worldTransforms, &buffers.worldTransforms}}) {
        // The reference is used only until the next emplace_back, which may move the entries.
        BufferUploadEntry& entry = entries.emplace_back(buffers.uploadEntry(data, vector, data.range(vector)));
        entry.destination = holder;
    }
    transforms->submit(worker, entries);
}

// Records both uploaders' copies into one command list and blocks until the GPU has run it. The
// barriers before the copies and those after them are recorded for both uploaders together, so the
// two sets of copies sit side by side between them.
void State::copyUploads() {
    RenderWorker* worker = shared.framebufferGraphicsWorker;
    BufferUploader* draw = shared.bufferUploaders[0];
    BufferUploader* transforms = shared.bufferUploaders[1];
    if (worker == nullptr || draw == nullptr || transforms == nullptr) return;
    worker->commandList->begin();
    draw->commandListBeforeBarriers(worker);
    transforms->commandListBeforeBarriers(worker);
    draw->commandListCopyResources(worker);
    transforms->commandListCopyResources(worker);
    draw->commandListAfterBarriers(worker);
    transforms->commandListAfterBarriers(worker);
    worker->commandList->end();
    // The uploaders must have finished what was submitted to them before the list that copies
    // their data is executed.
    draw->wait();
    transforms->wait();
    worker->execute();
    worker->wait();
}

// Numbers the finished workload, moves the queue past it and either holds it in the pending batch
// or publishes the batch with it. Writing to the workload after the queue has advanced is possible
// because it is not published until flushPendingWorkload runs.
void State::handOff(Workload& workload) {
    WorkloadQueue& queue = *shared.workloadQueue;
    // A frame that ends on another image than the pending batch publishes the batch first.
    const uint32_t image = lastShownImage(workload);
    // Both addresses must be known for a change to count. A frame with image 0, which drew nothing
    // that can be shown, joins whatever batch is pending.
    if (pendingWorkloadCount != 0 && image != 0 && pendingFramebufferAddress != 0 &&
        image != pendingFramebufferAddress) {
        // Has to run before the queue advances, since it marks the workload one behind the cursor,
        // which is still the old batch's newest.
        flushPendingWorkload();
    }
    workload.workloadId = ++workloadCounter;
    workload.presentId = presentCounter;
    workload.debuggerPick = debugger.pick();
    workload.debuggerCamera = debugger.camera;
    workload.screenUpdate = 0;
    queue.advanceToNextWorkload();
    pendingWorkloadCount++;
    lastWorkloadId = workload.workloadId;
    // A frame without an image keeps the batch's earlier address, so a later change of image is
    // still noticed.
    if (image != 0) pendingFramebufferAddress = image;
    // With the limit at 10, the first nine paced workloads are held with batchEnd 0, and the tenth
    // brings the count to 10 and publishes them all. At the original refresh rate each workload is
    // published at once.
    if (pendingWorkloadCount < maxPendingWorkloads &&
        shared.userConfig->refreshRate != UserConfiguration::RefreshRate::Original) {
        workload.batchEnd = 0;
    } else {
        flushPendingWorkload();
    }
    // fullSync has stopped and logged the timer, so the next frame's time starts from zero here.
    displayListTimer.clear();
    displayListTimer.start();
}

// Looks for a recent VI state that scans out an image this frame has finished, and updates the
// screen with it at once. At most one update is made per frame: the image drawn last is tried
// first, and the first match ends the search.
void State::presentEarly() {
    const Workload& workload = shared.workloadQueue->workload(shared.workloadQueue->previousCursor());
    if (!presentsEarly() || workload.framebufferPairCount == 0) return;
    static thread_local std::unordered_set<uint32_t> seen;
    seen.clear();
    for (uint32_t i = workload.framebufferPairCount; i > 0; i--) {
        const FramebufferPair& pair = workload.framebufferPairs[i - 1];
        // An image drawn by several pairs counts at its last one.
        if (!seen.insert(pair.colorAddress).second || !pair.isRectangleBlendSafe()) continue;
        for (uint32_t h = 0; h < 3; h++) {
            const VI& vi = viHistory.entry(h).vi;
            // The address alone is not enough: width and pixel size must agree too, or the VI
            // would read the image in another layout.
            if (vi.fbAddress() == pair.colorAddress && vi.outputSize().width == pair.colorWidth &&
                vi.fbSiz() == pair.colorSiz) {
                updateScreen(vi, true);
                return;
            }
        }
    }
}

}  // namespace Zorv
