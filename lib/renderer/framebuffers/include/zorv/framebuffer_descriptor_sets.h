#pragma once

// Descriptor-set descriptions of the framebuffer passes. Each class lists its ranges once in its
// constructor and remembers the descriptor index of each range's slot; made with a device it also
// holds the live set, made without one it only describes the layout (for pipeline layouts). The
// bindings are the contract with the compiled shaders.

#include <cstdint>
#include <memory>

#include "brell/render_interface.h"

namespace Zorv {

class DescriptorSetDescription : public brell::DescriptorSetBuilder {
public:
    // Null when made without a device.
    std::unique_ptr<brell::RenderDescriptorSet> descriptorSet;

protected:
    // Closes the description and, with a device, makes the set from it.
    void finish(brell::RenderDevice* device);
};

// The change counter of a framebuffer, which the counter clear zeroes.
class FramebufferChangesOutputDescriptorSet : public DescriptorSetDescription {
public:
    explicit FramebufferChangesOutputDescriptorSet(brell::RenderDevice* device);
    uint32_t gOutputCount;
};

// The change detection's RDRAM words, new and previously uploaded, and its counter.
class FramebufferChangesDescriptorSet : public DescriptorSetDescription {
public:
    explicit FramebufferChangesDescriptorSet(brell::RenderDevice* device);
    uint32_t gNewInput;
    uint32_t gCurInput;
    uint32_t gOutputCount;
};

// Set 1 of the read-back computes: the render target's single-sampled image.
class FramebufferReadbackInputDescriptorSet : public DescriptorSetDescription {
public:
    explicit FramebufferReadbackInputDescriptorSet(brell::RenderDevice* device);
    uint32_t gInput;
};

// Set 0 of the read-back computes: the RDRAM pixels they write.
class FramebufferReadbackOutputDescriptorSet : public DescriptorSetDescription {
public:
    explicit FramebufferReadbackOutputDescriptorSet(brell::RenderDevice* device);
    uint32_t gOutput;
};

// gInput of the texture-copy shader; render targets also resolve through it.
class TextureCopyDescriptorSet : public DescriptorSetDescription {
public:
    explicit TextureCopyDescriptorSet(brell::RenderDevice* device);
    uint32_t gInput;
};

// The reinterpretation compute shader's input, palette (1D) and output.
class FramebufferOperationDescriptorSet : public DescriptorSetDescription {
public:
    explicit FramebufferOperationDescriptorSet(brell::RenderDevice* device);
    uint32_t gInputColor;
    uint32_t gInputTLUT;
    uint32_t gOutput;
};

// What the change-drawing shaders read: the colour or the depth values and the changed mask.
class FramebufferWriteDescriptorSet : public DescriptorSetDescription {
public:
    explicit FramebufferWriteDescriptorSet(brell::RenderDevice* device);
    uint32_t gColor;
    uint32_t gDepth;
    uint32_t gBoolean;
};

// What the change-detection compute shader writes (its second set).
class FramebufferWriteChangesDescriptorSet : public DescriptorSetDescription {
public:
    explicit FramebufferWriteChangesDescriptorSet(brell::RenderDevice* device);
    uint32_t gOutputChangeColor;
    uint32_t gOutputChangeDepth;
    uint32_t gOutputChangeBoolean;
};

// The source of a copy between a colour and a depth render target.
class RenderTargetCopyDescriptorSet : public DescriptorSetDescription {
public:
    explicit RenderTargetCopyDescriptorSet(brell::RenderDevice* device);
    uint32_t gInput;
};

class BoxFilterDescriptorSet : public DescriptorSetDescription {
public:
    explicit BoxFilterDescriptorSet(brell::RenderDevice* device);
    uint32_t gInput;
    uint32_t gOutput;
};

}  // namespace Zorv
