/*
 * Decides which texture each tile of a frame samples and writes the descriptor sets to match. The
 * calls build on each other once per frame: updateTextureCache takes a snapshot of the cache's
 * slots, resolveTextureLoads fills the GPU tiles and queues tile copies, updateTextureSet writes
 * the descriptors, and recordTextureBarriers makes the queued images readable. With descriptor
 * indexing a tile's index is the cache slot itself and only changed slots are rewritten. Without
 * it, slots are mapped to positions in a set of fixed size that is rewritten every frame.
 */
#include "zorv/frame_texture_binding.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "zorv/render_worker.h"
#include "zorv/texture.h"
#include "zorv/texture_cache.h"
#include "zorv/texture_cache_lookup.h"
#include "zorv/tile_copy.h"

namespace Zorv {
namespace {

// Bits of GPUTile::flags that the binding sets.
constexpr uint32_t tileFlagHasReplacement = 1u << 1;
constexpr uint32_t tileFlagReplacementMipmaps = 1u << 4;
constexpr uint32_t tileFlagHalfShift = 1u << 5;
constexpr uint32_t tileFlagsFromCache = 0x3Du;  // bit 0 and bits 2 to 5
constexpr uint32_t tileFlagsFromCopy = 0x1Fu;

// Marks a slot that has no position in the current frame.
constexpr uint32_t noPosition = UINT32_MAX;

// The exchange lets only the first caller print, even when several threads get here together.
void sayOnceThatPositionsRanOut(uint32_t slot) {
    static std::atomic<bool> said{false};
    if (said.exchange(true)) return;
    std::fprintf(stderr,
                 "[zorv] a frame uses more than the %u textures this device's texture set holds; texture slot %u "
                 "and the others past them sample the first\n",
                 fixedTextureSetSize, slot);
}

}  // namespace

// The lock is held for the whole copy so that textures, versions, free slots and the change
// counter belong to the same state of the cache. The snapshot stores raw pointers and does not
// keep the textures alive.
void TextureCacheSlots::copySlots(TextureSlotArrays& out) {
    const auto lock = cache_.lockTextureMap();
    const TextureMap& map = cache_.textureMap();
    out.versions.assign(map.versions.begin(), map.versions.end());
    out.textures.resize(map.textures.size());
    for (size_t i = 0; i < map.textures.size(); i++) {
        const Texture* texture = map.textures[i];
        // Empty slots keep an empty entry, so an index in the snapshot stays equal to the slot
        // number in the cache.
        if (texture == nullptr) {
            out.textures[i] = {};
            continue;
        }
        out.textures[i] = {texture->texture.get(), nullptr, texture->tmem.get()};
    }
    out.replacements.resize(map.textures.size());
    for (size_t i = 0; i < out.replacements.size(); i++) {
        // The cache's replacement list may be shorter than its texture list; slots past its end
        // get null.
        const Texture* replacement = i < map.replacements.size() ? map.replacements[i] : nullptr;
        out.replacements[i] = replacement != nullptr ? replacement->texture.get() : nullptr;
    }
    // The frame pops slots from this copy, so taking one for a tile copy does not remove it from
    // the cache's own list.
    out.freeSlots.assign(map.freeIndices.begin(), map.freeIndices.end());
    out.changeCounter = map.changeCounter;
    out.replacementsEnabled = map.replacementsEnabled;
}

FrameTextureBinding::FrameTextureBinding(brell::RenderDevice* device)
    : device_(device), boundless_(device->getCapabilities().descriptorIndexing) {}

FrameTextureBinding::~FrameTextureBinding() = default;

// Null until updateTextureSet has created the set. A set that has to grow is replaced, so the
// pointer should be fetched again after each update.
brell::RenderDescriptorSet* FrameTextureBinding::descriptorSet() const {
    return textureSet_ != nullptr ? textureSet_->descriptorSet.get() : nullptr;
}

brell::RenderDescriptorSet* FrameTextureBinding::tmemDescriptorSet() const {
    return tmemSet_ != nullptr ? tmemSet_->descriptorSet.get() : nullptr;
}

// Gives the TMEM set the capacity of the texture set, which must already exist, so that one index
// is valid in both. The placeholder is made once and outlives later changes of capacity.
void FrameTextureBinding::makeTMEMSet() {
    const uint32_t capacity = textureSet_->capacity;
    tmemSet_ = std::make_unique<FramebufferRendererDescriptorTextureSet>(device_, capacity, boundless_);
    if (tmemPlaceholder_ == nullptr) {
        brell::RenderTextureDesc desc;
        desc.dimension = brell::RenderTextureDimension::TEXTURE_1D;
        desc.width = 4096;
        desc.height = 1;
        desc.format = brell::RenderFormat::R8_UINT;
        tmemPlaceholder_ = device_->createTexture(desc);
        brell::RenderTextureViewDesc viewDesc;
        viewDesc.format = brell::RenderFormat::R8_UINT;
        viewDesc.dimension = brell::RenderTextureViewDimension::TEXTURE_1D;
        tmemPlaceholderView_ = tmemPlaceholder_->createTextureView(viewDesc);
        placeholderReady_ = false;
    }
}

void FrameTextureBinding::updateTextureCache(TextureSlotSource& cache) {
    cache.copySlots(slots_);
    // Starts at the cache's slot count; resolveTextureLoads raises it for each tile copy that
    // finds no free slot.
    slotCount_ = static_cast<uint32_t>(slots_.textures.size());
    tileBindings_.clear();
    tileBarriers_.clear();
    // Every slot that holds a position is listed in frameSlots_, so clearing just those entries
    // resets the table without walking all of it. The list must therefore be cleared after this
    // loop.
    for (const uint32_t slot : frameSlots_) framePositionOfSlot_[slot] = noPosition;
    frameSlots_.clear();
}

// Fills the GPU tile at the same index as each load, either from a tile copy or from the texture
// cache. Invalid loads and loads whose copy is not found leave their tile as it was. It has to run
// before updateTextureSet, which reads the slots, positions and bindings gathered here.
void FrameTextureBinding::resolveTextureLoads(const DrawCallTile* loads, size_t count, GPUTile* tiles,
                                              const std::map<uint64_t, TileCopy>& tileCopies,
                                              TextureCacheLookup& cache, uint64_t submissionFrame) {
    const auto shaderIndex = [this](uint32_t slot) { return boundless_ ? slot : framePosition(slot); };
    for (size_t i = 0; i < count; i++) {
        const DrawCallTile& load = loads[i];
        if (load.valid == 0) continue;
        GPUTile& tile = tiles[i];
        if (load.tileCopy != 0) {
            const auto found = tileCopies.find(load.textureId);
            if (found == tileCopies.end()) continue;
            const TileCopy& copy = found->second;
            // A copy 640 wide for a sample width of 320 gives a scale of 2. A sample size of zero
            // falls back to 1 and avoids the division.
            const float scaleS = load.sampleWidth != 0 ? float(copy.width) / load.sampleWidth : 1.0f;
            const float scaleT = load.sampleHeight != 0 ? float(copy.height) / load.sampleHeight : 1.0f;
            tile.tcScale[0] = scaleS;
            tile.tcScale[1] = scaleT;
            // Copies carry the ULS fix for s only.
            tile.ulScale[0] = copy.ulScaleS != 0 ? scaleS : 1.0f;
            tile.ulScale[1] = 1.0f;
            tile.texelShift[0] = copy.texelShiftS;
            tile.texelShift[1] = copy.texelShiftT;
            tile.texelMask[0] = copy.texelMaskS;
            tile.texelMask[1] = copy.texelMaskT;
            uint32_t slot;
            // Copies borrow free cache slots first, which keeps the set small; otherwise they take
            // numbers past the cache's last slot, and the raised slotCount_ makes updateTextureSet
            // provide room for them.
            if (!slots_.freeSlots.empty()) {
                slot = slots_.freeSlots.back();
                slots_.freeSlots.pop_back();
            } else {
                slot = slotCount_++;
            }
            tileBindings_.push_back({copy.texture.get(), slot});
            // Copies are queued for a layout change here, while cache textures add no barrier of
            // their own.
            tileBarriers_.push_back({copy.texture.get(), brell::RenderTextureLayout::SHADER_READ});
            tile.textureIndex = shaderIndex(slot);
            tile.textureDimensions[0] = float(copy.width);
            tile.textureDimensions[1] = float(copy.height);
            tile.textureDimensions[2] = 1.0f;
            // The XOR flips the low three bits of the load's flags, so 0 becomes 7 and 5 becomes
            // 2. Bits of the tile above the low five are kept.
            tile.flags = (tile.flags & ~tileFlagsFromCopy) | (load.tileFlags ^ 7u);
            continue;
        }
        TextureUse use;
        cache.useTexture(load.textureId, submissionFrame, use);
        tile.ulScale[0] = tile.tcScale[0] = use.scale[0];
        tile.ulScale[1] = tile.tcScale[1] = use.scale[1];
        tile.texelShift[0] = tile.texelShift[1] = 0;
        tile.texelMask[0] = tile.texelMask[1] = 0xFFFFFFFFu;
        tile.textureIndex = shaderIndex(use.index);
        for (int k = 0; k < 3; k++) tile.textureDimensions[k] = use.dimensions[k];
        // The two masks together clear bits 0 to 5 (0x3D | 0x02 = 0x3F), so nothing from the
        // tile's earlier use survives in the bits set below.
        uint32_t flags = tile.flags & ~(tileFlagsFromCache | tileFlagHasReplacement);
        if (use.hasReplacement) {
            flags |= tileFlagHasReplacement;
        } else {
            flags |= load.tileFlags & gpuTileRawTMEM;
        }
        if (use.hasMipmaps) flags |= tileFlagReplacementMipmaps;
        if (use.halfShift) flags |= tileFlagHalfShift;
        tile.flags = flags;
    }
}

// Hands out positions in order of first use: slots 7, 3 and 7 get 0, 1 and 0. The table grows on
// demand, and the reference into it is taken after the resize because resizing can move the
// entries.
uint32_t FrameTextureBinding::framePosition(uint32_t slot) {
    if (slot >= framePositionOfSlot_.size()) framePositionOfSlot_.resize(slot + 1, noPosition);
    uint32_t& position = framePositionOfSlot_[slot];
    if (position != noPosition) return position;
    // Once the set is full, further slots share position 0 and are not recorded, so their table
    // entry stays at noPosition and frameSlots_ never exceeds the set size.
    if (frameSlots_.size() == fixedTextureSetSize) {
        sayOnceThatPositionsRanOut(slot);
        return 0;
    }
    position = static_cast<uint32_t>(frameSlots_.size());
    frameSlots_.push_back(slot);
    return position;
}

void FrameTextureBinding::bind(uint32_t slot, const brell::RenderTexture* texture) {
    // A slot beyond the set is skipped, as writing it would run past the texture range.
    if (slot >= textureSet_->capacity) return;
    textureSet_->descriptorSet->setTexture(textureSet_->gTextures + slot, texture,
                                           brell::RenderTextureLayout::SHADER_READ, nullptr);
}

// A slot that lost its texture gets the placeholder back: the set must not name a freed image.
void FrameTextureBinding::bindTMEM(uint32_t slot, const brell::RenderTexture* tmem) {
    if (slot >= tmemSet_->capacity) return;
    if (tmem == nullptr) {
        tmemSet_->descriptorSet->setTexture(tmemSet_->gTextures + slot, tmemPlaceholder_.get(),
                                            brell::RenderTextureLayout::SHADER_READ, tmemPlaceholderView_.get());
        return;
    }
    tmemSet_->descriptorSet->setTexture(tmemSet_->gTextures + slot, tmem, brell::RenderTextureLayout::SHADER_READ,
                                        nullptr);
}

// A slot's cache texture (its replacement while replacements are on), or none.
const brell::RenderTexture* FrameTextureBinding::cacheTexture(uint32_t slot) const {
    // Slots borrowed for tile copies can lie past both tables, so each lookup checks its index and
    // gives null there.
    const SlotTexture* entry = slot < slots_.textures.size() ? &slots_.textures[slot] : nullptr;
    const brell::RenderTexture* texture = nullptr;
    if (entry != nullptr) texture = entry->primary != nullptr ? entry->primary : entry->secondary;
    const brell::RenderTexture* replacement = slot < slots_.replacements.size() ? slots_.replacements[slot] : nullptr;
    if (slots_.replacementsEnabled && replacement != nullptr) texture = replacement;
    return texture;
}

// Null is a normal result, for a slot without TMEM or past the table; bindTMEM turns it into the
// placeholder.
const brell::RenderTexture* FrameTextureBinding::cacheTMEM(uint32_t slot) const {
    return slot < slots_.textures.size() ? slots_.textures[slot].tmem : nullptr;
}

// A slot's cache texture, the placeholder where it has none.
void FrameTextureBinding::bindCacheSlot(uint32_t slot) {
    const brell::RenderTexture* texture = cacheTexture(slot);
    bind(slot, texture != nullptr ? texture : placeholder_.get());
    bindTMEM(slot, cacheTMEM(slot));
}

// A fixed set holds this frame's textures at the positions the frame gave their slots, and the
// placeholders everywhere else: all of it is written each frame, as a position names another
// texture from frame to frame and nothing it named before may stay once that texture is freed.
void FrameTextureBinding::bindFramePositions() {
    for (uint32_t position = 0; position < fixedTextureSetSize; position++) {
        const brell::RenderTexture* texture = nullptr;
        const brell::RenderTexture* tmem = nullptr;
        if (position < frameSlots_.size()) {
            const uint32_t slot = frameSlots_[position];
            // A tile copy takes precedence over whatever the snapshot lists for its slot. Its TMEM
            // stays null, so that position gets the TMEM placeholder.
            const auto copy = std::find_if(tileBindings_.begin(), tileBindings_.end(),
                                           [slot](const TileBinding& binding) { return binding.slot == slot; });
            if (copy != tileBindings_.end()) {
                texture = copy->texture;
            } else {
                texture = cacheTexture(slot);
                tmem = cacheTMEM(slot);
            }
        }
        bind(position, texture != nullptr ? texture : placeholder_.get());
        bindTMEM(position, tmem);
    }
}

// Brings the descriptors in line with the current frame. Cache slots are written first and tile
// copies last, so that a copy wins the slot it borrowed.
void FrameTextureBinding::updateTextureSet(RenderWorker* /*worker*/) {
    if (placeholder_ == nullptr) {
        brell::RenderTextureDesc desc;
        desc.width = 4;
        desc.height = 4;
        desc.format = brell::RenderFormat::R8G8B8A8_UNORM;
        placeholder_ = device_->createTexture(desc);
        placeholderReady_ = false;
    }
    // Recorded before the set is created, because the TMEM check further down still needs to know
    // that there was none.
    const bool missing = textureSet_ == nullptr;
    if (boundless_ && (missing || textureSet_->capacity < slotCount_ + 1)) {
        // Grows to about one and a half times the need, so that a few more slots do not force a
        // new set each frame: 100 slots need a capacity of 101 and get (300 + 3) / 2 = 151.
        textureSet_ = std::make_unique<FramebufferRendererDescriptorTextureSet>(device_, (3 * slotCount_ + 3) / 2, true);
        // The new set holds no descriptors yet, so the record of what was bound is dropped and the
        // slots are bound again below.
        boundVersions_.clear();
        boundChangeCounter_ = 0;
        copySlots_.clear();
    } else if (!boundless_ && missing) {
        textureSet_ = std::make_unique<FramebufferRendererDescriptorTextureSet>(device_, fixedTextureSetSize, false);
    }
    if (missing || tmemSet_ == nullptr || tmemSet_->capacity != textureSet_->capacity) makeTMEMSet();
    if (!boundless_) {
        bindFramePositions();
        return;
    }
    // The switch changes which texture cacheTexture picks for a slot, so the recorded versions no
    // longer describe the contents of the set.
    if (slots_.replacementsEnabled != boundReplacements_) {
        boundVersions_.clear();
        boundChangeCounter_ = 0;
    }
    boundReplacements_ = slots_.replacementsEnabled;
    // slotCount_ is never below the snapshot's texture count, which keeps the slot index of the
    // loop below in range. New entries start at 0, the value that also stands for a slot to be
    // bound again.
    boundVersions_.resize(slotCount_, 0);

    // An unchanged counter spares the walk over all slots; otherwise only those whose version
    // differs are rewritten.
    if (slots_.changeCounter != boundChangeCounter_) {
        const size_t cacheSlots = std::min(slots_.textures.size(), slots_.versions.size());
        for (size_t slot = 0; slot < cacheSlots; slot++) {
            if (slots_.versions[slot] == boundVersions_[slot]) continue;
            boundVersions_[slot] = slots_.versions[slot];
            // A slot that lost its texture gets the placeholder: the set must not name a freed image.
            bindCacheSlot(static_cast<uint32_t>(slot));
        }
        boundChangeCounter_ = slots_.changeCounter;
    }

    // Last frame's tile copies leave their slots, which may outlive the copies themselves.
    for (const uint32_t slot : copySlots_) {
        // A slot that this frame's copies use again is left alone, since the loop below overwrites
        // it anyway.
        const bool keptByCopy = std::any_of(tileBindings_.begin(), tileBindings_.end(),
                                            [slot](const TileBinding& binding) { return binding.slot == slot; });
        if (!keptByCopy) bindCacheSlot(slot);
    }
    copySlots_.clear();
    for (const TileBinding& binding : tileBindings_) {
        bind(binding.slot, binding.texture);
        copySlots_.push_back(binding.slot);
        // A cache texture that takes the slot later is bound again at the next cache change.
        if (binding.slot < boundVersions_.size()) boundVersions_[binding.slot] = 0;
    }
}

void FrameTextureBinding::recordTextureBarriers(RenderWorker* worker) {
    // The placeholders need their layout change once after creation; makeTMEMSet and
    // updateTextureSet clear the flag when they create one, so this has to follow them.
    if (!placeholderReady_) {
        for (brell::RenderTexture* texture : {placeholder_.get(), tmemPlaceholder_.get()}) {
            if (texture != nullptr) tileBarriers_.push_back({texture, brell::RenderTextureLayout::SHADER_READ});
        }
        placeholderReady_ = true;
    }
    // The list is emptied by updateTextureCache, not here, so a second call in the same frame
    // would record the same barriers again.
    if (tileBarriers_.empty()) return;
    using namespace brell::RenderBarrierStage;
    worker->commandList->barriers(GRAPHICS | COMPUTE, nullptr, 0, tileBarriers_.data(),
                                  static_cast<uint32_t>(tileBarriers_.size()));
}

}  // namespace Zorv
