#pragma once

#include <string>

#include "brell/render_interface.h"
#include "vulkan_loader.h"

namespace brell {

class VulkanDevice;

// Values outside the vocabulary take the neutral value: NEAREST, WRAP, NEVER, transparent black.
// MIRROR_ONCE needs the mirror-clamp-to-edge extension and falls back to MIRROR without it.
VkSamplerCreateInfo samplerCreateInfo(const RenderSamplerDesc& desc, bool mirrorClampToEdge);

class VulkanSampler : public RenderSampler {
public:
    VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc);
    ~VulkanSampler() override;
    VulkanSampler(const VulkanSampler&) = delete;
    VulkanSampler& operator=(const VulkanSampler&) = delete;

    VkSampler vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
};

class VulkanShader : public RenderShader {
public:
    // The code is SPIR-V words; anything else is refused and leaves the module null.
    VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName,
                 RenderShaderFormat format);
    ~VulkanShader() override;
    VulkanShader(const VulkanShader&) = delete;
    VulkanShader& operator=(const VulkanShader&) = delete;

    VkShaderModule shaderModule = VK_NULL_HANDLE;
    std::string entryPointName;  // the pipelines' stage entry point; empty when none was given
    VulkanDevice* device = nullptr;
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN;
};

}  // namespace brell
