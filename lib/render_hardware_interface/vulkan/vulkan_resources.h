#pragma once

// Buffers, textures, their views and memory pools of the Vulkan back end.

#include "brell/render_interface.h"
#include "vulkan_loader.h"
#include "vulkan_memory_allocator.h"

namespace brell {

class VulkanDevice;
class VulkanPool;

// VK_FORMAT_UNDEFINED for UNKNOWN and anything outside the vocabulary.
VkFormat toVk(RenderFormat format);
// Index formats: R32_UINT, R16_UINT and R8_UINT; anything else gives an invalid value.
VkIndexType toVkIndexType(RenderFormat format);

struct BufferCreation {
    VkBufferUsageFlags usage = 0;
    AllocationCreateInfo allocation;
};

// The buffer usage and memory request a buffer description gives, without the pool.
BufferCreation bufferCreation(const RenderBufferDesc& desc, bool bufferDeviceAddress);

// The image a texture description gives; false when its dimension or arrangement is none of the listed values.
bool imageCreateInfo(const RenderTextureDesc& desc, VkImageCreateInfo& info);

// The view type of a texture's whole-image view, and of a view over `layerCount` layers; VK_IMAGE_VIEW_TYPE_MAX_ENUM
// for a dimension outside the vocabulary.
VkImageViewType defaultViewType(RenderTextureDimension dimension, uint32_t arraySize);
VkImageViewType viewType(RenderTextureViewDimension dimension, uint32_t layerCount);

VkComponentSwizzle toVk(RenderSwizzle swizzle);

class VulkanBuffer : public RenderBuffer {
public:
    VulkanBuffer(VulkanDevice* device, VulkanPool* pool, const RenderBufferDesc& desc);
    ~VulkanBuffer() override;
    VulkanBuffer(const VulkanBuffer&) = delete;
    VulkanBuffer& operator=(const VulkanBuffer&) = delete;

    void* map(uint32_t subresource, const RenderRange* readRange) override;
    void unmap(uint32_t subresource, const RenderRange* writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
    void setName(const std::string& name) override;
    uint64_t getDeviceAddress() const override;

    VkBuffer vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    VulkanPool* pool = nullptr;
    MemoryAllocation* allocation = nullptr;
    AllocationInfo allocationInfo;
    RenderBarrierStages barrierStages = RenderBarrierStage::NONE;  // written by command lists' barriers
    RenderBufferDesc desc;
    VkBufferUsageFlags usage = 0;
};

class VulkanBufferFormattedView : public RenderBufferFormattedView {
public:
    VulkanBufferFormattedView(VulkanBuffer* buffer, RenderFormat format);
    ~VulkanBufferFormattedView() override;
    VulkanBufferFormattedView(const VulkanBufferFormattedView&) = delete;
    VulkanBufferFormattedView& operator=(const VulkanBufferFormattedView&) = delete;

    VkBufferView vk = VK_NULL_HANDLE;
    VulkanBuffer* buffer = nullptr;
};

class VulkanTexture : public RenderTexture {
public:
    // An empty texture for the swap chain to fill with an image it owns.
    VulkanTexture() = default;
    VulkanTexture(VulkanDevice* device, VulkanPool* pool, const RenderTextureDesc& desc);
    ~VulkanTexture() override;
    VulkanTexture(const VulkanTexture&) = delete;
    VulkanTexture& operator=(const VulkanTexture&) = delete;

    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) override;
    void setName(const std::string& name) override;

    VkImage vk = VK_NULL_HANDLE;
    VkImageView imageView = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImageSubresourceRange imageSubresourceRange{};
    VulkanDevice* device = nullptr;
    VulkanPool* pool = nullptr;
    MemoryAllocation* allocation = nullptr;
    AllocationInfo allocationInfo;
    RenderTextureLayout textureLayout = RenderTextureLayout::UNKNOWN;  // both written by command lists' barriers
    RenderBarrierStages barrierStages = RenderBarrierStage::NONE;
    bool ownership = false;  // false for the swap chain's images
    RenderTextureDesc desc;

private:
    void createImageView();
};

class VulkanTextureView : public RenderTextureView {
public:
    VulkanTextureView(VulkanTexture* texture, const RenderTextureViewDesc& desc);
    ~VulkanTextureView() override;
    VulkanTextureView(const VulkanTextureView&) = delete;
    VulkanTextureView& operator=(const VulkanTextureView&) = delete;

    VkImageView vk = VK_NULL_HANDLE;
    VulkanTexture* texture = nullptr;
    RenderTextureViewDesc desc;
    VkImageViewType type = VK_IMAGE_VIEW_TYPE_MAX_ENUM;
    uint32_t levelCount = 0;
    uint32_t layerCount = 0;
};

// The memory request a pool of the heap type makes when it chooses its memory type.
AllocationCreateInfo poolAllocationInfo(RenderHeapType heapType);

class VulkanPool : public RenderPool {
public:
    VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc);
    ~VulkanPool() override;
    VulkanPool(const VulkanPool&) = delete;
    VulkanPool& operator=(const VulkanPool&) = delete;

    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;

    MemoryPool* pool = nullptr;
    VulkanDevice* device = nullptr;
};

}  // namespace brell
