#pragma once

// Render targets by framebuffer, and the GPU framebuffers that bind a colour and a depth target
// together. Both maps are keyed by the XXH3-64 hash of a fixed-size key, hashed as a block; the
// key itself is not stored, so two keys with equal hashes share one entry. Neither class locks:
// each is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "brell/render_interface.h"
#include "zorv/render_target.h"

namespace Zorv {

struct Framebuffer;

// The same RDRAM address drawn at another width or pixel size is another render target.
struct RenderTargetKey {
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t siz = 0;
    uint32_t usage = 0;  // renderTargetUsageColor or renderTargetUsageDepth

    bool isEmpty() const { return width == 0 || usage == 0; }
    uint64_t hash() const;
};

static_assert(sizeof(RenderTargetKey) == 16);

class RenderTargetManager {
public:
    RenderTargetManager();
    ~RenderTargetManager();
    RenderTargetManager(const RenderTargetManager&) = delete;
    RenderTargetManager& operator=(const RenderTargetManager&) = delete;

    // Targets made afterwards take these.
    void setMultisampling(const brell::RenderMultisampling& description) { multisampling_ = description; }
    void setHighPrecisionColor(bool enabled) { highPrecisionColor_ = enabled; }
    const brell::RenderMultisampling& multisampling() const { return multisampling_; }
    bool highPrecisionColor() const { return highPrecisionColor_; }

    // The key's override unless told to ignore it, else the key's own target, made (empty) when absent.
    RenderTarget& get(const RenderTargetKey& key, bool ignoreOverrides = false);
    // Lets the key stand for a target of the caller's, not owned, until erased.
    void insert(const RenderTargetKey& key, RenderTarget* target);
    // Removes the key's override; 1 when there was one.
    size_t erase(const RenderTargetKey& key);
    void destroyAll();

    size_t targetCount() const { return targets_.size(); }

private:
    std::unordered_map<uint64_t, std::unique_ptr<RenderTarget>> targets_;
    std::unordered_map<uint64_t, RenderTarget*> overrides_;
    brell::RenderMultisampling multisampling_;
    bool highPrecisionColor_ = false;
};

// What the frame pipeline draws a framebuffer pair into: the colour and depth keys and the index
// of the target it chose. The cache hashes it as an opaque block.
struct RenderTargetPairDescription {
    RenderTargetKey color;
    RenderTargetKey depth;
    uint32_t targetIndex = 0;

    uint64_t hash() const;
};

static_assert(sizeof(RenderTargetPairDescription) == 36);

class RenderTargetPairCache {
public:
    struct Entry {
        RenderTargetPairDescription description;
        RenderTarget* colorTarget = nullptr;
        RenderTarget* depthTarget = nullptr;
        // Colour and depth; the second, with read-only depth, only when there is a depth target.
        std::unique_ptr<brell::RenderFramebuffer> framebuffer;
        std::unique_ptr<brell::RenderFramebuffer> readOnlyDepthFramebuffer;
        // The targets' texture generations when the framebuffers were made; 0 for an absent target.
        uint64_t colorGeneration = 0;
        uint64_t depthGeneration = 0;
    };

    explicit RenderTargetPairCache(brell::RenderDevice* device) : device_(device) {}

    // The description's entry, made on first use with these targets; an existing entry is returned
    // as it is, whatever targets the call names: eraseTarget and clear remove stale ones.
    Entry& get(const RenderTargetPairDescription& description, RenderTarget* colorTarget, RenderTarget* depthTarget);
    void clear() { entries_.clear(); }
    // Removes every entry that uses the target, as colour or as depth.
    void eraseTarget(const RenderTarget* target);

    size_t size() const { return entries_.size(); }

private:
    brell::RenderDevice* device_;
    std::unordered_map<uint64_t, Entry> entries_;
};

// A framebuffer last drawn as the other kind of image (colour for a depth target, depth for a
// colour one) holds its pixels in that image's target: they are copied into `target` over the
// modified region, which is then cleared. False when it was not, or that target is empty.
bool copyFromOtherKind(RenderWorker* worker, RenderTargetManager& targets, Framebuffer& framebuffer,
                       RenderTarget& target, uint32_t writeType, const FramebufferPipelines& pipelines);
// Colour targets clear to (0, 0, 0, 1), depth targets to 1.
void clearTarget(RenderWorker* worker, RenderTarget& target, uint32_t writeType);

}  // namespace Zorv
