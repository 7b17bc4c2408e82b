/*
 * Creates samplers and shader modules from API-neutral descriptions. Small overloads of toVk
 * translate each sampler setting, samplerCreateInfo gathers them into one record, and
 * VulkanSampler passes that to the device. VulkanShader instead checks that its bytes look like
 * SPIR-V before the driver sees them. Both classes report a failure without throwing and use the
 * device again on destruction, so it has to outlive them.
 */
#include "vulkan_sampler_shader.h"

#include <cstdio>
#include <cstring>

#include "vulkan_device.h"

namespace brell {

namespace {

VkFilter toVk(RenderFilter filter) { return filter == RenderFilter::LINEAR ? VK_FILTER_LINEAR : VK_FILTER_NEAREST; }

VkSamplerMipmapMode toVk(RenderMipmapMode mode) {
    return mode == RenderMipmapMode::LINEAR ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
}

VkSamplerAddressMode toVk(RenderTextureAddressMode mode, bool mirrorClampToEdge) {
    switch (mode) {
        case RenderTextureAddressMode::MIRROR:
            return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        case RenderTextureAddressMode::CLAMP:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case RenderTextureAddressMode::BORDER:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
        case RenderTextureAddressMode::MIRROR_ONCE:
            // Mirror-once needs a device feature. The fallback gives the same result for
            // coordinates from -1 to 1, and differs only beyond that, where it goes on mirroring
            // instead of clamping.
            return mirrorClampToEdge ? VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE
                                     : VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        default:
            return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    }
}

VkCompareOp toVk(RenderComparisonFunction function) {
    const auto value = static_cast<uint32_t>(function);
    // RenderComparisonFunction counts from 1 and VkCompareOp from 0, in the same order: 1 becomes
    // NEVER (0) and 8 becomes ALWAYS (7). The lower bound also keeps 0 from wrapping around in the
    // subtraction.
    return value >= 1 && value <= 8 ? static_cast<VkCompareOp>(value - 1) : VK_COMPARE_OP_NEVER;
}

VkBorderColor toVk(RenderBorderColor color) {
    switch (color) {
        case RenderBorderColor::OPAQUE_BLACK:
            return VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
        case RenderBorderColor::OPAQUE_WHITE:
            return VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
        default:
            return VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    }
}

constexpr uint32_t spirvMagic = 0x07230203;

}  // namespace

// Needs no device, only the answer whether mirror-clamp is available. Vulkan ignores maxAnisotropy
// and compareOp while their enable flags are off, so both are filled in regardless.
VkSamplerCreateInfo samplerCreateInfo(const RenderSamplerDesc& desc, bool mirrorClampToEdge) {
    VkSamplerCreateInfo info = vulkanStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    info.magFilter = toVk(desc.magFilter);
    info.minFilter = toVk(desc.minFilter);
    info.mipmapMode = toVk(desc.mipmapMode);
    info.addressModeU = toVk(desc.addressU, mirrorClampToEdge);
    info.addressModeV = toVk(desc.addressV, mirrorClampToEdge);
    info.addressModeW = toVk(desc.addressW, mirrorClampToEdge);
    info.mipLodBias = desc.mipLODBias;
    info.anisotropyEnable = desc.anisotropyEnabled;
    info.maxAnisotropy = static_cast<float>(desc.maxAnisotropy);
    info.compareEnable = desc.comparisonEnabled;
    info.compareOp = toVk(desc.comparisonFunc);
    info.minLod = desc.minLOD;
    info.maxLod = desc.maxLOD;
    info.borderColor = toVk(desc.borderColor);
    info.unnormalizedCoordinates = VK_FALSE;
    return info;
}

VulkanSampler::VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc) : device(device) {
    const VkSamplerCreateInfo info = samplerCreateInfo(desc, device->capabilities.samplerMirrorClampToEdge);
    const VkResult result = device->fn.vkCreateSampler(device->vk, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateSampler", result);
        // The handle is cleared because Vulkan does not define it after a failure, and the
        // destructor relies on null to mean that nothing was made.
        vk = VK_NULL_HANDLE;
    }
}

VulkanSampler::~VulkanSampler() {
    if (vk != VK_NULL_HANDLE) device->fn.vkDestroySampler(device->vk, vk, nullptr);
}

VulkanShader::VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName,
                           RenderShaderFormat format)
    : entryPointName(entryPointName != nullptr ? entryPointName : ""), device(device), format(format) {
    // Vulkan reads the code as whole 32-bit words; anything else would be read out of bounds.
    uint32_t magic = 0;
    // Copied instead of read through a cast pointer, so the check works at any alignment. Null
    // data or fewer than 4 bytes leave magic at 0, which the next test rejects.
    if (data != nullptr && size >= sizeof(magic)) std::memcpy(&magic, data, sizeof(magic));
    // 10 bytes that start with the right word still fail, since 10 % 4 is 2. A module stored in
    // the other byte order fails on the magic number.
    if (size == 0 || size % 4 != 0 || magic != spirvMagic) {
        std::fprintf(stderr, "Unable to create a shader module: the %llu bytes given are not SPIR-V.\n",
                     static_cast<unsigned long long>(size));
        return;
    }
    VkShaderModuleCreateInfo info = vulkanStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    // The size is in bytes although pCode points to words. Vulkan requires that pointer to be
    // 4-byte aligned, so the caller's data must be, but the data is not needed after the call.
    info.codeSize = size;
    info.pCode = static_cast<const uint32_t*>(data);
    const VkResult result = device->fn.vkCreateShaderModule(device->vk, &info, nullptr, &shaderModule);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateShaderModule", result);
        shaderModule = VK_NULL_HANDLE;
    }
}

VulkanShader::~VulkanShader() {
    // Pipelines already created from the module stay valid, so a shader may be released as soon as
    // they are built.
    if (shaderModule != VK_NULL_HANDLE) device->fn.vkDestroyShaderModule(device->vk, shaderModule, nullptr);
}

}  // namespace brell
