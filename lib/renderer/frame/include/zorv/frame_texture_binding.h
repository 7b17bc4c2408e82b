#pragma once

// The texture side of the framebuffer renderer. Once per frame it copies the texture cache's slot
// arrays, resolves every texture tile of the workload to a cached texture (or its replacement) or
// to a framebuffer tile copy, fills the tile's `GPUTile`, and brings the frame's texture set up to
// date, rewriting only the slots whose cache version changed. Tile copies take free slots, else
// slots past the cache's. A slot that lost its texture, or that last frame's tile copy leaves,
// gets its cache texture or a placeholder back, since the texture it named may be freed.
//
// On a device with descriptor indexing the set is boundless, addressed by slot, and grows by half
// again when it runs out. Without it the set is fixed at fixedTextureSetSize positions, which each
// frame gives to the slots it uses in turn, whatever their numbers: the cache's slots outnumber
// them after a long run. Every position is written each frame, unused ones with a placeholder; a
// frame that uses more slots than positions samples the first position past them, which is said
// once per process.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "brell/render_interface.h"
#include "zorv/descriptor_sets.h"
#include "zorv/tile_records.h"

namespace Zorv {

class RenderWorker;
class TextureCacheLookup;
struct TileCopy;

// A cache slot's textures: the primary one, the one used while the primary is missing, and the
// raw TMEM image (one-dimensional R8_UINT) that tiles flagged gpuTileRawTMEM read instead.
struct SlotTexture {
    const brell::RenderTexture* primary = nullptr;
    const brell::RenderTexture* secondary = nullptr;
    const brell::RenderTexture* tmem = nullptr;
};

// The texture cache's slot arrays as one frame sees them.
struct TextureSlotArrays {
    std::vector<uint32_t> versions;  // the change number of each slot
    std::vector<SlotTexture> textures;
    std::vector<const brell::RenderTexture*> replacements;  // null where a slot has none
    std::vector<uint32_t> freeSlots;                        // slots without a cache texture
    uint32_t changeCounter = 0;
    bool replacementsEnabled = false;
};

// What the texture cache gives the frame: a consistent copy of its slot arrays, taken under its own
// lock.
class TextureSlotSource {
public:
    virtual ~TextureSlotSource() = default;
    virtual void copySlots(TextureSlotArrays& out) = 0;
};

class TextureCache;

// The texture cache's own slot arrays as a source: the decoded image of each slot (a slot whose
// texture holds only TMEM bytes has none to bind), its TMEM image and its replacement image,
// taken under the cache's lock.
class TextureCacheSlots final : public TextureSlotSource {
public:
    explicit TextureCacheSlots(TextureCache& cache) : cache_(cache) {}
    void copySlots(TextureSlotArrays& out) override;

private:
    TextureCache& cache_;
};

class FrameTextureBinding {
public:
    explicit FrameTextureBinding(brell::RenderDevice* device);
    ~FrameTextureBinding();
    FrameTextureBinding(const FrameTextureBinding&) = delete;
    FrameTextureBinding& operator=(const FrameTextureBinding&) = delete;

    // The frame's copy of the cache's slots; forgets the last frame's tile bindings.
    void updateTextureCache(TextureSlotSource& cache);
    // Fills the GPUTile of every tile in use: tiles served by a tile copy from `tileCopies` (by the
    // tile's id), the others from the cache. Tiles not in use keep their record.
    void resolveTextureLoads(const DrawCallTile* loads, size_t count, GPUTile* tiles,
                             const std::map<uint64_t, TileCopy>& tileCopies, TextureCacheLookup& cache,
                             uint64_t submissionFrame);
    // Rewrites the slots that changed since the last update and binds this frame's tile copies.
    void updateTextureSet(RenderWorker* worker);
    // Moves this frame's tile copies (and, once, the placeholders) to shader read.
    void recordTextureBarriers(RenderWorker* worker);

    // Sets 1 (the textures) and 2 (their TMEM images), a placeholder where a slot (or position) has
    // none, of the raster pipelines.
    brell::RenderDescriptorSet* descriptorSet() const;
    brell::RenderDescriptorSet* tmemDescriptorSet() const;
    uint32_t capacity() const { return textureSet_ != nullptr ? textureSet_->capacity : 0; }
    uint32_t slotCount() const { return slotCount_; }
    const std::vector<uint32_t>& boundSlotVersions() const { return boundVersions_; }
    bool boundless() const { return boundless_; }

private:
    struct TileBinding {
        const brell::RenderTexture* texture = nullptr;
        uint32_t slot = 0;
    };

    // The fixed set's position of a slot this frame, given at its first use.
    uint32_t framePosition(uint32_t slot);
    void bind(uint32_t slot, const brell::RenderTexture* texture);
    void bindTMEM(uint32_t slot, const brell::RenderTexture* tmem);
    const brell::RenderTexture* cacheTexture(uint32_t slot) const;
    const brell::RenderTexture* cacheTMEM(uint32_t slot) const;
    void bindCacheSlot(uint32_t slot);
    void bindFramePositions();
    void makeTMEMSet();

    brell::RenderDevice* device_;
    bool boundless_;
    TextureSlotArrays slots_;
    uint32_t slotCount_ = 0;
    std::vector<TileBinding> tileBindings_;
    std::vector<uint32_t> copySlots_;  // the slots the tile copies of the last set update took
    std::vector<uint32_t> frameSlots_;           // fixed sets: the slot at each position this frame
    std::vector<uint32_t> framePositionOfSlot_;  // and back, UINT32_MAX where a slot has none
    std::vector<brell::RenderTextureBarrier> tileBarriers_;
    std::unique_ptr<FramebufferRendererDescriptorTextureSet> textureSet_;
    std::vector<uint32_t> boundVersions_;
    uint32_t boundChangeCounter_ = 0;
    bool boundReplacements_ = false;
    // What slots without a texture hold: fixed sets write every descriptor the shaders may read,
    // and no set keeps naming a texture that was freed.
    std::unique_ptr<brell::RenderTexture> placeholder_;
    std::unique_ptr<FramebufferRendererDescriptorTextureSet> tmemSet_;
    std::unique_ptr<brell::RenderTexture> tmemPlaceholder_;
    std::unique_ptr<brell::RenderTextureView> tmemPlaceholderView_;
    bool placeholderReady_ = false;
};

}  // namespace Zorv
