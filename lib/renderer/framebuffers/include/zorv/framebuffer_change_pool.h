#pragma once

// Change entries: the two textures (values and changed mask) and their descriptor sets that carry
// the CPU's writes into a framebuffer from RDRAM to a render target. The pool recycles them by
// kind and size (rounded up to 32 pixels) so that a steady stream of small writes does not make
// GPU memory every frame; it frees nothing before it goes. One thread uses a pool at a time, and
// resets it only after the GPU work reading its entries was submitted.

#include <cstdint>
#include <map>
#include <memory>

#include "brell/render_interface.h"
#include "zorv/framebuffer_descriptor_sets.h"

namespace Zorv {

class RenderWorker;

struct FramebufferChange {
    uint64_t id = 0;  // never reused
    bool depth = false;
    uint32_t width = 0;  // multiples of 32
    uint32_t height = 0;
    // Depth values (R32_FLOAT) or colours (the render targets' colour format).
    std::unique_ptr<brell::RenderTexture> valueTexture;
    // R8_UINT: whether each pixel changed.
    std::unique_ptr<brell::RenderTexture> maskTexture;
    // The value texture serves both the colour and the depth slot, so one entry serves the
    // shader variant its depth flag selects.
    std::unique_ptr<FramebufferWriteDescriptorSet> writeDescriptorSet;
    std::unique_ptr<FramebufferWriteChangesDescriptorSet> writeChangesDescriptorSet;
    bool inUse = false;
};

class FramebufferChangePool {
public:
    FramebufferChangePool();
    ~FramebufferChangePool();
    FramebufferChangePool(const FramebufferChangePool&) = delete;
    FramebufferChangePool& operator=(const FramebufferChangePool&) = delete;

    // An entry of that kind and size, marked in use: the oldest free one, else a new one made on
    // the worker's device.
    FramebufferChange& use(RenderWorker* worker, bool depth, uint32_t width, uint32_t height, bool highDynamicRange);
    // Every entry free again.
    void reset();
    void release(uint64_t id);
    FramebufferChange* find(uint64_t id);

    size_t size() const { return entries_.size(); }

private:
    uint64_t nextId_ = 1;
    std::map<uint64_t, FramebufferChange> entries_;
};

}  // namespace Zorv
