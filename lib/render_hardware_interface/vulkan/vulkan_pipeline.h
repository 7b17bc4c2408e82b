#pragma once

// Descriptor-set layouts, descriptor sets with their own pools, pipeline layouts and pipelines.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "brell/render_interface.h"
#include "vulkan_loader.h"

namespace brell {

class VulkanDevice;

// 0x7FFFFFFF for values outside the vocabulary.
VkDescriptorType toVk(RenderDescriptorRangeType type);
// VK_IMAGE_LAYOUT_UNDEFINED for UNKNOWN and values outside the vocabulary.
VkImageLayout toVk(RenderTextureLayout layout);
VkShaderStageFlags toVkShaderStages(RenderShaderStageFlags flags);

// Where one running descriptor index lands in a layout.
struct DescriptorSlot {
    uint32_t binding = 0;
    uint32_t arrayElement = 0;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_MAX_ENUM;
};

class VulkanDescriptorSetLayout {
public:
    VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSetLayout();
    VulkanDescriptorSetLayout(const VulkanDescriptorSetLayout&) = delete;
    VulkanDescriptorSetLayout& operator=(const VulkanDescriptorSetLayout&) = delete;

    // False for an index past the descriptors the set holds.
    bool slot(uint32_t descriptorIndex, DescriptorSlot& slot) const;

    VkDescriptorSetLayout vk = VK_NULL_HANDLE;
    std::vector<VkDescriptorSetLayoutBinding> setBindings;
    std::vector<uint32_t> descriptorIndexBases;
    std::vector<uint32_t> descriptorBindingIndices;
    // Descriptors the set holds: the declared total, or with a boundless last range its start plus the
    // variable count.
    uint32_t descriptorCapacity = 0;
    VulkanDevice* device = nullptr;
};

// The variable count of a boundless last range: its reserved size, at least 1.
uint32_t boundlessVariableCount(const RenderDescriptorSetDesc& desc);

// Descriptors per type that a set of the description needs, in type order.
std::map<VkDescriptorType, uint32_t> descriptorTypeCounts(const RenderDescriptorSetDesc& desc);

class VulkanDescriptorSet : public RenderDescriptorSet {
public:
    VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSet() override;
    VulkanDescriptorSet(const VulkanDescriptorSet&) = delete;
    VulkanDescriptorSet& operator=(const VulkanDescriptorSet&) = delete;

    void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView* bufferStructuredView,
                   const RenderBufferFormattedView* bufferFormattedView) override;
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                    const RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const RenderAccelerationStructure* accelerationStructure) override;

    // A pool with exactly the given descriptors and room for one set; null on failure.
    static VkDescriptorPool createDescriptorPool(VulkanDevice* device,
                                                 const std::map<VkDescriptorType, uint32_t>& typeCounts,
                                                 bool boundless);

    VkDescriptorSet vk = VK_NULL_HANDLE;
    std::unique_ptr<VulkanDescriptorSetLayout> setLayout;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

private:
    // Null when the index is out of range or the set was not allocated.
    bool prepareWrite(uint32_t descriptorIndex, VkWriteDescriptorSet& write) const;
};

class VulkanPipelineLayout : public RenderPipelineLayout {
public:
    VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc);
    ~VulkanPipelineLayout() override;
    VulkanPipelineLayout(const VulkanPipelineLayout&) = delete;
    VulkanPipelineLayout& operator=(const VulkanPipelineLayout&) = delete;

    VkPipelineLayout vk = VK_NULL_HANDLE;
    std::vector<VkPushConstantRange> pushConstantRanges;
    std::vector<std::unique_ptr<VulkanDescriptorSetLayout>> descriptorSetLayouts;
    VulkanDevice* device = nullptr;
};

class VulkanPipeline : public RenderPipeline {
public:
    enum class Type { UNKNOWN = 0, COMPUTE = 1, GRAPHICS = 2, RAYTRACING = 3 };

    VulkanPipeline(VulkanDevice* device, Type type) : device(device), type(type) {}
    ~VulkanPipeline() override;
    VulkanPipeline(const VulkanPipeline&) = delete;
    VulkanPipeline& operator=(const VulkanPipeline&) = delete;

    void setName(const std::string&) const override {}
    RenderPipelineProgram getProgram(const std::string&) const override { return {}; }

    VulkanDevice* device = nullptr;
    Type type = Type::UNKNOWN;
    VkPipeline vk = VK_NULL_HANDLE;
};

class VulkanComputePipeline : public VulkanPipeline {
public:
    VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc& desc);
};

// The fixed-function state a graphics description gives, before it is handed to Vulkan.
struct GraphicsPipelineState {
    std::vector<VkVertexInputBindingDescription> vertexBindings;
    std::vector<VkVertexInputAttributeDescription> vertexAttributes;
    VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
    VkPipelineViewportStateCreateInfo viewport{};
    VkPipelineRasterizationStateCreateInfo rasterization{};
    VkPipelineMultisampleStateCreateInfo multisample{};
    VkPipelineSampleLocationsStateCreateInfoEXT sampleLocationsState{};
    std::vector<VkSampleLocationEXT> sampleLocations;
    VkPipelineDepthStencilStateCreateInfo depthStencil{};
    std::vector<VkPipelineColorBlendAttachmentState> blendAttachments;
    VkPipelineColorBlendStateCreateInfo colorBlend{};
    std::vector<VkDynamicState> dynamicStates;
};

// sampleLocationRange: the device's minimum and maximum sample-location coordinates.
void graphicsPipelineState(const RenderGraphicsPipelineDesc& desc, const float sampleLocationRange[2],
                           GraphicsPipelineState& state);

// The depth and blend state that a pipeline shared with variants sets when it is bound.
struct GraphicsVariantState {
    VkBool32 depthTestEnable = VK_FALSE;
    VkBool32 depthWriteEnable = VK_FALSE;
    VkCompareOp depthCompareOp = VK_COMPARE_OP_NEVER;
    uint32_t attachmentCount = 0;
    std::array<VkBool32, RenderGraphicsPipelineDesc::MaxRenderTargets> blendEnables{};
    std::array<VkColorBlendEquationEXT, RenderGraphicsPipelineDesc::MaxRenderTargets> blendEquations{};
    std::array<VkColorComponentFlags, RenderGraphicsPipelineDesc::MaxRenderTargets> writeMasks{};
};

// The state's depth and blend records as they are set; with `dynamic`, the dynamic states that let variants
// share the pipeline are added to the state's list.
GraphicsVariantState graphicsVariantState(GraphicsPipelineState& state, bool dynamic);

class VulkanGraphicsPipeline : public VulkanPipeline {
public:
    VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc);
    // Shares the compiled pipeline of `base` (which must share with variants) and sets the depth and blend state
    // of `desc` when bound.
    VulkanGraphicsPipeline(const VulkanGraphicsPipeline& base, const RenderGraphicsPipelineDesc& desc);
    ~VulkanGraphicsPipeline() override;

    bool sharesWithVariants() const { return setsVariantState; }
    // Records the depth and blend state of a pipeline shared with variants; nothing for the others.
    void setVariantState(VkCommandBuffer commandBuffer) const;

    // Colour attachments load and store in the colour-attachment layout; a depth attachment follows them.
    static VkRenderPass createRenderPass(VulkanDevice* device, const VkFormat* colorFormats, uint32_t colorCount,
                                         VkFormat depthFormat, VkSampleCountFlagBits sampleCount);

    // The pipeline and the render pass it was made for, destroyed with the last pipeline that uses them.
    struct Compiled {
        explicit Compiled(VulkanDevice* device) : device(device) {}
        ~Compiled();
        Compiled(const Compiled&) = delete;
        Compiled& operator=(const Compiled&) = delete;

        VulkanDevice* device = nullptr;
        VkPipeline pipeline = VK_NULL_HANDLE;
        VkRenderPass renderPass = VK_NULL_HANDLE;
    };
    std::shared_ptr<const Compiled> compiled;
    bool setsVariantState = false;
    GraphicsVariantState variantState;
};

class VulkanRaytracingPipeline : public VulkanPipeline {
public:
    VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc& desc,
                             const RenderPipeline* previousPipeline);

    RenderPipelineProgram getProgram(const std::string& name) const override;

    std::unordered_map<std::string, RenderPipelineProgram> nameProgramMap;
    uint32_t groupCount = 0;
    uint32_t descriptorSetCount = 0;
};

}  // namespace brell
