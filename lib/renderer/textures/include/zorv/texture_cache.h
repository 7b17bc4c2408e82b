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
// and the staging lock. The upload thread and the stream workers never hold two at once or wait
// for the GPU under one; pack loads and edits hold the replacement lock throughout, taking the
// others briefly inside it.
//
// The image loading functions record the upload on the caller's command list; the caller executes
// it, keeps the staging or upload buffer alive until then, and moves the textures to shader-read
// layout.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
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
    uint32_t tlut = 0;  // the other mode's TLUT bits: 0, 0x8000 (RGBA16) or 0xC000 (IA16)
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

class TextureCache;

// The palette lookup of the framebuffer passes over the cache's usePaletteTexture; finds nothing
// without a cache.
std::function<const brell::RenderTexture*(uint64_t tlutHash, uint64_t submissionFrame)> paletteLookup(
    TextureCache* cache);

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
    Texture* getTexture(uint32_t index);
    // The raw TMEM image (R8_UINT, one-dimensional) of the texture a palette hash names, marked
    // used at the submission frame: what reinterpretations read their palettes from. Null when the
    // hash is not cached. Valid while the caller holds the lock count.
    const brell::RenderTexture* usePaletteTexture(uint64_t tlutHash, uint64_t submissionFrame);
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

    // Replaces the packs in use by the listed ones, the last overriding the earlier: a regular
    // file opens as a zip pack from its base directory, a folder as a directory pack. Each pack's
    // "zorv.json" entries are resolved to its files, its low-mip cache uploaded and its preload
    // files read before this returns; then every cached texture looks its replacement up again.
    // Holds the replacement lock throughout, so frames wait. False, with a message on standard
    // error and no pack in use, when a source cannot be opened or its files not listed.
    bool loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories);
    bool loadReplacementDirectory(const ReplacementDirectory& directory) {
        return loadReplacementDirectories({directory});
    }
    // Drops every pack and detaches every replacement.
    void clearReplacements();
    // The list last loaded in full; empty after a clear or a failed load.
    std::vector<ReplacementDirectory> replacementDirectories();
    // What the inspector shows of the packs in use, read together: whether one directory is
    // loaded (the only case the editing calls act in) and that database's configuration.
    struct ReplacementEditing {
        bool singleDirectory = false;
        ReplacementConfiguration configuration;
    };
    ReplacementEditing replacementEditing();
    // Whether a loaded pack lists the hash as given, with no conversion between hash versions.
    bool hasReplacementHash(uint64_t hash) override;
    // Queues the replacement lookup of every cached texture for the upload thread; with a filter,
    // only a pack whose hash of the texture equals it counts. Call under the replacement lock.
    void refreshReplacements(bool clearRequests, uint64_t onlyHash);

    // Editing the pack while exactly one directory is loaded; otherwise they do nothing, and the
    // calls with a result return false. Nothing reaches the disk before saveReplacementDatabase.
    //
    // Gives the hash the image file at `relativePath` in the directory (an entry of its own, path
    // without extension, operation auto) and attaches it; false when the file is missing or does
    // not decode, with the database unchanged.
    bool addReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift);
    // Change the entry of a hash that has one, and what its resolved file uses.
    void setReplacementShift(uint64_t hash, ReplacementShift shift);
    void setReplacementOperation(uint64_t hash, ReplacementOperation operation);
    // Change the defaults, and every resolved file that takes them.
    void setReplacementDefaultShift(ReplacementShift shift);
    void setReplacementDefaultOperation(ReplacementOperation operation);
    // Drops entries without a path that found no file; nothing is resolved again.
    void removeUnusedEntriesFromDatabase();
    // Writes the database to the directory's "zorv.json" through "zorv.json.new", which replaces
    // it in one rename; a copy of the previous file stays as "zorv.json.old". Both are made new,
    // whatever lay at their names. False, with the reason on standard error and "zorv.json" whole,
    // when any step fails.
    bool saveReplacementDatabase();

    // The memory that pooled replacement images may take, in bytes.
    void setReplacementPoolLimit(uint64_t bytes);
    uint64_t replacementPoolLimit();
    // The pool's referenced and cached bytes and its limit, read together.
    void getReplacementPoolStats(uint64_t& usedBytes, uint64_t& cachedBytes, uint64_t& limitBytes);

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
    // Returns once the stream queue is empty and no worker is busy.
    void waitForStreamWorkers();
    // Runs the cache's own command list, ended, on the copy queue and waits for it.
    void executeCommandList();
    // Opens the listed packs, reads their databases and low-mip caches and queues their preloads:
    // the load's work under the replacement lock. Lets filesystem errors of the scans out.
    bool loadSources(const std::vector<ReplacementDirectory>& list);
    // Puts the preloaded files the stream workers made into the pool, for the upload thread to
    // make readable by shaders. Under the replacement lock, once the workers are idle.
    void adoptPreloads();
    // The database as JSON, indent 4 and a final newline; false on a JSON or stream error. Under
    // the replacement lock.
    bool writeReplacementDatabase(std::ostream& stream);
    // Resolves an edited entry of the single directory again and looks its texture up again.
    void updateReplacement(uint64_t hash, const ReplacementTexture& entry);
    // Changes the single directory's defaults and resolves its files again; defined and used by
    // the editing code only.
    template <typename Change>
    void changeDefaults(Change change);

    ShaderLibrary* shaderLibrary;
    std::deque<TextureUpload> uploadQueue;
    std::vector<ReplacementRequest> pendingRequests;
    std::vector<StreamResult> streamResults;
    std::vector<StreamResult> preloadResults;  // taken by the pack load, never by the upload thread
    std::vector<Texture*> pendingTransitions;  // pooled files not yet readable by shaders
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
