/*
 * Stands in for a graphics device so that uploads can be checked in plain memory. Data written
 * through a buffer's map lands in its bytes, and a test finds that buffer again through the
 * device's list of raw pointers. Commands go to the separate command list, which runs none of
 * them: a recorded copy moves no data, so a test compares the recorded locations with the buffer
 * contents. The device and the command list share no state, and neither checks that calls come in
 * a valid order.
 */
#pragma once

// A brell device and command list that do nothing but remember what was asked of them: the
// buffers (with host memory behind map) and textures made, and the barrier and copy commands
// recorded. Operations the texture stage never uses return nothing.

#include <memory>
#include <string>
#include <vector>

#include "brell/render_interface.h"

namespace Zorv::testing {

// Keeps its contents after unmap, so a test can inspect them at any time before the owner lets go
// of the buffer.
struct FakeBuffer final : brell::RenderBuffer {
    // The vector is sized once and starts as zeros, so bytes that were never written read as 0. A
    // size of 256 gives 256 bytes; a size of 0 gives an empty vector, whose data pointer must not
    // be dereferenced.
    explicit FakeBuffer(const brell::RenderBufferDesc& bufferDesc) : desc(bufferDesc), bytes(bufferDesc.size) {}
    // Both arguments are ignored: the pointer is to the first byte even when a range is asked for.
    // Repeated calls give the same address, because nothing here resizes the vector.
    void* map(uint32_t, const brell::RenderRange*) override { return bytes.data(); }
    void unmap(uint32_t, const brell::RenderRange*) override {}
    std::unique_ptr<brell::RenderBufferFormattedView> createBufferFormattedView(brell::RenderFormat) override {
        return nullptr;
    }
    void setName(const std::string&) override {}
    // The same for every buffer, so addresses cannot tell two buffers apart.
    uint64_t getDeviceAddress() const override { return 0; }

    // A copy of what the caller asked for, so a test can check the request after the caller's own
    // description is gone.
    brell::RenderBufferDesc desc;
    std::vector<uint8_t> bytes;
};

// Has a description but no storage for texels. What was meant to be uploaded to it shows only in
// the copies of the command list and in the source buffer's bytes.
struct FakeTexture final : brell::RenderTexture {
    explicit FakeTexture(const brell::RenderTextureDesc& textureDesc) : desc(textureDesc) {}
    std::unique_ptr<brell::RenderTextureView> createTextureView(const brell::RenderTextureViewDesc&) override {
        return nullptr;
    }
    void setName(const std::string&) override {}

    brell::RenderTextureDesc desc;
};

// Owns none of the objects it creates. A test that follows the raw pointers must keep the owners
// alive, while the lists themselves only grow.
class FakeDevice : public brell::RenderDevice {
public:
    std::unique_ptr<brell::RenderBuffer> createBuffer(const brell::RenderBufferDesc& desc) override;
    std::unique_ptr<brell::RenderTexture> createTexture(const brell::RenderTextureDesc& desc) override;

    // From here to createQueryPool each factory gives null, so code under test that dereferences
    // such a result crashes instead of carrying on with a pretend object.
    std::unique_ptr<brell::RenderDescriptorSet> createDescriptorSet(const brell::RenderDescriptorSetDesc&) override;
    std::unique_ptr<brell::RenderShader> createShader(const void*, uint64_t, const char*,
                                                      brell::RenderShaderFormat) override;
    std::unique_ptr<brell::RenderSampler> createSampler(const brell::RenderSamplerDesc&) override;
    std::unique_ptr<brell::RenderPipeline> createComputePipeline(const brell::RenderComputePipelineDesc&) override;
    std::unique_ptr<brell::RenderPipeline> createGraphicsPipeline(const brell::RenderGraphicsPipelineDesc&) override;
    std::unique_ptr<brell::RenderPipeline> createRaytracingPipeline(const brell::RenderRaytracingPipelineDesc&,
                                                                    const brell::RenderPipeline*) override;
    std::unique_ptr<brell::RenderCommandQueue> createCommandQueue(brell::RenderCommandListType) override;
    std::unique_ptr<brell::RenderAccelerationStructure> createAccelerationStructure(
        const brell::RenderAccelerationStructureDesc&) override;
    std::unique_ptr<brell::RenderPool> createPool(const brell::RenderPoolDesc&) override;
    std::unique_ptr<brell::RenderPipelineLayout> createPipelineLayout(const brell::RenderPipelineLayoutDesc&) override;
    std::unique_ptr<brell::RenderCommandFence> createCommandFence() override;
    std::unique_ptr<brell::RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<brell::RenderFramebuffer> createFramebuffer(const brell::RenderFramebufferDesc&) override;
    std::unique_ptr<brell::RenderQueryPool> createQueryPool(uint32_t) override;
    // The three size and table queries leave their output argument untouched, so the caller sees
    // whatever it held before the call.
    void getBottomLevelASBuildSizes(brell::RenderBottomLevelASBuildInfo&, const brell::RenderBottomLevelASMesh*,
                                    uint32_t, bool, bool) override {}
    void getTopLevelASBuildSizes(brell::RenderTopLevelASBuildInfo&, const brell::RenderTopLevelASInstance*, uint32_t,
                                 bool, bool) override {}
    void getShaderBindingTableInfo(brell::RenderShaderBindingTableInfo&, const brell::RenderShaderBindingGroups&,
                                   const brell::RenderPipeline*, brell::RenderDescriptorSet* const*,
                                   uint32_t) override {}
    // The reference points into this device and is valid only while the device lives. No code in
    // the class changes the capabilities or the description after construction.
    const brell::RenderDeviceCapabilities& getCapabilities() const override { return capabilities; }
    const brell::RenderDeviceDescription& getDescription() const override { return description; }
    // The answer does not depend on the format, so no format can be made to look different to the
    // code under test.
    brell::RenderSampleCounts getSampleCounts(brell::RenderFormat) const override { return 1; }

    // Everything made, in order; owned by whoever the device handed it to.
    std::vector<FakeBuffer*> buffers;
    // Follows the same ownership rule as buffers. The two lists are separate, so the order in
    // which a buffer and a texture were made relative to each other is not kept.
    std::vector<FakeTexture*> textures;

private:
    brell::RenderDeviceCapabilities capabilities;
    brell::RenderDeviceDescription description;
};

// Turns barrier and region copy calls into records that a test can read back, and swallows the
// other commands. There is no reset: a list used for several uploads holds the records of all of
// them.
class FakeCommandList final : public brell::RenderCommandList {
public:
    // One entry stands for one call of barriers, not for one barrier, so a test can tell a batch
    // of two from two calls with one each.
    struct BarrierCall {
        brell::RenderBarrierStages stages = 0;
        std::vector<brell::RenderTextureBarrier> textures;
    };
    // Keeps the two ends of a copy in the order of the call's parameters, destination first.
    struct Copy {
        brell::RenderTextureCopyLocation destination;
        brell::RenderTextureCopyLocation source;
    };

    // Buffer barriers are left unnamed and dropped. A call that passes only those still adds an
    // entry, with its stages and an empty texture list.
    void barriers(brell::RenderBarrierStages stages, const brell::RenderBufferBarrier*, uint32_t,
                  const brell::RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override {
        // The pointer pair copies the caller's array into the entry, so a temporary array may go
        // away after the call. With a count of 2 the entry holds elements 0 and 1; with a count of
        // 0 it is empty.
        barrierCalls.push_back({stages, {textureBarriers, textureBarriers + textureBarriersCount}});
    }
    // The offsets within the destination and the source box are not recorded, so a test cannot
    // check them through copies.
    void copyTextureRegion(const brell::RenderTextureCopyLocation& destination,
                           const brell::RenderTextureCopyLocation& source, uint32_t, uint32_t, uint32_t,
                           const brell::RenderBox*) override {
        // Both locations are stored by value. Objects they refer to are not kept alive by the
        // record.
        copies.push_back({destination, source});
    }

    // Starting or ending a recording clears nothing, and commands are recorded even without a
    // begin.
    void begin() override {}
    void end() override {}
    void dispatch(uint32_t, uint32_t, uint32_t) override {}
    void traceRays(uint32_t, uint32_t, uint32_t, brell::RenderBufferReference,
                   const brell::RenderShaderBindingGroupsInfo&) override {}
    void drawInstanced(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void drawIndexedInstanced(uint32_t, uint32_t, uint32_t, int32_t, uint32_t) override {}
    void setPipeline(const brell::RenderPipeline*) override {}
    void setComputePipelineLayout(const brell::RenderPipelineLayout*) override {}
    void setComputePushConstants(uint32_t, const void*, uint32_t, uint32_t) override {}
    void setComputeDescriptorSet(brell::RenderDescriptorSet*, uint32_t) override {}
    void setGraphicsPipelineLayout(const brell::RenderPipelineLayout*) override {}
    void setGraphicsPushConstants(uint32_t, const void*, uint32_t, uint32_t) override {}
    void setGraphicsDescriptorSet(brell::RenderDescriptorSet*, uint32_t) override {}
    void setGraphicsRootDescriptor(brell::RenderBufferReference, uint32_t) override {}
    void setRaytracingPipelineLayout(const brell::RenderPipelineLayout*) override {}
    void setRaytracingPushConstants(uint32_t, const void*, uint32_t, uint32_t) override {}
    void setRaytracingDescriptorSet(brell::RenderDescriptorSet*, uint32_t) override {}
    void setIndexBuffer(const brell::RenderIndexBufferView*) override {}
    void setVertexBuffers(uint32_t, const brell::RenderVertexBufferView*, uint32_t,
                          const brell::RenderInputSlot*) override {}
    void setViewports(const brell::RenderViewport*, uint32_t) override {}
    void setScissors(const brell::RenderRect*, uint32_t) override {}
    void setFramebuffer(const brell::RenderFramebuffer*) override {}
    void setDepthBias(float, float, float) override {}
    void clearColor(uint32_t, brell::RenderColor, const brell::RenderRect*, uint32_t) override {}
    void clearDepth(bool, bool, float, uint32_t, const brell::RenderRect*, uint32_t) override {}
    // This and the two whole-resource copies below leave no trace in copies, which counts calls of
    // copyTextureRegion alone.
    void copyBufferRegion(brell::RenderBufferReference, brell::RenderBufferReference, uint64_t) override {}
    void copyBuffer(const brell::RenderBuffer*, const brell::RenderBuffer*) override {}
    void copyTexture(const brell::RenderTexture*, const brell::RenderTexture*) override {}
    void resolveTexture(const brell::RenderTexture*, const brell::RenderTexture*) override {}
    void resolveTextureRegion(const brell::RenderTexture*, uint32_t, uint32_t, const brell::RenderTexture*,
                              const brell::RenderRect*, brell::RenderResolveMode) override {}
    void buildBottomLevelAS(const brell::RenderAccelerationStructure*, brell::RenderBufferReference,
                            const brell::RenderBottomLevelASBuildInfo&) override {}
    void buildTopLevelAS(const brell::RenderAccelerationStructure*, brell::RenderBufferReference,
                         brell::RenderBufferReference, const brell::RenderTopLevelASBuildInfo&) override {}
    void discardTexture(const brell::RenderTexture*) override {}
    void resetQueryPool(const brell::RenderQueryPool*, uint32_t, uint32_t) override {}
    void writeTimestamp(const brell::RenderQueryPool*, uint32_t) override {}

    // Entries are in call order within each list, but the lists share no sequence number, so a
    // test cannot see whether a barrier came before or after a given copy.
    std::vector<BarrierCall> barrierCalls;
    std::vector<Copy> copies;
};

}  // namespace Zorv::testing
