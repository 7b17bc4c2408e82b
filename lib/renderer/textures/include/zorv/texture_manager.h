#pragma once

// The renderer state's front of the texture cache: it hashes what a tile reads from TMEM and
// queues each hash once for upload, until the cache evicts it and the full sync forgets it.

#include <cstdint>
#include <set>
#include <span>

#include "zorv/load_tile.h"
#include "zorv/texture_hash.h"

namespace Zorv {

// Where the manager queues uploads: the texture cache.
class TextureUploadQueue {
public:
    virtual ~TextureUploadQueue() = default;
    // Copies `byteCount` bytes (at most TMEM's size; none for a texture known by its hash alone).
    virtual void queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, uint32_t byteCount,
                                    uint32_t width, uint32_t height, uint32_t tlut, const LoadTile& loadTile,
                                    bool decode) = 0;
};

class TextureManager {
public:
    // The current hash of the tile's texture; a new one is queued with the whole of TMEM, to be
    // decoded.
    uint64_t hashAndUploadTile(std::span<const uint8_t, TMEMSize> tmem, const LoadTile& tile, TextureUploadQueue& queue,
                               uint64_t creationFrame, uint32_t width, uint32_t height, int32_t tlut);
    // XXH3-64 of `byteCount` TMEM bytes from `offset`, then offset and count as 16-bit values; a new
    // one is queued with the whole of TMEM, raw.
    uint64_t hashAndUploadRaw(std::span<const uint8_t, TMEMSize> tmem, TextureUploadQueue& queue,
                              uint64_t creationFrame, uint16_t offset, uint16_t byteCount, uint16_t width,
                              uint16_t height);
    // Queues a texture the load replay knows by hash alone (no bytes, not decoded), once.
    void uploadByHash(TextureUploadQueue& queue, uint64_t creationFrame, uint16_t width, uint16_t height,
                      uint64_t hash);

    // Forgets hashes the cache evicted, so that their textures are uploaded again when next used.
    void removeHashes(std::span<const uint64_t> hashes) {
        for (const uint64_t hash : hashes) removeHash(hash);
    }
    size_t removeHash(uint64_t hash) { return uploadedHashes.erase(hash); }

    std::set<uint64_t> uploadedHashes;
    std::set<uint64_t> dumpedHashes;
};

}  // namespace Zorv
