/*
 * Wraps Vulkan acceleration structure handles and does the CPU-side preparation for ray tracing:
 * sizing structures before a build and packing shader group handles into a table. The two
 * build-size functions write geometry or instance records into byte vectors inside the build info,
 * then ask the driver for scratch and result sizes. A structure is created in a buffer supplied by
 * the caller, so the size query comes before that buffer is allocated. For tracing, shader group
 * handles are fetched from a pipeline and laid out as table bytes with region offsets, which are
 * later combined with the uploaded table's device address to give the regions of a trace call.
 */
#include "vulkan_raytracing.h"

#include <cstdio>
#include <cstring>

#include "vulkan_device.h"
#include "vulkan_pipeline.h"
#include "vulkan_resources.h"

namespace brell {

namespace {

// Granularity for the table data, scratch and structure sizes reported here, so 300 bytes becomes
// 512. Vulkan requires a structure's offset in its buffer to be a multiple of 256, so structures
// with rounded sizes can be packed back to back from an aligned start.
constexpr uint64_t sizeAlignment = 256;

}  // namespace

// Creation can fail without an exception: the object then exists with a null `vk`, and the reason
// goes to stderr. The structure lives in the memory of the buffer in `desc`, which this object
// doesn't own and which must outlive its use.
VulkanAccelerationStructure::VulkanAccelerationStructure(VulkanDevice* device,
                                                         const RenderAccelerationStructureDesc& desc)
    : device(device), type(desc.type) {
    // The entry point is null when the device lacks the extension. Returning here keeps `vk` null,
    // so the destructor won't reach for the matching destroy function.
    if (device->fn.vkCreateAccelerationStructureKHR == nullptr) {
        std::fprintf(stderr, "Acceleration structures are not supported by this device.\n");
        return;
    }
    VkAccelerationStructureCreateInfoKHR info =
        vulkanStruct<VkAccelerationStructureCreateInfoKHR>(VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR);
    info.buffer = desc.buffer.ref != nullptr ? static_cast<const VulkanBuffer*>(desc.buffer.ref)->vk : VK_NULL_HANDLE;
    info.offset = desc.buffer.offset;
    info.size = desc.size;
    // A type that is neither top nor bottom level is passed on as 0x7FFFFFFF, which matches no
    // real structure type, instead of being taken for one of the two.
    info.type = desc.type == RenderAccelerationStructureType::TOP_LEVEL ? VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR
                : desc.type == RenderAccelerationStructureType::BOTTOM_LEVEL
                    ? VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR
                    : static_cast<VkAccelerationStructureTypeKHR>(0x7FFFFFFF);
    const VkResult result = device->fn.vkCreateAccelerationStructureKHR(device->vk, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateAccelerationStructureKHR", result);
        // The destructor decides by this handle alone, so it must be null after a failed creation.
        vk = VK_NULL_HANDLE;
    }
}

VulkanAccelerationStructure::~VulkanAccelerationStructure() {
    if (vk != VK_NULL_HANDLE) device->fn.vkDestroyAccelerationStructureKHR(device->vk, vk, nullptr);
}

VkAccelerationStructureKHR accelerationStructureHandle(const RenderAccelerationStructure* accelerationStructure) {
    return accelerationStructure != nullptr ? static_cast<const VulkanAccelerationStructure*>(accelerationStructure)->vk
                                            : VK_NULL_HANDLE;
}

VkDeviceAddress deviceAddress(const RenderBufferReference& reference) {
    if (reference.ref == nullptr) return 0;
    return reference.ref->getDeviceAddress() + reference.offset;
}

// With neither preference the result is 0, which leaves the trade-off to the driver. Vulkan
// doesn't accept both bits in one build, so callers must set at most one.
VkBuildAccelerationStructureFlagsKHR buildFlags(bool preferFastBuild, bool preferFastTrace) {
    VkBuildAccelerationStructureFlagsKHR flags = 0;
    if (preferFastTrace) flags |= VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
    if (preferFastBuild) flags |= VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR;
    return flags;
}

bool layoutShaderBindingTable(const ShaderGroupHandleLayout& layout, const RenderShaderBindingGroups& groups,
                              const uint8_t* handles, uint32_t groupCount, RenderShaderBindingTableInfo& tableInfo) {
    // All indices are checked before anything is written, so a false result leaves `tableInfo` as
    // it was. The order of this array must match `outputs` below, since both are indexed by
    // region.
    const RenderShaderBindingGroup* inputs[4] = {&groups.rayGen, &groups.miss, &groups.hitGroup, &groups.callable};
    for (const RenderShaderBindingGroup* input : inputs) {
        for (uint32_t i = 0; i < input->programsCount; i++) {
            if (input->programs[i] >= groupCount) {
                std::fprintf(stderr, "Shader group %u is outside the pipeline's %u groups.\n", input->programs[i],
                             groupCount);
                return false;
            }
        }
    }

    // Rounding up to the base alignment as well lets a region start at any record, which
    // `traceRaysRegions` relies on when it applies a start index. Handle size 32, handle alignment
    // 32 and base alignment 64 give a stride of 64.
    const auto stride =
        static_cast<uint32_t>(roundUp(roundUp(layout.handleSize, layout.handleAlignment), layout.baseAlignment));
    RenderShaderBindingGroupInfo* outputs[4] = {&tableInfo.groups.rayGen, &tableInfo.groups.miss,
                                                &tableInfo.groups.hitGroup, &tableInfo.groups.callable};
    uint64_t total = 0;
    for (int region = 0; region < 4; region++) {
        RenderShaderBindingGroupInfo& output = *outputs[region];
        // Clears what an earlier use of `tableInfo` may have left, so a region without programs
        // doesn't keep an old offset or size.
        output = {};
        if (inputs[region]->programsCount == 0) continue;
        // Regions follow each other without gaps. With a stride of 64 and 1 ray-generation, 2 miss
        // and 1 hit program, the offsets are 0, 64 and 192 and the total is 256.
        output.offset = total;
        output.stride = stride;
        output.size = uint64_t(stride) * inputs[region]->programsCount;
        total += output.size;
    }
    // Resizing alone would keep old bytes; clearing first makes the space after each handle and
    // the padding at the end zero.
    tableInfo.tableBufferData.clear();
    tableInfo.tableBufferData.resize(roundUp(total, sizeAlignment), 0);
    for (int region = 0; region < 4; region++) {
        for (uint32_t i = 0; i < inputs[region]->programsCount; i++) {
            // `i` picks the destination record and the listed program index picks the source
            // handle, so one group may fill several records.
            std::memcpy(tableInfo.tableBufferData.data() + outputs[region]->offset + uint64_t(stride) * i,
                        handles + uint64_t(layout.handleSize) * inputs[region]->programs[i], layout.handleSize);
        }
    }
    return true;
}

void traceRaysRegions(VkDeviceAddress tableAddress, const RenderShaderBindingGroupsInfo& groups,
                      VkStridedDeviceAddressRegionKHR regions[4]) {
    const RenderShaderBindingGroupInfo* inputs[4] = {&groups.rayGen, &groups.miss, &groups.hitGroup, &groups.callable};
    for (int i = 0; i < 4; i++) {
        const RenderShaderBindingGroupInfo& input = *inputs[i];
        // The start index skips whole records: offset 64, stride 64 and start index 2 give the
        // table address plus 192. For ray generation, whose size is cut to one record below, this
        // selects the program that runs. An empty region gets address 0.
        regions[i].deviceAddress =
            input.size != 0 ? tableAddress + input.offset + uint64_t(input.startIndex) * input.stride : 0;
        regions[i].stride = input.stride;
        regions[i].size = input.size;
    }
    // Vulkan wants the ray-generation region to be exactly one record.
    regions[0].size = regions[0].stride;
}

void bottomLevelBuildSizes(VulkanDevice* device, RenderBottomLevelASBuildInfo& buildInfo,
                           const RenderBottomLevelASMesh* meshes, uint32_t meshCount, bool preferFastBuild,
                           bool preferFastTrace) {
    // Kept per thread to reuse its allocation between calls. Old counts survive the resize, but
    // the loop overwrites all `meshCount` entries before they are read.
    thread_local std::vector<uint32_t> primitiveCounts;
    primitiveCounts.resize(meshCount);
    // The geometry array is built in place inside the build info's byte vector, so it stays
    // available after this call. `geometries` points into that vector and would dangle if it were
    // resized.
    buildInfo.buildData.assign(sizeof(VkAccelerationStructureGeometryKHR) * meshCount, 0);
    auto* geometries = reinterpret_cast<VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data());
    uint32_t primitiveTotal = 0;
    for (uint32_t i = 0; i < meshCount; i++) {
        const RenderBottomLevelASMesh& mesh = meshes[i];
        VkAccelerationStructureGeometryKHR& geometry = geometries[i];
        geometry =
            vulkanStruct<VkAccelerationStructureGeometryKHR>(VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR);
        geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
        VkAccelerationStructureGeometryTrianglesDataKHR& triangles = geometry.geometry.triangles;
        triangles.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
        triangles.vertexFormat = toVk(mesh.vertexFormat);
        triangles.vertexData.deviceAddress = deviceAddress(mesh.vertexBuffer);
        triangles.vertexStride = mesh.vertexStride;
        // Vulkan wants the highest vertex index, not the count: 4 vertices give 3. The zero case
        // is separate because the unsigned subtraction would wrap.
        triangles.maxVertex = mesh.vertexCount > 0 ? mesh.vertexCount - 1 : 0;
        // Triangles come from indices if there is an index buffer, otherwise from consecutive
        // vertices: 36 indices make 12 triangles. The division drops an incomplete last triangle.
        if (mesh.indexBuffer.ref != nullptr) {
            triangles.indexType = toVkIndexType(mesh.indexFormat);
            triangles.indexData.deviceAddress = deviceAddress(mesh.indexBuffer);
            primitiveCounts[i] = mesh.indexCount / 3;
        } else {
            triangles.indexType = VK_INDEX_TYPE_NONE_KHR;
            primitiveCounts[i] = mesh.vertexCount / 3;
        }
        // Guarantees at most one any-hit call per primitive for a ray. The opaque flag goes
        // further and skips any-hit shaders for the mesh, unless a ray or instance overrides it.
        geometry.flags = VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR;
        if (mesh.isOpaque) geometry.flags |= VK_GEOMETRY_OPAQUE_BIT_KHR;
        primitiveTotal += primitiveCounts[i];
    }

    buildInfo.meshCount = meshCount;
    buildInfo.primitiveCount = primitiveTotal;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    // The geometry, counts and preferences are already filled in at this point; without the entry
    // point only the two sizes keep their previous values.
    if (device->fn.vkGetAccelerationStructureBuildSizesKHR == nullptr) return;
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo =
        vulkanStruct<VkAccelerationStructureBuildGeometryInfoKHR>(
            VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR);
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    geometryInfo.flags = buildFlags(preferFastBuild, preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.geometryCount = meshCount;
    geometryInfo.pGeometries = geometries;
    VkAccelerationStructureBuildSizesInfoKHR sizes = vulkanStruct<VkAccelerationStructureBuildSizesInfoKHR>(
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR);
    // The counts are upper limits per geometry, in the same order as `geometries`. The query
    // ignores the buffer addresses, so the vertex and index data needn't be uploaded yet.
    device->fn.vkGetAccelerationStructureBuildSizesKHR(device->vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR,
                                                       &geometryInfo, primitiveCounts.data(), &sizes);
    buildInfo.scratchSize = roundUp(sizes.buildScratchSize, sizeAlignment);
    buildInfo.accelerationStructureSize = roundUp(sizes.accelerationStructureSize, sizeAlignment);
}

void topLevelBuildSizes(VulkanDevice* device, RenderTopLevelASBuildInfo& buildInfo,
                        const RenderTopLevelASInstance* instances, uint32_t instanceCount, bool preferFastBuild,
                        bool preferFastTrace) {
    // The GPU reads the instance records as a tightly packed array of 64-byte entries, so the byte
    // vector can be uploaded as it is.
    static_assert(sizeof(VkAccelerationStructureInstanceKHR) == 64);
    buildInfo.instancesBufferData.assign(sizeof(VkAccelerationStructureInstanceKHR) * instanceCount, 0);
    auto* records = reinterpret_cast<VkAccelerationStructureInstanceKHR*>(buildInfo.instancesBufferData.data());
    for (uint32_t i = 0; i < instanceCount; i++) {
        const RenderTopLevelASInstance& instance = instances[i];
        VkAccelerationStructureInstanceKHR& record = records[i];
        // Copies 48 bytes, a 3x4 row-major float matrix, so `instance.transform` must have that
        // same layout.
        std::memcpy(record.transform.matrix, instance.transform, sizeof(record.transform.matrix));
        // The custom index and the table record offset are 24-bit fields, each sharing a 32-bit
        // word with an 8-bit one. Higher bits are dropped: 0x1000005 becomes 5.
        record.instanceCustomIndex = instance.instanceID & 0xFFFFFF;
        // A ray tests an instance only if this mask and the ray's cull mask share a bit, so a mask
        // of 0 hides the instance from all rays.
        record.mask = instance.instanceMask & 0xFF;
        record.instanceShaderBindingTableRecordOffset = instance.instanceContributionToHitGroupIndex & 0xFFFFFF;
        record.flags = instance.cullDisable ? VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR : 0;
        // An instance without a bottom-level buffer gets reference 0, which Vulkan treats as
        // inactive.
        record.accelerationStructureReference = deviceAddress(instance.bottomLevelAS);
    }
    buildInfo.instanceCount = instanceCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    if (device->fn.vkGetAccelerationStructureBuildSizesKHR == nullptr) return;

    VkAccelerationStructureGeometryKHR geometry =
        vulkanStruct<VkAccelerationStructureGeometryKHR>(VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR);
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo =
        vulkanStruct<VkAccelerationStructureBuildGeometryInfoKHR>(
            VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR);
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    geometryInfo.flags = buildFlags(preferFastBuild, preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    // A top-level build takes exactly one geometry, which covers all the instances; the instance
    // count therefore serves as its primitive count in the query below. No instance address is
    // set, as the size query doesn't read it.
    geometryInfo.geometryCount = 1;
    geometryInfo.pGeometries = &geometry;
    VkAccelerationStructureBuildSizesInfoKHR sizes = vulkanStruct<VkAccelerationStructureBuildSizesInfoKHR>(
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR);
    device->fn.vkGetAccelerationStructureBuildSizesKHR(device->vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR,
                                                       &geometryInfo, &instanceCount, &sizes);
    buildInfo.scratchSize = roundUp(sizes.buildScratchSize, sizeAlignment);
    buildInfo.accelerationStructureSize = roundUp(sizes.accelerationStructureSize, sizeAlignment);
}

// Failures are only reported on stderr, and `tableInfo` then keeps its earlier contents, because
// the layout step also checks its input before writing.
void shaderBindingTableInfo(VulkanDevice* device, RenderShaderBindingTableInfo& tableInfo,
                            const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline) {
    const auto* raytracingPipeline = static_cast<const VulkanRaytracingPipeline*>(pipeline);
    // The null test has to come before the type is read through the pointer.
    if (device->fn.vkGetRayTracingShaderGroupHandlesKHR == nullptr || raytracingPipeline == nullptr ||
        raytracingPipeline->type != VulkanPipeline::Type::RAYTRACING) {
        std::fprintf(stderr, "A shader binding table needs a ray-tracing pipeline on a device with ray tracing.\n");
        return;
    }
    const ShaderGroupHandleLayout layout{device->rtPipelineProperties.shaderGroupHandleSize,
                                         device->rtPipelineProperties.shaderGroupHandleAlignment,
                                         device->rtPipelineProperties.shaderGroupBaseAlignment};
    thread_local std::vector<uint8_t> handles;
    const uint32_t groupCount = raytracingPipeline->groupCount;
    // The driver writes the handles tightly packed, without alignment padding, as
    // `layoutShaderBindingTable` expects: with 32-byte handles and 5 groups this is 160 bytes, and
    // group 3 starts at byte 96.
    handles.resize(size_t(layout.handleSize) * groupCount);
    const VkResult result = device->fn.vkGetRayTracingShaderGroupHandlesKHR(device->vk, raytracingPipeline->vk, 0,
                                                                            groupCount, handles.size(), handles.data());
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkGetRayTracingShaderGroupHandlesKHR", result);
        return;
    }
    layoutShaderBindingTable(layout, groups, handles.data(), groupCount, tableInfo);
}

}  // namespace brell
