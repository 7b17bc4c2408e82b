/*
 * Records and submits GPU work on Vulkan, with the fences, semaphores, framebuffers and timestamp
 * pools this needs. A queue object picks a VkQueue, command lists record into pools of their own,
 * and executeCommandLists submits them under a mutex tied to that VkQueue. Draws and attachment
 * clears open the render pass when they need it; barriers, copies, a new framebuffer and end()
 * close it. Barriers store each resource's layout and stages while recording, and later barriers
 * and copies read them, so lists should be submitted in the order they were recorded. Failed
 * Vulkan calls are reported and creation leaves a null handle.
 */
#include "vulkan_commands.h"

#include <algorithm>
#include <cstdio>

#include "vulkan_device.h"
#include "vulkan_pipeline.h"
#include "vulkan_raytracing.h"
#include "vulkan_resources.h"
#include "vulkan_swap_chain.h"

namespace brell {

namespace {

// These masks cut a push constant range down to the stages of one bind point, so one range may be
// declared for several kinds of pipeline.
constexpr VkShaderStageFlags graphicsStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT |
                                              VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT |
                                              VK_SHADER_STAGE_GEOMETRY_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
constexpr VkShaderStageFlags raytracingStages = VK_SHADER_STAGE_RAYGEN_BIT_KHR | VK_SHADER_STAGE_ANY_HIT_BIT_KHR |
                                                VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR | VK_SHADER_STAGE_MISS_BIT_KHR |
                                                VK_SHADER_STAGE_INTERSECTION_BIT_KHR | VK_SHADER_STAGE_CALLABLE_BIT_KHR;

const VulkanTexture* vulkanTexture(const RenderTexture* texture) { return static_cast<const VulkanTexture*>(texture); }

// Halves the size once per level and stops at 1: 100 at level 3 gives 12, and at level 9 still 1.
// The level is capped at 31 because shifting a 32-bit value by 32 or more is undefined in C++.
uint32_t mipSize(uint32_t size, uint32_t level) { return std::max(1u, size >> std::min(level, 31u)); }

// Names a single array layer of a single mip level, with the aspects that belong to the texture.
VkImageSubresourceLayers layers(const VulkanTexture* texture, uint32_t mipLevel, uint32_t arrayIndex) {
    return {textureAspect(texture->desc), mipLevel, arrayIndex, 1};
}

}  // namespace

// Turns the coarse stages of the render interface into Vulkan stage bits. Bits that depend on a
// device feature are added only when the caller says the feature is there, because Vulkan forbids
// naming a stage whose feature is off. No stages give 0, which barriers() makes up for with its
// own bits.
VkPipelineStageFlags barrierStages(RenderBarrierStages stages, bool geometryShader, bool raytracing) {
    VkPipelineStageFlags flags = 0;
    if (stages & RenderBarrierStage::GRAPHICS) {
        flags |= VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT |
                 VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                 VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        if (geometryShader) flags |= VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT;
    }
    if (stages & RenderBarrierStage::COMPUTE) {
        flags |= VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
        // Ray tracing has no stage of its own in the render interface, so its shaders and the
        // structure builds count as compute.
        if (raytracing) {
            flags |=
                VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
        }
    }
    // The host bit lets a barrier for copies also order reads and writes by the CPU on mapped
    // memory.
    if (stages & RenderBarrierStage::COPY) flags |= VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT;
    return flags;
}

VkImageAspectFlags textureAspect(const RenderTextureDesc& desc) {
    // The flag decides, not the format: a D32_FLOAT texture without DEPTH_TARGET is treated as
    // colour. This matches an image whose format was not chosen for depth use.
    if ((desc.flags & RenderTextureFlag::DEPTH_TARGET) == 0) return VK_IMAGE_ASPECT_COLOR_BIT;
    return desc.format == RenderFormat::D32_FLOAT_S8X24_UINT ? VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT
                                                             : VK_IMAGE_ASPECT_DEPTH_BIT;
}

bool isBlockCompressed(RenderFormat format) {
    // Relies on the enum keeping the BC formats in one unbroken run between these two; a new
    // format placed among them would count as compressed.
    return format >= RenderFormat::BC1_TYPELESS && format <= RenderFormat::BC7_UNORM_SRGB;
}

uint64_t ticksToNanoseconds(uint64_t ticks, float timestampPeriod) {
    // The period, in nanoseconds per tick, becomes a fixed-point number with 16 fraction bits. A
    // period of 1.5 gives 98304, so 1000 ticks become 98304000, and shifting right by 16 yields
    // 1500.
    const auto factor = static_cast<uint64_t>(double(timestampPeriod) * 65536.0);
    // The product is formed in 128 bits. With a period of 1 the factor is 65536, and 64 bits would
    // already overflow from 2^48 ticks on.
    return static_cast<uint64_t>((static_cast<unsigned __int128>(ticks) * factor) >> 16);
}

// Fences and semaphores.

VulkanCommandFence::VulkanCommandFence(VulkanDevice* device) : device(device) {
    VkFenceCreateInfo info = vulkanStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    const VkResult result = device->fn.vkCreateFence(device->vk, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateFence", result);
        // Vulkan promises nothing about the handle after a failure, and the destructor takes null
        // as nothing to destroy.
        vk = VK_NULL_HANDLE;
    }
}

VulkanCommandFence::~VulkanCommandFence() {
    if (vk != VK_NULL_HANDLE) device->fn.vkDestroyFence(device->vk, vk, nullptr);
}

VulkanCommandSemaphore::VulkanCommandSemaphore(VulkanDevice* device) : device(device) {
    VkSemaphoreCreateInfo info = vulkanStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    const VkResult result = device->fn.vkCreateSemaphore(device->vk, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateSemaphore", result);
        // As with the fence, null keeps the destructor from passing a meaningless handle to
        // Vulkan.
        vk = VK_NULL_HANDLE;
    }
}

VulkanCommandSemaphore::~VulkanCommandSemaphore() {
    if (vk != VK_NULL_HANDLE) device->fn.vkDestroySemaphore(device->vk, vk, nullptr);
}

// Command queues.

VulkanCommandQueue::VulkanCommandQueue(VulkanDevice* device, RenderCommandListType type) : device(device), type(type) {
    // The slots of queueFamilyIndices are 0 for graphics, 1 for compute and 2 for copy. Any type
    // other than COPY and COMPUTE falls back to slot 0.
    familyIndex = type == RenderCommandListType::COPY      ? device->queueFamilyIndices[2]
                  : type == RenderCommandListType::COMPUTE ? device->queueFamilyIndices[1]
                                                           : device->queueFamilyIndices[0];
    std::vector<VulkanQueue>& family = device->queueFamilies[familyIndex];
    // The least shared VkQueue of the family.
    uint32_t chosen = 0;
    for (uint32_t i = 1; i < family.size(); i++) {
        // The strict comparison keeps the lowest index on a tie: with 2, 1 and 1 users the second
        // queue is chosen, not the third.
        if (family[i].virtualQueues.size() < family[chosen].virtualQueues.size()) chosen = i;
    }
    queueIndex = chosen;
    // Points into the device's vector, so that vector must not be resized while a command queue is
    // alive.
    queue = &family[chosen];
    // The mutex belongs to the shared VkQueue, not to this object, and is made by whichever
    // command queue gets there first. Later ones on the same VkQueue find it and lock the same
    // one.
    if (!queue->mutex) queue->mutex = std::make_unique<std::mutex>();
    queue->virtualQueues.insert(this);
}

// Leaving the set lowers the share count that the constructor compares, so the next command queue
// may pick this VkQueue again. The device has to outlive its command queues, since the set lives
// there.
VulkanCommandQueue::~VulkanCommandQueue() { queue->virtualQueues.erase(this); }

std::unique_ptr<RenderCommandList> VulkanCommandQueue::createCommandList() {
    return std::make_unique<VulkanCommandList>(this);
}

std::unique_ptr<RenderSwapChain> VulkanCommandQueue::createSwapChain(const RenderSwapChainDesc& desc) {
    return std::make_unique<VulkanSwapChain>(this, desc);
}

void VulkanCommandQueue::executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                                             RenderCommandSemaphore* const* signalSemaphores,
                                             uint32_t signalSemaphoreCount, RenderCommandFence* signalFence) {
    // Kept per thread so their memory is reused from call to call without locking. They hold the
    // last submission's contents until cleared below.
    thread_local std::vector<VkSemaphore> waitHandles;
    thread_local std::vector<VkPipelineStageFlags> waitStages;
    thread_local std::vector<VkSemaphore> signalHandles;
    thread_local std::vector<VkCommandBuffer> commandBuffers;
    waitHandles.clear();
    signalHandles.clear();
    commandBuffers.clear();
    for (uint32_t i = 0; i < commandListCount; i++) {
        commandBuffers.push_back(static_cast<const VulkanCommandList*>(commandLists[i])->vk);
    }
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        waitHandles.push_back(static_cast<VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
    }
    // Waiting at colour output lets earlier stages, such as vertex work, start before the
    // semaphore is signalled; writes to the attachments wait. assign() replaces the old contents,
    // so this vector needs no clear.
    waitStages.assign(waitSemaphoreCount, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    for (uint32_t i = 0; i < signalSemaphoreCount; i++) {
        signalHandles.push_back(static_cast<VulkanCommandSemaphore*>(signalSemaphores[i])->vk);
    }

    VkSubmitInfo submit = vulkanStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.waitSemaphoreCount = waitSemaphoreCount;
    // An empty vector's data pointer has no dependable value, so a count of 0 is paired with null
    // throughout this structure.
    submit.pWaitSemaphores = waitSemaphoreCount > 0 ? waitHandles.data() : nullptr;
    submit.pWaitDstStageMask = waitSemaphoreCount > 0 ? waitStages.data() : nullptr;
    submit.commandBufferCount = commandListCount;
    submit.pCommandBuffers = commandListCount > 0 ? commandBuffers.data() : nullptr;
    submit.signalSemaphoreCount = signalSemaphoreCount;
    submit.pSignalSemaphores = signalSemaphoreCount > 0 ? signalHandles.data() : nullptr;
    // The fence is optional. Without one, the caller has no way to wait for this submission
    // through waitForCommandFence.
    const VkFence fence = signalFence != nullptr ? static_cast<VulkanCommandFence*>(signalFence)->vk : VK_NULL_HANDLE;
    VkResult result;
    {
        // Vulkan requires that a VkQueue be used by one thread at a time, and several command
        // queues may share this one. The lock covers just the submit, as everything before it is
        // local to the thread.
        std::lock_guard<std::mutex> lock(*queue->mutex);
        result = device->fn.vkQueueSubmit(queue->vk, 1, &submit, fence);
    }
    if (result != VK_SUCCESS) reportVulkanFailure("vkQueueSubmit", result);
}

void VulkanCommandQueue::waitForCommandFence(RenderCommandFence* fence) {
    const VkFence handle = static_cast<VulkanCommandFence*>(fence)->vk;
    // Blocks with no practical time limit until a submission that was given this fence has
    // finished.
    const VkResult result = device->fn.vkWaitForFences(device->vk, 1, &handle, VK_TRUE, UINT64_MAX);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkWaitForFences", result);
        return;
    }
    // The reset makes the fence ready for the next submission. It also means that one submission
    // can be waited for once: a second wait would block until the fence is submitted again. After
    // a failed wait the fence is left as it was.
    device->fn.vkResetFences(device->vk, 1, &handle);
}

// Command lists.

VulkanCommandList::VulkanCommandList(VulkanCommandQueue* queue) : device(queue->device), commandQueue(queue) {
    // Each list owns its pool. Vulkan does not allow two threads to use one pool at the same time,
    // so separate pools let lists be recorded in parallel.
    VkCommandPoolCreateInfo poolInfo =
        vulkanStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    // Without this flag begin() could not reset the command buffer by itself.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    // Buffers from this pool can be submitted only to queues of this family, so a list belongs
    // with the queue that created it.
    poolInfo.queueFamilyIndex = queue->familyIndex;
    VkResult result = device->fn.vkCreateCommandPool(device->vk, &poolInfo, nullptr, &commandPool);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateCommandPool", result);
        commandPool = VK_NULL_HANDLE;
        return;
    }
    VkCommandBufferAllocateInfo allocateInfo =
        vulkanStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    allocateInfo.commandPool = commandPool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    result = device->fn.vkAllocateCommandBuffers(device->vk, &allocateInfo, &vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkAllocateCommandBuffers", result);
        vk = VK_NULL_HANDLE;
    }
}

VulkanCommandList::~VulkanCommandList() {
    // The buffer comes from the pool, so it is freed while the pool still exists. Neither may be
    // in use by the GPU at this point.
    if (vk != VK_NULL_HANDLE) device->fn.vkFreeCommandBuffers(device->vk, commandPool, 1, &vk);
    if (commandPool != VK_NULL_HANDLE) device->fn.vkDestroyCommandPool(device->vk, commandPool, nullptr);
}

void VulkanCommandList::begin() {
    // Throws away the previous recording. The GPU must have finished with it, which callers learn
    // by waiting for the fence of that submission.
    device->fn.vkResetCommandBuffer(vk, 0);
    VkCommandBufferBeginInfo info = vulkanStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    // Promises Vulkan that each recording is submitted once, so a list must go through begin() and
    // end() again before it is executed again.
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    const VkResult result = device->fn.vkBeginCommandBuffer(vk, &info);
    if (result != VK_SUCCESS) reportVulkanFailure("vkBeginCommandBuffer", result);
}

void VulkanCommandList::end() {
    // Vulkan does not allow a command buffer to end inside a render pass, and the last draw may
    // have left one open.
    closeRenderPass();
    const VkResult result = device->fn.vkEndCommandBuffer(vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkEndCommandBuffer", result);
        return;
    }
    // Bindings do not carry over to the next recording, so the framebuffer and pipeline layouts
    // have to be set again after begin().
    targetFramebuffer = nullptr;
    activeComputePipelineLayout = nullptr;
    activeGraphicsPipelineLayout = nullptr;
    activeRaytracingPipelineLayout = nullptr;
}

// Begins the render pass of the current framebuffer unless one is already open. Draws and clears
// call it each time, so a pass is resumed by itself after a barrier or copy has closed it. Without
// a framebuffer it does nothing.
void VulkanCommandList::openRenderPass() {
    if (activeRenderPass != VK_NULL_HANDLE || targetFramebuffer == nullptr) return;
    VkRenderPassBeginInfo info = vulkanStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    info.renderPass = targetFramebuffer->renderPass;
    info.framebuffer = targetFramebuffer->vk;
    // No clear values are given, because the attachments are loaded or left alone, not cleared,
    // when a pass begins.
    info.renderArea = {{0, 0}, {targetFramebuffer->width, targetFramebuffer->height}};
    device->fn.vkCmdBeginRenderPass(vk, &info, VK_SUBPASS_CONTENTS_INLINE);
    // The handle doubles as the mark that a pass is open; closeRenderPass tests it and sets it
    // back to null.
    activeRenderPass = targetFramebuffer->renderPass;
}

void VulkanCommandList::closeRenderPass() {
    // Makes the call harmless when no pass is open, so callers need not check first.
    if (activeRenderPass == VK_NULL_HANDLE) return;
    device->fn.vkCmdEndRenderPass(vk);
    activeRenderPass = VK_NULL_HANDLE;
}

void VulkanCommandList::barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers,
                                 uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                                 uint32_t textureBarriersCount) {
    // Returning before the render pass is closed spares an open pass a needless interruption.
    if (bufferBarriersCount == 0 && textureBarriersCount == 0) return;
    // The render passes made here declare no dependency of a subpass on itself, so Vulkan allows
    // no pipeline barrier inside them. The next draw opens the pass again.
    closeRenderPass();
    const bool geometry = device->capabilities.geometryShader;
    const bool raytracing = device->capabilities.raytracing;
    // Bottom of pipe here and top of pipe below keep both masks from being 0, even when the stages
    // map to no bits.
    const VkPipelineStageFlags dstStages =
        barrierStages(stages, geometry, raytracing) | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    VkPipelineStageFlags srcStages = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    // Memory read and write cover every kind of access, so only stages and layouts have to be
    // tracked per resource, not access types.
    constexpr VkAccessFlags access = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;

    thread_local std::vector<VkBufferMemoryBarrier> bufferMemoryBarriers;
    thread_local std::vector<VkImageMemoryBarrier> imageMemoryBarriers;
    bufferMemoryBarriers.clear();
    imageMemoryBarriers.clear();
    for (uint32_t i = 0; i < bufferBarriersCount; i++) {
        auto* buffer = static_cast<VulkanBuffer*>(bufferBarriers[i].buffer);
        VkBufferMemoryBarrier barrier = vulkanStruct<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
        barrier.srcAccessMask = barrier.dstAccessMask = access;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = buffer->vk;
        barrier.offset = 0;
        barrier.size = buffer->desc.size;
        bufferMemoryBarriers.push_back(barrier);
        // The source stages come from what the previous barrier left on the buffer. After a
        // barrier for COPY, one for COMPUTE waits on top of pipe, transfer and host, and releases
        // compute and bottom of pipe.
        srcStages |= barrierStages(buffer->barrierStages, geometry, raytracing);
        // Overwritten only after the old value has been used; the next barrier on this buffer
        // starts from here.
        buffer->barrierStages = stages;
    }
    for (uint32_t i = 0; i < textureBarriersCount; i++) {
        auto* texture = static_cast<VulkanTexture*>(textureBarriers[i].texture);
        VkImageMemoryBarrier barrier = vulkanStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
        barrier.srcAccessMask = barrier.dstAccessMask = access;
        // The old layout is read from the texture before it is replaced further down. Naming a
        // wrong old layout may cost the image its contents.
        barrier.oldLayout = toVk(texture->textureLayout);
        barrier.newLayout = toVk(textureBarriers[i].layout);
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = texture->vk;
        // Covers all levels and layers, which is why one layout per texture is enough to describe
        // it.
        barrier.subresourceRange = {textureAspect(texture->desc), 0, texture->desc.mipLevels, 0,
                                    texture->desc.arraySize};
        imageMemoryBarriers.push_back(barrier);
        srcStages |= barrierStages(texture->barrierStages, geometry, raytracing);
        texture->textureLayout = textureBarriers[i].layout;
        texture->barrierStages = stages;
    }
    // One call carries all the barriers, so the source stages gathered from the resources apply to
    // each of them together.
    device->fn.vkCmdPipelineBarrier(vk, srcStages, dstStages, 0, 0, nullptr,
                                    static_cast<uint32_t>(bufferMemoryBarriers.size()), bufferMemoryBarriers.data(),
                                    static_cast<uint32_t>(imageMemoryBarriers.size()), imageMemoryBarriers.data());
}

void VulkanCommandList::dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) {
    device->fn.vkCmdDispatch(vk, threadGroupCountX, threadGroupCountY, threadGroupCountZ);
}

void VulkanCommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth,
                                  RenderBufferReference shaderBindingTable,
                                  const RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) {
    // The pointer is null when the ray tracing extension is not loaded, and the call then records
    // nothing.
    if (device->fn.vkCmdTraceRaysKHR == nullptr) return;
    VkStridedDeviceAddressRegionKHR regions[4];
    // Vulkan expects the four regions in a fixed order: ray generation, miss, hit and callable.
    traceRaysRegions(deviceAddress(shaderBindingTable), shaderBindingGroupsInfo, regions);
    device->fn.vkCmdTraceRaysKHR(vk, &regions[0], &regions[1], &regions[2], &regions[3], width, height, depth);
}

void VulkanCommandList::drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startVertexLocation, uint32_t startInstanceLocation) {
    // The pass has to be open before the draw is recorded; an earlier barrier or copy may have
    // closed it.
    openRenderPass();
    device->fn.vkCmdDraw(vk, vertexCountPerInstance, instanceCount, startVertexLocation, startInstanceLocation);
}

void VulkanCommandList::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                             uint32_t startIndexLocation, int32_t baseVertexLocation,
                                             uint32_t startInstanceLocation) {
    openRenderPass();
    device->fn.vkCmdDrawIndexed(vk, indexCountPerInstance, instanceCount, startIndexLocation, baseVertexLocation,
                                startInstanceLocation);
}

// Binds by the pipeline's own type tag, which also makes the downcast for graphics pipelines
// valid. It leaves the active layouts untouched, so those are set by their own methods.
void VulkanCommandList::setPipeline(const RenderPipeline* pipeline) {
    const auto* vulkanPipeline = static_cast<const VulkanPipeline*>(pipeline);
    switch (vulkanPipeline->type) {
        case VulkanPipeline::Type::COMPUTE:
            device->fn.vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_COMPUTE, vulkanPipeline->vk);
            break;
        case VulkanPipeline::Type::GRAPHICS:
            device->fn.vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_GRAPHICS, vulkanPipeline->vk);
            // The graphics pipeline is handed the command buffer right after the bind, to record
            // state of its own.
            static_cast<const VulkanGraphicsPipeline*>(vulkanPipeline)->setVariantState(vk);
            break;
        case VulkanPipeline::Type::RAYTRACING:
            device->fn.vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, vulkanPipeline->vk);
            break;
        default:
            break;
    }
}

void VulkanCommandList::setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    // Nothing is recorded here. The layout is just remembered, and compute push constants and
    // descriptor sets dereference it, so it has to be set before them.
    activeComputePipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

// Shared by the three bind points, each of which passes its own layout and stage mask. The range
// index refers to the layout's list and is not checked.
void VulkanCommandList::pushConstants(const VulkanPipelineLayout* layout, VkShaderStageFlags bindPointStages,
                                      uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    const VkPushConstantRange& range = layout->pushConstantRanges[rangeIndex];
    // The offset counts from the start of the range, and a size of 0 stands for the size of the
    // range. For a range at 64, an offset of 16 with a size of 8 writes bytes 80 to 87.
    device->fn.vkCmdPushConstants(vk, layout->vk, range.stageFlags & bindPointStages, range.offset + offset,
                                  size > 0 ? size : range.size, data);
}

void VulkanCommandList::setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    pushConstants(activeComputePipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, rangeIndex, data, offset, size);
}

void VulkanCommandList::bindDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* layout,
                                          RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    // Binds one set at the given index and passes no dynamic offsets. The layout has to be the one
    // active for the same bind point, which the three callers see to.
    const VkDescriptorSet set = static_cast<VulkanDescriptorSet*>(descriptorSet)->vk;
    device->fn.vkCmdBindDescriptorSets(vk, bindPoint, layout->vk, setIndex, 1, &set, 0, nullptr);
}

void VulkanCommandList::setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_COMPUTE, activeComputePipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    // As for compute, the layout is kept for the push constants and sets that follow. The three
    // bind points each have their own, so changing one does not disturb the others.
    activeGraphicsPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                 uint32_t size) {
    pushConstants(activeGraphicsPipelineLayout, graphicsStages, rangeIndex, data, offset, size);
}

void VulkanCommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, activeGraphicsPipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setGraphicsRootDescriptor(RenderBufferReference, uint32_t) {}

void VulkanCommandList::setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeRaytracingPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                   uint32_t size) {
    pushConstants(activeRaytracingPipelineLayout, raytracingStages, rangeIndex, data, offset, size);
}

void VulkanCommandList::setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    bindDescriptorSet(VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, activeRaytracingPipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    // A null view leaves the current index buffer bound.
    if (view == nullptr) return;
    const VkBuffer buffer =
        view->buffer.ref != nullptr ? static_cast<const VulkanBuffer*>(view->buffer.ref)->vk : VK_NULL_HANDLE;
    device->fn.vkCmdBindIndexBuffer(vk, buffer, view->buffer.offset, toVkIndexType(view->format));
}

void VulkanCommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                         const RenderInputSlot*) {
    if (views == nullptr || viewCount == 0) return;
    thread_local std::vector<VkBuffer> buffers;
    thread_local std::vector<VkDeviceSize> offsets;
    buffers.clear();
    offsets.clear();
    // Vulkan accepts a null vertex buffer only with the null descriptor feature. Where that is
    // missing, the device's placeholder buffer is bound in place of an empty slot.
    const VkBuffer nullBuffer = device->nullBuffer != nullptr && !device->nullDescriptorSupported
                                    ? static_cast<const VulkanBuffer*>(device->nullBuffer.get())->vk
                                    : VK_NULL_HANDLE;
    for (uint32_t i = 0; i < viewCount; i++) {
        const RenderBufferReference& reference = views[i].buffer;
        // An empty slot still gets an entry, so the views after it keep their binding numbers.
        buffers.push_back(reference.ref != nullptr ? static_cast<const VulkanBuffer*>(reference.ref)->vk : nullBuffer);
        offsets.push_back(reference.offset);
    }
    device->fn.vkCmdBindVertexBuffers(vk, startSlot, viewCount, buffers.data(), offsets.data());
}

void VulkanCommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    // The array is passed on without conversion, so the two types must agree in the order and type
    // of their fields too; the assertion covers just the size.
    static_assert(sizeof(RenderViewport) == sizeof(VkViewport));
    // Vulkan does not take a count of 0, so at least one viewport is read and the pointer must not
    // be null.
    device->fn.vkCmdSetViewport(vk, 0, std::max(count, 1u), reinterpret_cast<const VkViewport*>(viewports));
}

void VulkanCommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    thread_local std::vector<VkRect2D> scissors;
    scissors.clear();
    for (uint32_t i = 0; i < std::max(count, 1u); i++) {
        const RenderRect& rect = scissorRects[i];
        // Turns edges into an offset and a size: left 10, top 20, right 110 and bottom 70 become
        // an offset of (10, 20) and an extent of 100 by 50. Right and bottom must not be less than
        // left and top, or the unsigned size wraps to a huge number.
        scissors.push_back(
            {{rect.left, rect.top},
             {static_cast<uint32_t>(rect.right - rect.left), static_cast<uint32_t>(rect.bottom - rect.top)}});
    }
    device->fn.vkCmdSetScissor(vk, 0, static_cast<uint32_t>(scissors.size()), scissors.data());
}

void VulkanCommandList::setFramebuffer(const RenderFramebuffer* framebuffer) {
    // An open pass belongs to the old framebuffer. The new one's pass is begun later, by the first
    // draw or clear that needs it.
    closeRenderPass();
    targetFramebuffer = static_cast<const VulkanFramebuffer*>(framebuffer);
}

void VulkanCommandList::setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) {
    device->fn.vkCmdSetDepthBias(vk, depthBias, depthBiasClamp, slopeScaledDepthBias);
}

// Fills the list of areas for an attachment clear. No rectangles means the whole framebuffer, so
// one must be set by then. Each area covers one layer, starting at layer 0.
void VulkanCommandList::clearRects(const RenderRect* rects, uint32_t count, std::vector<VkClearRect>& out) const {
    out.clear();
    if (count == 0 || rects == nullptr) {
        out.push_back({{{0, 0}, {targetFramebuffer->width, targetFramebuffer->height}}, 0, 1});
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        const RenderRect& rect = rects[i];
        out.push_back({{{rect.left, rect.top},
                        {static_cast<uint32_t>(rect.right - rect.left), static_cast<uint32_t>(rect.bottom - rect.top)}},
                       0,
                       1});
    }
}

void VulkanCommandList::clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                                   uint32_t clearRectsCount) {
    // vkCmdClearAttachments is valid only inside a render pass.
    openRenderPass();
    thread_local std::vector<VkClearRect> rects;
    // The parameter hides the method of the same name, hence the explicit this.
    this->clearRects(clearRects, clearRectsCount, rects);
    VkClearAttachment attachment{};
    attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    // Counts the colour attachments in the order in which the framebuffer description listed them.
    attachment.colorAttachment = attachmentIndex;
    attachment.clearValue.color = {{colorValue.r, colorValue.g, colorValue.b, colorValue.a}};
    device->fn.vkCmdClearAttachments(vk, 1, &attachment, static_cast<uint32_t>(rects.size()), rects.data());
}

void VulkanCommandList::clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                                   const RenderRect* clearRects, uint32_t clearRectsCount) {
    openRenderPass();
    thread_local std::vector<VkClearRect> rects;
    this->clearRects(clearRects, clearRectsCount, rects);
    VkClearAttachment attachment{};
    // The aspects choose what is cleared; the value for an aspect left out is ignored, so depth
    // can be cleared while stencil is kept.
    if (clearDepth) attachment.aspectMask |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (clearStencil) attachment.aspectMask |= VK_IMAGE_ASPECT_STENCIL_BIT;
    attachment.clearValue.depthStencil = {depthValue, stencilValue};
    device->fn.vkCmdClearAttachments(vk, 1, &attachment, static_cast<uint32_t>(rects.size()), rects.data());
}

void VulkanCommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                         uint64_t size) {
    // Vulkan does not allow transfer commands inside a render pass.
    closeRenderPass();
    // VkBufferCopy names the source offset first, while this method takes the destination first.
    const VkBufferCopy region{srcBuffer.offset, dstBuffer.offset, size};
    device->fn.vkCmdCopyBuffer(vk, static_cast<const VulkanBuffer*>(srcBuffer.ref)->vk,
                               static_cast<const VulkanBuffer*>(dstBuffer.ref)->vk, 1, &region);
}

// Handles two cases: from a buffer with a placed footprint into a texture, and from texture to
// texture. Any pair other than the first is treated as the second. No layout is changed here, so
// barriers must have brought the textures into a layout fit for copying.
void VulkanCommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                          const RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                                          uint32_t dstZ, const RenderBox* srcBox) {
    closeRenderPass();
    const VulkanTexture* dst = vulkanTexture(dstLocation.texture);
    const VkOffset3D dstOffset{static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), static_cast<int32_t>(dstZ)};
    if (dstLocation.type == RenderTextureCopyType::SUBRESOURCE &&
        srcLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT) {
        const auto& footprint = srcLocation.placedFootprint;
        const bool blocks = isBlockCompressed(dst->desc.format);
        VkBufferImageCopy region{};
        region.bufferOffset = footprint.offset;
        // Vulkan wants the row length and image height in texels, and for block formats as
        // multiples of the 4-texel block. A row width of 10 becomes 12, or three blocks.
        region.bufferRowLength = blocks ? static_cast<uint32_t>(roundUp(footprint.rowWidth, 4)) : footprint.rowWidth;
        region.bufferImageHeight = blocks ? static_cast<uint32_t>(roundUp(footprint.height, 4)) : footprint.height;
        region.imageSubresource = layers(dst, dstLocation.subresource.index, dstLocation.subresource.arrayIndex);
        region.imageOffset = dstOffset;
        // The extent keeps its real size, because a copy may end in the middle of a block at the
        // edge of a mip level.
        region.imageExtent = {footprint.width, footprint.height, footprint.depth};
        device->fn.vkCmdCopyBufferToImage(vk, static_cast<const VulkanBuffer*>(srcLocation.buffer)->vk, dst->vk,
                                          toVk(dst->textureLayout), 1, &region);
        return;
    }
    const VulkanTexture* src = vulkanTexture(srcLocation.texture);
    VkImageCopy region{};
    region.srcSubresource = layers(src, srcLocation.subresource.index, srcLocation.subresource.arrayIndex);
    region.dstSubresource = layers(dst, dstLocation.subresource.index, dstLocation.subresource.arrayIndex);
    region.dstOffset = dstOffset;
    if (srcBox != nullptr) {
        // The box is given by its edges, and its far edges are exclusive: front 0 and back 1 make
        // a depth of 1.
        region.srcOffset = {static_cast<int32_t>(srcBox->left), static_cast<int32_t>(srcBox->top),
                            static_cast<int32_t>(srcBox->front)};
        region.extent = {srcBox->right - srcBox->left, srcBox->bottom - srcBox->top, srcBox->back - srcBox->front};
    } else {
        region.extent = {src->desc.width, src->desc.height, src->desc.depth};
    }
    device->fn.vkCmdCopyImage(vk, src->vk, toVk(src->textureLayout), dst->vk, toVk(dst->textureLayout), 1, &region);
}

void VulkanCommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    closeRenderPass();
    const auto* dst = static_cast<const VulkanBuffer*>(dstBuffer);
    // The destination's size decides how much is copied, so the source must be at least as large.
    const VkBufferCopy region{0, 0, dst->desc.size};
    device->fn.vkCmdCopyBuffer(vk, static_cast<const VulkanBuffer*>(srcBuffer)->vk, dst->vk, 1, &region);
}

void VulkanCommandList::copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    closeRenderPass();
    const VulkanTexture* dst = vulkanTexture(dstTexture);
    const VulkanTexture* src = vulkanTexture(srcTexture);
    thread_local std::vector<VkImageCopy> regions;
    regions.clear();
    // One region per level of the destination, each for layer 0. The source needs as many levels,
    // with matching sizes.
    for (uint32_t level = 0; level < dst->desc.mipLevels; level++) {
        VkImageCopy region{};
        region.srcSubresource = layers(src, level, 0);
        region.dstSubresource = layers(dst, level, 0);
        // Each level has its own extent: a 256 by 64 texture is 32 by 8 at level 3, and at level 7
        // it is 2 by 1, the height being held at 1.
        region.extent = {mipSize(dst->desc.width, level), mipSize(dst->desc.height, level),
                         mipSize(dst->desc.depth, level)};
        regions.push_back(region);
    }
    device->fn.vkCmdCopyImage(vk, src->vk, toVk(src->textureLayout), dst->vk, toVk(dst->textureLayout),
                              static_cast<uint32_t>(regions.size()), regions.data());
}

void VulkanCommandList::resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    // A null rectangle together with offset (0, 0) means that the resolve is not limited to a part
    // of the source.
    resolveTextureRegion(dstTexture, 0, 0, srcTexture, nullptr, RenderResolveMode::AVERAGE);
}

void VulkanCommandList::resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                             const RenderTexture* srcTexture, const RenderRect* srcRect,
                                             RenderResolveMode) {
    const VulkanTexture* dst = vulkanTexture(dstTexture);
    const VulkanTexture* src = vulkanTexture(srcTexture);
    thread_local std::vector<VkImageResolve> regions;
    regions.clear();
    for (uint32_t level = 0; level < dst->desc.mipLevels; level++) {
        VkImageResolve region{};
        region.srcSubresource = layers(src, level, 0);
        region.dstSubresource = layers(dst, level, 0);
        region.dstOffset = {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), 0};
        if (srcRect != nullptr) {
            // With a rectangle, its edges become an offset and a size, just as for scissors, while
            // the depth comes from the destination.
            region.srcOffset = {srcRect->left, srcRect->top, 0};
            region.extent = {static_cast<uint32_t>(srcRect->right - srcRect->left),
                             static_cast<uint32_t>(srcRect->bottom - srcRect->top), dst->desc.depth};
        } else {
            region.extent = {dst->desc.width, dst->desc.height, dst->desc.depth};
        }
        regions.push_back(region);
    }
    device->fn.vkCmdResolveImage(vk, src->vk, toVk(src->textureLayout), dst->vk, toVk(dst->textureLayout),
                                 static_cast<uint32_t>(regions.size()), regions.data());
}

void VulkanCommandList::buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                           RenderBufferReference scratchBuffer,
                                           const RenderBottomLevelASBuildInfo& buildInfo) {
    // Null when acceleration structures are not loaded; the build is then skipped.
    if (device->fn.vkCmdBuildAccelerationStructuresKHR == nullptr) return;
    VkAccelerationStructureBuildGeometryInfoKHR info = vulkanStruct<VkAccelerationStructureBuildGeometryInfoKHR>(
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR);
    info.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    info.flags = buildFlags(buildInfo.preferFastBuild, buildInfo.preferFastTrace);
    info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    info.dstAccelerationStructure = accelerationStructureHandle(dstAccelerationStructure);
    info.geometryCount = buildInfo.meshCount;
    // buildData is a plain byte buffer that holds meshCount geometry structures, so it must have
    // been filled with exactly that type.
    info.pGeometries = reinterpret_cast<const VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data());
    info.scratchData.deviceAddress = deviceAddress(scratchBuffer);
    VkAccelerationStructureBuildRangeInfoKHR range{};
    range.primitiveCount = buildInfo.primitiveCount;
    const VkAccelerationStructureBuildRangeInfoKHR* ranges = &range;
    device->fn.vkCmdBuildAccelerationStructuresKHR(vk, 1, &info, &ranges);
}

void VulkanCommandList::buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                        RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                        const RenderTopLevelASBuildInfo& buildInfo) {
    if (device->fn.vkCmdBuildAccelerationStructuresKHR == nullptr) return;
    VkAccelerationStructureGeometryKHR geometry =
        vulkanStruct<VkAccelerationStructureGeometryKHR>(VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR);
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    // The geometry is a union, so the structure chosen by geometryType needs its own type tag set
    // by hand.
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    geometry.geometry.instances.data.deviceAddress = deviceAddress(instancesBuffer);
    VkAccelerationStructureBuildGeometryInfoKHR info = vulkanStruct<VkAccelerationStructureBuildGeometryInfoKHR>(
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR);
    info.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    info.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    info.dstAccelerationStructure = accelerationStructureHandle(dstAccelerationStructure);
    info.geometryCount = 1;
    // This points at a local, which is fine because Vulkan reads the description while the command
    // is being recorded.
    info.pGeometries = &geometry;
    info.scratchData.deviceAddress = deviceAddress(scratchBuffer);
    VkAccelerationStructureBuildRangeInfoKHR range{};
    // For a geometry of instances, Vulkan counts each instance as one primitive.
    range.primitiveCount = buildInfo.instanceCount;
    // Vulkan takes one pointer per build, each to an array with one range per geometry. One build
    // with one geometry needs just this single pair.
    const VkAccelerationStructureBuildRangeInfoKHR* ranges = &range;
    device->fn.vkCmdBuildAccelerationStructuresKHR(vk, 1, &info, &ranges);
}

void VulkanCommandList::discardTexture(const RenderTexture*) {}

void VulkanCommandList::resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex,
                                       uint32_t queryCount) {
    // A query has to be reset before it is written again, so this comes before writeTimestamp in
    // each round.
    device->fn.vkCmdResetQueryPool(vk, static_cast<const VulkanQueryPool*>(queryPool)->vk, queryFirstIndex, queryCount);
}

void VulkanCommandList::writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) {
    // Bottom of pipe means that the time is taken once the commands recorded earlier have
    // finished, so the difference of two timestamps spans the work between them.
    device->fn.vkCmdWriteTimestamp(vk, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT,
                                   static_cast<const VulkanQueryPool*>(queryPool)->vk, queryIndex);
}

// Framebuffers.

VulkanFramebuffer::VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc)
    : device(device), depthAttachmentReadOnly(desc.depthAttachmentReadOnly) {
    // Scratch lists reused from one framebuffer to the next on the same thread. Vulkan reads them
    // during the create calls below, so they need not outlive the constructor.
    thread_local std::vector<VkAttachmentDescription> attachments;
    thread_local std::vector<VkAttachmentReference> colorReferences;
    thread_local std::vector<VkImageView> imageViews;
    attachments.clear();
    colorReferences.clear();
    imageViews.clear();

    // The render area may not pass the attachment's mip level, so a view of a lower mip gives that mip's size.
    const auto takeSize = [&](const VulkanTexture* texture, uint32_t mipLevel) {
        width = mipSize(texture->desc.width, mipLevel);
        height = mipSize(texture->desc.height, mipLevel);
    };
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; i++) {
        const VulkanTextureView* view = desc.colorAttachmentViews != nullptr
                                            ? static_cast<const VulkanTextureView*>(desc.colorAttachmentViews[i])
                                            : nullptr;
        // A view takes precedence over the texture listed for the same slot, and leads to its own
        // texture.
        const VulkanTexture* texture = view != nullptr ? view->texture : vulkanTexture(desc.colorAttachments[i]);
        // The view may reinterpret the texture in another format, and the render pass has to name
        // the format of the view. UNKNOWN in the view means that the texture's format applies.
        const RenderFormat format =
            view != nullptr && view->desc.format != RenderFormat::UNKNOWN ? view->desc.format : texture->desc.format;
        imageViews.push_back(view != nullptr ? view->vk : texture->imageView);
        colorAttachments.push_back(texture);
        // The first colour attachment sets the size of the framebuffer: a 1024 wide texture viewed
        // at level 2 gives 256.
        if (i == 0) takeSize(texture, view != nullptr ? view->desc.mipSlice : 0);

        VkAttachmentDescription attachment{};
        attachment.format = toVk(format);
        attachment.samples = static_cast<VkSampleCountFlagBits>(texture->desc.multisampling.sampleCount);
        // Contents are loaded and stored because a pass may be closed by a barrier or copy and
        // opened again in the middle of a frame. Clearing on load would then wipe what had been
        // drawn; clears are commands of their own here.
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // With both layouts equal the pass changes nothing, so a barrier must have put the texture
        // into this layout beforehand, and the layout tracked on the texture stays true
        // afterwards.
        attachment.initialLayout = attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachments.push_back(attachment);
        // The reference index equals i because the colour attachments are pushed first and in
        // order.
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    }

    const VkImageLayout depthLayout = desc.depthAttachmentReadOnly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                                   : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    // The depth attachment comes right behind the colour ones: with three colours at 0 to 2 its
    // index is 3.
    const VkAttachmentReference depthReference{desc.colorAttachmentsCount, depthLayout};
    if (desc.depthAttachment != nullptr || desc.depthAttachmentView != nullptr) {
        const auto* view = static_cast<const VulkanTextureView*>(desc.depthAttachmentView);
        const VulkanTexture* texture = view != nullptr ? view->texture : vulkanTexture(desc.depthAttachment);
        const RenderFormat format =
            view != nullptr && view->desc.format != RenderFormat::UNKNOWN ? view->desc.format : texture->desc.format;
        VkImageView imageView = view != nullptr ? view->vk : texture->imageView;
        depthAttachment = texture;
        // Depth gives the size only when there is no colour attachment, as in a shadow pass.
        if (desc.colorAttachmentsCount == 0) takeSize(texture, view != nullptr ? view->desc.mipSlice : 0);
        // For the combined depth and stencil format the framebuffer makes and owns a separate
        // view, and uses it in place of the one it was given. It copies the caller's view
        // description, or builds one from the texture.
        if (format == RenderFormat::D32_FLOAT_S8X24_UINT) {
            RenderTextureViewDesc viewDesc;
            if (view != nullptr) {
                viewDesc = view->desc;
            } else {
                viewDesc.format = texture->desc.format;
                // A dimension other than 1D and 3D is viewed as 2D.
                viewDesc.dimension = texture->desc.dimension == RenderTextureDimension::TEXTURE_1D
                                         ? RenderTextureViewDimension::TEXTURE_1D
                                     : texture->desc.dimension == RenderTextureDimension::TEXTURE_3D
                                         ? RenderTextureViewDimension::TEXTURE_3D
                                         : RenderTextureViewDimension::TEXTURE_2D;
            }
            depthView = std::make_unique<VulkanTextureView>(const_cast<VulkanTexture*>(texture), viewDesc);
            imageView = depthView->vk;
        }
        imageViews.push_back(imageView);

        // With the NONE operations the pass does not touch a read-only attachment at load or
        // store. Plain STORE counts as a write, which could clash with shaders reading the same
        // texture.
        const bool none = desc.depthAttachmentReadOnly && device->loadStoreOpNoneSupported;
        VkAttachmentDescription attachment{};
        attachment.format = toVk(format);
        attachment.samples = static_cast<VkSampleCountFlagBits>(texture->desc.multisampling.sampleCount);
        // Unlike for colour, the stencil operations follow the depth ones, so that stencil
        // contents survive a closed and reopened pass too.
        attachment.loadOp = attachment.stencilLoadOp =
            none ? VK_ATTACHMENT_LOAD_OP_NONE_EXT : VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = attachment.stencilStoreOp =
            none ? VK_ATTACHMENT_STORE_OP_NONE : VK_ATTACHMENT_STORE_OP_STORE;
        attachment.initialLayout = attachment.finalLayout = depthLayout;
        attachments.push_back(attachment);
    }

    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<uint32_t>(colorReferences.size());
    subpass.pColorAttachments = colorReferences.data();
    // The pointer stays null without a depth attachment, which tells Vulkan that the subpass has
    // none.
    if (depthAttachment != nullptr) subpass.pDepthStencilAttachment = &depthReference;
    VkRenderPassCreateInfo passInfo = vulkanStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    passInfo.attachmentCount = static_cast<uint32_t>(attachments.size());
    passInfo.pAttachments = attachments.data();
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;
    VkResult result = device->fn.vkCreateRenderPass(device->vk, &passInfo, nullptr, &renderPass);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateRenderPass", result);
        renderPass = VK_NULL_HANDLE;
        // A framebuffer cannot be created without its render pass.
        return;
    }

    VkFramebufferCreateInfo info = vulkanStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
    info.renderPass = renderPass;
    // The views have to match the pass's attachments in number and order; they do because both
    // lists grow side by side above.
    info.attachmentCount = static_cast<uint32_t>(imageViews.size());
    info.pAttachments = imageViews.data();
    info.width = width;
    info.height = height;
    info.layers = 1;
    result = device->fn.vkCreateFramebuffer(device->vk, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateFramebuffer", result);
        vk = VK_NULL_HANDLE;
    }
}

VulkanFramebuffer::~VulkanFramebuffer() {
    if (vk != VK_NULL_HANDLE) device->fn.vkDestroyFramebuffer(device->vk, vk, nullptr);
    // The framebuffer was made from this pass, so the two go in reverse order of creation. Command
    // lists that use them must have finished on the GPU.
    if (renderPass != VK_NULL_HANDLE) device->fn.vkDestroyRenderPass(device->vk, renderPass, nullptr);
}

// Query pools.

VulkanQueryPool::VulkanQueryPool(VulkanDevice* device, uint32_t queryCount) : device(device) {
    // Vulkan has no empty query pools; an empty one simply holds no results.
    if (queryCount == 0) return;
    VkQueryPoolCreateInfo info = vulkanStruct<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = queryCount;
    const VkResult result = device->fn.vkCreateQueryPool(device->vk, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateQueryPool", result);
        vk = VK_NULL_HANDLE;
        return;
    }
    // Sized only once the pool exists, so an empty list also stands for a failed or empty pool,
    // and queryResults can rely on that one check.
    results.assign(queryCount, 0);
}

VulkanQueryPool::~VulkanQueryPool() {
    if (vk != VK_NULL_HANDLE) device->fn.vkDestroyQueryPool(device->vk, vk, nullptr);
}

void VulkanQueryPool::queryResults() {
    // Without this check, an empty or failed pool would reach Vulkan as a null handle.
    if (results.empty()) return;
    thread_local std::vector<uint64_t> ticks;
    ticks.resize(results.size());
    // Reads the whole pool as tightly packed 64-bit values. No wait flag is given, so Vulkan
    // answers VK_NOT_READY when a query has not been written yet, and this counts as a failure
    // below. Callers should therefore wait for the submission that writes the last timestamp.
    const VkResult result = device->fn.vkGetQueryPoolResults(device->vk, vk, 0, static_cast<uint32_t>(ticks.size()),
                                                             ticks.size() * sizeof(uint64_t), ticks.data(),
                                                             sizeof(uint64_t), VK_QUERY_RESULT_64_BIT);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkGetQueryPoolResults", result);
        // The ticks went into a separate buffer, so the results of the last successful read stay
        // intact.
        return;
    }
    // The device's own tick length, in nanoseconds, turns raw ticks into times that can be
    // compared.
    const float period = device->physicalDeviceProperties.limits.timestampPeriod;
    for (size_t i = 0; i < ticks.size(); i++) results[i] = ticksToNanoseconds(ticks[i], period);
}

}  // namespace brell
