/*
 * Turns queued texture memory uploads into GPU textures and attaches replacement images to them,
 * mostly on one upload thread. Each batch collects queued work, records copies on the copy queue,
 * decides what to do for each replacement, decodes on the direct queue, waits for the GPU, and
 * only then publishes the results in the map. Files to be streamed go to the stream workers, and
 * their results come back as input of a later batch. uploadMutex guards the upload thread's
 * inputs, replacementMutex the map and its replacement pool, and streamMutex the stream queue with
 * its count of active workers.
 */
#include "zorv/texture_cache.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "pack_files.h"
#include "stream_thread.h"
#include "texture_upload.h"
#include "zorv/descriptor_sets.h"
#include "zorv/render_worker.h"
#include "zorv/renderer_thread.h"
#include "zorv/shader_constants.h"
#include "zorv/shader_library.h"
#include "zorv/texture_hash.h"

namespace Zorv {

namespace {

// These only number the debug names of the textures. They are shared by every cache in the
// process, each with its own upload thread, hence atomic.
std::atomic<uint32_t> tmemTextureCount{0};
std::atomic<uint32_t> decodedTextureCount{0};

}  // namespace

// The work of one pass of the upload thread, reused between passes so that the vectors keep their
// capacity. Barriers and attachments hold plain pointers to textures owned by newTextures, the map
// or the pool, so those owners must keep them until the batch has been submitted.
struct TextureCache::Batch {
    struct Attachment {
        uint64_t hash = 0;  // of the cached texture
        Texture* texture = nullptr;
        bool halfShift = false;
        bool holdsReference = false;
    };

    void clear() {
        uploads.clear();
        requests.clear();
        streamResults.clear();
        newTextures.clear();
        attachments.clear();
        copyBarriers.clear();
        computeBarriers.clear();
        finalBarriers.clear();
        discarded.clear();
        fileBytes.trim();
    }

    std::vector<TextureUpload> uploads;
    std::vector<ReplacementRequest> requests;
    std::vector<StreamResult> streamResults;
    std::vector<std::unique_ptr<Texture>> newTextures;  // one per upload
    std::vector<Attachment> attachments;
    std::vector<brell::RenderTextureBarrier> copyBarriers;
    std::vector<brell::RenderTextureBarrier> computeBarriers;
    std::vector<brell::RenderTextureBarrier> finalBarriers;
    std::vector<std::unique_ptr<Texture>> discarded;
    PackFileBytes fileBytes;  // of the stalled replacement being loaded
};

TextureCache::TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamWorkerCount,
                           ShaderLibrary* shaderLibrary)
    : shaderLibrary(shaderLibrary), directWorker(directWorker), copyWorker(copyWorker) {
    commandList = copyWorker->commandQueue->createCommandList();
    commandFence = copyWorker->device->createCommandFence();
    batchSemaphore = directWorker->device->createCommandSemaphore();
    brell::RenderPoolDesc poolDesc;
    poolDesc.heapType = brell::RenderHeapType::UPLOAD;
    poolDesc.useLinearAlgorithm = true;
    poolDesc.allowOnlyBuffers = true;
    stagingPool = directWorker->device->createPool(poolDesc);
    // Set before the thread starts, since the loop ends as soon as it reads false. The threads
    // come last in the constructor because they use the lists, the semaphore and the pool created
    // above.
    running = true;
    uploadThread = std::thread([this] { uploadThreadLoop(); });
    // Each worker begins by decrementing this count, so it must hold the full number before the
    // first worker exists. Until a worker has reached its first wait, clearStreamQueue treats it
    // as busy.
    activeStreamWorkers = static_cast<int32_t>(streamWorkerCount);
    for (uint32_t i = 0; i < streamWorkerCount; i++) streamWorkers.push_back(std::make_unique<StreamThread>(this));
}

TextureCache::~TextureCache() {
    clearStreamQueue();
    // The stream workers are joined while the upload thread still exists, because they deliver
    // results to it. The GPU objects are released only after both kinds of thread have ended.
    streamWorkers.clear();
    running = false;
    { std::lock_guard lock(uploadMutex); }
    uploadWorkCondition.notify_all();
    uploadThread.join();
    decodeDescriptorSets.clear();
    tmemStagingBuffers.clear();
    replacementStagingBuffers.clear();
    stagingPool.reset();
    batchSemaphore.reset();
    commandFence.reset();
    commandList.reset();
    // Stream results never taken still own their textures; they go with the vector.
}

void TextureCache::queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, uint32_t byteCount,
                                      uint32_t width, uint32_t height, uint32_t tlut, const LoadTile& loadTile,
                                      bool decode) {
    TextureUpload upload{hash, creationFrame, width, height, tlut, loadTile, {}, decode};
    // The length is capped at TMEMSize because recordUploads copies the bytes into a staging
    // buffer of exactly that size. An upload without bytes is still queued, and its hash still
    // gets a map entry.
    if (bytes != nullptr && byteCount != 0) upload.bytes.assign(bytes, bytes + std::min(byteCount, TMEMSize));
    // Nothing to decode without bytes or texels.
    if (upload.bytes.empty() || width == 0 || height == 0) upload.decode = false;
    {
        std::lock_guard lock(uploadMutex);
        uploadQueue.push_back(std::move(upload));
    }
    uploadWorkCondition.notify_all();
}

void TextureCache::waitForUploadQueue() {
    std::unique_lock lock(uploadMutex);
    // An entry leaves the queue only after finishBatch has put its texture into the map, so an
    // empty queue means that all uploads queued before are usable. Replacements still being
    // streamed are not waited for.
    uploadDoneCondition.wait(lock, [this] { return uploadQueue.empty(); });
}

bool TextureCache::useTexture(uint64_t hash, uint64_t submissionFrame, TextureUse& out) {
    std::lock_guard lock(replacementMutex);
    return map.useTexture(hash, submissionFrame, out);
}

bool TextureCache::useTextureIndex(uint64_t hash, uint64_t submissionFrame, uint32_t& index) {
    TextureUse use;
    const bool found = useTexture(hash, submissionFrame, use);
    // The index is written even when the hash is not found, so callers must look at the return
    // value first.
    index = use.index;
    return found;
}

Texture* TextureCache::getTexture(uint32_t index) {
    std::lock_guard lock(replacementMutex);
    return index < map.textures.size() ? map.textures[index] : nullptr;
}

const brell::RenderTexture* TextureCache::usePaletteTexture(uint64_t tlutHash, uint64_t submissionFrame) {
    TextureUse use;
    std::lock_guard lock(replacementMutex);
    // The look-up and the read of the slot happen under one lock, so the index cannot come to mean
    // another texture in between. The result is the raw memory texture, not the decoded one.
    if (!map.useTexture(tlutHash, submissionFrame, use) || use.index >= map.textures.size()) return nullptr;
    const Texture* texture = map.textures[use.index];
    return texture != nullptr ? texture->tmem.get() : nullptr;
}

std::function<const brell::RenderTexture*(uint64_t, uint64_t)> paletteLookup(TextureCache* cache) {
    if (cache == nullptr) return [](uint64_t, uint64_t) -> const brell::RenderTexture* { return nullptr; };
    // The returned function keeps a plain pointer, so the cache must outlive it.
    return [cache](uint64_t tlutHash, uint64_t submissionFrame) {
        return cache->usePaletteTexture(tlutHash, submissionFrame);
    };
}

bool TextureCache::evictTextures(uint64_t submissionFrame, std::vector<uint64_t>& evictedHashes) {
    std::lock_guard lock(replacementMutex);
    return map.evict(submissionFrame, evictedHashes);
}

void TextureCache::incrementLock() {
    std::lock_guard lock(replacementMutex);
    lockCounter++;
}

void TextureCache::decrementLock() {
    std::lock_guard lock(replacementMutex);
    // Only the release of the last lock deletes: with a count of 2, the first call leaves 1 and
    // returns, the second leaves 0 and frees the textures. Textures dropped while nobody holds a
    // lock stay in the list until the next lock is taken and released. This is what keeps pointers
    // handed out under a lock usable.
    if (lockCounter-- != 1) return;
    for (Texture* texture : map.deferredDeletion) delete texture;
    map.deferredDeletion.clear();
}

// Appends at most one request, for the replacement of the texture cached under `hash`. It reads
// the replacement map without locking, so the caller must hold replacementMutex. A nonzero
// hashFilter restricts the search to directories whose version of the hash equals it.
void TextureCache::resolveReplacements(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut,
                                       const LoadTile& loadTile, std::span<const uint8_t> bytes, bool decode,
                                       std::vector<ReplacementRequest>& requests, uint64_t hashFilter) const {
    const ReplacementMap& replacements = map.replacementMap;
    std::array<std::optional<uint64_t>, CurrentHashVersion + 1> hashes;
    // Gives the texture's hash as a pack of the given version would list it, computing each
    // version at most once per call. Rehashing needs the full TMEMSize bytes and a decoded
    // texture; otherwise the current hash stands in.
    const auto hashOfVersion = [&](uint32_t version) {
        if (version >= hashes.size()) return hash;
        std::optional<uint64_t>& known = hashes[version];
        if (!known) {
            // Packs of older versions list the texture by the hash of their own version.
            const bool again = decode && version < CurrentHashVersion && bytes.size() == TMEMSize;
            known = again ? hashTMEM(bytes.first<TMEMSize>(), loadTile, width, height, int32_t(tlut), version) : hash;
        }
        return *known;
    };
    // Directories are searched from last to first and the first hit ends the search, so a later
    // directory overrides an earlier one. With three directories the order is 2, 1, 0; `i-- > 0`
    // tests before decrementing, so the unsigned index never wraps inside the body.
    for (size_t i = replacements.resolvedPaths.size(); i-- > 0;) {
        const uint32_t version =
            i < replacements.directoryHashVersions.size() ? replacements.directoryHashVersions[i] : CurrentHashVersion;
        const uint64_t versionHash = hashOfVersion(version);
        if (hashFilter != 0 && versionHash != hashFilter) continue;
        const auto found = replacements.resolvedPaths[i].find(versionHash);
        if (found != replacements.resolvedPaths[i].end()) {
            // The request carries the current hash, not the version's, because the map knows the
            // texture by the current one.
            requests.push_back({found->second, hash});
            return;
        }
    }
}

// Drops the waiting requests and returns once no worker is busy with one. Results already
// delivered are left where they are. The caller must not hold uploadMutex, which a busy worker
// needs to deliver its result before it can become idle.
void TextureCache::clearStreamQueue() {
    {
        std::lock_guard lock(streamMutex);
        streamQueue.clear();
    }
    for (;;) {
        {
            std::lock_guard lock(streamMutex);
            if (activeStreamWorkers <= 0) return;
        }
        // The sleep is outside the lock, since the workers need streamMutex to lower the count.
        Thread::sleepMilliseconds(1);
    }
}

uint64_t TextureCache::getAverageStreamLoadTime() {
    std::lock_guard lock(streamStatisticsMutex);
    // In whole microseconds, rounded down: 1000 over 3 files gives 333. Failed reads are counted
    // too, and the check avoids dividing by zero before the first load.
    return streamLoadCount == 0 ? 0 : streamLoadTimeTotal / streamLoadCount;
}

void TextureCache::setReplacementPoolLimit(uint64_t bytes) {
    std::lock_guard lock(replacementMutex);
    map.replacementMap.limitBytes = bytes;
}

uint64_t TextureCache::replacementPoolLimit() {
    std::lock_guard lock(replacementMutex);
    return map.replacementMap.limitBytes;
}

void TextureCache::deliverStreamResult(StreamResult result) {
    {
        std::lock_guard lock(uploadMutex);
        // Preloads must be in the pool when the load returns; the load, which holds the
        // replacement lock the upload thread would need for them, puts them there itself.
        if (result.preload) {
            preloadResults.push_back(std::move(result));
            return;
        }
        streamResults.push_back(std::move(result));
    }
    uploadWorkCondition.notify_all();
}

// ---- The upload thread ----

void TextureCache::uploadThreadLoop() {
    Thread::setCurrentThreadName("Zorv Texture");
    Batch batch;
    while (running) {
        batch.clear();
        if (!takeWork(batch)) break;
        takeStreamResults(batch);
        // Nothing is left to submit, for instance, when the only work was a file that failed to
        // load.
        if (batch.uploads.empty() && batch.requests.empty() && batch.finalBarriers.empty()) continue;
        // The order is fixed: recordUploads opens the copy list even without uploads,
        // decideRequests adds the copies of stalled files to it, and submitBatch closes and runs
        // it.
        recordUploads(batch);
        decideRequests(batch);
        submitBatch(batch);
        finishBatch(batch);
    }
}

bool TextureCache::takeWork(Batch& batch) {
    std::unique_lock lock(uploadMutex);
    uploadWorkCondition.wait(lock, [this] {
        return !running || !uploadQueue.empty() || !pendingRequests.empty() || !streamResults.empty() ||
               !pendingTransitions.empty();
    });
    // On shutdown the thread is woken without work and ends here. Work that is already queued at
    // that moment is still taken as one last batch.
    if (uploadQueue.empty() && pendingRequests.empty() && streamResults.empty() && pendingTransitions.empty()) {
        return false;
    }
    for (Texture* texture : pendingTransitions)
        batch.finalBarriers.push_back({texture->texture.get(), brell::RenderTextureLayout::SHADER_READ});
    pendingTransitions.clear();
    // The queue keeps its entries until they are in the map, so waiting for it means waiting for them.
    batch.uploads.assign(uploadQueue.begin(), uploadQueue.end());
    batch.requests = std::move(pendingRequests);
    // A moved-from vector is not guaranteed to be empty, so it is cleared explicitly.
    pendingRequests.clear();
    batch.streamResults = std::move(streamResults);
    streamResults.clear();
    return true;
}

void TextureCache::takeStreamResults(Batch& batch) {
    if (batch.streamResults.empty()) return;
    std::vector<Texture*> arrived;
    {
        std::lock_guard lock(replacementMutex);
        ReplacementMap& replacements = map.replacementMap;
        for (StreamResult& result : batch.streamResults) {
            const auto directory = static_cast<size_t>(result.directoryIndex);
            // A result of an earlier load, or of a directory that is gone, names files no texture waits for.
            if (result.load != replacements.load || result.directoryIndex < 0 ||
                directory >= replacements.waitingRequests.size()) {
                continue;
            }
            auto& waiting = replacements.waitingRequests[directory];
            if (result.texture == nullptr) {
                // A failed file: its textures keep their stand-in, and it is not asked for again.
                waiting.erase(result.relativePath);
                continue;
            }
            // The pool takes the texture only if it does not hold the file yet, and a null
            // result.texture below shows that it did. Only such a new texture needs its transition
            // to a readable layout.
            Texture* texture = replacements.addLoadedTexture(result.texture, directory, result.relativePath, true);
            if (result.texture == nullptr) arrived.push_back(texture);
            const auto [first, last] = waiting.equal_range(result.relativePath);
            // The requests that waited for this file join the batch, where decideRequests finds
            // the image in the pool and turns them into attachments.
            for (auto request = first; request != last; ++request) batch.requests.push_back(std::move(request->second));
            waiting.erase(first, last);
        }
    }
    // Results not taken by the pool are deleted here, off the lock.
    batch.streamResults.clear();
    for (Texture* texture : arrived)
        batch.finalBarriers.push_back({texture->texture.get(), brell::RenderTextureLayout::SHADER_READ});
}

void TextureCache::recordUploads(Batch& batch) {
    const size_t count = batch.uploads.size();
    {
        std::lock_guard lock(stagingMutex);
        // One buffer and one descriptor set per upload, because all uploads of a batch are in
        // flight together. The lists grow to the largest batch seen and are reused, which is
        // possible because submitBatch waits for the GPU before the next batch starts.
        while (tmemStagingBuffers.size() < count) {
            tmemStagingBuffers.push_back(stagingPool->createBuffer({TMEMSize, brell::RenderHeapType::UPLOAD}));
        }
    }
    while (decodeDescriptorSets.size() < count) {
        decodeDescriptorSets.push_back(std::make_unique<TextureDecodeDescriptorSet>(directWorker->device));
    }

    brell::RenderCommandList& copyList = *copyWorker->commandList;
    copyList.begin();
    for (size_t i = 0; i < count; i++) {
        const TextureUpload& upload = batch.uploads[i];
        auto texture = std::make_unique<Texture>();
        texture->creationFrame = upload.creationFrame;
        texture->format = brell::RenderFormat::R8_UINT;
        texture->width = upload.width;
        texture->height = upload.height;
        texture->tlut = upload.tlut;
        texture->loadTile = upload.loadTile;
        texture->bytes = upload.bytes;
        texture->decoded = upload.decode;
        brell::RenderTextureDesc desc;
        desc.dimension = brell::RenderTextureDimension::TEXTURE_1D;
        // An empty upload gets a texture one texel wide, since a width of zero cannot be created.
        // No copy is recorded for it.
        desc.width = upload.bytes.empty() ? 1 : static_cast<uint32_t>(upload.bytes.size());
        desc.height = 1;
        desc.format = brell::RenderFormat::R8_UINT;
        texture->tmem = copyWorker->device->createTexture(desc);
        texture->tmem->setName("Texture Cache TMEM #" + std::to_string(tmemTextureCount++));
        if (!upload.bytes.empty()) {
            brell::RenderBuffer& staging = *tmemStagingBuffers[i];
            std::memcpy(staging.map(), upload.bytes.data(), upload.bytes.size());
            staging.unmap();
        }
        batch.copyBarriers.push_back({texture->tmem.get(), brell::RenderTextureLayout::COPY_DEST});
        batch.newTextures.push_back(std::move(texture));
    }
    if (!batch.copyBarriers.empty()) {
        copyList.barriers(brell::RenderBarrierStage::COPY, nullptr, 0, batch.copyBarriers.data(),
                          static_cast<uint32_t>(batch.copyBarriers.size()));
    }

    for (size_t i = 0; i < count; i++) {
        const TextureUpload& upload = batch.uploads[i];
        Texture& texture = *batch.newTextures[i];
        const uint32_t byteCount = static_cast<uint32_t>(upload.bytes.size());
        if (byteCount != 0) {
            texture_upload::recordCopy(
                copyList, *tmemStagingBuffers[i],
                {texture.tmem.get(), 0, brell::RenderFormat::R8_UINT, byteCount, 1, byteCount, 0});
        }
        // These barriers are only collected here. submitBatch records them on the direct list,
        // after the semaphore has made the copies visible to that queue.
        batch.computeBarriers.push_back({texture.tmem.get(), brell::RenderTextureLayout::SHADER_READ});
        if (upload.decode) {
            texture.format = brell::RenderFormat::R8G8B8A8_UNORM;
            brell::RenderTextureDesc desc;
            desc.width = upload.width;
            desc.height = upload.height;
            desc.format = brell::RenderFormat::R8G8B8A8_UNORM;
            desc.flags = brell::RenderTextureFlag::STORAGE | brell::RenderTextureFlag::UNORDERED_ACCESS;
            texture.texture = directWorker->device->createTexture(desc);
            texture.texture->setName("Texture Cache RGBA32 #" + std::to_string(decodedTextureCount++));
            TextureDecodeDescriptorSet& set = *decodeDescriptorSets[i];
            set.descriptorSet->setTexture(set.TMEM, texture.tmem.get(), brell::RenderTextureLayout::SHADER_READ);
            set.descriptorSet->setTexture(set.RGBA32, texture.texture.get(), brell::RenderTextureLayout::GENERAL);
            batch.computeBarriers.push_back({texture.texture.get(), brell::RenderTextureLayout::GENERAL});
        }
    }

    // Replacements are looked up before the new textures are in the map. The requests name them by
    // hash, and finishBatch attaches the images once the textures have been added.
    std::lock_guard lock(replacementMutex);
    for (const TextureUpload& upload : batch.uploads) {
        resolveReplacements(upload.hash, upload.width, upload.height, upload.tlut, upload.loadTile, upload.bytes,
                            upload.decode, batch.requests);
    }
}

// Settles each request in one of three ways: an image already in the pool is attached, a streamed
// file is passed to requestStream, and any other file is read and recorded here. The lock is
// released while files are read, so that the map stays available to other threads.
void TextureCache::decideRequests(Batch& batch) {
    for (const ReplacementRequest& request : batch.requests) {
        const ReplacementResolvedPath& resolved = request.resolved;
        const bool halfShift = resolved.shift == ReplacementShift::Half;
        std::shared_ptr<const FileSystem> fileSystem;
        {
            std::lock_guard lock(replacementMutex);
            ReplacementMap& replacements = map.replacementMap;
            if (resolved.directoryIndex >= replacements.fileSystems.size()) continue;
            // Also catches a file loaded earlier in the same batch, so two textures sharing one
            // stalled file read it once. An image absent from poolEntries is attached without a
            // reference, as it is not subject to trimming.
            if (Texture* image = replacements.getFromPool(resolved.directoryIndex, resolved.relativePath)) {
                batch.attachments.push_back(
                    {request.textureHash, image, halfShift, replacements.poolEntries.contains(image)});
                continue;
            }
            // The shared pointer keeps the file system alive after the lock is released, even if
            // the directories are replaced meanwhile.
            fileSystem = replacements.fileSystems[resolved.directoryIndex];
        }
        if (resolved.operation == ReplacementOperation::Stream) {
            requestStream(request, batch);
            continue;
        }

        // Stalled: the whole batch waits for this file.
        if (!readPackFile(*fileSystem, resolved.relativePath, MaxImageFileBytes, batch.fileBytes)) continue;
        // Each image gets its own staging buffer, because the copy list reads from it only when
        // submitted. The buffers live until finishBatch.
        std::unique_ptr<brell::RenderBuffer>& staging = replacementStagingBuffers.emplace_back();
        std::unique_ptr<Texture> image = makePackImage(*copyWorker->device, *copyWorker->commandList, *fileSystem,
                                                       resolved.relativePath, batch.fileBytes.bytes(), staging);
        if (image == nullptr) continue;
        Texture* texture;
        {
            std::lock_guard lock(replacementMutex);
            texture = map.replacementMap.addLoadedTexture(image, resolved.directoryIndex, resolved.relativePath, true);
        }
        if (image == nullptr) {
            batch.finalBarriers.push_back({texture->texture.get(), brell::RenderTextureLayout::SHADER_READ});
        } else {
            // The pool got the file meanwhile; this copy is recorded, so it lives until the batch ran.
            batch.discarded.push_back(std::move(image));
        }
        batch.attachments.push_back({request.textureHash, texture, halfShift, true});
    }
}

void TextureCache::requestStream(const ReplacementRequest& request, Batch& batch) {
    const ReplacementResolvedPath& resolved = request.resolved;
    Texture* lowMip = nullptr;
    std::optional<ReplacementStreamRequest> streamRequest;
    {
        std::lock_guard lock(replacementMutex);
        ReplacementMap& replacements = map.replacementMap;
        const uint32_t directory = resolved.directoryIndex;
        if (directory >= replacements.requestedPaths.size() || directory >= replacements.waitingRequests.size()) return;
        const auto found = replacements.lowMipTextures.find(resolved.relativePath);
        if (found != replacements.lowMipTextures.end()) {
            lowMip = found->second.texture.get();
            if (!found->second.transitioned) {
                batch.finalBarriers.push_back({lowMip->texture.get(), brell::RenderTextureLayout::SHADER_READ});
                found->second.transitioned = true;
            }
        }
        // Only the first request for a path makes the insertion succeed and queues the file. Three
        // textures that share one file thus give three waiting requests but a single read.
        if (replacements.requestedPaths[directory].insert(resolved.relativePath).second) {
            streamRequest = ReplacementStreamRequest{static_cast<int32_t>(directory), resolved.relativePath, false,
                                                     replacements.load, replacements.fileSystems[directory]};
        }
        // The waiting entry is stored before the stream request is queued, so the result cannot
        // arrive while nobody is waiting for it.
        replacements.waitingRequests[directory].emplace(resolved.relativePath, request);
    }
    if (streamRequest) {
        {
            std::lock_guard lock(streamMutex);
            streamQueue.push_back(std::move(*streamRequest));
        }
        streamCondition.notify_all();
    }
    // Until the full file arrives, the low mip stands in for it. It does not belong to the pool,
    // so the attachment holds no reference.
    if (lowMip != nullptr)
        batch.attachments.push_back({request.textureHash, lowMip, resolved.shift == ReplacementShift::Half, false});
}

void TextureCache::submitBatch(Batch& batch) {
    brell::RenderCommandList& copyList = *copyWorker->commandList;
    copyList.end();
    const brell::RenderCommandList* copyLists[] = {&copyList};
    brell::RenderCommandSemaphore* semaphores[] = {batchSemaphore.get()};
    // The copy queue signals the semaphore on which the direct queue waits, so decoding cannot
    // start before the bytes have arrived.
    copyWorker->commandQueue->executeCommandLists(copyLists, 1, nullptr, 0, semaphores, 1);

    constexpr brell::RenderBarrierStages stages =
        brell::RenderBarrierStage::GRAPHICS | brell::RenderBarrierStage::COMPUTE;
    brell::RenderCommandList& directList = *directWorker->commandList;
    directList.begin();
    if (!batch.computeBarriers.empty()) {
        directList.barriers(stages, nullptr, 0, batch.computeBarriers.data(),
                            static_cast<uint32_t>(batch.computeBarriers.size()));
    }
    for (size_t i = 0; i < batch.uploads.size(); i++) {
        const TextureUpload& upload = batch.uploads[i];
        if (!upload.decode) continue;
        Texture& texture = *batch.newTextures[i];
        directList.setPipeline(shaderLibrary->textureDecode.pipeline.get());
        directList.setComputePipelineLayout(shaderLibrary->textureDecode.layout.get());
        // Uploads carry the other mode's TLUT bits (0x8000 RGBA16, 0xC000 IA16); the decoder takes
        // the palette type they hold.
        const TextureDecodeCB constants{{upload.width, upload.height},
                                        upload.loadTile.fmt,
                                        upload.loadTile.siz,
                                        uint32_t(upload.loadTile.tmem) * 8,
                                        uint32_t(upload.loadTile.line) * 8,
                                        upload.tlut >> 14,
                                        upload.loadTile.palette};
        // The shift keeps the top two bits of the 16-bit TLUT value: 0x8000 becomes 2 and 0xC000
        // becomes 3.
        directList.setComputePushConstants(0, &constants, 0, sizeof(constants));
        directList.setComputeDescriptorSet(decodeDescriptorSets[i]->descriptorSet.get(), 0);
        // The group counts round up so that a partial group covers the edge: 32 texels give 4
        // groups, 33 give 5.
        directList.dispatch((upload.width + 7) / 8, (upload.height + 7) / 8, 1);
        batch.finalBarriers.push_back({texture.texture.get(), brell::RenderTextureLayout::SHADER_READ});
    }
    // Recorded after the dispatches, so the decoded textures become readable only once written.
    // The same list also covers new replacements, low mips and the transitions asked for by other
    // code.
    if (!batch.finalBarriers.empty()) {
        directList.barriers(stages, nullptr, 0, batch.finalBarriers.data(),
                            static_cast<uint32_t>(batch.finalBarriers.size()));
    }
    directList.end();
    const brell::RenderCommandList* directLists[] = {&directList};
    directWorker->commandQueue->executeCommandLists(directLists, 1, semaphores, 1, nullptr, 0,
                                                    directWorker->commandFence.get());
    // The direct work itself waited for the copies, so this one wait covers both queues. After it,
    // staging buffers, descriptor sets and discarded images are no longer in use by the GPU.
    directWorker->wait();
}

void TextureCache::finishBatch(Batch& batch) {
    replacementStagingBuffers.clear();
    batch.discarded.clear();
    {
        std::lock_guard lock(replacementMutex);
        for (size_t i = 0; i < batch.uploads.size(); i++) {
            const TextureUpload& upload = batch.uploads[i];
            // A hash queued twice keeps its first texture.
            if (map.indexMap.contains(upload.hash)) {
                map.deferredDeletion.push_back(batch.newTextures[i].release());
            } else {
                map.add(upload.hash, upload.creationFrame, batch.newTextures[i].release());
            }
        }
        // Attachments follow the additions because they find their texture by its hash, which may
        // belong to an upload of this very batch.
        for (const Batch::Attachment& attachment : batch.attachments) {
            map.replace(attachment.hash, attachment.texture, attachment.halfShift, attachment.holdsReference);
        }
        // Trimming comes last: an image loaded for this batch starts out unreferenced, and an
        // earlier trim could release one that an attachment still points to.
        map.replacementMap.trimPool(map.deferredDeletion);
    }
    {
        std::lock_guard lock(uploadMutex);
        // New uploads are appended at the back, so the first entries are still exactly those this
        // batch copied. They are removed only now that their textures are in the map, which is
        // what waitForUploadQueue relies on.
        uploadQueue.erase(uploadQueue.begin(), uploadQueue.begin() + static_cast<ptrdiff_t>(batch.uploads.size()));
    }
    uploadDoneCondition.notify_all();
}

}  // namespace Zorv
