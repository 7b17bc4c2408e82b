/*
 * Turns the renderer's descriptions of descriptor sets, pipeline layouts and pipelines into Vulkan
 * objects that own their handles. A set layout flattens its ranges into one run of descriptor
 * indices, which the set's writers use to find a binding and array element. Graphics state is
 * first gathered in a `GraphicsPipelineState`, then compiled, or, for a variant of a shared
 * pipeline, reduced to the few values that are set by command. A Vulkan create call that fails is
 * reported and leaves a null handle, which later steps test. Scratch vectors are thread-local and
 * refilled for each object.
 */
#include "vulkan_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vulkan_device.h"
#include "vulkan_raytracing.h"
#include "vulkan_resources.h"
#include "vulkan_sampler_shader.h"

namespace brell {

namespace {

// This is the value Vulkan's enumerations reserve as their `MAX_ENUM` entry, so it matches no real
// setting. A bad input therefore shows up as plainly invalid instead of passing for some other
// valid choice.
template <typename T>
T invalidValue() {
    return static_cast<T>(0x7FFFFFFF);
}

// Specialisation constants: one 32-bit value per constant, packed in order.
struct Specialization {
    // `info` points into both vectors, so they must not change while it is in use.
    std::vector<VkSpecializationMapEntry> entries;
    std::vector<uint32_t> data;
    VkSpecializationInfo info{};

    // Returns null when there are no constants, which Vulkan reads as no specialisation. Otherwise
    // the pointer leads into this object, which has to stay in place, without another `build`,
    // until the pipeline has been created.
    const VkSpecializationInfo* build(const RenderSpecConstant* constants, uint32_t count) {
        if (count == 0) return nullptr;
        entries.resize(count);
        data.resize(count);
        for (uint32_t i = 0; i < count; i++) {
            // The fields are constant ID, byte offset and size. The third constant (i = 2) is read
            // from offset 8. Booleans fit as well, since a `VkBool32` is 4 bytes.
            entries[i] = {constants[i].index, 4 * i, 4};
            data[i] = constants[i].value;
        }
        info.mapEntryCount = count;
        info.pMapEntries = entries.data();
        info.dataSize = 4 * static_cast<size_t>(count);
        info.pData = data.data();
        return &info;
    }
};

// A table is needed because the two enumerations run in different orders: 5 selects `SRC_ALPHA`,
// which Vulkan numbers 6. Entry n - 1 belongs to value n, so the table order and the limit of 17
// must follow the renderer's enumeration. Values 0 and 18 lie outside and give the invalid value.
VkBlendFactor toVk(RenderBlend blend) {
    static constexpr VkBlendFactor table[] = {
        VK_BLEND_FACTOR_ZERO,
        VK_BLEND_FACTOR_ONE,
        VK_BLEND_FACTOR_SRC_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
        VK_BLEND_FACTOR_SRC_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
        VK_BLEND_FACTOR_DST_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
        VK_BLEND_FACTOR_DST_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
        VK_BLEND_FACTOR_SRC_ALPHA_SATURATE,
        VK_BLEND_FACTOR_CONSTANT_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
        VK_BLEND_FACTOR_SRC1_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR,
        VK_BLEND_FACTOR_SRC1_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA,
    };
    const auto value = static_cast<uint32_t>(blend);
    return value >= 1 && value <= 17 ? table[value - 1] : invalidValue<VkBlendFactor>();
}

// The orders differ here too: 2 selects `VK_LOGIC_OP_SET`, which Vulkan numbers 15. The limit of
// 16 is the table's length.
VkLogicOp toVk(RenderLogicOperation operation) {
    static constexpr VkLogicOp table[] = {
        VK_LOGIC_OP_CLEAR,       VK_LOGIC_OP_SET,          VK_LOGIC_OP_COPY,       VK_LOGIC_OP_COPY_INVERTED,
        VK_LOGIC_OP_NO_OP,       VK_LOGIC_OP_INVERT,       VK_LOGIC_OP_AND,        VK_LOGIC_OP_NAND,
        VK_LOGIC_OP_OR,          VK_LOGIC_OP_NOR,          VK_LOGIC_OP_XOR,        VK_LOGIC_OP_EQUIVALENT,
        VK_LOGIC_OP_AND_REVERSE, VK_LOGIC_OP_AND_INVERTED, VK_LOGIC_OP_OR_REVERSE, VK_LOGIC_OP_OR_INVERTED,
    };
    const auto value = static_cast<uint32_t>(operation);
    return value >= 1 && value <= 16 ? table[value - 1] : invalidValue<VkLogicOp>();
}

// Enumerations whose Vulkan counterpart is the brell value minus 1 over 1..last.
template <typename Vk, typename Brell>
Vk minusOne(Brell value, uint32_t last) {
    // With `last` 8, a value of 1 becomes 0 and 8 becomes 7, while 0 and 9 give the invalid value.
    // A negative value turns into a large unsigned one and fails the upper test.
    const auto raw = static_cast<uint32_t>(value);
    return raw >= 1 && raw <= last ? static_cast<Vk>(raw - 1) : invalidValue<Vk>();
}

// The operations and the comparison belong to one face, but masks and reference come from the
// pipeline, so front and back share them.
VkStencilOpState stencilState(const RenderStencilDesc& desc, const RenderGraphicsPipelineDesc& pipeline) {
    VkStencilOpState state{};
    state.failOp = minusOne<VkStencilOp>(desc.failOp, 8);
    state.passOp = minusOne<VkStencilOp>(desc.passOp, 8);
    state.depthFailOp = minusOne<VkStencilOp>(desc.depthFailOp, 8);
    state.compareOp = minusOne<VkCompareOp>(desc.compareFunction, 8);
    state.compareMask = pipeline.stencilReadMask;
    state.writeMask = pipeline.stencilWriteMask;
    state.reference = pipeline.stencilReference;
    return state;
}

// Yields a single bit, as one stage info describes one shader. An unlisted type gives 0, which is
// no stage at all.
VkShaderStageFlagBits stageOf(RenderRaytracingPipelineLibrarySymbolType type) {
    switch (type) {
        case RenderRaytracingPipelineLibrarySymbolType::RAYGEN:
            return VK_SHADER_STAGE_RAYGEN_BIT_KHR;
        case RenderRaytracingPipelineLibrarySymbolType::MISS:
            return VK_SHADER_STAGE_MISS_BIT_KHR;
        case RenderRaytracingPipelineLibrarySymbolType::CLOSEST_HIT:
            return VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
        case RenderRaytracingPipelineLibrarySymbolType::ANY_HIT:
            return VK_SHADER_STAGE_ANY_HIT_BIT_KHR;
        case RenderRaytracingPipelineLibrarySymbolType::INTERSECTION:
            return VK_SHADER_STAGE_INTERSECTION_BIT_KHR;
        case RenderRaytracingPipelineLibrarySymbolType::CALLABLE:
            return VK_SHADER_STAGE_CALLABLE_BIT_KHR;
        default:
            return static_cast<VkShaderStageFlagBits>(0);
    }
}

// The entry-point name and the specialisation data are borrowed, so the shader and the caller's
// `Specialization` must live until the create call returns. `shader` is dereferenced without a
// test; callers with optional stages check for null first.
VkPipelineShaderStageCreateInfo stageInfo(VkShaderStageFlagBits stage, const RenderShader* shader,
                                          const VkSpecializationInfo* specialization) {
    const auto* vulkanShader = static_cast<const VulkanShader*>(shader);
    VkPipelineShaderStageCreateInfo info =
        vulkanStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    info.stage = stage;
    info.module = vulkanShader->shaderModule;
    info.pName = vulkanShader->entryPointName.c_str();
    info.pSpecializationInfo = specialization;
    return info;
}

}  // namespace

// Structured and byte-address buffers, read-only or writable, share one Vulkan type, so they also
// draw on the same pool entry. Formatted buffers become texel buffers, which need a buffer view
// when written.
VkDescriptorType toVk(RenderDescriptorRangeType type) {
    switch (type) {
        case RenderDescriptorRangeType::CONSTANT_BUFFER:
            return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case RenderDescriptorRangeType::FORMATTED_BUFFER:
            return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
        case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
            return VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
        case RenderDescriptorRangeType::TEXTURE:
            return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case RenderDescriptorRangeType::READ_WRITE_TEXTURE:
            return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        case RenderDescriptorRangeType::SAMPLER:
            return VK_DESCRIPTOR_TYPE_SAMPLER;
        case RenderDescriptorRangeType::STRUCTURED_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
        case RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER:
            return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        case RenderDescriptorRangeType::ACCELERATION_STRUCTURE:
            return VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
        default:
            return invalidValue<VkDescriptorType>();
    }
}

// Resolves share the copy layouts because Vulkan treats a resolve as a transfer. An unlisted
// layout becomes `UNDEFINED` and not the invalid value; used as the old layout of a transition,
// that lets the driver discard the image's contents.
VkImageLayout toVk(RenderTextureLayout layout) {
    switch (layout) {
        case RenderTextureLayout::GENERAL:
            return VK_IMAGE_LAYOUT_GENERAL;
        case RenderTextureLayout::SHADER_READ:
            return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        case RenderTextureLayout::COLOR_WRITE:
            return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        case RenderTextureLayout::DEPTH_WRITE:
            return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        case RenderTextureLayout::DEPTH_READ:
            return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
        case RenderTextureLayout::COPY_SOURCE:
        case RenderTextureLayout::RESOLVE_SOURCE:
            return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        case RenderTextureLayout::COPY_DEST:
        case RenderTextureLayout::RESOLVE_DEST:
            return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        case RenderTextureLayout::PRESENT:
            return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        default:
            return VK_IMAGE_LAYOUT_UNDEFINED;
    }
}

// Each bit is translated on its own, so the two flag sets need not share bit positions, and
// several stages can be combined.
VkShaderStageFlags toVkShaderStages(RenderShaderStageFlags flags) {
    VkShaderStageFlags stages = 0;
    if (flags & RenderShaderStageFlag::VERTEX) stages |= VK_SHADER_STAGE_VERTEX_BIT;
    if (flags & RenderShaderStageFlag::GEOMETRY) stages |= VK_SHADER_STAGE_GEOMETRY_BIT;
    if (flags & RenderShaderStageFlag::PIXEL) stages |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (flags & RenderShaderStageFlag::COMPUTE) stages |= VK_SHADER_STAGE_COMPUTE_BIT;
    if (flags & RenderShaderStageFlag::RAYGEN) stages |= VK_SHADER_STAGE_RAYGEN_BIT_KHR;
    if (flags & RenderShaderStageFlag::ANY_HIT) stages |= VK_SHADER_STAGE_ANY_HIT_BIT_KHR;
    if (flags & RenderShaderStageFlag::CLOSEST_HIT) stages |= VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
    if (flags & RenderShaderStageFlag::MISS) stages |= VK_SHADER_STAGE_MISS_BIT_KHR;
    if (flags & RenderShaderStageFlag::CALLABLE) stages |= VK_SHADER_STAGE_CALLABLE_BIT_KHR;
    return stages;
}

// Descriptor-set layouts.

VulkanDescriptorSetLayout::VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc)
    : device(device) {
    if (desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0 && !device->capabilities.descriptorIndexing) {
        // Its binding flags are invalid without the features; callers check the capability and use a fallback.
        std::fprintf(stderr, "A boundless descriptor range needs descriptor indexing, which this device lacks.\n");
        // No layout is created on this path, and `VulkanDescriptorSet` tests for that before it
        // makes a pool.
        return;
    }
    // Both vectors keep their storage from one layout to the next on the same thread. Vulkan reads
    // them during the create call and does not hold on to them, so they can be refilled
    // afterwards.
    thread_local std::vector<VkSampler> samplerHandles;
    thread_local std::vector<VkDescriptorBindingFlags> bindingFlags;
    samplerHandles.clear();
    // Filled completely first, so the bindings' pointers into it stay valid.
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        if (range.immutableSampler == nullptr) continue;
        // An immutable range supplies one sampler per descriptor, so its array must hold `count`
        // valid entries.
        for (uint32_t j = 0; j < range.count; j++) {
            samplerHandles.push_back(static_cast<const VulkanSampler*>(range.immutableSampler[j])->vk);
        }
    }

    size_t samplerOffset = 0;
    setBindings.reserve(desc.descriptorRangesCount);
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        VkDescriptorSetLayoutBinding binding{};
        binding.binding = range.binding;
        binding.descriptorType = toVk(range.type);
        binding.descriptorCount = range.count;
        // Visible to every stage, so a shader of any kind can use the set without the layout being
        // changed.
        binding.stageFlags = VK_SHADER_STAGE_ALL;
        if (range.immutableSampler != nullptr) {
            // This points into the thread's scratch vector and is valid only during this
            // constructor, although the binding itself is kept in `setBindings`. Later readers
            // must confine themselves to the binding number and type, as `slot` does.
            binding.pImmutableSamplers = samplerHandles.data() + samplerOffset;
            samplerOffset += range.count;
        }
        // Two parallel tables, indexed by flat descriptor index, record where the descriptor's
        // range starts and which binding it belongs to. Ranges of 2 and 3 descriptors give bases
        // 0, 0, 2, 2, 2 and binding indices 0, 0, 1, 1, 1. A range with count 0 adds no entries.
        const auto base = static_cast<uint32_t>(descriptorIndexBases.size());
        descriptorIndexBases.insert(descriptorIndexBases.end(), range.count, base);
        descriptorBindingIndices.insert(descriptorBindingIndices.end(), range.count, i);
        setBindings.push_back(binding);
    }
    descriptorCapacity = static_cast<uint32_t>(descriptorIndexBases.size());

    VkDescriptorSetLayoutCreateInfo info =
        vulkanStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    info.bindingCount = static_cast<uint32_t>(setBindings.size());
    info.pBindings = setBindings.data();
    VkDescriptorSetLayoutBindingFlagsCreateInfo flagsInfo = vulkanStruct<VkDescriptorSetLayoutBindingFlagsCreateInfo>(
        VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO);
    if (desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0) {
        // One flag word per binding is required, in the order of the bindings, so the ordinary
        // ranges get 0.
        bindingFlags.assign(desc.descriptorRangesCount, 0);
        // The set may be written after it is bound, may leave unused descriptors unwritten, and
        // gets its size at allocation, up to the declared count. Vulkan allows a variable count
        // only on the binding with the highest number, so the boundless range must carry that
        // number.
        bindingFlags.back() = VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT | VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT |
                              VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT;
        flagsInfo.bindingCount = static_cast<uint32_t>(bindingFlags.size());
        flagsInfo.pBindingFlags = bindingFlags.data();
        info.pNext = &flagsInfo;
        // Vulkan demands this flag on a layout with an update-after-bind binding, and the matching
        // flag on the pool, which `createDescriptorPool` sets.
        info.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
        // The last base is the number of descriptors in front of the boundless range; the range's
        // chosen size is then added in place of its declared count. Ranges of 2 and 8 with
        // `boundlessRangeSize` 4 fill 10 table entries, but the capacity is 2 + 4 = 6.
        descriptorCapacity = descriptorIndexBases.empty() ? 0 : descriptorIndexBases.back();
        descriptorCapacity += boundlessVariableCount(desc);
    }

    const VkResult result = device->fn.vkCreateDescriptorSetLayout(device->vk, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateDescriptorSetLayout", result);
        vk = VK_NULL_HANDLE;
    }
}

VulkanDescriptorSetLayout::~VulkanDescriptorSetLayout() {
    if (vk != VK_NULL_HANDLE) device->fn.vkDestroyDescriptorSetLayout(device->vk, vk, nullptr);
}

// Translates a flat index into the binding number and array element that Vulkan wants. With ranges
// of 2 and 3 descriptors, index 4 has base 2 and is element 2 of the second range. When it returns
// false, `slot` has not been written.
bool VulkanDescriptorSetLayout::slot(uint32_t descriptorIndex, DescriptorSlot& slot) const {
    // The test for an empty table matters because `size() - 1` below would wrap around to a huge
    // value.
    if (descriptorIndex >= descriptorCapacity || descriptorIndexBases.empty()) return false;
    // Indices past the declared ones continue the boundless last range.
    const size_t entry = std::min<size_t>(descriptorIndex, descriptorIndexBases.size() - 1);
    const VkDescriptorSetLayoutBinding& binding = setBindings[descriptorBindingIndices[entry]];
    slot.binding = binding.binding;
    slot.arrayElement = descriptorIndex - descriptorIndexBases[entry];
    slot.type = binding.descriptorType;
    return true;
}

// Treats a size of 0 as 1. The layout's capacity, the pool's counts and the set's allocation all
// take the size from here, so that they agree.
uint32_t boundlessVariableCount(const RenderDescriptorSetDesc& desc) {
    return desc.boundlessRangeSize > 0 ? desc.boundlessRangeSize : 1;
}

// Adds up descriptors by Vulkan type, not by range: a structured buffer range of 2 and a
// byte-address range of 3 become one storage-buffer entry of 5. The result sizes the pool, so it
// must cover whatever the set takes from it.
std::map<VkDescriptorType, uint32_t> descriptorTypeCounts(const RenderDescriptorSetDesc& desc) {
    std::map<VkDescriptorType, uint32_t> counts;
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        const bool boundless = desc.lastRangeIsBoundless && i + 1 == desc.descriptorRangesCount;
        // The boundless range counts at the size the set will be allocated with, which can be
        // smaller than the declared count.
        counts[toVk(range.type)] += boundless ? boundlessVariableCount(desc) : range.count;
    }
    return counts;
}

// Descriptor sets.

VulkanDescriptorSet::VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc) : device(device) {
    // The same condition as in the layout's constructor. Layout, pool and allocation must agree on
    // it, since a variable count or an update-after-bind pool goes with a layout that was made for
    // it.
    const bool boundless = desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0;
    setLayout = std::make_unique<VulkanDescriptorSetLayout>(device, desc);
    // Each step needs the handle from the one before. After an early return there is no set, and
    // `prepareWrite` turns down the writes.
    if (setLayout->vk == VK_NULL_HANDLE) return;
    descriptorPool = createDescriptorPool(device, descriptorTypeCounts(desc), boundless);
    if (descriptorPool == VK_NULL_HANDLE) return;

    VkDescriptorSetAllocateInfo info =
        vulkanStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    info.descriptorPool = descriptorPool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &setLayout->vk;
    // Declared outside the branch below because `countInfo` keeps its address until the allocate
    // call.
    const uint32_t variableCount = boundlessVariableCount(desc);
    VkDescriptorSetVariableDescriptorCountAllocateInfo countInfo =
        vulkanStruct<VkDescriptorSetVariableDescriptorCountAllocateInfo>(
            VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO);
    if (boundless) {
        // The count is per set, not per binding: one set is allocated, and Vulkan applies the
        // number to its last binding.
        countInfo.descriptorSetCount = 1;
        countInfo.pDescriptorCounts = &variableCount;
        info.pNext = &countInfo;
    }
    const VkResult result = device->fn.vkAllocateDescriptorSets(device->vk, &info, &vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkAllocateDescriptorSets", result);
        vk = VK_NULL_HANDLE;
    }
}

// The set was allocated from this pool and goes with it, so it is not freed on its own. The GPU
// must have finished with the set by then.
VulkanDescriptorSet::~VulkanDescriptorSet() {
    if (descriptorPool != VK_NULL_HANDLE) device->fn.vkDestroyDescriptorPool(device->vk, descriptorPool, nullptr);
}

// Makes a pool that holds exactly one set, with counts taken from that set's own description. The
// caller owns the returned pool; a failure is reported and gives null.
VkDescriptorPool VulkanDescriptorSet::createDescriptorPool(VulkanDevice* device,
                                                           const std::map<VkDescriptorType, uint32_t>& typeCounts,
                                                           bool boundless) {
    thread_local std::vector<VkDescriptorPoolSize> poolSizes;
    poolSizes.clear();
    for (const auto& [type, count] : typeCounts) poolSizes.push_back({type, count});
    VkDescriptorPoolCreateInfo info =
        vulkanStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    info.flags = boundless ? VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT : 0;
    info.maxSets = 1;
    info.poolSizeCount = static_cast<uint32_t>(poolSizes.size());
    info.pPoolSizes = poolSizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    const VkResult result = device->fn.vkCreateDescriptorPool(device->vk, &info, nullptr, &pool);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateDescriptorPool", result);
        return VK_NULL_HANDLE;
    }
    return pool;
}

// The common first step of the setters: it fills in the set, binding, array element and type, and
// the caller then attaches the resource. When it returns false, `write` is still uninitialised and
// must not be used.
bool VulkanDescriptorSet::prepareWrite(uint32_t descriptorIndex, VkWriteDescriptorSet& write) const {
    if (vk == VK_NULL_HANDLE) return false;
    DescriptorSlot slot;
    if (!setLayout->slot(descriptorIndex, slot)) {
        // Writing past the set would corrupt memory the driver owns.
        std::fprintf(stderr, "Descriptor index %u is outside the set's %u descriptors.\n", descriptorIndex,
                     setLayout->descriptorCapacity);
        return false;
    }
    write = vulkanStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    write.dstSet = vk;
    write.dstBinding = slot.binding;
    write.dstArrayElement = slot.arrayElement;
    write.descriptorCount = 1;
    write.descriptorType = slot.type;
    return true;
}

// A null buffer leaves the descriptor as it was. `write` points at local structs, which is enough
// because `vkUpdateDescriptorSets` reads them before it returns.
void VulkanDescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                                    const RenderBufferStructuredView* bufferStructuredView,
                                    const RenderBufferFormattedView* bufferFormattedView) {
    if (buffer == nullptr) return;
    VkWriteDescriptorSet write;
    if (!prepareWrite(descriptorIndex, write)) return;
    const auto* vulkanBuffer = static_cast<const VulkanBuffer*>(buffer);
    VkDescriptorBufferInfo bufferInfo{};
    bufferInfo.buffer = vulkanBuffer->vk;
    // A formatted view has its range in its own `VkBufferView`, so the offset is worked out only
    // without one. First element 16 with a stride of 32 gives byte 512, and the 64-bit casts keep
    // a large product from wrapping.
    if (bufferStructuredView != nullptr && bufferFormattedView == nullptr) {
        bufferInfo.offset =
            uint64_t(bufferStructuredView->firstElement) * uint64_t(bufferStructuredView->structureByteStride);
    }
    // Size 0 is the rest of the buffer from the view's first element, never past its end.
    const uint64_t rest = vulkanBuffer->desc.size > bufferInfo.offset ? vulkanBuffer->desc.size - bufferInfo.offset : 0;
    // In a 4096-byte buffer with offset 512, size 0 gives 3584. A nonzero size is passed on as
    // given, so the caller has to keep offset plus size within the buffer.
    bufferInfo.range = bufferSize > 0 ? bufferSize : rest;
    write.pBufferInfo = &bufferInfo;
    // Lives outside the branch because `write` holds its address until the update. `pBufferInfo`
    // may be set at the same time, as the driver reads the member that fits the descriptor type.
    VkBufferView texelView = VK_NULL_HANDLE;
    if (bufferFormattedView != nullptr) {
        texelView = static_cast<const VulkanBufferFormattedView*>(bufferFormattedView)->vk;
        write.pTexelBufferView = &texelView;
    }
    device->fn.vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture,
                                     RenderTextureLayout textureLayout, const RenderTextureView* textureView) {
    if (texture == nullptr) return;
    VkWriteDescriptorSet write;
    if (!prepareWrite(descriptorIndex, write)) return;
    VkDescriptorImageInfo imageInfo{};
    // Without an explicit view, the texture's own view is bound.
    imageInfo.imageView = textureView != nullptr ? static_cast<const VulkanTextureView*>(textureView)->vk
                                                 : static_cast<const VulkanTexture*>(texture)->imageView;
    // Records the layout the image will have when the shader reads it. No transition happens here,
    // so the image must be brought into that layout separately.
    imageInfo.imageLayout = toVk(textureLayout);
    write.pImageInfo = &imageInfo;
    device->fn.vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

// Applies to ranges without immutable samplers; those are fixed in the layout, and Vulkan does not
// allow them to be overwritten.
void VulkanDescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    if (sampler == nullptr) return;
    VkWriteDescriptorSet write;
    if (!prepareWrite(descriptorIndex, write)) return;
    VkDescriptorImageInfo imageInfo{};
    imageInfo.sampler = static_cast<const VulkanSampler*>(sampler)->vk;
    write.pImageInfo = &imageInfo;
    device->fn.vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setAccelerationStructure(uint32_t descriptorIndex,
                                                   const RenderAccelerationStructure* accelerationStructure) {
    if (accelerationStructure == nullptr) return;
    VkWriteDescriptorSet write;
    if (!prepareWrite(descriptorIndex, write)) return;
    const VkAccelerationStructureKHR handle = accelerationStructureHandle(accelerationStructure);
    // A write struct has no member for acceleration structures, so the handle travels through
    // `pNext`. The count here must equal the write's `descriptorCount`, which `prepareWrite` set
    // to 1.
    VkWriteDescriptorSetAccelerationStructureKHR structureInfo =
        vulkanStruct<VkWriteDescriptorSetAccelerationStructureKHR>(
            VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR);
    structureInfo.accelerationStructureCount = 1;
    structureInfo.pAccelerationStructures = &handle;
    write.pNext = &structureInfo;
    device->fn.vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

// Pipeline layouts.

VulkanPipelineLayout::VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc)
    : device(device) {
    thread_local std::vector<VkDescriptorSetLayout> setLayoutHandles;
    setLayoutHandles.clear();
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; i++) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        pushConstantRanges.push_back({toVkShaderStages(range.stageFlags), range.offset, range.size});
    }
    // The position in this list is the set number that shaders use, so the order of the
    // descriptions matters. A `VulkanDescriptorSet` builds a separate layout from its own
    // description; it can be bound here because Vulkan accepts identically defined layouts as
    // compatible.
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
        descriptorSetLayouts.push_back(std::make_unique<VulkanDescriptorSetLayout>(device, desc.descriptorSetDescs[i]));
        setLayoutHandles.push_back(descriptorSetLayouts.back()->vk);
    }
    VkPipelineLayoutCreateInfo info =
        vulkanStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    info.setLayoutCount = static_cast<uint32_t>(setLayoutHandles.size());
    info.pSetLayouts = setLayoutHandles.data();
    info.pushConstantRangeCount = static_cast<uint32_t>(pushConstantRanges.size());
    info.pPushConstantRanges = pushConstantRanges.data();
    const VkResult result = device->fn.vkCreatePipelineLayout(device->vk, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreatePipelineLayout", result);
        vk = VK_NULL_HANDLE;
    }
}

VulkanPipelineLayout::~VulkanPipelineLayout() {
    if (vk != VK_NULL_HANDLE) device->fn.vkDestroyPipelineLayout(device->vk, vk, nullptr);
}

// Pipelines.

VulkanPipeline::~VulkanPipeline() {
    // Graphics pipelines clear `vk` in their own destructor, which runs before this one, so their
    // shared pipeline is not destroyed here.
    if (vk != VK_NULL_HANDLE) device->fn.vkDestroyPipeline(device->vk, vk, nullptr);
}

VulkanComputePipeline::VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc& desc)
    : VulkanPipeline(device, Type::COMPUTE) {
    // Must stay alive until the create call below, because the stage info points into it.
    Specialization specialization;
    VkComputePipelineCreateInfo info =
        vulkanStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    info.stage = stageInfo(VK_SHADER_STAGE_COMPUTE_BIT, desc.computeShader,
                           specialization.build(desc.specConstants, desc.specConstantsCount));
    info.layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout)->vk;
    const VkResult result = device->fn.vkCreateComputePipelines(device->vk, VK_NULL_HANDLE, 1, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateComputePipelines", result);
        vk = VK_NULL_HANDLE;
    }
}

// Translates the description without a Vulkan call, so that a compiled pipeline and a variant get
// their values in the same way. `state` is reused between calls: lists are cleared and structs
// overwritten. Afterwards it holds pointers into itself and its vectors, so it must be used in
// place, not copied. `sampleLocationRange` is the device's minimum and maximum sample coordinate.
void graphicsPipelineState(const RenderGraphicsPipelineDesc& desc, const float sampleLocationRange[2],
                           GraphicsPipelineState& state) {
    state.vertexBindings.clear();
    for (uint32_t i = 0; i < desc.inputSlotsCount; i++) {
        const RenderInputSlot& slot = desc.inputSlots[i];
        // Stays invalid unless the classification is one of the two tested below.
        VkVertexInputRate rate = invalidValue<VkVertexInputRate>();
        if (slot.classification == RenderInputSlotClassification::PER_VERTEX_DATA) rate = VK_VERTEX_INPUT_RATE_VERTEX;
        if (slot.classification == RenderInputSlotClassification::PER_INSTANCE_DATA) {
            rate = VK_VERTEX_INPUT_RATE_INSTANCE;
        }
        state.vertexBindings.push_back({slot.index, slot.stride, rate});
    }
    state.vertexAttributes.clear();
    for (uint32_t i = 0; i < desc.inputElementsCount; i++) {
        const RenderInputElement& element = desc.inputElements[i];
        state.vertexAttributes.push_back(
            {element.location, element.slotIndex, toVk(element.format), element.alignedByteOffset});
    }

    state.inputAssembly = vulkanStruct<VkPipelineInputAssemblyStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    // The limit of 6 covers Vulkan's topologies from point list to triangle fan, numbered 0 to 5.
    state.inputAssembly.topology = minusOne<VkPrimitiveTopology>(desc.primitiveTopology, 6);
    // With restart on, an index with all bits set ends the current strip. Lists leave it off,
    // since Vulkan allows restart for them only with an extra feature.
    state.inputAssembly.primitiveRestartEnable = desc.primitiveTopology == RenderPrimitiveTopology::LINE_STRIP ||
                                                 desc.primitiveTopology == RenderPrimitiveTopology::TRIANGLE_STRIP;

    state.viewport =
        vulkanStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // Viewports and scissors are dynamic, so only their number is fixed here. Three render targets
    // give 3, a pipeline with depth alone gives 1, and one with neither gives 0.
    const uint32_t viewportCount =
        desc.renderTargetCount > 0 ? desc.renderTargetCount : (desc.depthTargetFormat != RenderFormat::UNKNOWN ? 1 : 0);
    state.viewport.viewportCount = viewportCount;
    state.viewport.scissorCount = viewportCount;

    VkPipelineRasterizationStateCreateInfo& raster = state.rasterization;
    raster = vulkanStruct<VkPipelineRasterizationStateCreateInfo>(
        VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    // Turning on depth clamp is how core Vulkan turns off clipping against the near and far
    // planes, hence the negation.
    raster.depthClampEnable = !desc.depthClipEnabled;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    switch (desc.cullMode) {
        case RenderCullMode::NONE:
            raster.cullMode = VK_CULL_MODE_NONE;
            break;
        case RenderCullMode::FRONT:
            raster.cullMode = VK_CULL_MODE_FRONT_BIT;
            break;
        case RenderCullMode::BACK:
            raster.cullMode = VK_CULL_MODE_BACK_BIT;
            break;
        default:
            raster.cullMode = invalidValue<VkCullModeFlags>();
            break;
    }
    // Whatever is not counter-clockwise counts as clockwise; there is no invalid value for this
    // field.
    raster.frontFace = desc.frontFace == RenderFrontFace::COUNTER_CLOCKWISE ? VK_FRONT_FACE_COUNTER_CLOCKWISE
                                                                            : VK_FRONT_FACE_CLOCKWISE;
    raster.lineWidth = 1.0f;
    // The bias values come from the command buffer in this case, so the bias is switched on here
    // whatever the description holds, and its factors are not copied.
    if (desc.dynamicDepthBiasEnabled) {
        raster.depthBiasEnable = VK_TRUE;
    } else {
        // A NaN compares unequal to 0 and so switches the bias on.
        raster.depthBiasEnable =
            desc.depthBias != 0 || !(desc.depthBiasClamp == 0.0f) || !(desc.slopeScaledDepthBias == 0.0f);
        raster.depthBiasConstantFactor = static_cast<float>(desc.depthBias);
        raster.depthBiasClamp = desc.depthBiasClamp;
        raster.depthBiasSlopeFactor = desc.slopeScaledDepthBias;
    }

    const uint32_t sampleCount = desc.multisampling.sampleCount;
    state.multisample =
        vulkanStruct<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    // Vulkan's sample-count bits have the value of the count they stand for, 4 samples being bit
    // value 4, so a cast is enough. A count that is not a power of two would name no valid flag.
    state.multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(sampleCount);
    state.multisample.alphaToCoverageEnable = desc.alphaToCoverageEnabled;
    state.sampleLocations.clear();
    if (desc.multisampling.sampleLocationsEnabled) {
        // Grid positions from -8 to 7 are spread evenly over the device's range, so -8 gives the
        // minimum and 7 the maximum. With a range of 0 to 0.9375, position 0 becomes 8 * 0.9375 /
        // 15 = 0.5, the middle of the pixel.
        const float minimum = sampleLocationRange[0];
        const float span = sampleLocationRange[1] - sampleLocationRange[0];
        for (uint32_t i = 0; i < sampleCount && i < 16; i++) {
            const RenderMultisamplingLocation& location = desc.multisampling.sampleLocations[i];
            state.sampleLocations.push_back(
                {(location.x + 8) * span / 15.0f + minimum, (location.y + 8) * span / 15.0f + minimum});
        }
        state.sampleLocationsState = vulkanStruct<VkPipelineSampleLocationsStateCreateInfoEXT>(
            VK_STRUCTURE_TYPE_PIPELINE_SAMPLE_LOCATIONS_STATE_CREATE_INFO_EXT);
        state.sampleLocationsState.sampleLocationsEnable = VK_TRUE;
        VkSampleLocationsInfoEXT& info = state.sampleLocationsState.sampleLocationsInfo;
        info = vulkanStruct<VkSampleLocationsInfoEXT>(VK_STRUCTURE_TYPE_SAMPLE_LOCATIONS_INFO_EXT);
        info.sampleLocationsPerPixel = static_cast<VkSampleCountFlagBits>(sampleCount);
        // One pattern for every pixel, so the list holds one location per sample.
        info.sampleLocationGridSize = {1, 1};
        info.sampleLocationsCount = static_cast<uint32_t>(state.sampleLocations.size());
        // Taken after the last `push_back`, which may have moved the vector's storage.
        info.pSampleLocations = state.sampleLocations.data();
        // The link is made only in this branch. The multisample struct was built anew above, so
        // sample locations from an earlier description do not carry over.
        state.multisample.pNext = &state.sampleLocationsState;
    }

    VkPipelineDepthStencilStateCreateInfo& depth = state.depthStencil;
    depth =
        vulkanStruct<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    depth.depthTestEnable = desc.depthEnabled;
    depth.depthWriteEnable = desc.depthWriteEnabled;
    depth.depthCompareOp = minusOne<VkCompareOp>(desc.depthFunction, 8);
    depth.minDepthBounds = 0.0f;
    depth.maxDepthBounds = 1.0f;
    depth.stencilTestEnable = desc.stencilEnabled;
    depth.front = stencilState(desc.stencilFrontFace, desc);
    depth.back = stencilState(desc.stencilBackFace, desc);

    state.blendAttachments.clear();
    for (uint32_t i = 0; i < desc.renderTargetCount && i < RenderGraphicsPipelineDesc::MaxRenderTargets; i++) {
        const RenderBlendDesc& blend = desc.renderTargetBlend[i];
        VkPipelineColorBlendAttachmentState attachment{};
        attachment.blendEnable = blend.blendEnabled;
        attachment.srcColorBlendFactor = toVk(blend.srcBlend);
        attachment.dstColorBlendFactor = toVk(blend.dstBlend);
        attachment.colorBlendOp = minusOne<VkBlendOp>(blend.blendOp, 5);
        attachment.srcAlphaBlendFactor = toVk(blend.srcBlendAlpha);
        attachment.dstAlphaBlendFactor = toVk(blend.dstBlendAlpha);
        attachment.alphaBlendOp = minusOne<VkBlendOp>(blend.blendOpAlpha, 5);
        // The mask is passed on without translation, so the renderer's bits must match Vulkan's:
        // red 1, green 2, blue 4, alpha 8.
        attachment.colorWriteMask = blend.renderTargetWriteMask;
        state.blendAttachments.push_back(attachment);
    }
    state.colorBlend =
        vulkanStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    state.colorBlend.logicOpEnable = desc.logicOpEnabled;
    state.colorBlend.logicOp = toVk(desc.logicOp);
    state.colorBlend.attachmentCount = static_cast<uint32_t>(state.blendAttachments.size());
    // Points into the vector, which must not grow between this line and the create call.
    state.colorBlend.pAttachments = state.blendAttachments.data();

    // `assign` replaces the whole list and so drops the entries `graphicsVariantState` may have
    // added for an earlier pipeline on this thread.
    state.dynamicStates.assign({VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR});
    if (desc.dynamicDepthBiasEnabled) state.dynamicStates.push_back(VK_DYNAMIC_STATE_DEPTH_BIAS);
}

// Copies out the depth and blend values in which variants may differ. With `dynamic` set it also
// extends `state.dynamicStates`, so it must run after `graphicsPipelineState` and before that list
// is handed to Vulkan. A second such call on the same state would list the entries twice, which
// Vulkan forbids.
GraphicsVariantState graphicsVariantState(GraphicsPipelineState& state, bool dynamic) {
    GraphicsVariantState variant;
    variant.depthTestEnable = state.depthStencil.depthTestEnable;
    variant.depthWriteEnable = state.depthStencil.depthWriteEnable;
    variant.depthCompareOp = state.depthStencil.depthCompareOp;
    variant.attachmentCount = static_cast<uint32_t>(state.blendAttachments.size());
    for (uint32_t i = 0; i < variant.attachmentCount; i++) {
        const VkPipelineColorBlendAttachmentState& attachment = state.blendAttachments[i];
        variant.blendEnables[i] = attachment.blendEnable;
        variant.blendEquations[i] = {attachment.srcColorBlendFactor, attachment.dstColorBlendFactor,
                                     attachment.colorBlendOp,        attachment.srcAlphaBlendFactor,
                                     attachment.dstAlphaBlendFactor, attachment.alphaBlendOp};
        variant.writeMasks[i] = attachment.colorWriteMask;
    }
    // For a state listed as dynamic the driver ignores the value compiled in, and a command must
    // supply it before drawing. This list and the commands in `setVariantState` have to stay in
    // step.
    if (dynamic) {
        state.dynamicStates.insert(state.dynamicStates.end(),
                                   {VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE_EXT, VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE_EXT,
                                    VK_DYNAMIC_STATE_DEPTH_COMPARE_OP_EXT});
        // The colour states apply per attachment, and their commands need at least one.
        // `setVariantState` uses the same test to leave those commands out.
        if (variant.attachmentCount > 0) {
            state.dynamicStates.insert(state.dynamicStates.end(),
                                       {VK_DYNAMIC_STATE_COLOR_BLEND_ENABLE_EXT,
                                        VK_DYNAMIC_STATE_COLOR_BLEND_EQUATION_EXT,
                                        VK_DYNAMIC_STATE_COLOR_WRITE_MASK_EXT});
        }
    }
    return variant;
}

// Describes a single subpass with the colour attachments first and depth last. The pipeline is
// compiled against it, yet can be drawn with another render pass that is compatible, meaning equal
// formats and sample counts; load operations and layouts do not count for that. The caller owns
// the handle and gets null on failure.
VkRenderPass VulkanGraphicsPipeline::createRenderPass(VulkanDevice* device, const VkFormat* colorFormats,
                                                      uint32_t colorCount, VkFormat depthFormat,
                                                      VkSampleCountFlagBits sampleCount) {
    thread_local std::vector<VkAttachmentDescription> attachments;
    thread_local std::vector<VkAttachmentReference> colorReferences;
    attachments.clear();
    colorReferences.clear();
    for (uint32_t i = 0; i < colorCount; i++) {
        VkAttachmentDescription attachment{};
        attachment.format = colorFormats[i];
        attachment.samples = sampleCount;
        // Load and store keep what is already in the image, so this pass neither clears nor
        // discards colour.
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // Start and end layouts are equal, so the pass makes no transition and expects the image
        // to be in this layout already.
        attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachments.push_back(attachment);
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    }
    // Depth is appended after the colours, so its index equals their number: two colours take 0
    // and 1, depth takes 2. Without a depth format the reference is built but never linked.
    VkAttachmentReference depthReference{colorCount, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = colorCount;
    subpass.pColorAttachments = colorReferences.data();
    if (depthFormat != VK_FORMAT_UNDEFINED) {
        VkAttachmentDescription attachment{};
        attachment.format = depthFormat;
        attachment.samples = sampleCount;
        // Unlike the colour attachments, this one may carry stencil data, so the stencil contents
        // are loaded and stored too.
        attachment.loadOp = attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.initialLayout = attachment.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        attachments.push_back(attachment);
        subpass.pDepthStencilAttachment = &depthReference;
    }
    VkRenderPassCreateInfo info = vulkanStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    info.attachmentCount = static_cast<uint32_t>(attachments.size());
    info.pAttachments = attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    const VkResult result = device->fn.vkCreateRenderPass(device->vk, &info, nullptr, &renderPass);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateRenderPass", result);
        return VK_NULL_HANDLE;
    }
    return renderPass;
}

VulkanGraphicsPipeline::VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc)
    : VulkanPipeline(device, Type::GRAPHICS) {
    // `Compiled` owns both the render pass and the pipeline. It is stored in `compiled` before the
    // Vulkan calls, so its destructor releases whatever was made if a later one fails.
    auto made = std::make_shared<Compiled>(device);
    compiled = made;
    VkFormat colorFormats[RenderGraphicsPipelineDesc::MaxRenderTargets];
    // Caps the count at the length of the local array.
    const uint32_t colorCount = std::min(desc.renderTargetCount, RenderGraphicsPipelineDesc::MaxRenderTargets);
    for (uint32_t i = 0; i < colorCount; i++) colorFormats[i] = toVk(desc.renderTargetFormat[i]);
    made->renderPass = createRenderPass(device, colorFormats, colorCount, toVk(desc.depthTargetFormat),
                                        static_cast<VkSampleCountFlagBits>(desc.multisampling.sampleCount));
    if (made->renderPass == VK_NULL_HANDLE) return;

    // The create info below points into these thread-local objects, so nothing on this thread may
    // refill them before the create call has returned.
    thread_local GraphicsPipelineState state;
    thread_local std::vector<VkPipelineShaderStageCreateInfo> stages;
    const float range[2] = {device->sampleLocationProperties.sampleLocationCoordinateRange[0],
                            device->sampleLocationProperties.sampleLocationCoordinateRange[1]};
    graphicsPipelineState(desc, range, state);
    // Both conditions are needed. Otherwise the depth and blend values are compiled in, and
    // `setVariantState` records nothing for this pipeline.
    setsVariantState = desc.sharedWithVariants && device->variantStateSupported;
    // Has to run before `dynamic` is filled in below, because it may lengthen the list of dynamic
    // states.
    variantState = graphicsVariantState(state, setsVariantState);

    Specialization specialization;
    // The same constants go to all the stages. Vulkan ignores an ID that a shader does not
    // declare, so a constant may concern just one of them.
    const VkSpecializationInfo* specializationInfo = specialization.build(desc.specConstants, desc.specConstantsCount);
    stages.clear();
    // Stages without a shader are left out, so a depth-only pipeline can do without a pixel
    // shader.
    if (desc.vertexShader != nullptr) {
        stages.push_back(stageInfo(VK_SHADER_STAGE_VERTEX_BIT, desc.vertexShader, specializationInfo));
    }
    if (desc.geometryShader != nullptr) {
        stages.push_back(stageInfo(VK_SHADER_STAGE_GEOMETRY_BIT, desc.geometryShader, specializationInfo));
    }
    if (desc.pixelShader != nullptr) {
        stages.push_back(stageInfo(VK_SHADER_STAGE_FRAGMENT_BIT, desc.pixelShader, specializationInfo));
    }

    VkPipelineVertexInputStateCreateInfo vertexInput =
        vulkanStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(state.vertexBindings.size());
    vertexInput.pVertexBindingDescriptions = state.vertexBindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(state.vertexAttributes.size());
    vertexInput.pVertexAttributeDescriptions = state.vertexAttributes.data();
    VkPipelineDynamicStateCreateInfo dynamic =
        vulkanStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = static_cast<uint32_t>(state.dynamicStates.size());
    dynamic.pDynamicStates = state.dynamicStates.data();

    VkGraphicsPipelineCreateInfo info =
        vulkanStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    info.stageCount = static_cast<uint32_t>(stages.size());
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &state.inputAssembly;
    info.pViewportState = &state.viewport;
    info.pRasterizationState = &state.rasterization;
    info.pMultisampleState = &state.multisample;
    info.pDepthStencilState = &state.depthStencil;
    info.pColorBlendState = &state.colorBlend;
    info.pDynamicState = &dynamic;
    info.layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout)->vk;
    info.renderPass = made->renderPass;
    info.subpass = 0;
    const VkResult result =
        device->fn.vkCreateGraphicsPipelines(device->vk, VK_NULL_HANDLE, 1, &info, nullptr, &made->pipeline);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateGraphicsPipelines", result);
        made->pipeline = VK_NULL_HANDLE;
    }
    // A copy of the handle for use through the base class; ownership stays with `compiled`.
    vk = made->pipeline;
}

// Makes a variant without compiling: it shares the base's Vulkan pipeline and stores only its own
// depth and blend values. Other differences in `desc`, such as shaders, topology or culling, have
// no effect. The base must have been built with its variant states dynamic, since
// `setsVariantState` is simply set to true here.
VulkanGraphicsPipeline::VulkanGraphicsPipeline(const VulkanGraphicsPipeline& base, const RenderGraphicsPipelineDesc& desc)
    : VulkanPipeline(base.device, Type::GRAPHICS), compiled(base.compiled), setsVariantState(true) {
    thread_local GraphicsPipelineState state;
    const float range[2] = {device->sampleLocationProperties.sampleLocationCoordinateRange[0],
                            device->sampleLocationProperties.sampleLocationCoordinateRange[1]};
    graphicsPipelineState(desc, range, state);
    // Nothing is compiled from this state, so the dynamic list needs no additions.
    variantState = graphicsVariantState(state, false);
    vk = compiled->pipeline;
}

// The compiled pipeline belongs to `compiled`, which the variants share.
VulkanGraphicsPipeline::~VulkanGraphicsPipeline() { vk = VK_NULL_HANDLE; }

// Runs when the last pipeline sharing the object is gone. Either handle can be null after a failed
// construction, so each is tested separately.
VulkanGraphicsPipeline::Compiled::~Compiled() {
    if (pipeline != VK_NULL_HANDLE) device->fn.vkDestroyPipeline(device->vk, pipeline, nullptr);
    if (renderPass != VK_NULL_HANDLE) device->fn.vkDestroyRenderPass(device->vk, renderPass, nullptr);
}

// Needed for the base pipeline as much as for its variants: they share one Vulkan pipeline, so
// without these commands the values of whichever was used before would stay in force. Pipelines
// with compiled-in values return at once.
void VulkanGraphicsPipeline::setVariantState(VkCommandBuffer commandBuffer) const {
    if (!setsVariantState) return;
    const VulkanDeviceFunctions& fn = device->fn;
    const GraphicsVariantState& v = variantState;
    fn.vkCmdSetDepthTestEnableEXT(commandBuffer, v.depthTestEnable);
    fn.vkCmdSetDepthWriteEnableEXT(commandBuffer, v.depthWriteEnable);
    fn.vkCmdSetDepthCompareOpEXT(commandBuffer, v.depthCompareOp);
    if (v.attachmentCount == 0) return;
    // The arrays are sent from attachment 0 up to `attachmentCount`; entries beyond that were not
    // filled in.
    fn.vkCmdSetColorBlendEnableEXT(commandBuffer, 0, v.attachmentCount, v.blendEnables.data());
    fn.vkCmdSetColorBlendEquationEXT(commandBuffer, 0, v.attachmentCount, v.blendEquations.data());
    fn.vkCmdSetColorWriteMaskEXT(commandBuffer, 0, v.attachmentCount, v.writeMasks.data());
}

// Collects the shader stages first and the hit groups second, because hit groups refer to their
// shaders by name. With a ray-generation, a miss and a closest-hit symbol plus one hit group, the
// stages are 0, 1 and 2. Groups 0 and 1 are the first two symbols, and group 2 is the hit group,
// whose closest-hit shader is stage 2.
VulkanRaytracingPipeline::VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc& desc,
                                                   const RenderPipeline*)
    : VulkanPipeline(device, Type::RAYTRACING) {
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups;
    // Held by pointer because each stage keeps the address of the `info` inside its
    // `Specialization`; stored by value, they would move when the vector grows.
    std::vector<std::unique_ptr<Specialization>> specializations;
    std::unordered_map<std::string, uint32_t> stageIndices;
    const auto group = [](VkRayTracingShaderGroupTypeKHR type) {
        VkRayTracingShaderGroupCreateInfoKHR info = vulkanStruct<VkRayTracingShaderGroupCreateInfoKHR>(
            VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR);
        info.type = type;
        // Each shader slot starts as unused, since leaving one at 0 would point it at stage 0.
        info.generalShader = info.closestHitShader = info.anyHitShader = info.intersectionShader = VK_SHADER_UNUSED_KHR;
        return info;
    };

    for (uint32_t i = 0; i < desc.librariesCount; i++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[i];
        const auto* shader = static_cast<const VulkanShader*>(library.shader);
        for (uint32_t j = 0; j < library.symbolsCount; j++) {
            const RenderRaytracingPipelineLibrarySymbol& symbol = library.symbols[j];
            // This is the name by which hit groups and `getProgram` find the symbol, while
            // `importName` remains the entry point in the module. One entry point can therefore
            // appear twice under different export names, with different constants. Without an
            // export name, `importName` must not be null.
            const std::string name = symbol.exportName != nullptr ? symbol.exportName : symbol.importName;
            const auto stageIndex = static_cast<uint32_t>(stages.size());
            specializations.push_back(std::make_unique<Specialization>());
            VkPipelineShaderStageCreateInfo stage =
                vulkanStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
            stage.stage = stageOf(symbol.type);
            stage.module = shader->shaderModule;
            stage.pName = symbol.importName;
            stage.pSpecializationInfo = specializations.back()->build(symbol.specConstants, symbol.specConstantsCount);
            stages.push_back(stage);
            // If a name occurs twice, the later stage takes it over, though both stages stay in
            // the list.
            stageIndices[name] = stageIndex;
            if (symbol.type == RenderRaytracingPipelineLibrarySymbolType::RAYGEN ||
                symbol.type == RenderRaytracingPipelineLibrarySymbolType::MISS) {
                VkRayTracingShaderGroupCreateInfoKHR general = group(VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR);
                general.generalShader = stageIndex;
                // A program is identified by its group's index. The size is read before the
                // `push_back`, so it is the index of the group about to be added.
                nameProgramMap[name] = RenderPipelineProgram{static_cast<uint32_t>(groups.size())};
                groups.push_back(general);
            }
        }
    }
    // A missing name and one that matches no symbol both give an unused slot, without a message.
    // The symbol loop must be finished before this is called.
    const auto stageIndex = [&](const char* name) {
        if (name == nullptr) return VK_SHADER_UNUSED_KHR;
        const auto found = stageIndices.find(name);
        return found != stageIndices.end() ? found->second : VK_SHADER_UNUSED_KHR;
    };
    for (uint32_t i = 0; i < desc.hitGroupsCount; i++) {
        const RenderRaytracingPipelineHitGroup& hitGroup = desc.hitGroups[i];
        VkRayTracingShaderGroupCreateInfoKHR info = group(VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR);
        info.closestHitShader = stageIndex(hitGroup.closestHitName);
        info.anyHitShader = stageIndex(hitGroup.anyHitName);
        info.intersectionShader = stageIndex(hitGroup.intersectionName);
        // A hit group without a name still takes up a group index, but it cannot be looked up
        // through `getProgram`.
        if (hitGroup.hitGroupName != nullptr) {
            nameProgramMap[hitGroup.hitGroupName] = RenderPipelineProgram{static_cast<uint32_t>(groups.size())};
        }
        groups.push_back(info);
    }

    const auto* layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout);
    descriptorSetCount = static_cast<uint32_t>(layout->descriptorSetLayouts.size());
    // The function pointer is null on a device without the extension, and calling it would crash.
    if (device->fn.vkCreateRayTracingPipelinesKHR == nullptr) {
        std::fprintf(stderr, "Ray-tracing pipelines are not supported by this device.\n");
        return;
    }
    VkRayTracingPipelineCreateInfoKHR info =
        vulkanStruct<VkRayTracingPipelineCreateInfoKHR>(VK_STRUCTURE_TYPE_RAY_TRACING_PIPELINE_CREATE_INFO_KHR);
    info.stageCount = static_cast<uint32_t>(stages.size());
    info.pStages = stages.data();
    info.groupCount = static_cast<uint32_t>(groups.size());
    info.pGroups = groups.data();
    // The depth must not exceed the device's own limit for ray recursion; it is passed on
    // unchecked.
    info.maxPipelineRayRecursionDepth = desc.maxRecursionDepth;
    info.layout = layout->vk;
    const VkResult result =
        device->fn.vkCreateRayTracingPipelinesKHR(device->vk, VK_NULL_HANDLE, VK_NULL_HANDLE, 1, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateRayTracingPipelinesKHR", result);
        vk = VK_NULL_HANDLE;
        return;
    }
    // Set only once the pipeline exists, so a failed creation does not announce groups.
    groupCount = info.groupCount;
}

// Knows the ray-generation and miss symbols and the named hit groups; the shaders inside a hit
// group are not entered under their own names. An unknown name gives a default-built program
// instead of an error.
RenderPipelineProgram VulkanRaytracingPipeline::getProgram(const std::string& name) const {
    const auto found = nameProgramMap.find(name);
    return found != nameProgramMap.end() ? found->second : RenderPipelineProgram{};
}

}  // namespace brell
