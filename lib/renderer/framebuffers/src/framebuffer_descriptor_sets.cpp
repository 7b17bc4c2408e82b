/*
 * Describes the resource bindings of the framebuffer shaders and creates a descriptor set for
 * them. Each constructor opens its description with begin(), adds its resources in a fixed order,
 * keeps the returned values in its g members and ends with finish(). Code that fills a set later
 * passes those members back to name the slot, as performPairOperations does with setTexture.
 */
#include "zorv/framebuffer_descriptor_sets.h"

namespace Zorv {

// end() has to come before description(), because the set is created from the closed description.
// With a null device the description is still built and descriptorSet stays as it was.
void DescriptorSetDescription::finish(brell::RenderDevice* device) {
    end();
    if (device != nullptr) descriptorSet = device->createDescriptorSet(description());
}

FramebufferChangesOutputDescriptorSet::FramebufferChangesOutputDescriptorSet(brell::RenderDevice* device) {
    begin();
    gOutputCount = addReadWriteStructuredBuffer(0);
    finish(device);
}

FramebufferChangesDescriptorSet::FramebufferChangesDescriptorSet(brell::RenderDevice* device) {
    begin();
    gNewInput = addFormattedBuffer(1);
    gCurInput = addFormattedBuffer(2);
    gOutputCount = addReadWriteStructuredBuffer(3);
    finish(device);
}

FramebufferReadbackInputDescriptorSet::FramebufferReadbackInputDescriptorSet(brell::RenderDevice* device) {
    begin();
    gInput = addTexture(0);
    finish(device);
}

FramebufferReadbackOutputDescriptorSet::FramebufferReadbackOutputDescriptorSet(brell::RenderDevice* device) {
    begin();
    gOutput = addReadWriteFormattedBuffer(1);
    finish(device);
}

TextureCopyDescriptorSet::TextureCopyDescriptorSet(brell::RenderDevice* device) {
    begin();
    gInput = addTexture(1);
    finish(device);
}

// performPairOperations fills one of these for each reinterpretation: the source copy, a palette
// or its dummy, and the destination, which is read-write because a compute dispatch writes it.
FramebufferOperationDescriptorSet::FramebufferOperationDescriptorSet(brell::RenderDevice* device) {
    begin();
    gInputColor = addTexture(1);
    gInputTLUT = addTexture(2);
    gOutput = addReadWriteTexture(3);
    finish(device);
}

FramebufferWriteDescriptorSet::FramebufferWriteDescriptorSet(brell::RenderDevice* device) {
    begin();
    gColor = addTexture(1);
    gDepth = addTexture(2);
    gBoolean = addTexture(3);
    finish(device);
}

FramebufferWriteChangesDescriptorSet::FramebufferWriteChangesDescriptorSet(brell::RenderDevice* device) {
    begin();
    gOutputChangeColor = addReadWriteTexture(0);
    gOutputChangeDepth = addReadWriteTexture(1);
    gOutputChangeBoolean = addReadWriteTexture(2);
    finish(device);
}

RenderTargetCopyDescriptorSet::RenderTargetCopyDescriptorSet(brell::RenderDevice* device) {
    begin();
    gInput = addTexture(1);
    finish(device);
}

BoxFilterDescriptorSet::BoxFilterDescriptorSet(brell::RenderDevice* device) {
    begin();
    gInput = addTexture(1);
    gOutput = addReadWriteTexture(2);
    finish(device);
}

}  // namespace Zorv
