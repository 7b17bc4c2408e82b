#pragma once

// Acceleration structures, their build-size queries and the shader binding table layout.

#include <cstdint>
#include <vector>

#include "brell/render_interface.h"
#include "vulkan_loader.h"

namespace brell {

class VulkanDevice;

class VulkanAccelerationStructure : public RenderAccelerationStructure {
public:
    VulkanAccelerationStructure(VulkanDevice* device, const RenderAccelerationStructureDesc& desc);
    ~VulkanAccelerationStructure() override;
    VulkanAccelerationStructure(const VulkanAccelerationStructure&) = delete;
    VulkanAccelerationStructure& operator=(const VulkanAccelerationStructure&) = delete;

    VkAccelerationStructureKHR vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;
};

VkAccelerationStructureKHR accelerationStructureHandle(const RenderAccelerationStructure* accelerationStructure);

// The device address of a reference: the buffer's address plus the offset; 0 without a buffer.
VkDeviceAddress deviceAddress(const RenderBufferReference& reference);

constexpr uint64_t roundUp(uint64_t value, uint64_t alignment) {
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

struct ShaderGroupHandleLayout {
    uint32_t handleSize = 0;
    uint32_t handleAlignment = 0;
    uint32_t baseAlignment = 0;
};

// Lays the table out region by region (ray generation, miss, hit group, callable) and copies each listed
// group's handle from `handles` (handleSize bytes per group, in group order) into its record. False when a
// listed index is not below groupCount.
bool layoutShaderBindingTable(const ShaderGroupHandleLayout& layout, const RenderShaderBindingGroups& groups,
                              const uint8_t* handles, uint32_t groupCount, RenderShaderBindingTableInfo& tableInfo);

// The regions vkCmdTraceRaysKHR takes, in the order ray generation, miss, hit, callable.
void traceRaysRegions(VkDeviceAddress tableAddress, const RenderShaderBindingGroupsInfo& groups,
                      VkStridedDeviceAddressRegionKHR regions[4]);

void bottomLevelBuildSizes(VulkanDevice* device, RenderBottomLevelASBuildInfo& buildInfo,
                           const RenderBottomLevelASMesh* meshes, uint32_t meshCount, bool preferFastBuild,
                           bool preferFastTrace);
void topLevelBuildSizes(VulkanDevice* device, RenderTopLevelASBuildInfo& buildInfo,
                        const RenderTopLevelASInstance* instances, uint32_t instanceCount, bool preferFastBuild,
                        bool preferFastTrace);
void shaderBindingTableInfo(VulkanDevice* device, RenderShaderBindingTableInfo& tableInfo,
                            const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline);

VkBuildAccelerationStructureFlagsKHR buildFlags(bool preferFastBuild, bool preferFastTrace);

}  // namespace brell
