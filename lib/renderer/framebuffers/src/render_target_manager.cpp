/*
 * Finds or creates render targets by key and caches the framebuffers that pair a colour with a
 * depth target. The manager owns the targets it creates, while overrides are borrowed pointers
 * that take precedence in lookups. The free functions build on it: copyFromOtherKind moves
 * contents between the colour and depth targets of one framebuffer, and clearTarget picks the
 * matching clear.
 */
#include "zorv/render_target_manager.h"

#include <iterator>

#include "block_hash.h"
#include "zorv/framebuffer.h"

namespace Zorv {

uint64_t RenderTargetKey::hash() const { return hashBlock(*this); }

uint64_t RenderTargetPairDescription::hash() const { return hashBlock(*this); }

RenderTargetManager::RenderTargetManager() = default;

RenderTargetManager::~RenderTargetManager() = default;

// A new target has no textures yet, so the caller must size it before drawing. With
// ignoreOverrides set, the lookup goes straight to the owned targets.
RenderTarget& RenderTargetManager::get(const RenderTargetKey& key, bool ignoreOverrides) {
    const uint64_t hash = key.hash();
    if (!ignoreOverrides) {
        const auto found = overrides_.find(hash);
        if (found != overrides_.end()) return *found->second;
    }
    std::unique_ptr<RenderTarget>& target = targets_[hash];
    if (target == nullptr) {
        target = std::make_unique<RenderTarget>(static_cast<int32_t>(key.address), key.usage, multisampling_,
                                                highPrecisionColor_);
    }
    return *target;
}

// Replaces an earlier override for the same key. The target must stay alive until the override is
// erased or replaced.
void RenderTargetManager::insert(const RenderTargetKey& key, RenderTarget* target) {
    overrides_[key.hash()] = target;
}

size_t RenderTargetManager::erase(const RenderTargetKey& key) { return overrides_.erase(key.hash()); }

// References handed out earlier by get to owned targets are invalid after this.
void RenderTargetManager::destroyAll() { targets_.clear(); }

// An entry with either target set counts as filled and is returned as it is, ignoring the target
// arguments. At least one target is therefore needed for the result to be cached.
RenderTargetPairCache::Entry& RenderTargetPairCache::get(const RenderTargetPairDescription& description,
                                                         RenderTarget* colorTarget, RenderTarget* depthTarget) {
    Entry& entry = entries_[description.hash()];
    if (entry.colorTarget != nullptr || entry.depthTarget != nullptr) return entry;

    entry.description = description;
    entry.colorTarget = colorTarget;
    entry.depthTarget = depthTarget;
    // Records which textures the framebuffers were built on, so that a later resize of a target
    // can be detected by comparing generations.
    entry.colorGeneration = colorTarget != nullptr ? colorTarget->textureGeneration : 0;
    entry.depthGeneration = depthTarget != nullptr ? depthTarget->textureGeneration : 0;
    const brell::RenderTexture* colorAttachment = colorTarget != nullptr ? colorTarget->mainTexture.get() : nullptr;
    brell::RenderFramebufferDesc desc;
    desc.colorAttachments = &colorAttachment;
    desc.colorAttachmentsCount = colorTarget != nullptr ? 1 : 0;
    desc.depthAttachment = depthTarget != nullptr ? depthTarget->mainTexture.get() : nullptr;
    entry.framebuffer = device_->createFramebuffer(desc);
    if (depthTarget != nullptr) {
        // The second framebuffer differs only in the read-only flag, which allows depth testing
        // while the depth texture is also being sampled.
        desc.depthAttachmentReadOnly = true;
        entry.readOnlyDepthFramebuffer = device_->createFramebuffer(desc);
    }
    return entry;
}

// Drops every pair that uses the target on either side, since its framebuffers refer to that
// target's texture.
void RenderTargetPairCache::eraseTarget(const RenderTarget* target) {
    std::erase_if(entries_, [target](const auto& item) {
        return item.second.colorTarget == target || item.second.depthTarget == target;
    });
}

// Returns false if nothing was written before, the last write was of the same kind, or the source
// has no contents to copy.
bool copyFromOtherKind(RenderWorker* worker, RenderTargetManager& targets, Framebuffer& framebuffer,
                       RenderTarget& target, uint32_t writeType, const FramebufferPipelines& pipelines) {
    if (framebuffer.lastWriteType == writeTypeNone || framebuffer.lastWriteType == writeType) return false;
    RenderTarget& source =
        targets.get({framebuffer.addressStart, framebuffer.width, framebuffer.siz, framebuffer.lastWriteType});
    if (source.isEmpty()) return false;
    // The region is in quarter pixels of the targets.
    const FixedRect& region = framebuffer.modifiedRegion;
    target.copyFromTarget(worker, source, region.left(false), region.top(false), region.width(false, true),
                          region.height(false, true), pipelines);
    // Comes after the copy because region is a reference into the framebuffer, not a copy of its
    // values.
    framebuffer.clearModified();
    return true;
}

void clearTarget(RenderWorker* worker, RenderTarget& target, uint32_t writeType) {
    if (writeType == writeTypeColor) {
        target.clearColorTarget(worker);
    } else {
        target.clearDepthTarget(worker);
    }
}

}  // namespace Zorv
