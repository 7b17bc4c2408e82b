#pragma once

// The renderer state's memory of the texture hashes it has handed to the texture cache: those
// queued for upload and those written out while textures are dumped. Hashing TMEM and queueing
// the uploads join it with the texture loads.

#include <cstdint>
#include <span>
#include <unordered_set>

namespace Zorv {

class TextureManager {
public:
    // Forgets hashes the cache evicted, so that their textures are uploaded again when next used.
    void removeHashes(std::span<const uint64_t> hashes) {
        for (const uint64_t hash : hashes) uploadedHashes.erase(hash);
    }

    std::unordered_set<uint64_t> uploadedHashes;
    std::unordered_set<uint64_t> dumpedHashes;
};

}  // namespace Zorv
