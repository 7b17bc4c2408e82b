/*
 * Checks which memory type chooseMemoryType picks for buffers, textures and pools, using hand-made
 * property tables in place of a real GPU's. A table is built from a list of flags, and each
 * expected number is a position in that list. The helpers turn a heap type or a texture into an
 * allocation request and return the chosen index, where -1 means that no type fits.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "vulkan_memory_allocator.h"
#include "vulkan_resources.h"

namespace brell {
namespace {

constexpr VkMemoryPropertyFlags DL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags HV = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags HC = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags CACHED = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

// Types are numbered from 0 in list order. Value initialisation leaves each heapIndex at 0, so
// they share the single heap counted here. The list may hold at most VK_MAX_MEMORY_TYPES entries,
// the length of the array.
VkPhysicalDeviceMemoryProperties memoryTypes(std::initializer_list<VkMemoryPropertyFlags> types) {
    VkPhysicalDeviceMemoryProperties properties{};
    for (VkMemoryPropertyFlags flags : types) {
        properties.memoryTypes[properties.memoryTypeCount++].propertyFlags = flags;
    }
    properties.memoryHeapCount = 1;
    return properties;
}

int32_t typeForBuffer(const VkPhysicalDeviceMemoryProperties& properties, RenderHeapType heapType) {
    RenderBufferDesc desc;
    desc.size = 256;
    desc.heapType = heapType;
    // A mask of ~0u allows every type, so the choice rests on the flags alone.
    return chooseMemoryType(properties, ~0u, bufferCreation(desc, false).allocation);
}

int32_t typeForTexture(const VkPhysicalDeviceMemoryProperties& properties) {
    AllocationCreateInfo info;
    info.usage = MemoryUsage::UNKNOWN;
    // Device-local is stated as a preference, not a requirement.
    info.preferredFlags = DL;
    return chooseMemoryType(properties, ~0u, info);
}

struct GpuCase {
    const char* name;
    VkPhysicalDeviceMemoryProperties properties;
    int32_t defaultType, uploadType, readbackType, gpuUploadType, textureType;
};

TEST(MemoryTypeChoice, each_heap_type_finds_the_memory_that_suits_it) {
    // On "discrete", upload takes the uncached host-visible type 2 and readback the cached type 3.
    // Without a host window no type is both device-local and host-visible, so GPU_UPLOAD gives -1
    // and does not fall back to system memory.
    const GpuCase cases[] = {
        // System memory plain, write-combined and cached; video memory; the small window into it.
        {"discrete", memoryTypes({0, DL, HV | HC, HV | HC | CACHED, DL | HV | HC}), 1, 2, 3, 4, 1},
        {"unified", memoryTypes({DL, DL | HV | HC, DL | HV | HC | CACHED}), 0, 1, 2, 1, 0},
        {"lavapipe", memoryTypes({DL | HV | HC | CACHED}), 0, 0, 0, 0, 0},
        {"discrete without host window", memoryTypes({DL, HV | HC, HV | HC | CACHED}), 0, 1, 2, -1, 0},
    };
    for (const GpuCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(typeForBuffer(c.properties, RenderHeapType::DEFAULT), c.defaultType);
        EXPECT_EQ(typeForBuffer(c.properties, RenderHeapType::UPLOAD), c.uploadType);
        EXPECT_EQ(typeForBuffer(c.properties, RenderHeapType::READBACK), c.readbackType);
        EXPECT_EQ(typeForBuffer(c.properties, RenderHeapType::GPU_UPLOAD), c.gpuUploadType);
        EXPECT_EQ(typeForTexture(c.properties), c.textureType);
    }
}

TEST(MemoryTypeChoice, only_types_the_resource_allows_and_no_protected_memory_are_taken) {
    // Type 0 is device-local and comes first, so an answer of 2 shows that the protected bit ruled
    // it out.
    const auto properties = memoryTypes({DL | VK_MEMORY_PROPERTY_PROTECTED_BIT, HV | HC, DL});
    EXPECT_EQ(typeForBuffer(properties, RenderHeapType::DEFAULT), 2);

    AllocationCreateInfo upload;
    upload.usage = MemoryUsage::AUTO;
    upload.flags = AllocationCreateFlag::HOST_ACCESS_SEQUENTIAL_WRITE;
    // The mask 0b101 allows types 0 and 2, neither of them host-visible; 0b010 leaves just type 1.
    EXPECT_EQ(chooseMemoryType(properties, 0b101, upload), -1) << "no allowed type is host-visible";
    EXPECT_EQ(chooseMemoryType(properties, 0b010, upload), 1);
}

TEST(MemoryTypeChoice, pools_pass_the_preferences_of_their_heap_type) {
    const AllocationCreateInfo readback = poolAllocationInfo(RenderHeapType::READBACK);
    EXPECT_EQ(readback.flags, AllocationCreateFlag::HOST_ACCESS_RANDOM);
    EXPECT_EQ(readback.preferredFlags, 0u);

    const AllocationCreateInfo deviceLocal = poolAllocationInfo(RenderHeapType::DEFAULT);
    EXPECT_EQ(deviceLocal.flags, AllocationCreateFlag::NONE);
    EXPECT_EQ(deviceLocal.preferredFlags, DL);

    const AllocationCreateInfo gpuUpload = poolAllocationInfo(RenderHeapType::GPU_UPLOAD);
    EXPECT_EQ(gpuUpload.flags, AllocationCreateFlag::NONE);
    EXPECT_EQ(gpuUpload.preferredFlags, 0u);
    EXPECT_EQ(gpuUpload.usage, MemoryUsage::UNKNOWN);
}

}  // namespace
}  // namespace brell
