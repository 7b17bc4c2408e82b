/*
 * Finds a memory type for each request, allocates device memory and ties it to the buffers and
 * images created here. A create call makes the resource first, because its memory requirements can
 * be queried only then, and sends them through `allocateAndBind` and `allocate` to
 * `allocateBlock`. When a later step fails, the earlier ones are undone, so the caller gets both
 * resource and memory or null handles. Mapping works on the whole block and is counted under the
 * block's mutex.
 */
#include "vulkan_memory_allocator.h"

#include <bit>

namespace brell {

// One `VkDeviceMemory` object and what later calls need to know about it. The host flags are
// copied from the memory type at allocation, so `map` and `unmap` need not look it up. The mutex
// makes the struct neither copyable nor movable, so it is passed by pointer.
struct MemoryBlock {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    uint32_t memoryType = 0;
    bool hostVisible = false;
    bool hostCoherent = false;
    std::mutex mapMutex;  // guards mapCount and mapped
    // Number of `map` calls not yet matched by an `unmap`; while it is above 0, `mapped` holds the
    // block's base address.
    uint32_t mapCount = 0;
    void* mapped = nullptr;
};

// Turns usage and flags into three bit masks, then scores the types against them. For sequential
// writes under `AUTO`, a host-visible coherent type costs 0, one that is also cached costs 1 and
// one that is also device-local costs 1, so the first is chosen whatever its index.
int32_t chooseMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t memoryTypeBits,
                         const AllocationCreateInfo& info) {
    VkMemoryPropertyFlags required = info.requiredFlags;
    VkMemoryPropertyFlags preferred = info.preferredFlags;
    VkMemoryPropertyFlags unwanted = 0;
    if (info.usage == MemoryUsage::AUTO) {
        // Tested first, so random access wins when both host flags are set. Host reads from
        // uncached memory are slow, hence the preference for cached memory.
        if (info.flags & AllocationCreateFlag::HOST_ACCESS_RANDOM) {
            required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
            preferred |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        } else if (info.flags & AllocationCreateFlag::HOST_ACCESS_SEQUENTIAL_WRITE) {
            required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
            // Write-combined memory suits writes in order; staging stays out of the small device-local
            // window a discrete GPU offers to the host, unless the caller asked for device-local memory.
            unwanted |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
            // A bit in both masks costs 1 whether a type has it or not, so adding it here would
            // cancel a caller's wish for device-local memory.
            if (((required | preferred) & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) == 0) {
                unwanted |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
            }
        } else {
            // Without host access, a device-local type hidden from the host costs 0, a
            // device-local host-visible one 1 and a plain host-visible one 2, so the last still
            // serves as a fallback.
            preferred |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
            unwanted |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        }
    }
    // Also covers a caller who put the host-visible bit in `requiredFlags`. Coherence stays a
    // preference, because `map` and `unmap` can handle memory without it.
    if (required & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
        preferred |= VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    }
    // Special-purpose memory is taken only when asked for.
    const VkMemoryPropertyFlags special = VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT |
                                          VK_MEMORY_PROPERTY_DEVICE_COHERENT_BIT_AMD |
                                          VK_MEMORY_PROPERTY_DEVICE_UNCACHED_BIT_AMD;
    unwanted |= special & ~(required | preferred);
    unwanted &= ~required;

    int32_t best = -1;
    int bestCost = 0;
    for (uint32_t i = 0; i < properties.memoryTypeCount; i++) {
        if ((memoryTypeBits & (1u << i)) == 0) continue;
        const VkMemoryPropertyFlags flags = properties.memoryTypes[i].propertyFlags;
        if ((flags & required) != required) continue;
        // Naming the protected bit as merely preferred does not admit such a type, since ordinary
        // resources cannot be bound to protected memory.
        if ((flags & VK_MEMORY_PROPERTY_PROTECTED_BIT) && !(required & VK_MEMORY_PROPERTY_PROTECTED_BIT)) continue;
        const int cost = std::popcount(preferred & ~flags) + std::popcount(unwanted & flags);
        if (best < 0 || cost < bestCost) {
            best = static_cast<int32_t>(i);
            bestCost = cost;
        }
    }
    return best;
}

// The device function table is kept by reference and must outlive the allocator. The memory
// properties are read once and serve each later choice.
VulkanMemoryAllocator::VulkanMemoryAllocator(const CreateInfo& info)
    : device_(info.device), fn_(*info.deviceFunctions), bufferDeviceAddress_(info.bufferDeviceAddress) {
    info.instanceFunctions->vkGetPhysicalDeviceMemoryProperties(info.physicalDevice, &memoryProperties_);
}

VulkanMemoryAllocator::~VulkanMemoryAllocator() = default;

// Chooses as `allocate` does on its first try, so a pool made with this index uses the type that a
// request without a pool would try first. On failure the output index is left untouched.
VkResult VulkanMemoryAllocator::findMemoryTypeIndex(uint32_t memoryTypeBits, const AllocationCreateInfo& info,
                                                    uint32_t* memoryTypeIndex) const {
    const int32_t type = chooseMemoryType(memoryProperties_, memoryTypeBits, info);
    if (type < 0) return VK_ERROR_FEATURE_NOT_PRESENT;
    *memoryTypeIndex = static_cast<uint32_t>(type);
    return VK_SUCCESS;
}

VkResult VulkanMemoryAllocator::createPool(const PoolCreateInfo& info, MemoryPool** pool) {
    *pool = nullptr;
    // Keeps `allocate` from later shifting by, or indexing with, a type the device does not have.
    if (info.memoryTypeIndex >= memoryProperties_.memoryTypeCount) return VK_ERROR_FEATURE_NOT_PRESENT;
    *pool = new MemoryPool(info);
    return VK_SUCCESS;
}

void VulkanMemoryAllocator::destroyPool(MemoryPool* pool) { delete pool; }

VkResult VulkanMemoryAllocator::allocateBlock(const Request& request, uint32_t memoryType, MemoryBlock** block) {
    VkMemoryAllocateInfo allocateInfo = vulkanStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    allocateInfo.allocationSize = request.requirements.size;
    allocateInfo.memoryTypeIndex = memoryType;
    // Points at the `pNext` where the next struct is to be hung. With both options the chain runs
    // allocate info, dedicated info, flags info; with one, that struct follows the allocate info
    // directly.
    const void** next = &allocateInfo.pNext;

    VkMemoryDedicatedAllocateInfo dedicatedInfo =
        vulkanStruct<VkMemoryDedicatedAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO);
    // The resource handle is filled in for ordinary requests too, as the bind needs it, so this
    // flag alone decides whether the driver is told of a dedicated allocation.
    if (request.dedicated) {
        dedicatedInfo.buffer = request.dedicatedBuffer;
        dedicatedInfo.image = request.dedicatedImage;
        *next = &dedicatedInfo;
        next = &dedicatedInfo.pNext;
    }
    VkMemoryAllocateFlagsInfo flagsInfo =
        vulkanStruct<VkMemoryAllocateFlagsInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO);
    // Vulkan lets a buffer's device address be taken only if its memory was allocated with this
    // flag.
    if (request.deviceAddress) {
        flagsInfo.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
        *next = &flagsInfo;
    }

    VkDeviceMemory memory = VK_NULL_HANDLE;
    const VkResult result = fn_.vkAllocateMemory(device_, &allocateInfo, nullptr, &memory);
    if (result != VK_SUCCESS) return result;

    auto* created = new MemoryBlock();
    const VkMemoryPropertyFlags flags = memoryProperties_.memoryTypes[memoryType].propertyFlags;
    created->memory = memory;
    created->size = request.requirements.size;
    created->memoryType = memoryType;
    created->hostVisible = (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
    created->hostCoherent = (flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
    *block = created;
    return VK_SUCCESS;
}

VkResult VulkanMemoryAllocator::allocate(const Request& request, const AllocationCreateInfo& info,
                                         MemoryAllocation** allocation) {
    *allocation = nullptr;
    MemoryBlock* block = nullptr;
    VkResult result = VK_ERROR_FEATURE_NOT_PRESENT;
    // A pool's type is binding: usage and property flags are ignored, and a full heap fails the
    // request without a try at another type.
    if (info.pool != nullptr) {
        const uint32_t type = info.pool->info.memoryTypeIndex;
        if ((request.requirements.memoryTypeBits & (1u << type)) == 0) return VK_ERROR_FEATURE_NOT_PRESENT;
        result = allocateBlock(request, type, &block);
    } else {
        // A type whose heap is full gives way to the next best one.
        uint32_t candidates = request.requirements.memoryTypeBits;
        while (true) {
            const int32_t type = chooseMemoryType(memoryProperties_, candidates, info);
            // Ends the search with `result` unchanged: "feature not present" if no type ever
            // fitted, otherwise the last out-of-memory code.
            if (type < 0) break;
            result = allocateBlock(request, static_cast<uint32_t>(type), &block);
            if (result != VK_ERROR_OUT_OF_DEVICE_MEMORY && result != VK_ERROR_OUT_OF_HOST_MEMORY) break;
            // With candidates 0b0110 and type 1 full, the mask becomes 0b0100 and leaves type 2.
            // One bit goes per round, so the loop ends after at most 32 tries.
            candidates &= ~(1u << type);
        }
    }
    if (result != VK_SUCCESS) return result;

    auto* created = new MemoryAllocation();
    created->block = block;
    created->pool = info.pool;
    created->info.memoryType = block->memoryType;
    created->info.deviceMemory = block->memory;
    created->info.offset = 0;
    created->info.size = request.requirements.size;
    *allocation = created;
    return VK_SUCCESS;
}

// Accepts null, so the destroy methods can pass on an allocation that was never made. A mapping
// still open is closed first. No lock is taken, so no other thread may be mapping or unmapping
// this allocation.
void VulkanMemoryAllocator::free(MemoryAllocation* allocation) {
    if (allocation == nullptr) return;
    MemoryBlock* block = allocation->block;
    if (block->mapCount > 0) {
        fn_.vkUnmapMemory(device_, block->memory);
    }
    fn_.vkFreeMemory(device_, block->memory, nullptr);
    delete block;
    delete allocation;
}

namespace {

bool wantsDedicated(const AllocationCreateInfo& info, const VkMemoryDedicatedRequirements& requirements) {
    return (info.flags & AllocationCreateFlag::DEDICATED_MEMORY) || requirements.prefersDedicatedAllocation ||
           requirements.requiresDedicatedAllocation;
}

}  // namespace

VkResult VulkanMemoryAllocator::allocateAndBind(const Request& request, const AllocationCreateInfo& info,
                                                MemoryAllocation** allocation, AllocationInfo* resultInfo) {
    VkResult result = allocate(request, info, allocation);
    if (result != VK_SUCCESS) return result;
    const AllocationInfo& bound = (*allocation)->info;
    // `createBuffer` sets the buffer handle and `createImage` leaves it null, so it tells which
    // bind call applies even when `dedicated` is false.
    result = request.dedicatedBuffer != VK_NULL_HANDLE
                 ? fn_.vkBindBufferMemory(device_, request.dedicatedBuffer, bound.deviceMemory, bound.offset)
                 : fn_.vkBindImageMemory(device_, request.dedicatedImage, bound.deviceMemory, bound.offset);
    if (result != VK_SUCCESS) {
        // `bound` refers into the allocation and is dead after this call, so it must not be read
        // on this path.
        free(*allocation);
        *allocation = nullptr;
        return result;
    }
    if (resultInfo != nullptr) *resultInfo = bound;
    return VK_SUCCESS;
}

VkResult VulkanMemoryAllocator::createBuffer(const VkBufferCreateInfo& bufferInfo,
                                             const AllocationCreateInfo& allocationInfo, VkDeviceSize minAlignment,
                                             VkBuffer* buffer, MemoryAllocation** allocation,
                                             AllocationInfo* resultInfo) {
    *buffer = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult result = fn_.vkCreateBuffer(device_, &bufferInfo, nullptr, buffer);
    if (result != VK_SUCCESS) {
        *buffer = VK_NULL_HANDLE;
        return result;
    }

    VkBufferMemoryRequirementsInfo2 requirementsInfo =
        vulkanStruct<VkBufferMemoryRequirementsInfo2>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2);
    requirementsInfo.buffer = *buffer;
    VkMemoryDedicatedRequirements dedicatedRequirements =
        vulkanStruct<VkMemoryDedicatedRequirements>(VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS);
    VkMemoryRequirements2 requirements = vulkanStruct<VkMemoryRequirements2>(VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2);
    // The driver fills this chained struct in the same query, which is how it states that it wants
    // or needs a dedicated allocation.
    requirements.pNext = &dedicatedRequirements;
    fn_.vkGetBufferMemoryRequirements2(device_, &requirementsInfo, &requirements);

    Request request{};
    request.requirements = requirements.memoryRequirements;
    // The alignment is only ever raised: a required 256 with a minimum of 64 stays 256, while a
    // minimum of 1024 gives 1024.
    if (minAlignment > request.requirements.alignment) request.requirements.alignment = minAlignment;
    request.dedicated = wantsDedicated(allocationInfo, dedicatedRequirements);
    request.dedicatedBuffer = *buffer;
    request.deviceAddress = bufferDeviceAddress_ && (bufferInfo.usage & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT) != 0;

    result = allocateAndBind(request, allocationInfo, allocation, resultInfo);
    if (result != VK_SUCCESS) {
        fn_.vkDestroyBuffer(device_, *buffer, nullptr);
        *buffer = VK_NULL_HANDLE;
    }
    return result;
}

VkResult VulkanMemoryAllocator::createImage(const VkImageCreateInfo& imageInfo,
                                            const AllocationCreateInfo& allocationInfo, VkImage* image,
                                            MemoryAllocation** allocation, AllocationInfo* resultInfo) {
    *image = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult result = fn_.vkCreateImage(device_, &imageInfo, nullptr, image);
    if (result != VK_SUCCESS) {
        *image = VK_NULL_HANDLE;
        return result;
    }

    VkImageMemoryRequirementsInfo2 requirementsInfo =
        vulkanStruct<VkImageMemoryRequirementsInfo2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2);
    requirementsInfo.image = *image;
    VkMemoryDedicatedRequirements dedicatedRequirements =
        vulkanStruct<VkMemoryDedicatedRequirements>(VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS);
    VkMemoryRequirements2 requirements = vulkanStruct<VkMemoryRequirements2>(VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2);
    requirements.pNext = &dedicatedRequirements;
    fn_.vkGetImageMemoryRequirements2(device_, &requirementsInfo, &requirements);

    // Value-initialisation leaves `dedicatedBuffer` null, which sends `allocateAndBind` to the
    // image bind, and leaves `deviceAddress` false.
    Request request{};
    request.requirements = requirements.memoryRequirements;
    request.dedicated = wantsDedicated(allocationInfo, dedicatedRequirements);
    request.dedicatedImage = *image;

    result = allocateAndBind(request, allocationInfo, allocation, resultInfo);
    if (result != VK_SUCCESS) {
        fn_.vkDestroyImage(device_, *image, nullptr);
        *image = VK_NULL_HANDLE;
    }
    return result;
}

// The buffer goes before the memory it is bound to, and the GPU must have finished with both.
// Either argument may be null.
void VulkanMemoryAllocator::destroyBuffer(VkBuffer buffer, MemoryAllocation* allocation) {
    if (buffer != VK_NULL_HANDLE) fn_.vkDestroyBuffer(device_, buffer, nullptr);
    free(allocation);
}

void VulkanMemoryAllocator::destroyImage(VkImage image, MemoryAllocation* allocation) {
    if (image != VK_NULL_HANDLE) fn_.vkDestroyImage(device_, image, nullptr);
    free(allocation);
}

VkResult VulkanMemoryAllocator::map(MemoryAllocation* allocation, void** data) {
    *data = nullptr;
    if (allocation == nullptr || !allocation->block->hostVisible) return VK_ERROR_MEMORY_MAP_FAILED;
    MemoryBlock& block = *allocation->block;
    std::lock_guard lock(block.mapMutex);
    // Vulkan forbids mapping a memory object that is already mapped, so the first caller maps it
    // and later ones share the pointer.
    if (block.mapCount == 0) {
        const VkResult result = fn_.vkMapMemory(device_, block.memory, 0, VK_WHOLE_SIZE, 0, &block.mapped);
        if (result != VK_SUCCESS) {
            // The count is still 0, so the next call tries to map again.
            block.mapped = nullptr;
            return result;
        }
    }
    block.mapCount++;
    if (!block.hostCoherent) {
        // The block starts at offset 0 and is mapped whole, so the range meets the atom-size rule.
        VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, block.memory, 0, VK_WHOLE_SIZE};
        fn_.vkInvalidateMappedMemoryRanges(device_, 1, &range);
    }
    *data = static_cast<uint8_t*>(block.mapped) + allocation->info.offset;
    return VK_SUCCESS;
}

void VulkanMemoryAllocator::unmap(MemoryAllocation* allocation) {
    if (allocation == nullptr) return;
    MemoryBlock& block = *allocation->block;
    std::lock_guard lock(block.mapMutex);
    // An unmap without a matching map is ignored; the count would otherwise wrap from 0 to its
    // largest value.
    if (block.mapCount == 0) return;
    // The flush comes before the unmap because Vulkan accepts it only for mapped memory. It also
    // runs on inner unmaps, so a nested user's writes are flushed while an outer mapping stays
    // open.
    if (!block.hostCoherent) {
        VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, block.memory, 0, VK_WHOLE_SIZE};
        fn_.vkFlushMappedMemoryRanges(device_, 1, &range);
    }
    if (--block.mapCount == 0) {
        fn_.vkUnmapMemory(device_, block.memory);
        block.mapped = nullptr;
    }
}

}  // namespace brell
