#pragma once

// The texture cache's slots: each cached texture hash owns one index into arrays that the frame's
// texture binding copies per frame, with the replacement attached to it, and a least-recently-used
// list that decides when an idle texture leaves. Every call runs under the cache's replacement
// lock; the map has no lock of its own.

#include <array>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

#include "zorv/replacement_map.h"
#include "zorv/texture.h"

namespace Zorv {

// FNV-1a-64 over the hash's eight bytes, lowest first: the bucket of a texture hash.
struct TextureHashFNV {
    size_t operator()(uint64_t hash) const noexcept {
        uint64_t value = 0xCBF29CE484222325ULL;
        for (int i = 0; i < 8; i++) {
            value ^= (hash >> (8 * i)) & 0xFF;
            value *= 0x100000001B3ULL;
        }
        return static_cast<size_t>(value);
    }
};

struct TextureUse;

class TextureMap {
public:
    struct LRUEntry {
        uint32_t index = 0;
        uint64_t lastUse = 0;
    };

    TextureMap() = default;
    // Deletes every texture still held and every deferred one.
    ~TextureMap();
    TextureMap(const TextureMap&) = delete;
    TextureMap& operator=(const TextureMap&) = delete;

    // Gives the texture the most recently freed index, or a new one; the map owns it from here.
    void add(uint64_t hash, uint64_t creationFrame, Texture* texture);
    // Attaches a replacement to the hash's texture; nothing when the hash is not cached. The same
    // image again only sets its half-shift bit.
    void replace(uint64_t hash, Texture* replacement, bool halfShift, bool holdsReference);
    // Marks the hash used in the frame and says how to sample it. False, with slot 0, scale 1 and
    // no replacement, when the hash is not cached.
    bool useTexture(uint64_t hash, uint64_t submissionFrame, TextureUse& out);
    // Frees every index idle for at least its threshold: its lifetime (first upload to last use)
    // held between 48 and 768 frames. Their textures go to the deferred list; their hashes to
    // `evictedHashes`. False when nothing left.
    bool evict(uint64_t submissionFrame, std::vector<uint64_t>& evictedHashes);

    // The slot arrays, one element per index; the frame's texture binding copies them.
    std::vector<Texture*> textures;                           // null for a free index
    std::vector<std::array<float, 3>> dimensions;             // TMEM width, height, 1
    std::vector<Texture*> replacements;                       // owned by the replacement map
    std::vector<std::array<float, 3>> replacementDimensions;  // width, height, mip levels
    std::vector<bool> halfShifts;
    std::vector<bool> holdsReferences;         // the attachment holds a pool reference
    std::vector<std::array<float, 2>> scales;  // replacement size over TMEM size
    std::vector<uint64_t> hashes;              // 0 for a free index
    std::vector<uint32_t> freeIndices;         // reused last in, first out
    std::vector<uint32_t> versions;            // grows with every texture, replacement and eviction of an index
    std::vector<uint64_t> creationFrames;
    uint32_t changeCounter = 0;  // grows with every add, replace and eviction

    std::unordered_map<uint64_t, uint32_t, TextureHashFNV> indexMap;
    std::list<LRUEntry> lru;  // most recently used first
    std::vector<std::optional<std::list<LRUEntry>::iterator>> lruPositions;
    // Textures that left the map, deleted by the cache once no frame uses the arrays.
    std::vector<Texture*> deferredDeletion;
    ReplacementMap replacementMap;
    bool replacementsEnabled = true;

private:
    void touch(uint32_t index, uint64_t frame);
    void dropReplacement(uint32_t index);
};

}  // namespace Zorv
