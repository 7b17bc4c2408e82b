#pragma once

// The texture cache: turns what the game loads into TMEM into GPU textures and attaches the
// replacement images of texture packs to them.
//
// The "Zorv Texture" upload thread takes every queued upload in one batch: it copies the TMEM
// bytes to R8_UINT textures, decodes them to RGBA32 on the GPU, looks their replacements up and
// enters them in the texture map, whose slot arrays the frame's texture binding reads. A
// replacement is loaded by the upload thread itself (stall), or by the "Zorv Stream" workers
// (stream), with the pack's low-mip image standing in until the file arrives. Replacement images
// loaded from files sit in a pool trimmed to a memory limit.
//
// Locks: the upload lock (upload queue, pending requests, stream results), the replacement lock
// (texture map, replacement map, lock count), the stream-queue lock, the stream-statistics lock
// and the staging lock. No thread holds two at once or waits for the GPU under one.
//
// The image loading functions record the upload on the caller's command list; the caller executes
// it, keeps the staging or upload buffer alive until then, and moves the textures to shader-read
// layout.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/file_system.h"
#include "zorv/low_mip_cache.h"
#include "zorv/texture.h"
#include "zorv/texture_cache_lookup.h"
#include "zorv/texture_manager.h"
#include "zorv/texture_map.h"

namespace Zorv {

class RenderWorker;
class ShaderLibrary;
class StreamThread;
class TextureDecodeDescriptorSet;

struct TextureUpload {
    uint64_t hash = 0;
    uint64_t creationFrame = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t tlut = 0;
    LoadTile loadTile;
    std::vector<uint8_t> bytes;  // all of TMEM, or none for a texture known by its hash alone
    bool decode = false;
};

// A file a stream worker made into a texture, waiting for the upload thread.
struct StreamResult {
    std::unique_ptr<Texture> texture;
    int32_t directoryIndex = 0;
    std::string relativePath;
    bool preload = false;
    uint64_t load = 0;
};

class TextureCache final : public TextureCacheLookup, public TextureUploadQueue {
public:
    // Starts the upload thread and `streamWorkerCount` stream workers; GPU work runs on the two
    // workers, the decode pass on the shader library's pipeline.
    TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamWorkerCount,
                 ShaderLibrary* shaderLibrary);
    // Empties the stream queue, stops the stream workers, then the upload thread.
    ~TextureCache() override;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // An upload without bytes is never decoded: it becomes a one-texel TMEM texture.
    void queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, uint32_t byteCount,
                            uint32_t width, uint32_t height, uint32_t tlut, const LoadTile& loadTile,
                            bool decode) override;
    // Returns once every upload queued so far is in the texture map.
    void waitForUploadQueue();

    bool useTexture(uint64_t hash, uint64_t submissionFrame, TextureUse& out) override;
    bool useTextureIndex(uint64_t hash, uint64_t submissionFrame, uint32_t& index);
    bool hasReplacementHash(uint64_t hash) override;
    Texture* getTexture(uint32_t index);
    // Frees idle textures; the caller forgets the returned hashes so they are uploaded again.
    bool evictTextures(uint64_t submissionFrame, std::vector<uint64_t>& evictedHashes);

    // Brackets every use of the texture arrays by a frame: textures that left the map are deleted
    // when the count returns to 0.
    void incrementLock();
    void decrementLock();

    // The slot arrays, and the replacement map the pack loading fills, are used under the
    // replacement lock: hold the returned lock meanwhile.
    std::unique_lock<std::mutex> lockTextureMap() { return std::unique_lock(replacementMutex); }
    TextureMap& textureMap() { return map; }
    const TextureMap& textureMap() const { return map; }

    // Appends the replacement of one texture, if a loaded pack has one, to `requests`: the packs
    // are searched from the last loaded to the first, each with the texture's hash in the pack's
    // own hash version. With a filter, only a pack whose hash equals it counts. Call under the
    // replacement lock.
    void resolveReplacements(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut, const LoadTile& loadTile,
                             std::span<const uint8_t> bytes, bool decode, std::vector<ReplacementRequest>& requests,
                             uint64_t hashFilter = 0) const;

    // Drops every waiting stream request and returns once no worker is busy.
    void clearStreamQueue();
    // Mean time a stream worker took to read a file, in microseconds; 0 before any.
    uint64_t getAverageStreamLoadTime();

    // The memory that pooled replacement images may take, in bytes.
    void setReplacementPoolLimit(uint64_t bytes);
    uint64_t replacementPoolLimit();

    // Replaces the packs in use by the listed ones: a regular file opens as a zip pack from its
    // base directory, a folder as a directory pack. False, with a message on standard error and no
    // pack in use, when a source cannot be opened.
    bool loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories);
    // Drops every pack and detaches every replacement.
    void clearReplacements();
    // The list last loaded in full; empty after a clear or a failed load.
    std::vector<ReplacementDirectory> replacementDirectories();

    uint32_t streamWorkerCount() const { return static_cast<uint32_t>(streamWorkers.size()); }

    // A developer switch (F4), copied into each frame's texture state.
    std::atomic<bool> debugMode{false};

    // A DDS or PNG file, told apart by its magic; none for anything else or a file that does not
    // decode. PNG images are decoded to 8-bit RGBA.
    static std::unique_ptr<Texture> loadTextureFromBytes(brell::RenderDevice& device,
                                                         brell::RenderCommandList& commandList,
                                                         std::span<const uint8_t> bytes,
                                                         std::unique_ptr<brell::RenderBuffer>& stagingBuffer);

    // Reads every record of a low-mip cache file into lowMipTextures, skipping paths it already
    // holds, and adds the new textures' sizes to byteTotal. The whole file goes into one upload
    // buffer, put into uploadBuffer. False, with the map, the total and the list untouched, when any
    // record is malformed; an empty file is true.
    static bool loadLowMipCache(brell::RenderDevice& device, brell::RenderCommandList& commandList,
                                std::span<const uint8_t> bytes, std::unique_ptr<brell::RenderBuffer>& uploadBuffer,
                                LowMipTextureMap& lowMipTextures, uint64_t& byteTotal);

private:
    friend class StreamThread;
    struct Batch;

    void uploadThreadLoop();
    bool takeWork(Batch& batch);
    void takeStreamResults(Batch& batch);
    void recordUploads(Batch& batch);
    void decideRequests(Batch& batch);
    void requestStream(const ReplacementRequest& request, Batch& batch);
    void submitBatch(Batch& batch);
    void finishBatch(Batch& batch);
    void deliverStreamResult(StreamResult result);

    ShaderLibrary* shaderLibrary;
    std::deque<TextureUpload> uploadQueue;
    std::vector<ReplacementRequest> pendingRequests;
    std::vector<StreamResult> streamResults;
    std::vector<std::unique_ptr<brell::RenderBuffer>> tmemStagingBuffers;
    std::vector<std::unique_ptr<brell::RenderBuffer>> replacementStagingBuffers;
    std::vector<std::unique_ptr<TextureDecodeDescriptorSet>> decodeDescriptorSets;
    std::mutex uploadMutex;
    std::condition_variable uploadWorkCondition;
    std::condition_variable uploadDoneCondition;
    std::thread uploadThread;
    std::atomic<bool> running{false};

    std::deque<ReplacementStreamRequest> streamQueue;
    std::mutex streamMutex;
    std::condition_variable streamCondition;
    int32_t activeStreamWorkers = 0;  // guarded by streamMutex
    std::vector<std::unique_ptr<StreamThread>> streamWorkers;
    std::mutex streamStatisticsMutex;
    uint64_t streamLoadTimeTotal = 0;  // microseconds
    uint64_t streamLoadCount = 0;

    TextureMap map;
    std::mutex replacementMutex;
    RenderWorker* directWorker;
    RenderWorker* copyWorker;
    // For replacement loading outside the upload thread.
    std::unique_ptr<brell::RenderCommandList> commandList;
    std::unique_ptr<brell::RenderCommandFence> commandFence;
    std::unique_ptr<brell::RenderCommandSemaphore> batchSemaphore;
    std::unique_ptr<brell::RenderPool> stagingPool;
    std::mutex stagingMutex;
    int32_t lockCounter = 0;  // guarded by replacementMutex
};

}  // namespace Zorv
