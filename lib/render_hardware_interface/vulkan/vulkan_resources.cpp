/*
 * Turns API-neutral resource descriptions into Vulkan objects. Free functions translate formats,
 * swizzles, view types and creation records; the classes pass the results to the device's
 * allocator or function table and destroy what they made. A buffer or texture may come through a
 * VulkanPool, which hands itself to the same constructors so that the memory request names its
 * pool. Constructors report a Vulkan failure and still leave an object behind, so a non-null
 * pointer is no sign of success. Objects link by raw pointers: views must go before their
 * resource, resources before their pool, and all before the device.
 */
#include "vulkan_resources.h"

#include <algorithm>
#include <cstdio>

#include "vulkan_device.h"

namespace brell {

namespace {

// Indexed by RenderFormat. Vulkan has no typeless formats: they take the float or UNORM variant.
constexpr VkFormat formatTable[] = {
    VK_FORMAT_UNDEFINED,
    VK_FORMAT_R32G32B32A32_SFLOAT,
    VK_FORMAT_R32G32B32A32_SFLOAT,
    VK_FORMAT_R32G32B32A32_UINT,
    VK_FORMAT_R32G32B32A32_SINT,
    VK_FORMAT_R32G32B32_SFLOAT,
    VK_FORMAT_R32G32B32_SFLOAT,
    VK_FORMAT_R32G32B32_UINT,
    VK_FORMAT_R32G32B32_SINT,
    VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R16G16B16A16_UNORM,
    VK_FORMAT_R16G16B16A16_UINT,
    VK_FORMAT_R16G16B16A16_SNORM,
    VK_FORMAT_R16G16B16A16_SINT,
    VK_FORMAT_R32G32_SFLOAT,
    VK_FORMAT_R32G32_SFLOAT,
    VK_FORMAT_R32G32_UINT,
    VK_FORMAT_R32G32_SINT,
    VK_FORMAT_R8G8B8A8_UNORM,
    VK_FORMAT_R8G8B8A8_UNORM,
    VK_FORMAT_R8G8B8A8_UINT,
    VK_FORMAT_R8G8B8A8_SNORM,
    VK_FORMAT_R8G8B8A8_SINT,
    VK_FORMAT_B8G8R8A8_UNORM,
    VK_FORMAT_R16G16_SFLOAT,
    VK_FORMAT_R16G16_SFLOAT,
    VK_FORMAT_R16G16_UNORM,
    VK_FORMAT_R16G16_UINT,
    VK_FORMAT_R16G16_SNORM,
    VK_FORMAT_R16G16_SINT,
    VK_FORMAT_R32_SFLOAT,
    VK_FORMAT_D32_SFLOAT,
    VK_FORMAT_D32_SFLOAT_S8_UINT,
    VK_FORMAT_R32_SFLOAT,
    VK_FORMAT_R32_UINT,
    VK_FORMAT_R32_SINT,
    VK_FORMAT_R8G8_UNORM,
    VK_FORMAT_R8G8_UNORM,
    VK_FORMAT_R8G8_UINT,
    VK_FORMAT_R8G8_SNORM,
    VK_FORMAT_R8G8_SINT,
    VK_FORMAT_R16_SFLOAT,
    VK_FORMAT_R16_SFLOAT,
    VK_FORMAT_D16_UNORM,
    VK_FORMAT_R16_UNORM,
    VK_FORMAT_R16_UINT,
    VK_FORMAT_R16_SNORM,
    VK_FORMAT_R16_SINT,
    VK_FORMAT_R8_UNORM,
    VK_FORMAT_R8_UNORM,
    VK_FORMAT_R8_UINT,
    VK_FORMAT_R8_SNORM,
    VK_FORMAT_R8_SINT,
    VK_FORMAT_BC1_RGBA_UNORM_BLOCK,
    VK_FORMAT_BC1_RGBA_UNORM_BLOCK,
    VK_FORMAT_BC1_RGBA_SRGB_BLOCK,
    VK_FORMAT_BC2_UNORM_BLOCK,
    VK_FORMAT_BC2_UNORM_BLOCK,
    VK_FORMAT_BC2_SRGB_BLOCK,
    VK_FORMAT_BC3_UNORM_BLOCK,
    VK_FORMAT_BC3_UNORM_BLOCK,
    VK_FORMAT_BC3_SRGB_BLOCK,
    VK_FORMAT_BC4_UNORM_BLOCK,
    VK_FORMAT_BC4_UNORM_BLOCK,
    VK_FORMAT_BC4_SNORM_BLOCK,
    VK_FORMAT_BC5_UNORM_BLOCK,
    VK_FORMAT_BC5_UNORM_BLOCK,
    VK_FORMAT_BC5_SNORM_BLOCK,
    VK_FORMAT_BC6H_UFLOAT_BLOCK,
    VK_FORMAT_BC6H_UFLOAT_BLOCK,
    VK_FORMAT_BC6H_SFLOAT_BLOCK,
    VK_FORMAT_BC7_UNORM_BLOCK,
    VK_FORMAT_BC7_UNORM_BLOCK,
    VK_FORMAT_BC7_SRGB_BLOCK,
};
// toVk uses the enum value as the index, so a row added to or dropped from the table would shift
// each later format. The count catches that, but not two rows swapped; the order has to follow
// RenderFormat by hand.
static_assert(std::size(formatTable) == 75);

// This has to ask the RenderFormat, because the difference is gone after toVk: R32_TYPELESS and
// the float format share VK_FORMAT_R32_SFLOAT. A new typeless format needs a case here as well as
// a table row, or its images are created without the mutable flag and cannot be viewed in a
// sibling format.
bool isTypeless(RenderFormat format) {
    switch (format) {
        case RenderFormat::R32G32B32A32_TYPELESS:
        case RenderFormat::R32G32B32_TYPELESS:
        case RenderFormat::R16G16B16A16_TYPELESS:
        case RenderFormat::R32G32_TYPELESS:
        case RenderFormat::R8G8B8A8_TYPELESS:
        case RenderFormat::R16G16_TYPELESS:
        case RenderFormat::R32_TYPELESS:
        case RenderFormat::R8G8_TYPELESS:
        case RenderFormat::R16_TYPELESS:
        case RenderFormat::R8_TYPELESS:
        case RenderFormat::BC1_TYPELESS:
        case RenderFormat::BC2_TYPELESS:
        case RenderFormat::BC3_TYPELESS:
        case RenderFormat::BC4_TYPELESS:
        case RenderFormat::BC5_TYPELESS:
        case RenderFormat::BC6H_TYPELESS:
        case RenderFormat::BC7_TYPELESS:
            return true;
        default:
            return false;
    }
}

// Buffer usages that can hand out device addresses.
constexpr RenderBufferFlags deviceAddressFlags =
    RenderBufferFlag::STORAGE | RenderBufferFlag::CONSTANT | RenderBufferFlag::ACCELERATION_STRUCTURE |
    RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT | RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH |
    RenderBufferFlag::SHADER_BINDING_TABLE;

}  // namespace

// Index buffers accept only unsigned integers, so the general format table is of no use here. The
// 8-bit type also needs the device to support 8-bit indices, which this function does not check.
VkIndexType toVkIndexType(RenderFormat format) {
    switch (format) {
        case RenderFormat::R32_UINT:
            return VK_INDEX_TYPE_UINT32;
        case RenderFormat::R16_UINT:
            return VK_INDEX_TYPE_UINT16;
        case RenderFormat::R8_UINT:
            return VK_INDEX_TYPE_UINT8_EXT;
        default:
            // This is the MAX_ENUM value, which no real index type has. Zero would not do as a
            // marker, because it is VK_INDEX_TYPE_UINT16.
            return static_cast<VkIndexType>(0x7FFFFFFF);
    }
}

VkFormat toVk(RenderFormat format) {
    const auto value = static_cast<uint32_t>(format);
    // The bounds test comes before the read, so an enum value of 75 or more gives
    // VK_FORMAT_UNDEFINED instead of reading past the table.
    return value < std::size(formatTable) ? formatTable[value] : VK_FORMAT_UNDEFINED;
}

VkComponentSwizzle toVk(RenderSwizzle swizzle) {
    const auto value = static_cast<uint32_t>(swizzle);
    // The number passes through unchanged, and Vulkan reads 1 to 6 as ZERO, ONE, R, G, B and A, so
    // RenderSwizzle has to keep that numbering. For example, 3 selects red, while 0 and 7 both
    // fall back to identity, which leaves the channel where it is.
    return value >= 1 && value <= 6 ? static_cast<VkComponentSwizzle>(value) : VK_COMPONENT_SWIZZLE_IDENTITY;
}

// Usage bits add up from two sources: the description's flags say how shaders and the pipeline use
// the buffer, and the heap type says which way copies go. A STORAGE | FORMATTED buffer on the
// UPLOAD heap, for example, ends with the storage, uniform texel, storage texel and transfer
// source bits, plus the device-address bit if the device offers it. The caller adds the pool.
BufferCreation bufferCreation(const RenderBufferDesc& desc, bool bufferDeviceAddress) {
    BufferCreation creation;
    // A reference, so each bit set below lands directly in the returned record.
    VkBufferUsageFlags& usage = creation.usage;
    const RenderBufferFlags flags = desc.flags;
    if (flags & RenderBufferFlag::VERTEX) usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (flags & RenderBufferFlag::INDEX) usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (flags & RenderBufferFlag::STORAGE) usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (flags & RenderBufferFlag::CONSTANT) usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    // Texel usage is what allows a VkBufferView on the buffer, so a buffer meant for
    // createBufferFormattedView needs this flag. Writing through such a view takes the storage
    // texel bit too, hence the second test.
    if (flags & RenderBufferFlag::FORMATTED) {
        usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
        if (flags & RenderBufferFlag::STORAGE) usage |= VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
    }
    if (flags & RenderBufferFlag::ACCELERATION_STRUCTURE) {
        usage |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR;
    }
    if (flags & RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT) {
        usage |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR;
    }
    // Vulkan has no usage bit for scratch memory; it requires scratch buffers to be storage
    // buffers.
    if (flags & RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH) usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (flags & RenderBufferFlag::SHADER_BINDING_TABLE) usage |= VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR;
    // Vulkan accepts this bit only where the bufferDeviceAddress feature is enabled, so the device
    // and the flags must both agree. getDeviceAddress tests the same bit later: a buffer with only
    // VERTEX set does not get it and reports 0.
    if (bufferDeviceAddress && (flags & deviceAddressFlags)) usage |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;

    AllocationCreateInfo& allocation = creation.allocation;
    allocation.usage = MemoryUsage::AUTO;
    switch (desc.heapType) {
        case RenderHeapType::DEFAULT:
            usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
            // Preferred and not required, so the allocation can still fall back to other memory
            // when device-local memory does not fit.
            allocation.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
            break;
        case RenderHeapType::UPLOAD:
            usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
            // Sequential write promises that the CPU only writes, in order, which permits
            // write-combined memory. Reading such a mapping can be very slow; buffers to be read
            // back belong on the READBACK heap, which asks for random access.
            allocation.flags = AllocationCreateFlag::HOST_ACCESS_SEQUENTIAL_WRITE;
            break;
        case RenderHeapType::READBACK:
            usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
            allocation.flags = AllocationCreateFlag::HOST_ACCESS_RANDOM;
            break;
        case RenderHeapType::GPU_UPLOAD:
            usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
            allocation.flags = AllocationCreateFlag::HOST_ACCESS_SEQUENTIAL_WRITE;
            // Both properties are required here, so on a device without memory that is
            // device-local and host-visible at once the creation fails instead of quietly using
            // slower memory.
            allocation.requiredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
            break;
        default:
            break;
    }
    // This has to be |= because the switch above may already have stored a host access flag, which
    // a plain assignment would drop.
    if (desc.committed) allocation.flags |= AllocationCreateFlag::DEDICATED_MEMORY;
    return creation;
}

// The record is reset first and filled in order, so after a false return it is only partly set and
// must not be passed to Vulkan.
bool imageCreateInfo(const RenderTextureDesc& desc, VkImageCreateInfo& info) {
    info = vulkanStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    switch (desc.dimension) {
        case RenderTextureDimension::TEXTURE_1D:
            info.imageType = VK_IMAGE_TYPE_1D;
            break;
        case RenderTextureDimension::TEXTURE_2D:
            info.imageType = VK_IMAGE_TYPE_2D;
            break;
        case RenderTextureDimension::TEXTURE_3D:
            info.imageType = VK_IMAGE_TYPE_3D;
            break;
        default:
            return false;
    }
    switch (desc.textureArrangement) {
        case RenderTextureArrangement::UNKNOWN:
            info.tiling = VK_IMAGE_TILING_OPTIMAL;
            break;
        // Linear tiling gives rows a layout the CPU can address, but Vulkan guarantees far fewer
        // formats, usages, mip levels and layers for it than for optimal tiling.
        case RenderTextureArrangement::ROW_MAJOR:
            info.tiling = VK_IMAGE_TILING_LINEAR;
            break;
        default:
            return false;
    }
    info.format = toVk(desc.format);
    info.extent = {desc.width, desc.height, desc.depth};
    info.mipLevels = desc.mipLevels;
    info.arrayLayers = desc.arraySize;
    // The cast works because each VkSampleCountFlagBits value equals its count: 1 is
    // VK_SAMPLE_COUNT_1_BIT and 4 is VK_SAMPLE_COUNT_4_BIT. The description must therefore hold a
    // power of two, and 0 is not valid.
    info.samples = static_cast<VkSampleCountFlagBits>(desc.multisampling.sampleCount);
    // Copies and sampling are allowed for each image whatever its flags; the lines below only add
    // to this.
    info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    if (desc.flags & RenderTextureFlag::RENDER_TARGET) info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (desc.flags & RenderTextureFlag::DEPTH_TARGET) info.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if (desc.flags & RenderTextureFlag::STORAGE) info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    // Without this flag Vulkan refuses cube views of the image. It also demands square 2D images
    // with at least 6 layers, which the description has to provide.
    if (desc.flags & RenderTextureFlag::CUBE) info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    if ((desc.flags & RenderTextureFlag::DEPTH_TARGET) && desc.multisampling.sampleLocationsEnabled) {
        info.flags |= VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT;
    }
    // A typeless texture is meant to be viewed in the other formats of its layout, which Vulkan allows only
    // for images made mutable.
    if (isTypeless(desc.format)) info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The first barrier on the image has to start from the undefined layout, and the contents are
    // undefined until something writes them.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return true;
}

// Looks at the dimension and layers alone, not at the CUBE flag: a cube texture with 6 layers gets
// a 2D array view as its default. A cube view has to be requested through createTextureView.
VkImageViewType defaultViewType(RenderTextureDimension dimension, uint32_t arraySize) {
    switch (dimension) {
        case RenderTextureDimension::TEXTURE_1D:
            return arraySize > 1 ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
        case RenderTextureDimension::TEXTURE_2D:
            return arraySize > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
        case RenderTextureDimension::TEXTURE_3D:
            return VK_IMAGE_VIEW_TYPE_3D;
        default:
            return VK_IMAGE_VIEW_TYPE_MAX_ENUM;
    }
}

VkImageViewType viewType(RenderTextureViewDimension dimension, uint32_t layerCount) {
    switch (dimension) {
        case RenderTextureViewDimension::TEXTURE_1D:
            return layerCount > 1 ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
        case RenderTextureViewDimension::TEXTURE_2D:
            return layerCount > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
        case RenderTextureViewDimension::TEXTURE_3D:
            return VK_IMAGE_VIEW_TYPE_3D;
        case RenderTextureViewDimension::TEXTURE_CUBE:
            // A cube takes 6 layers, so 6 gives a single cube and 12 gives an array of two.
            return layerCount > 6 ? VK_IMAGE_VIEW_TYPE_CUBE_ARRAY : VK_IMAGE_VIEW_TYPE_CUBE;
        default:
            return VK_IMAGE_VIEW_TYPE_MAX_ENUM;
    }
}

// Buffers.

VulkanBuffer::VulkanBuffer(VulkanDevice* device, VulkanPool* pool, const RenderBufferDesc& desc)
    : device(device), pool(pool), desc(desc) {
    // The usage is stored in the object as well as in the create info, because getDeviceAddress
    // needs it after construction.
    BufferCreation creation = bufferCreation(desc, device->capabilities.bufferDeviceAddress);
    usage = creation.usage;
    if (pool != nullptr) creation.allocation.pool = pool->pool;

    VkBufferCreateInfo bufferInfo = vulkanStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    bufferInfo.size = desc.size;
    bufferInfo.usage = creation.usage;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;

    // Zero asks for nothing beyond the buffer's own memory requirements. A shader binding table
    // needs more, since Vulkan requires the table addresses given to a trace call to be multiples
    // of shaderGroupBaseAlignment.
    VkDeviceSize alignment = 0;
    if (desc.flags & RenderBufferFlag::SHADER_BINDING_TABLE) {
        alignment = device->rtPipelineProperties.shaderGroupBaseAlignment;
    }
    const VkResult result =
        device->allocator->createBuffer(bufferInfo, creation.allocation, alignment, &vk, &allocation, &allocationInfo);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vmaCreateBuffer", result);
    }
}

VulkanBuffer::~VulkanBuffer() {
    if (vk != VK_NULL_HANDLE) {
        device->allocator->destroyBuffer(vk, allocation);
    }
}

// The subresource and range go unused; the mapping is that of the buffer's allocation. Host access
// is requested only for the UPLOAD, READBACK and GPU_UPLOAD heaps, so only buffers from those are
// meant to be mapped. A null result means the mapping failed, and unmap must not be called for it.
void* VulkanBuffer::map(uint32_t, const RenderRange*) {
    void* data = nullptr;
    const VkResult result = device->allocator->map(allocation, &data);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vmaMapMemory", result);
        return nullptr;
    }
    return data;
}

void VulkanBuffer::unmap(uint32_t, const RenderRange*) { device->allocator->unmap(allocation); }

std::unique_ptr<RenderBufferFormattedView> VulkanBuffer::createBufferFormattedView(RenderFormat format) {
    return std::make_unique<VulkanBufferFormattedView>(this, format);
}

void VulkanBuffer::setName(const std::string&) {}

uint64_t VulkanBuffer::getDeviceAddress() const {
    // Only buffers made with device-address usage on a device that enabled it have an address.
    if (vk == VK_NULL_HANDLE || device->fn.vkGetBufferDeviceAddress == nullptr ||
        (usage & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT) == 0) {
        return 0;
    }
    VkBufferDeviceAddressInfo info =
        vulkanStruct<VkBufferDeviceAddressInfo>(VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO);
    info.buffer = vk;
    return device->fn.vkGetBufferDeviceAddress(device->vk, &info);
}

// The view spans the whole buffer, from offset 0 to the size in its description. It keeps a raw
// pointer to the buffer and reaches the device through it on destruction, so the buffer has to
// outlive the view.
VulkanBufferFormattedView::VulkanBufferFormattedView(VulkanBuffer* buffer, RenderFormat format) : buffer(buffer) {
    VkBufferViewCreateInfo info = vulkanStruct<VkBufferViewCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO);
    info.buffer = buffer->vk;
    info.format = toVk(format);
    info.offset = 0;
    info.range = buffer->desc.size;
    const VkResult result = buffer->device->fn.vkCreateBufferView(buffer->device->vk, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateBufferView", result);
        // Vulkan does not promise a usable output handle after a failure, so it is cleared to keep
        // the destructor from destroying something that was never made.
        vk = VK_NULL_HANDLE;
    }
}

VulkanBufferFormattedView::~VulkanBufferFormattedView() {
    if (vk != VK_NULL_HANDLE) buffer->device->fn.vkDestroyBufferView(buffer->device->vk, vk, nullptr);
}

// Textures.

VulkanTexture::VulkanTexture(VulkanDevice* device, VulkanPool* pool, const RenderTextureDesc& desc)
    : device(device), pool(pool), ownership(true), desc(desc) {
    // The copy's clear value would outlive the caller's record; this back end does not use it.
    this->desc.optimizedClearValue = nullptr;
    // Format and subresource range are filled before the image is created, because createImageView
    // reads both from the members. VulkanTextureView later takes its aspect, and by default its
    // format, from here too.
    format = toVk(desc.format);
    imageSubresourceRange.aspectMask =
        (desc.flags & RenderTextureFlag::DEPTH_TARGET) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    imageSubresourceRange.baseMipLevel = 0;
    imageSubresourceRange.levelCount = desc.mipLevels;
    imageSubresourceRange.baseArrayLayer = 0;
    imageSubresourceRange.layerCount = desc.arraySize;

    VkImageCreateInfo imageInfo;
    if (!imageCreateInfo(desc, imageInfo)) {
        std::fprintf(stderr, "Unable to create a texture of dimension %u and arrangement %u.\n",
                     static_cast<unsigned>(desc.dimension), static_cast<unsigned>(desc.textureArrangement));
        // Leaves vk and imageView null, so the destructor has nothing to release.
        return;
    }
    AllocationCreateInfo allocationCreateInfo;
    // With UNKNOWN the flags alone steer the choice of memory: device-local if possible, other
    // memory if not. Unlike for buffers, no heap type takes part.
    allocationCreateInfo.usage = MemoryUsage::UNKNOWN;
    allocationCreateInfo.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    if (pool != nullptr) allocationCreateInfo.pool = pool->pool;
    if (desc.committed) allocationCreateInfo.flags |= AllocationCreateFlag::DEDICATED_MEMORY;

    const VkResult result =
        device->allocator->createImage(imageInfo, allocationCreateInfo, &vk, &allocation, &allocationInfo);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vmaCreateImage", result);
        return;
    }
    // Must come last: the view needs a live image, so the failure paths above return before
    // reaching it.
    createImageView();
}

// Builds the view over all mip levels and layers from members the constructor has already set. A
// typeless texture is seen here in its float or UNORM variant, since that is what toVk stored in
// format. If this fails, the image stays valid and only imageView is null.
void VulkanTexture::createImageView() {
    VkImageViewCreateInfo info = vulkanStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    info.image = vk;
    info.viewType = defaultViewType(desc.dimension, desc.arraySize);
    info.format = format;
    info.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                       VK_COMPONENT_SWIZZLE_IDENTITY};
    info.subresourceRange = imageSubresourceRange;
    const VkResult result = device->fn.vkCreateImageView(device->vk, &info, nullptr, &imageView);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateImageView", result);
        imageView = VK_NULL_HANDLE;
    }
}

VulkanTexture::~VulkanTexture() {
    // The view goes first because Vulkan does not allow using a view whose image is gone. It is
    // destroyed even when ownership is false: a swap chain image is left alone, but its view
    // belongs to this object.
    if (imageView != VK_NULL_HANDLE) device->fn.vkDestroyImageView(device->vk, imageView, nullptr);
    if (ownership && vk != VK_NULL_HANDLE) device->allocator->destroyImage(vk, allocation);
}

std::unique_ptr<RenderTextureView> VulkanTexture::createTextureView(const RenderTextureViewDesc& desc) {
    return std::make_unique<VulkanTextureView>(this, desc);
}

void VulkanTexture::setName(const std::string&) {}

VulkanTextureView::VulkanTextureView(VulkanTexture* texture, const RenderTextureViewDesc& desc)
    : texture(texture), desc(desc) {
    const RenderTextureDesc& textureDesc = texture->desc;
    // Clamps the request to what is left after the first mip. With 10 mips, mipSlice 3 and a
    // request for 20, the result is min(10 - 3, 20) = 7. The inner min keeps the unsigned
    // subtraction from wrapping to a huge count when mipSlice lies past the end. Layers work the
    // same way.
    levelCount = std::min(textureDesc.mipLevels - std::min(desc.mipSlice, textureDesc.mipLevels), desc.mipLevels);
    layerCount = std::min(textureDesc.arraySize - std::min(desc.arrayIndex, textureDesc.arraySize), desc.arraySize);
    // The type follows the clamped count, not the requested one. A cube view asking for 12 layers
    // from index 6 of a 12-layer texture has 6 left and becomes a plain cube, not a cube array.
    type = viewType(desc.dimension, layerCount);

    VkImageViewCreateInfo info = vulkanStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    info.image = texture->vk;
    info.viewType = type;
    // A view without a format of its own sees the texture's.
    info.format = desc.format == RenderFormat::UNKNOWN ? texture->format : toVk(desc.format);
    info.components = {toVk(desc.componentMapping.r), toVk(desc.componentMapping.g), toVk(desc.componentMapping.b),
                       toVk(desc.componentMapping.a)};
    info.subresourceRange.aspectMask = texture->imageSubresourceRange.aspectMask;
    info.subresourceRange.baseMipLevel = desc.mipSlice;
    info.subresourceRange.levelCount = levelCount;
    info.subresourceRange.baseArrayLayer = desc.arrayIndex;
    info.subresourceRange.layerCount = layerCount;

    // MAX_ENUM is only a marker and must not reach the driver, so this returns before the call and
    // vk stays null.
    if (type == VK_IMAGE_VIEW_TYPE_MAX_ENUM) {
        std::fprintf(stderr, "Unable to create a texture view of dimension %u.\n",
                     static_cast<unsigned>(desc.dimension));
        return;
    }
    VulkanDevice* device = texture->device;
    const VkResult result = device->fn.vkCreateImageView(device->vk, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateImageView", result);
        vk = VK_NULL_HANDLE;
    }
}

VulkanTextureView::~VulkanTextureView() {
    // The device is reached through the texture, so the texture has to be alive when its views are
    // destroyed.
    if (vk != VK_NULL_HANDLE) texture->device->fn.vkDestroyImageView(texture->device->vk, vk, nullptr);
}

// Pools.

AllocationCreateInfo poolAllocationInfo(RenderHeapType heapType) {
    // The DEFAULT, UPLOAD and READBACK cases ask for the same memory as bufferCreation does for
    // these heaps. Change them together, or a pool may settle on memory that does not suit the
    // buffers placed in it.
    AllocationCreateInfo info;
    switch (heapType) {
        case RenderHeapType::DEFAULT:
            info.usage = MemoryUsage::AUTO;
            info.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
            break;
        case RenderHeapType::UPLOAD:
            info.usage = MemoryUsage::AUTO;
            info.flags = AllocationCreateFlag::HOST_ACCESS_SEQUENTIAL_WRITE;
            break;
        case RenderHeapType::READBACK:
            info.usage = MemoryUsage::AUTO;
            info.flags = AllocationCreateFlag::HOST_ACCESS_RANDOM;
            break;
        default:
            break;
    }
    return info;
}

// A pool is tied to a single memory type, so one is looked up first and the pool is then created
// on it. All that is allocated from the pool later has to be able to live in that type.
VulkanPool::VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc) : device(device) {
    uint32_t memoryTypeIndex = 0;
    VkResult result =
        device->allocator->findMemoryTypeIndex(UINT32_MAX, poolAllocationInfo(desc.heapType), &memoryTypeIndex);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vmaFindMemoryTypeIndex", result);
        return;
    }
    PoolCreateInfo info;
    info.memoryTypeIndex = memoryTypeIndex;
    info.linearAlgorithm = desc.useLinearAlgorithm;
    info.minBlockCount = desc.minBlockCount;
    info.maxBlockCount = desc.maxBlockCount;
    result = device->allocator->createPool(info, &pool);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vmaCreatePool", result);
        pool = nullptr;
    }
}

VulkanPool::~VulkanPool() {
    // The allocator requires a pool to be empty when it is destroyed, so buffers and textures made
    // from it have to be released before this runs.
    if (pool != nullptr) device->allocator->destroyPool(pool);
}

// The buffer stores this pool's address, so the pool must not go away while the buffer lives. The
// same holds for textures below.
std::unique_ptr<RenderBuffer> VulkanPool::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<VulkanBuffer>(device, this, desc);
}

std::unique_ptr<RenderTexture> VulkanPool::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<VulkanTexture>(device, this, desc);
}

}  // namespace brell
