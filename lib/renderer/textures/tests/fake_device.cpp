/*
 * Creates buffers and textures that need no graphics hardware, and hands each to the caller while
 * keeping a raw pointer to it in the device's public lists. A test can then reach an object that
 * the code under test owns, as long as that owner is alive. The remaining factory methods here
 * return null.
 */
#include "fake_device.h"

namespace Zorv::testing {

std::unique_ptr<brell::RenderBuffer> FakeDevice::createBuffer(const brell::RenderBufferDesc& desc) {
    // Held as the concrete type, not the interface, because the list stores FakeBuffer pointers
    // through which tests read desc and bytes.
    auto buffer = std::make_unique<FakeBuffer>(desc);
    // The pointer has to be taken before the return moves ownership out. It dangles once the
    // caller destroys the buffer, and nothing removes it from the list.
    buffers.push_back(buffer.get());
    return buffer;
}

std::unique_ptr<brell::RenderTexture> FakeDevice::createTexture(const brell::RenderTextureDesc& desc) {
    // Works as createBuffer does, with a list of its own, so index 0 here is the first texture
    // whatever buffers came before it.
    auto texture = std::make_unique<FakeTexture>(desc);
    textures.push_back(texture.get());
    return texture;
}

std::unique_ptr<brell::RenderDescriptorSet> FakeDevice::createDescriptorSet(const brell::RenderDescriptorSetDesc&) {
    return nullptr;
}
std::unique_ptr<brell::RenderShader> FakeDevice::createShader(const void*, uint64_t, const char*,
                                                              brell::RenderShaderFormat) {
    return nullptr;
}
std::unique_ptr<brell::RenderSampler> FakeDevice::createSampler(const brell::RenderSamplerDesc&) { return nullptr; }
std::unique_ptr<brell::RenderPipeline> FakeDevice::createComputePipeline(const brell::RenderComputePipelineDesc&) {
    return nullptr;
}
std::unique_ptr<brell::RenderPipeline> FakeDevice::createGraphicsPipeline(const brell::RenderGraphicsPipelineDesc&) {
    return nullptr;
}
std::unique_ptr<brell::RenderPipeline> FakeDevice::createRaytracingPipeline(const brell::RenderRaytracingPipelineDesc&,
                                                                            const brell::RenderPipeline*) {
    return nullptr;
}
std::unique_ptr<brell::RenderCommandQueue> FakeDevice::createCommandQueue(brell::RenderCommandListType) {
    return nullptr;
}
std::unique_ptr<brell::RenderAccelerationStructure> FakeDevice::createAccelerationStructure(
    const brell::RenderAccelerationStructureDesc&) {
    return nullptr;
}
std::unique_ptr<brell::RenderPool> FakeDevice::createPool(const brell::RenderPoolDesc&) { return nullptr; }
std::unique_ptr<brell::RenderPipelineLayout> FakeDevice::createPipelineLayout(const brell::RenderPipelineLayoutDesc&) {
    return nullptr;
}
std::unique_ptr<brell::RenderCommandFence> FakeDevice::createCommandFence() { return nullptr; }
std::unique_ptr<brell::RenderCommandSemaphore> FakeDevice::createCommandSemaphore() { return nullptr; }
std::unique_ptr<brell::RenderFramebuffer> FakeDevice::createFramebuffer(const brell::RenderFramebufferDesc&) {
    return nullptr;
}
std::unique_ptr<brell::RenderQueryPool> FakeDevice::createQueryPool(uint32_t) { return nullptr; }

}  // namespace Zorv::testing
