/*
 * Keeps textures in numbered slots, spread over parallel vectors that share one index, with
 * indexMap leading from a hash to its slot. Adding or using a texture moves its slot to the front
 * of the lru list, and eviction walks that list from the back. Evicted slots go to freeIndices for
 * the next add, while their textures wait in deferredDeletion. A slot's version and the change
 * counter rise when its texture or replacement changes, which lets readers notice a reused index.
 */
#include "zorv/texture_map.h"

#include <algorithm>

#include "zorv/texture_cache_lookup.h"

namespace Zorv {

TextureMap::~TextureMap() {
    // Evicted slots hold null here, which delete accepts; their textures are in the second list.
    // Replacements are not deleted by this destructor.
    for (Texture* texture : textures) delete texture;
    for (Texture* texture : deferredDeletion) delete texture;
}

void TextureMap::add(uint64_t hash, uint64_t creationFrame, Texture* texture) {
    uint32_t index;
    // A reused slot keeps its version number, so the increment below sets the new texture apart
    // from the evicted one.
    if (!freeIndices.empty()) {
        index = freeIndices.back();
        freeIndices.pop_back();
    } else {
        index = static_cast<uint32_t>(textures.size());
        textures.push_back(nullptr);
        dimensions.push_back({});
        replacements.push_back(nullptr);
        replacementDimensions.push_back({});
        halfShifts.push_back(false);
        holdsReferences.push_back(false);
        scales.push_back({1.0f, 1.0f});
        hashes.push_back(0);
        versions.push_back(0);
        creationFrames.push_back(0);
        lruPositions.emplace_back();
    }
    indexMap[hash] = index;
    textures[index] = texture;
    dimensions[index] = {float(texture->width), float(texture->height), 1.0f};
    replacements[index] = nullptr;
    halfShifts[index] = false;
    holdsReferences[index] = false;
    scales[index] = {1.0f, 1.0f};
    hashes[index] = hash;
    versions[index]++;
    creationFrames[index] = creationFrame;
    changeCounter++;
    touch(index, creationFrame);
}

void TextureMap::replace(uint64_t hash, Texture* replacement, bool halfShift, bool holdsReference) {
    const auto found = indexMap.find(hash);
    if (found == indexMap.end()) return;
    const uint32_t index = found->second;
    // The pointer is already in place, so the reference count, scale and version stay as they are
    // and only the shift is updated.
    if (replacements[index] == replacement) {
        halfShifts[index] = halfShift;
        return;
    }
    dropReplacement(index);
    const Texture& texture = *textures[index];
    replacements[index] = replacement;
    halfShifts[index] = halfShift;
    holdsReferences[index] = holdsReference;
    // Replacement size over original size: a 128 x 64 replacement for a 32 x 32 texture gives 4
    // and 2.
    scales[index] = {float(replacement->width) / float(texture.width),
                     float(replacement->height) / float(texture.height)};
    replacementDimensions[index] = {float(replacement->width), float(replacement->height),
                                    float(replacement->mipLevels)};
    versions[index]++;
    changeCounter++;
    if (holdsReference) replacementMap.addReference(replacement);
}

bool TextureMap::useTexture(uint64_t hash, uint64_t submissionFrame, TextureUse& out) {
    out.scale[0] = out.scale[1] = 1.0f;
    out.hasMipmaps = false;
    out.halfShift = false;
    const auto found = indexMap.find(hash);
    if (found == indexMap.end()) {
        // A missing texture samples slot 0 as itself, never as a replacement.
        out.index = 0;
        out.hasReplacement = false;
        return false;
    }
    const uint32_t index = found->second;
    out.index = index;
    // Switching replacements off leaves them stored; the look-up then reports the original's
    // dimensions and a scale of 1.
    const Texture* replacement = replacementsEnabled ? replacements[index] : nullptr;
    out.hasReplacement = replacement != nullptr;
    if (replacement != nullptr) {
        std::copy_n(scales[index].begin(), 2, out.scale);
        std::copy_n(replacementDimensions[index].begin(), 3, out.dimensions);
        out.hasMipmaps = replacement->mipLevels >= 2;
        out.halfShift = halfShifts[index];
    } else {
        std::copy_n(dimensions[index].begin(), 3, out.dimensions);
    }
    touch(index, submissionFrame);
    return true;
}

bool TextureMap::evict(uint64_t submissionFrame, std::vector<uint64_t>& evictedHashes) {
    evictedHashes.clear();
    auto entry = lru.end();
    while (entry != lru.begin()) {
        --entry;
        const uint32_t index = entry->index;
        const uint64_t lastUse = entry->lastUse;
        // A texture is kept idle for as long as it had been in use, within 48 to 768 frames.
        // Created at frame 100 and last used at 400, it goes at frame 700; one used only in its
        // first frame goes 48 frames later. Since the threshold differs per entry, an entry that
        // stays does not end the walk.
        const uint64_t threshold = std::clamp<uint64_t>(lastUse - creationFrames[index], 48, 768);
        if (submissionFrame - lastUse >= threshold) {
            deferredDeletion.push_back(textures[index]);
            textures[index] = nullptr;
            scales[index] = {1.0f, 1.0f};
            evictedHashes.push_back(hashes[index]);
            indexMap.erase(hashes[index]);
            hashes[index] = 0;
            creationFrames[index] = 0;
            freeIndices.push_back(index);
            // The list node is erased below, so a stale position would make touch erase it again
            // when the slot is reused.
            lruPositions[index].reset();
            dropReplacement(index);
            replacements[index] = nullptr;
            halfShifts[index] = false;
            holdsReferences[index] = false;
            // The index changed: readers must stop naming the texture, which the cache deletes.
            versions[index]++;
            changeCounter++;
            // erase returns the entry behind the removed one, so the decrement at the loop's top
            // lands on the next entry towards the front.
            entry = lru.erase(entry);
        } else if (lastUse == submissionFrame) {
            // Every entry nearer the front was used in this frame too.
            break;
        }
    }
    return !evictedHashes.empty();
}

void TextureMap::touch(uint32_t index, uint64_t frame) {
    // A slot has one list entry at most. The position is empty for a new or evicted slot.
    if (lruPositions[index]) lru.erase(*lruPositions[index]);
    lru.push_front({index, frame});
    lruPositions[index] = lru.begin();
}

// Leaves the replacement pointer in place for the caller to overwrite. Clearing the flag keeps a
// second call from releasing the reference twice.
void TextureMap::dropReplacement(uint32_t index) {
    if (holdsReferences[index] && replacements[index] != nullptr) replacementMap.removeReference(replacements[index]);
    holdsReferences[index] = false;
}

}  // namespace Zorv
