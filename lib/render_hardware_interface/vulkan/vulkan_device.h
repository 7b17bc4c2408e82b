/*
 * Defines the Vulkan form of RenderDevice, which owns one VkDevice and makes the buffers,
 * textures, pipelines, command queues and other objects that work on it. A constructor cannot
 * return an error, so a null vk after construction is the sign of failure, and
 * VulkanInterface::createDevice tests it. The state those objects need is held in public members:
 * the function tables, the memory allocator, the queues and the feature flags. Several command
 * queues can share one VulkanQueue, whose mutex keeps their submissions apart, because Vulkan
 * requires the host to synchronise access to a VkQueue.
 */
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "brell/render_interface.h"
#include "vulkan_loader.h"
#include "vulkan_memory_allocator.h"

namespace brell {

class VulkanInterface;
class VulkanCommandQueue;

// One VkQueue of the device, shared by the command queues that submit to it.
struct VulkanQueue {
    // A handle fetched from the device, not created, so nothing destroys it; it becomes invalid
    // when the device is destroyed.
    VkQueue vk = VK_NULL_HANDLE;
    // Created when the first command queue takes this queue; held around every submission and present.
    std::unique_ptr<std::mutex> mutex;
    // Plain pointers that own nothing, so an entry must be removed before its command queue dies.
    // A set holds each command queue at most once.
    std::set<VulkanCommandQueue*> virtualQueues;
};

// Device extensions: the one every device must offer, and those enabled whenever the device offers them.
const std::vector<std::string>& requiredDeviceExtensions();
const std::set<std::string>& optionalDeviceExtensions();

class VulkanDevice : public RenderDevice {
public:
    // Check vk before using the new object: it stays null when no device could be made.
    VulkanDevice(VulkanInterface* renderInterface, const std::string& preferredDeviceName);
    ~VulkanDevice() override;
    // The device is held as a raw handle, so a copy would leave two destructors responsible for
    // the same VkDevice.
    VulkanDevice(const VulkanDevice&) = delete;
    VulkanDevice& operator=(const VulkanDevice&) = delete;

    // The caller owns what the create methods return. Vulkan requires the objects of a device to
    // be destroyed before the device itself, so release them first.
    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format) override;
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) override;
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipelineVariant(const RenderPipeline& base,
                                                                  const RenderGraphicsPipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                             const RenderPipeline* previousPipeline) override;
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc& desc) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) override;
    std::unique_ptr<RenderCommandFence> createCommandFence() override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) override;
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) override;
    void getBottomLevelASBuildSizes(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                    uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    void getTopLevelASBuildSizes(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                 uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    void getShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                   const RenderPipeline* pipeline, RenderDescriptorSet* const* descriptorSets,
                                   uint32_t descriptorSetCount) override;
    const RenderDeviceCapabilities& getCapabilities() const override;
    const RenderDeviceDescription& getDescription() const override;
    RenderSampleCounts getSampleCounts(RenderFormat format) const override;

    VkDevice vk = VK_NULL_HANDLE;
    // Not owned. The interface destroys the VkInstance in its destructor, so it must outlive this
    // device.
    VulkanInterface* renderInterface = nullptr;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties physicalDeviceProperties{};
    std::unique_ptr<VulkanMemoryAllocator> allocator;
    // Indexed by QueueFamilyRole. Roles may share a family: a device with a single family that can
    // do everything gives 0, 0, 0.
    std::array<uint32_t, 3> queueFamilyIndices{0, 0, 0};  // graphics, compute, copy
    // VulkanQueue holds its mutex by pointer, since a std::mutex cannot be moved and vector
    // elements must be movable to be resized.
    std::vector<std::vector<VulkanQueue>> queueFamilies;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    // Zeroed here, which leaves sType at 0, the value of another structure type; it must be set
    // before the record is chained into a properties query. The same goes for
    // sampleLocationProperties.
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR rtPipelineProperties{};
    VkPhysicalDeviceSampleLocationsPropertiesEXT sampleLocationProperties{};
    // Member destructors run after the destructor's body, so this buffer must be released
    // explicitly before any code there destroys vk.
    std::unique_ptr<RenderBuffer> nullBuffer;
    bool loadStoreOpNoneSupported = false;
    bool nullDescriptorSupported = false;
    // Depth test, depth writes, depth comparison and colour blends can be set when a pipeline is bound.
    bool variantStateSupported = false;
    // The device's own entry points, and the instance's, for every object it makes.
    VulkanDeviceFunctions fn;
    const VulkanInstanceFunctions* instanceFn = nullptr;
};

}  // namespace brell
