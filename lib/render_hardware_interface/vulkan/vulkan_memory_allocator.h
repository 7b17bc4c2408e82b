#pragma once

// GPU memory for the Vulkan back end: memory-type choice, pools, buffers and images with their memory, and
// mapping that can nest. Each resource gets a memory block of its own for now; every block goes through
// `allocateBlock`, the one place where sub-allocation from larger blocks can follow for GPUs whose
// allocation count is limited.

#include <cstdint>
#include <mutex>

#include "vulkan_loader.h"

namespace brell {

enum class MemoryUsage : uint32_t {
    UNKNOWN = 0,  // only the required and preferred flags count
    AUTO = 1,     // the host-access flags and the resource's use decide, as well
};

using AllocationCreateFlags = uint32_t;
namespace AllocationCreateFlag {
inline constexpr AllocationCreateFlags NONE = 0x0;
inline constexpr AllocationCreateFlags DEDICATED_MEMORY = 0x1;
inline constexpr AllocationCreateFlags HOST_ACCESS_SEQUENTIAL_WRITE = 0x2;
inline constexpr AllocationCreateFlags HOST_ACCESS_RANDOM = 0x4;
}  // namespace AllocationCreateFlag

class MemoryPool;

struct AllocationCreateInfo {
    AllocationCreateFlags flags = AllocationCreateFlag::NONE;
    MemoryUsage usage = MemoryUsage::UNKNOWN;
    VkMemoryPropertyFlags requiredFlags = 0;
    VkMemoryPropertyFlags preferredFlags = 0;
    MemoryPool* pool = nullptr;  // when set, its memory type is used
};

// The memory type that best fits a request among those in `memoryTypeBits`, or -1 when none has the required
// properties. Types that miss preferred properties or have unwanted ones cost more; the first cheapest wins.
int32_t chooseMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t memoryTypeBits,
                         const AllocationCreateInfo& info);

struct AllocationInfo {
    uint32_t memoryType = 0;
    VkDeviceMemory deviceMemory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
};

struct MemoryBlock;

struct MemoryAllocation {
    MemoryBlock* block = nullptr;
    AllocationInfo info;
    MemoryPool* pool = nullptr;
};

struct PoolCreateInfo {
    uint32_t memoryTypeIndex = 0;
    bool linearAlgorithm = false;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;  // 0: no limit
};

// A pool fixes the memory type of what is made in it. While every resource has a block of its own, the
// block counts and the linear flag are kept for the sub-allocator and limit nothing.
class MemoryPool {
public:
    explicit MemoryPool(const PoolCreateInfo& info) : info(info) {}
    const PoolCreateInfo info;
};

class VulkanMemoryAllocator {
public:
    struct CreateInfo {
        bool bufferDeviceAddress = false;  // buffers with device-address usage get device-address memory
        VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
        VkDevice device = VK_NULL_HANDLE;
        VkInstance instance = VK_NULL_HANDLE;
        uint32_t vulkanApiVersion = VK_API_VERSION_1_2;
        const VulkanInstanceFunctions* instanceFunctions = nullptr;
        const VulkanDeviceFunctions* deviceFunctions = nullptr;
    };

    explicit VulkanMemoryAllocator(const CreateInfo& info);
    ~VulkanMemoryAllocator();
    VulkanMemoryAllocator(const VulkanMemoryAllocator&) = delete;
    VulkanMemoryAllocator& operator=(const VulkanMemoryAllocator&) = delete;

    const VkPhysicalDeviceMemoryProperties& memoryProperties() const { return memoryProperties_; }

    VkResult findMemoryTypeIndex(uint32_t memoryTypeBits, const AllocationCreateInfo& info,
                                 uint32_t* memoryTypeIndex) const;

    VkResult createPool(const PoolCreateInfo& info, MemoryPool** pool);
    void destroyPool(MemoryPool* pool);

    // `minAlignment` raises the memory's alignment above what the buffer requires (0: none).
    VkResult createBuffer(const VkBufferCreateInfo& bufferInfo, const AllocationCreateInfo& allocationInfo,
                          VkDeviceSize minAlignment, VkBuffer* buffer, MemoryAllocation** allocation,
                          AllocationInfo* resultInfo);
    VkResult createImage(const VkImageCreateInfo& imageInfo, const AllocationCreateInfo& allocationInfo, VkImage* image,
                         MemoryAllocation** allocation, AllocationInfo* resultInfo);
    void destroyBuffer(VkBuffer buffer, MemoryAllocation* allocation);
    void destroyImage(VkImage image, MemoryAllocation* allocation);

    // Maps may nest: the memory stays mapped until the last unmap. Memory that is not host-coherent is
    // invalidated on map and flushed on unmap, so callers never flush themselves.
    VkResult map(MemoryAllocation* allocation, void** data);
    void unmap(MemoryAllocation* allocation);

private:
    struct Request {
        VkMemoryRequirements requirements;
        bool dedicated;
        VkBuffer dedicatedBuffer;  // the buffer or the image the memory is for
        VkImage dedicatedImage;
        bool deviceAddress;
    };

    VkResult allocate(const Request& request, const AllocationCreateInfo& info, MemoryAllocation** allocation);
    // Allocates and binds to the request's buffer or image; on failure nothing stays allocated.
    VkResult allocateAndBind(const Request& request, const AllocationCreateInfo& info, MemoryAllocation** allocation,
                             AllocationInfo* resultInfo);
    VkResult allocateBlock(const Request& request, uint32_t memoryType, MemoryBlock** block);
    void free(MemoryAllocation* allocation);

    VkDevice device_;
    const VulkanDeviceFunctions& fn_;
    bool bufferDeviceAddress_;
    VkPhysicalDeviceMemoryProperties memoryProperties_{};
};

}  // namespace brell
