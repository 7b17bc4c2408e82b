#pragma once

// What the texture cache knows of the texture packs in use: their file systems and resolved
// paths, the files requested from the stream workers and the textures waiting for them, the
// low-mip stand-ins, and the pool of replacement images loaded from files, trimmed to a memory
// limit. Every member is read and changed under the cache's replacement lock.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zorv/file_system.h"
#include "zorv/low_mip_cache.h"
#include "zorv/replacement_database.h"
#include "zorv/texture.h"

namespace Zorv {

// One replacement to attach: the resolved file and the key of the cached texture it goes to,
// which for packs of an older hash version is not the hash the pack lists.
struct ReplacementRequest {
    ReplacementResolvedPath resolved;
    uint64_t textureHash = 0;
};

// A file for the stream workers. The file system is shared so that a worker never needs the
// replacement lock; `load` names the pack load it belongs to, so that a result arriving after the
// packs changed is dropped.
struct ReplacementStreamRequest {
    int32_t directoryIndex = 0;
    std::string relativePath;
    bool preload = false;
    uint64_t load = 0;
    std::shared_ptr<const FileSystem> fileSystem;
};

// XXH3-64 of the directory index as 4 little-endian bytes, then the path's bytes.
uint64_t replacementPoolKey(uint32_t directoryIndex, std::string_view relativePath);

struct ReplacementMap {
    struct PoolEntry {
        uint32_t directoryIndex = 0;
        std::string relativePath;
        std::unique_ptr<Texture> image;
        uint32_t referenceCount = 0;
        std::optional<std::list<Texture*>::iterator> unreferencedPosition;
    };

    ReplacementMap();
    ~ReplacementMap();
    ReplacementMap(const ReplacementMap&) = delete;
    ReplacementMap& operator=(const ReplacementMap&) = delete;

    // Puts an image loaded from the directory's file into the pool and returns it. A pooled image
    // starts unreferenced and counts in cachedBytes; an unpooled one (a preload) is counted by the
    // caller. When the pool already holds an image of the file, that one stays, since attachments
    // may use it, and is returned; the new one is left with the caller.
    Texture* addLoadedTexture(std::unique_ptr<Texture>& texture, uint32_t directoryIndex, std::string_view relativePath,
                              bool pooled);
    // The pooled or preloaded image of the file, null when none.
    Texture* getFromPool(uint32_t directoryIndex, std::string_view relativePath) const;
    // Pool references of the texture map's attachments; images not pooled are ignored.
    void addReference(Texture* texture);
    void removeReference(Texture* texture);
    // While cachedBytes exceeds limitBytes, moves the unreferenced image released longest ago to
    // `deferredDeletion` and forgets that its file was requested, so it is loaded again if needed.
    void trimPool(std::vector<Texture*>& deferredDeletion);
    // Hands every pooled and low-mip image to `deferredDeletion` and forgets the packs' requests,
    // directories and byte counts; the limit and the editable database stay.
    void clear(std::vector<Texture*>& deferredDeletion);

    std::unordered_map<uint64_t, PoolEntry> pool;
    std::unordered_map<const Texture*, PoolEntry*> poolEntries;  // pooled images only
    std::list<Texture*> unreferenced;    // pooled images of count 0, most recently released first
    std::vector<uint32_t> hashVersions;  // of the loaded databases, ascending
    LowMipTextureMap lowMipTextures;
    std::vector<std::shared_ptr<const FileSystem>> fileSystems;   // one per source
    std::vector<ReplacementResolvedPaths> resolvedPaths;          // one per source
    std::vector<uint32_t> directoryHashVersions;                  // per source, 0 without a database
    std::vector<std::unordered_set<std::string>> requestedPaths;  // per source
    std::vector<std::unordered_multimap<std::string, ReplacementRequest>> waitingRequests;  // per source
    std::vector<ReplacementDirectory> directories;
    uint64_t usedBytes = 0;    // referenced pooled images and every unpooled one
    uint64_t cachedBytes = 0;  // every pooled image and every unpooled one
    uint64_t limitBytes = 0;
    ReplacementDatabase database;  // editable copy while a single directory is loaded
    bool singleDirectory = false;
    // Grows with every clear: stream requests and results of an earlier load are dropped. Changed
    // under the replacement lock; the stream workers read it without.
    std::atomic<uint64_t> load{0};
};

}  // namespace Zorv
