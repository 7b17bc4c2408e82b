/*
 * Lends out pairs of textures, one for changed values and one for the mask of changed pixels, with
 * the descriptor sets to write and read them. Entries are reused by kind and rounded size, and a
 * new one is made only when no free entry fits. A borrowed entry stays taken until release or
 * reset, and neither of them destroys its textures.
 */
#include "zorv/framebuffer_change_pool.h"

#include "zorv/render_target.h"
#include "zorv/render_worker.h"

namespace Zorv {
namespace {

// Up to a multiple of 32. A size of 0 takes 32 as well: a texture of no texels cannot be made.
uint32_t changeExtent(uint32_t size) { return size == 0 ? 32 : ((size - 1) & ~31u) + 32; }

// The change passes write these textures from compute shaders, hence the storage and unordered
// access flags.
std::unique_ptr<brell::RenderTexture> makeChangeTexture(brell::RenderDevice* device, uint32_t width, uint32_t height,
                                                        brell::RenderFormat format) {
    brell::RenderTextureDesc desc;
    desc.dimension = brell::RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.flags = brell::RenderTextureFlag::STORAGE | brell::RenderTextureFlag::UNORDERED_ACCESS;
    return device->createTexture(desc);
}

}  // namespace

FramebufferChangePool::FramebufferChangePool() = default;

FramebufferChangePool::~FramebufferChangePool() = default;

// Sizes are compared after rounding, so a request for 320 by 237 takes a free entry of 320 by 256.
// A reused entry still holds its earlier pixels, as nothing is cleared here.
FramebufferChange& FramebufferChangePool::use(RenderWorker* worker, bool depth, uint32_t width, uint32_t height,
                                              bool highDynamicRange) {
    const uint32_t entryWidth = changeExtent(width);
    const uint32_t entryHeight = changeExtent(height);
    for (auto& [id, entry] : entries_) {
        if (!entry.inUse && entry.depth == depth && entry.width == entryWidth && entry.height == entryHeight) {
            entry.inUse = true;
            return entry;
        }
    }

    // Ids count upwards and are not given out twice, so an id keeps naming the same entry.
    const uint64_t id = nextId_++;
    FramebufferChange& entry = entries_[id];
    entry.id = id;
    entry.depth = depth;
    entry.width = entryWidth;
    entry.height = entryHeight;
    entry.inUse = true;
    brell::RenderDevice* device = worker->device;
    // Depth values are stored as 32-bit floats, colours in the format that render targets of the
    // same precision use.
    const brell::RenderFormat valueFormat =
        depth ? brell::RenderFormat::R32_FLOAT : RenderTarget::colorBufferFormat(highDynamicRange);
    entry.valueTexture = makeChangeTexture(device, entryWidth, entryHeight, valueFormat);
    entry.maskTexture = makeChangeTexture(device, entryWidth, entryHeight, brell::RenderFormat::R8_UINT);

    // The value texture stands in both the colour and the depth slot.
    const auto bind = [&](brell::RenderDescriptorSet& set, const uint32_t (&slots)[3], brell::RenderTextureLayout layout) {
        set.setTexture(slots[0], entry.valueTexture.get(), layout);
        set.setTexture(slots[1], entry.valueTexture.get(), layout);
        set.setTexture(slots[2], entry.maskTexture.get(), layout);
    };
    // Two sets cover the same textures, one for reading a finished change and one for the pass
    // that fills it. Their layouts match those uploadRDRAM moves the textures into: GENERAL during
    // the pass, SHADER_READ after it.
    entry.writeDescriptorSet = std::make_unique<FramebufferWriteDescriptorSet>(device);
    const FramebufferWriteDescriptorSet& write = *entry.writeDescriptorSet;
    bind(*write.descriptorSet, {write.gColor, write.gDepth, write.gBoolean}, brell::RenderTextureLayout::SHADER_READ);
    entry.writeChangesDescriptorSet = std::make_unique<FramebufferWriteChangesDescriptorSet>(device);
    const FramebufferWriteChangesDescriptorSet& changes = *entry.writeChangesDescriptorSet;
    bind(*changes.descriptorSet, {changes.gOutputChangeColor, changes.gOutputChangeDepth, changes.gOutputChangeBoolean},
         brell::RenderTextureLayout::GENERAL);
    return entry;
}

// Frees all entries at once. Changes handed out before must no longer be used, since the next call
// to use may lend them again.
void FramebufferChangePool::reset() {
    for (auto& [id, entry] : entries_) entry.inUse = false;
}

// An unknown id is ignored.
void FramebufferChangePool::release(uint64_t id) {
    if (FramebufferChange* entry = find(id)) entry->inUse = false;
}

// Finds an entry whether or not it is in use; null when the id was never given out.
FramebufferChange* FramebufferChangePool::find(uint64_t id) {
    const auto found = entries_.find(id);
    return found != entries_.end() ? &found->second : nullptr;
}

}  // namespace Zorv
