/*
 * Wraps Vulkan's recording, submission and synchronisation handles in classes that the renderer
 * uses through its abstract interface. A queue made by the device creates command lists and swap
 * chains, submits recorded lists with their semaphores and fence, and waits on that fence. A
 * command list carries the state its calls share: the target framebuffer, one active layout per
 * bind point and the active render pass. The classes point back to their device without owning it,
 * so the device has to outlive them. Copying is deleted throughout, since a copy would put one
 * Vulkan handle in two objects; that also rules out moves.
 */
#pragma once

// Command queues, fences, semaphores, command lists, framebuffers and timestamp query pools.

#include <memory>
#include <set>
#include <vector>

#include "brell/render_interface.h"
#include "vulkan_loader.h"

namespace brell {

// Forward declarations are enough because the header uses these types only through pointers and
// template arguments. Code that needs their members has to include the headers that define them.
class VulkanDevice;
class VulkanFramebuffer;
class VulkanPipelineLayout;
class VulkanSwapChain;
class VulkanTexture;
class VulkanTextureView;
struct VulkanQueue;

// Pipeline stages a barrier-stage mask stands for on a device with or without geometry shaders and ray tracing.
VkPipelineStageFlags barrierStages(RenderBarrierStages stages, bool geometryShader, bool raytracing);

// Depth textures use the depth aspect, with stencil for the format that has it; all others the colour aspect.
VkImageAspectFlags textureAspect(const RenderTextureDesc& desc);

bool isBlockCompressed(RenderFormat format);

// Nanoseconds of a tick count, in 16.16 fixed point of the timestamp period.
uint64_t ticksToNanoseconds(uint64_t ticks, float timestampPeriod);

// Lets the CPU learn that submitted work has finished: executeCommandLists takes it as signalFence
// and waitForCommandFence waits for it.
class VulkanCommandFence : public RenderCommandFence {
public:
    explicit VulkanCommandFence(VulkanDevice* device);
    ~VulkanCommandFence() override;
    VulkanCommandFence(const VulkanCommandFence&) = delete;
    VulkanCommandFence& operator=(const VulkanCommandFence&) = delete;

    VkFence vk = VK_NULL_HANDLE;
    // Not owned. Vulkan requires the fence to be destroyed before the device it was created from.
    VulkanDevice* device = nullptr;
};

// Orders submissions against each other on the GPU. Unlike the fence it has no CPU wait here; it
// appears only in the wait and signal arrays of executeCommandLists.
class VulkanCommandSemaphore : public RenderCommandSemaphore {
public:
    explicit VulkanCommandSemaphore(VulkanDevice* device);
    ~VulkanCommandSemaphore() override;
    VulkanCommandSemaphore(const VulkanCommandSemaphore&) = delete;
    VulkanCommandSemaphore& operator=(const VulkanCommandSemaphore&) = delete;

    VkSemaphore vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
};

class VulkanCommandQueue : public RenderCommandQueue {
public:
    VulkanCommandQueue(VulkanDevice* device, RenderCommandListType type);
    ~VulkanCommandQueue() override;
    VulkanCommandQueue(const VulkanCommandQueue&) = delete;
    VulkanCommandQueue& operator=(const VulkanCommandQueue&) = delete;

    std::unique_ptr<RenderCommandList> createCommandList() override;
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) override;
    // In Vulkan the wait semaphores hold the submitted work back, while the signal semaphores and
    // the fence fire once the whole batch has finished. Each array is a pointer with its own
    // count.
    void executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence* signalFence) override;
    void waitForCommandFence(RenderCommandFence* fence) override;

    VulkanQueue* queue = nullptr;
    VulkanDevice* device = nullptr;
    // Vulkan names a queue by its family and its index inside that family. The device requests at
    // most four queues per family, so queueIndex can be 3 at the most.
    uint32_t familyIndex = 0;
    uint32_t queueIndex = 0;
    // Non-owning: createSwapChain hands ownership to its caller. A swap chain has to leave this
    // set before it is destroyed, or the pointer left here dangles.
    std::set<VulkanSwapChain*> swapChains;
    RenderCommandListType type = RenderCommandListType::UNKNOWN;
};

class VulkanCommandList : public RenderCommandList {
public:
    explicit VulkanCommandList(VulkanCommandQueue* queue);
    ~VulkanCommandList() override;
    VulkanCommandList(const VulkanCommandList&) = delete;
    VulkanCommandList& operator=(const VulkanCommandList&) = delete;

    void begin() override;
    void end() override;
    void barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                  const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override;
    void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) override;
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                   const RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline* pipeline) override;
    // The layout has to be set before push constants or descriptor sets of the same bind point.
    // Those calls take no layout argument, and the active layout pointers start out null.
    void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) override;
    void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setIndexBuffer(const RenderIndexBufferView* view) override;
    void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                          const RenderInputSlot* inputSlots) override;
    void setViewports(const RenderViewport* viewports, uint32_t count) override;
    void setScissors(const RenderRect* scissorRects, uint32_t count) override;
    void setFramebuffer(const RenderFramebuffer* framebuffer) override;
    void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) override;
    void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                    const RenderRect* clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    void copyTextureRegion(const RenderTextureCopyLocation& dstLocation, const RenderTextureCopyLocation& srcLocation,
                           uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) override;
    void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) override;
    void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                              const RenderTexture* srcTexture, const RenderRect* srcRect,
                              RenderResolveMode resolveMode) override;
    void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                            RenderBufferReference scratchBuffer,
                            const RenderBottomLevelASBuildInfo& buildInfo) override;
    void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                         RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                         const RenderTopLevelASBuildInfo& buildInfo) override;
    void discardTexture(const RenderTexture* texture) override;
    // Vulkan requires a query to be reset before a timestamp is written to it, and the reset has
    // to be recorded outside a render pass.
    void resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) override;
    void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) override;

    VkCommandBuffer vk = VK_NULL_HANDLE;
    // Vulkan lets only one thread at a time use a pool and the command buffers allocated from it,
    // so recording into vk counts as use of this pool too.
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    VulkanCommandQueue* commandQueue = nullptr;
    // Borrowed pointer, null until a framebuffer is set. The framebuffer must stay alive while the
    // list can still refer to it.
    const VulkanFramebuffer* targetFramebuffer = nullptr;
    // Vulkan keeps separate bindings for compute, graphics and ray tracing, hence three layouts;
    // setting one leaves the other two as they were.
    const VulkanPipelineLayout* activeComputePipelineLayout = nullptr;
    const VulkanPipelineLayout* activeGraphicsPipelineLayout = nullptr;
    const VulkanPipelineLayout* activeRaytracingPipelineLayout = nullptr;
    VkRenderPass activeRenderPass = VK_NULL_HANDLE;

private:
    // Vulkan accepts draws and attachment clears only inside a render pass, but dispatches, copies
    // and acceleration structure builds only outside one. A new command has to be recorded on the
    // right side of this pair.
    void openRenderPass();
    void closeRenderPass();
    // Common signature for the compute, graphics and ray tracing variants, which differ in layout
    // and stages. Vulkan demands that the stage flags of a push cover the stages of the ranges it
    // overlaps.
    void pushConstants(const VulkanPipelineLayout* layout, VkShaderStageFlags bindPointStages, uint32_t rangeIndex,
                       const void* data, uint32_t offset, uint32_t size);
    void bindDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* layout,
                           RenderDescriptorSet* descriptorSet, uint32_t setIndex);
    // The declarations of clearColor and clearDepth have a parameter of this same name. A body
    // that keeps that parameter name hides this method and must call it through this->.
    void clearRects(const RenderRect* rects, uint32_t count, std::vector<VkClearRect>& out) const;
};

class VulkanFramebuffer : public RenderFramebuffer {
public:
    VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc);
    ~VulkanFramebuffer() override;
    VulkanFramebuffer(const VulkanFramebuffer&) = delete;
    VulkanFramebuffer& operator=(const VulkanFramebuffer&) = delete;

    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }

    VulkanDevice* device = nullptr;
    VkFramebuffer vk = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    // Borrowed textures, unlike depthView, which the framebuffer owns. They have to outlive the
    // framebuffer, whose Vulkan handle refers to their image views.
    std::vector<const VulkanTexture*> colorAttachments;
    const VulkanTexture* depthAttachment = nullptr;
    // The view type is incomplete here, so the destructor has to be defined where the full type is
    // known; an inline one would not compile in files that include only this header.
    std::unique_ptr<VulkanTextureView> depthView;
    bool depthAttachmentReadOnly = false;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Timestamps pass through in a fixed order: reset the queries, write them from a command list,
// submit and wait, then call queryResults before reading getResults.
class VulkanQueryPool : public RenderQueryPool {
public:
    VulkanQueryPool(VulkanDevice* device, uint32_t queryCount);
    ~VulkanQueryPool() override;
    VulkanQueryPool(const VulkanQueryPool&) = delete;
    VulkanQueryPool& operator=(const VulkanQueryPool&) = delete;

    void queryResults() override;
    // Points into the results vector, so it is valid only while the pool lives and the vector is
    // not resized. getCount gives the number of readable entries.
    const uint64_t* getResults() const override { return results.data(); }
    uint32_t getCount() const override { return static_cast<uint32_t>(results.size()); }

    VulkanDevice* device = nullptr;
    VkQueryPool vk = VK_NULL_HANDLE;
    std::vector<uint64_t> results;
};

}  // namespace brell
