#pragma once

// The texture cache: the "Zorv Texture" upload thread and the "Zorv Stream Worker" threads, the
// replacement packs in use and their memory limit, and the image loading that fills it.
//
// Until TMEM uploads, the texture map and replacement resolution land, the threads wait for work
// that nothing queues yet, and a pack list is only opened (each source as a directory or a zip
// pack file), not read.
//
// The image loading functions record the upload on the caller's command list; the caller executes
// it, keeps the staging or upload buffer alive until then, and moves the textures to shader-read
// layout.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/file_system.h"
#include "zorv/low_mip_cache.h"
#include "zorv/texture.h"

namespace Zorv {

class RenderWorker;
class ShaderLibrary;

class TextureCache {
public:
    // Starts the upload thread and `streamWorkerCount` stream workers.
    TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamWorkerCount,
                 ShaderLibrary* shaderLibrary);
    // Stops and joins the stream workers, then the upload thread.
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The memory that replacement textures may take, in bytes.
    void setReplacementPoolLimit(uint64_t bytes);
    uint64_t replacementPoolLimit() const;

    // Replaces the packs in use by the listed ones: a regular file opens as a zip pack from its
    // base directory, a folder as a directory pack. False, with a message on standard error and no
    // pack in use, when a source cannot be opened.
    bool loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories);
    // Drops every pack.
    void clearReplacements();
    // The list last loaded in full; empty after a clear or a failed load.
    std::vector<ReplacementDirectory> replacementDirectories() const;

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
    void uploadThreadLoop();
    void streamThreadLoop();

    ShaderLibrary* shaderLibrary;
    RenderWorker* directWorker;
    RenderWorker* copyWorker;

    // Guards the upload work; the upload thread waits on uploadWorkCondition.
    std::mutex uploadMutex;
    std::condition_variable uploadWorkCondition;
    std::thread uploadThread;
    bool running = true;  // guarded by uploadMutex

    // Guards the stream workers' work and their running flag.
    std::mutex streamMutex;
    std::condition_variable streamCondition;
    std::vector<std::thread> streamWorkers;
    bool streamWorkersRunning = true;  // guarded by streamMutex

    // Guards the packs in use and their limit.
    mutable std::mutex replacementMutex;
    std::vector<ReplacementDirectory> directories;
    std::vector<std::unique_ptr<FileSystem>> fileSystems;
    uint64_t poolLimit = 0;
};

}  // namespace Zorv
