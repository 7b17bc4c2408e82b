/*
 * Checks the functions that turn render interface descriptions into Vulkan values and create-info
 * structures. No device is needed, because each of them computes its result from its arguments
 * alone. Besides the ordinary mappings, the tests pass numbers outside the enums and pin down what
 * comes back: an undefined format, a neutral sampler value or a refused image. Tables carry a
 * scenario name or a format number that shows up in a failure message.
 */
#include <gtest/gtest.h>

#include "vulkan_resources.h"
#include "vulkan_sampler_shader.h"

namespace brell {
namespace {

TEST(FormatConversion, typeless_formats_take_their_float_or_unorm_variant) {
    // A typeless format has no Vulkan counterpart, so one concrete variant has to be chosen:
    // 32-bit channels become SFLOAT, while R8G8B8A8 and BC1 become UNORM. The last row lies
    // outside the enum and must give VK_FORMAT_UNDEFINED, as UNKNOWN does.
    const struct {
        RenderFormat format;
        VkFormat vk;
    } cases[] = {
        {RenderFormat::UNKNOWN, VK_FORMAT_UNDEFINED},
        {RenderFormat::R32G32B32A32_TYPELESS, VK_FORMAT_R32G32B32A32_SFLOAT},
        {RenderFormat::R16G16B16A16_SNORM, VK_FORMAT_R16G16B16A16_SNORM},
        {RenderFormat::R32G32_UINT, VK_FORMAT_R32G32_UINT},
        {RenderFormat::R32G32_SINT, VK_FORMAT_R32G32_SINT},
        {RenderFormat::R8G8B8A8_TYPELESS, VK_FORMAT_R8G8B8A8_UNORM},
        {RenderFormat::B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM},
        {RenderFormat::R32_TYPELESS, VK_FORMAT_R32_SFLOAT},
        {RenderFormat::D32_FLOAT, VK_FORMAT_D32_SFLOAT},
        {RenderFormat::D32_FLOAT_S8X24_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT},
        {RenderFormat::R32_FLOAT, VK_FORMAT_R32_SFLOAT},
        {RenderFormat::D16_UNORM, VK_FORMAT_D16_UNORM},
        {RenderFormat::R8_SINT, VK_FORMAT_R8_SINT},
        {RenderFormat::BC1_TYPELESS, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
        {RenderFormat::BC1_UNORM_SRGB, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
        {RenderFormat::BC4_SNORM, VK_FORMAT_BC4_SNORM_BLOCK},
        {RenderFormat::BC6H_SF16, VK_FORMAT_BC6H_SFLOAT_BLOCK},
        {RenderFormat::BC7_UNORM_SRGB, VK_FORMAT_BC7_SRGB_BLOCK},
        {static_cast<RenderFormat>(75), VK_FORMAT_UNDEFINED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toVk(c.format), c.vk) << "format " << static_cast<uint32_t>(c.format);
    }
}

TEST(BufferCreation, flags_and_heap_type_give_usage_and_memory_request) {
    constexpr VkBufferUsageFlags SRC = VK_BUFFER_USAGE_TRANSFER_SRC_BIT, DST = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    // The heap type decides the transfer bits: DEFAULT and GPU_UPLOAD buffers can be source and
    // destination, UPLOAD ones just source, READBACK ones just destination, and UNKNOWN adds
    // neither. The remaining usage bits come from the buffer flags.
    const struct {
        const char* scenario;
        RenderBufferFlags flags;
        RenderHeapType heapType;
        // A committed buffer asks the allocator for memory of its own.
        bool committed;
        // Whether the device offers buffer addresses. Of the rows that set it, only the storage
        // buffer gets the address usage bit; vertex and unordered access buffers do not.
        bool deviceAddress;
        VkBufferUsageFlags usage;
        AllocationCreateFlags allocationFlags;
        // Required properties must be met or the allocation fails, preferred ones are a wish.
        // GPU_UPLOAD requires memory that is both device local and host visible, while DEFAULT
        // merely prefers device local memory.
        VkMemoryPropertyFlags required, preferred;
    } cases[] = {
        {"formatted without storage", RenderBufferFlag::FORMATTED, RenderHeapType::DEFAULT, false, false,
         VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | SRC | DST, 0, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT},
        {"formatted storage", RenderBufferFlag::FORMATTED | RenderBufferFlag::STORAGE, RenderHeapType::DEFAULT, false,
         false,
         VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT |
             VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | SRC | DST,
         0, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT},
        {"readback", RenderBufferFlag::NONE, RenderHeapType::READBACK, false, false, DST,
         AllocationCreateFlag::HOST_ACCESS_RANDOM, 0, 0},
        {"upload vertices", RenderBufferFlag::VERTEX | RenderBufferFlag::INDEX, RenderHeapType::UPLOAD, false, false,
         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT | SRC,
         AllocationCreateFlag::HOST_ACCESS_SEQUENTIAL_WRITE, 0, 0},
        {"GPU upload", RenderBufferFlag::CONSTANT, RenderHeapType::GPU_UPLOAD, false, false,
         VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | SRC | DST, AllocationCreateFlag::HOST_ACCESS_SEQUENTIAL_WRITE,
         VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0},
        {"heap type 0, committed", RenderBufferFlag::VERTEX, RenderHeapType::UNKNOWN, true, false,
         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, AllocationCreateFlag::DEDICATED_MEMORY, 0, 0},
        {"storage with device addresses", RenderBufferFlag::STORAGE, RenderHeapType::UNKNOWN, false, true,
         VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT, 0, 0, 0},
        {"vertices never get device addresses", RenderBufferFlag::VERTEX, RenderHeapType::UNKNOWN, false, true,
         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 0, 0, 0},
        {"scratch is storage", RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH, RenderHeapType::UNKNOWN, false, false,
         VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, 0, 0, 0},
        {"unordered access adds nothing", RenderBufferFlag::UNORDERED_ACCESS, RenderHeapType::UNKNOWN, false, true, 0,
         0, 0, 0},
    };
    for (const auto& c : cases) {
        RenderBufferDesc desc;
        desc.size = 64;
        desc.flags = c.flags;
        desc.heapType = c.heapType;
        desc.committed = c.committed;
        // The size plays no part in these expectations; it is set so that the description is a
        // plausible buffer.
        const BufferCreation creation = bufferCreation(desc, c.deviceAddress);
        EXPECT_EQ(creation.usage, c.usage) << c.scenario;
        EXPECT_EQ(creation.allocation.usage, MemoryUsage::AUTO) << c.scenario;
        EXPECT_EQ(creation.allocation.flags, c.allocationFlags) << c.scenario;
        EXPECT_EQ(creation.allocation.requiredFlags, c.required) << c.scenario;
        EXPECT_EQ(creation.allocation.preferredFlags, c.preferred) << c.scenario;
    }
}

TEST(ImageCreation, texture_flags_reach_the_image) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = desc.height = 64;
    // Six layers make one full cube, which is what Vulkan demands of a cube compatible image.
    desc.arraySize = 6;
    desc.mipLevels = 3;
    desc.format = RenderFormat::D32_FLOAT;
    desc.multisampling.sampleCount = 4;
    desc.multisampling.sampleLocationsEnabled = true;
    // UNORDERED_ACCESS is set here to show that it adds nothing: the exact usage mask expected
    // below has no storage bit. Storage comes from the STORAGE flag, as the second half shows.
    desc.flags = RenderTextureFlag::CUBE | RenderTextureFlag::DEPTH_TARGET | RenderTextureFlag::UNORDERED_ACCESS;
    VkImageCreateInfo info;
    ASSERT_TRUE(imageCreateInfo(desc, info));
    EXPECT_EQ(info.imageType, VK_IMAGE_TYPE_2D);
    EXPECT_EQ(info.format, VK_FORMAT_D32_SFLOAT);
    EXPECT_EQ(info.arrayLayers, 6u);
    EXPECT_EQ(info.mipLevels, 3u);
    EXPECT_EQ(info.samples, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(info.tiling, VK_IMAGE_TILING_OPTIMAL);
    // Compared as a whole rather than bit by bit, so an extra usage bit would fail the test too.
    EXPECT_EQ(info.usage, VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                              VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    EXPECT_EQ(info.flags,
              VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT | VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT);
    EXPECT_EQ(info.initialLayout, VK_IMAGE_LAYOUT_UNDEFINED);

    // The same description is reused with new flags. Sample locations are still enabled in it, yet
    // the exact flags expected below lack the sample location bit, since the texture is no longer
    // a depth target.
    desc.flags = RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::STORAGE;
    desc.format = RenderFormat::R8G8B8A8_TYPELESS;
    desc.textureArrangement = RenderTextureArrangement::ROW_MAJOR;
    ASSERT_TRUE(imageCreateInfo(desc, info));
    EXPECT_EQ(info.tiling, VK_IMAGE_TILING_LINEAR);
    // The typeless colour image is checked for single bits here, because its other usage bits were
    // covered above.
    EXPECT_TRUE(info.usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    EXPECT_TRUE(info.usage & VK_IMAGE_USAGE_STORAGE_BIT);
    EXPECT_EQ(info.flags, VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT) << "typeless textures may be viewed as their kin";

    // A dimension outside the enum has no Vulkan image type, so the function returns false and the
    // caller must not use the structure.
    desc.dimension = static_cast<RenderTextureDimension>(9);
    EXPECT_FALSE(imageCreateInfo(desc, info));
}

TEST(ViewTypes, depend_on_dimension_and_layer_count) {
    EXPECT_EQ(defaultViewType(RenderTextureDimension::TEXTURE_2D, 1), VK_IMAGE_VIEW_TYPE_2D);
    // Six layers of a 2D texture still give an array, not a cube; a cube has to be asked for
    // through the view dimension.
    EXPECT_EQ(defaultViewType(RenderTextureDimension::TEXTURE_2D, 6), VK_IMAGE_VIEW_TYPE_2D_ARRAY);
    EXPECT_EQ(defaultViewType(RenderTextureDimension::TEXTURE_1D, 2), VK_IMAGE_VIEW_TYPE_1D_ARRAY);
    EXPECT_EQ(defaultViewType(RenderTextureDimension::TEXTURE_3D, 1), VK_IMAGE_VIEW_TYPE_3D);
    EXPECT_EQ(viewType(RenderTextureViewDimension::TEXTURE_CUBE, 6), VK_IMAGE_VIEW_TYPE_CUBE);
    // A cube takes six layers, so twelve layers are two cubes and need the array type.
    EXPECT_EQ(viewType(RenderTextureViewDimension::TEXTURE_CUBE, 12), VK_IMAGE_VIEW_TYPE_CUBE_ARRAY);
    EXPECT_EQ(viewType(RenderTextureViewDimension::TEXTURE_2D, 1), VK_IMAGE_VIEW_TYPE_2D);
    EXPECT_EQ(viewType(RenderTextureViewDimension::TEXTURE_1D, 1), VK_IMAGE_VIEW_TYPE_1D);
    // VK_IMAGE_VIEW_TYPE_MAX_ENUM is no real view type and serves as the mark for a dimension
    // without one.
    EXPECT_EQ(viewType(RenderTextureViewDimension::UNKNOWN, 1), VK_IMAGE_VIEW_TYPE_MAX_ENUM);
}

TEST(Swizzles, pass_through_and_anything_else_is_identity) {
    EXPECT_EQ(toVk(RenderSwizzle::ZERO), VK_COMPONENT_SWIZZLE_ZERO);
    EXPECT_EQ(toVk(RenderSwizzle::A), VK_COMPONENT_SWIZZLE_A);
    EXPECT_EQ(toVk(RenderSwizzle::IDENTITY), VK_COMPONENT_SWIZZLE_IDENTITY);
    // An unknown swizzle leaves its channel as it is rather than turning it to zero.
    EXPECT_EQ(toVk(static_cast<RenderSwizzle>(7)), VK_COMPONENT_SWIZZLE_IDENTITY);
}

TEST(SamplerCreation, description_reaches_vulkan_and_values_outside_the_vocabulary_are_neutral) {
    // Neighbouring fields get different values, so a mix-up such as minFilter written to magFilter
    // or addressU to addressV would show.
    RenderSamplerDesc desc;
    desc.minFilter = RenderFilter::NEAREST;
    desc.magFilter = RenderFilter::LINEAR;
    desc.mipmapMode = RenderMipmapMode::NEAREST;
    desc.addressU = RenderTextureAddressMode::BORDER;
    desc.addressV = RenderTextureAddressMode::MIRROR_ONCE;
    // This number lies outside the enum and is expected to come out as REPEAT.
    desc.addressW = static_cast<RenderTextureAddressMode>(9);
    desc.borderColor = RenderBorderColor::OPAQUE_WHITE;
    desc.maxAnisotropy = 16;
    desc.anisotropyEnabled = true;
    desc.comparisonEnabled = true;
    desc.comparisonFunc = RenderComparisonFunction::GREATER_EQUAL;
    desc.mipLODBias = -0.5f;
    desc.minLOD = 1.0f;
    desc.maxLOD = 4.0f;

    // The second argument says whether the device can mirror once and then clamp. It matters for
    // addressV alone in this description.
    VkSamplerCreateInfo info = samplerCreateInfo(desc, true);
    EXPECT_EQ(info.minFilter, VK_FILTER_NEAREST);
    EXPECT_EQ(info.magFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
    EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER);
    EXPECT_EQ(info.addressModeV, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE);
    EXPECT_EQ(info.addressModeW, VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE);
    EXPECT_FLOAT_EQ(info.maxAnisotropy, 16.0f);
    EXPECT_TRUE(info.anisotropyEnable);
    EXPECT_TRUE(info.compareEnable);
    EXPECT_EQ(info.compareOp, VK_COMPARE_OP_GREATER_OR_EQUAL);
    EXPECT_FLOAT_EQ(info.mipLodBias, -0.5f);
    EXPECT_FLOAT_EQ(info.minLod, 1.0f);
    EXPECT_FLOAT_EQ(info.maxLod, 4.0f);
    EXPECT_FALSE(info.unnormalizedCoordinates);

    info = samplerCreateInfo(desc, false);
    // Mirror-once needs support from the device; where that is missing, repeated mirroring is the
    // closest mode that core Vulkan offers.
    EXPECT_EQ(info.addressModeV, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT) << "without the extension";

    // Three more values outside their enums. They become a comparison that never passes, a
    // transparent black border and the nearest filter, so the structure still holds valid Vulkan
    // values.
    desc.comparisonFunc = static_cast<RenderComparisonFunction>(0);
    desc.borderColor = static_cast<RenderBorderColor>(8);
    desc.minFilter = static_cast<RenderFilter>(5);
    info = samplerCreateInfo(desc, true);
    EXPECT_EQ(info.compareOp, VK_COMPARE_OP_NEVER);
    EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK);
    EXPECT_EQ(info.minFilter, VK_FILTER_NEAREST);
}

}  // namespace
}  // namespace brell
