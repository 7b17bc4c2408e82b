/*
 * Keeps the pool of loaded replacement images, keyed by directory index and path, and picks which
 * of them to drop. A pooled image starts in the unreferenced list, leaves it with its first
 * reference and returns to the front when the last one goes, so the back holds the image left
 * unreferenced longest. cachedBytes counts pooled images in either state, usedBytes only the
 * referenced ones. Nothing here locks, so callers must serialize the calls.
 */
#include "zorv/replacement_map.h"

// The streaming state lives on the stack.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace Zorv {

uint64_t replacementPoolKey(uint32_t directoryIndex, std::string_view relativePath) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    // The index is hashed as four bytes, lowest first, so the key does not depend on the machine's
    // byte order: 258 gives 2, 1, 0, 0.
    const uint8_t index[4] = {uint8_t(directoryIndex), uint8_t(directoryIndex >> 8), uint8_t(directoryIndex >> 16),
                              uint8_t(directoryIndex >> 24)};
    XXH3_64bits_update(&state, index, sizeof(index));
    XXH3_64bits_update(&state, relativePath.data(), relativePath.size());
    return XXH3_64bits_digest(&state);
}

ReplacementMap::ReplacementMap() {
    database.configuration =
        ReplacementConfiguration{ReplacementAutoPath::Zorv, ReplacementOperation::Stream, ReplacementShift::Half, 3, 5};
}

ReplacementMap::~ReplacementMap() = default;

Texture* ReplacementMap::addLoadedTexture(std::unique_ptr<Texture>& texture, uint32_t directoryIndex,
                                          std::string_view relativePath, bool pooled) {
    PoolEntry& entry = pool[replacementPoolKey(directoryIndex, relativePath)];
    // A file already present keeps its first image and `texture` stays with the caller. A null
    // `texture` after the call therefore means that the pool took it.
    if (entry.image != nullptr) return entry.image.get();
    entry.directoryIndex = directoryIndex;
    entry.relativePath = relativePath;
    entry.image = std::move(texture);
    if (pooled) {
        unreferenced.push_front(entry.image.get());
        entry.unreferencedPosition = unreferenced.begin();
        poolEntries[entry.image.get()] = &entry;
        cachedBytes += entry.image->memorySize;
    }
    return entry.image.get();
}

Texture* ReplacementMap::getFromPool(uint32_t directoryIndex, std::string_view relativePath) const {
    const auto found = pool.find(replacementPoolKey(directoryIndex, relativePath));
    return found == pool.end() ? nullptr : found->second.image.get();
}

void ReplacementMap::addReference(Texture* texture) {
    const auto found = poolEntries.find(texture);
    if (found == poolEntries.end()) return;
    PoolEntry& entry = *found->second;
    if (entry.referenceCount == 0) {
        unreferenced.erase(*entry.unreferencedPosition);
        entry.unreferencedPosition.reset();
        usedBytes += texture->memorySize;
    }
    entry.referenceCount++;
}

void ReplacementMap::removeReference(Texture* texture) {
    const auto found = poolEntries.find(texture);
    if (found == poolEntries.end() || found->second->referenceCount == 0) return;
    PoolEntry& entry = *found->second;
    if (--entry.referenceCount == 0) {
        unreferenced.push_front(texture);
        entry.unreferencedPosition = unreferenced.begin();
        usedBytes -= texture->memorySize;
    }
}

void ReplacementMap::trimPool(std::vector<Texture*>& deferredDeletion) {
    // With a limit of 100, 60 bytes referenced and unreferenced images of 30 (front) and 40
    // (back), the total of 130 drops to 90 and the loop stops. Referenced images are not touched,
    // so the total can stay above the limit.
    while (cachedBytes > limitBytes && !unreferenced.empty()) {
        Texture* texture = unreferenced.back();
        unreferenced.pop_back();
        const auto found = poolEntries.find(texture);
        PoolEntry& entry = *found->second;
        // Forgetting the request lets the file be streamed again when a texture next needs it.
        if (entry.directoryIndex < requestedPaths.size())
            requestedPaths[entry.directoryIndex].erase(entry.relativePath);
        cachedBytes -= texture->memorySize;
        deferredDeletion.push_back(entry.image.release());
        poolEntries.erase(found);
        pool.erase(replacementPoolKey(entry.directoryIndex, entry.relativePath));
    }
}

void ReplacementMap::clear(std::vector<Texture*>& deferredDeletion) {
    for (auto& [key, entry] : pool) deferredDeletion.push_back(entry.image.release());
    for (auto& [path, lowMip] : lowMipTextures) deferredDeletion.push_back(lowMip.texture.release());
    pool.clear();
    poolEntries.clear();
    unreferenced.clear();
    lowMipTextures.clear();
    directories.clear();
    hashVersions.clear();
    waitingRequests.clear();
    singleDirectory = false;
    usedBytes = 0;
    cachedBytes = 0;
    load++;
}

}  // namespace Zorv
