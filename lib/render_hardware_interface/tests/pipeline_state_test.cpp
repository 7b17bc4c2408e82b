/*
 * Checks how render descriptions become Vulkan structures and numbers: pipeline state, descriptor
 * counts, barrier stages, timestamps, swap chain arithmetic and shader binding tables. The
 * functions under test take plain values and hand back plain results, so no device is opened.
 * Several tests fill one GraphicsPipelineState repeatedly, which also shows that a later call
 * replaces what an earlier one left. For ray tracing, layoutShaderBindingTable packs group handles
 * into records, and traceRaysRegions turns the offsets of such regions into device addresses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "vulkan_commands.h"
#include "vulkan_pipeline.h"
#include "vulkan_raytracing.h"
#include "vulkan_swap_chain.h"

namespace brell {
namespace {

// Stands in as the coordinate range for the tests that leave sample locations off.
const float noSampleLocations[2] = {0.0f, 0.0f};

// Without colour targets a depth target still needs one viewport and one scissor, while neither
// target gives 0 of both. Blend attachments follow the colour targets alone, so the depth-only
// case expects 1 viewport but 0 attachments.
TEST(GraphicsPipelineState, viewport_count_follows_the_render_targets_or_the_depth_target) {
    struct Case {
        uint32_t renderTargets;
        RenderFormat depth;
        uint32_t viewports;
    };
    const Case cases[] = {
        {2, RenderFormat::UNKNOWN, 2}, {0, RenderFormat::D32_FLOAT, 1}, {0, RenderFormat::UNKNOWN, 0}};
    for (const Case& c : cases) {
        RenderGraphicsPipelineDesc desc;
        desc.renderTargetCount = c.renderTargets;
        desc.depthTargetFormat = c.depth;
        GraphicsPipelineState state;
        graphicsPipelineState(desc, noSampleLocations, state);
        EXPECT_EQ(state.viewport.viewportCount, c.viewports);
        EXPECT_EQ(state.viewport.scissorCount, c.viewports);
        EXPECT_EQ(state.blendAttachments.size(), c.renderTargets);
    }
}

TEST(GraphicsPipelineState, dynamic_depth_bias_bakes_no_factors) {
    RenderGraphicsPipelineDesc desc;
    desc.depthBias = 100;
    GraphicsPipelineState state;
    graphicsPipelineState(desc, noSampleLocations, state);
    EXPECT_TRUE(state.rasterization.depthBiasEnable);
    EXPECT_EQ(state.rasterization.depthBiasConstantFactor, 100.0f);
    EXPECT_EQ(state.dynamicStates, (std::vector<VkDynamicState>{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR}));

    // A dynamic bias stays enabled but its value comes from vkCmdSetDepthBias at record time, so
    // the factor in the pipeline is 0. The same state object is filled again, and the 100 from the
    // first call must not survive.
    desc.dynamicDepthBiasEnabled = true;
    graphicsPipelineState(desc, noSampleLocations, state);
    EXPECT_TRUE(state.rasterization.depthBiasEnable);
    EXPECT_EQ(state.rasterization.depthBiasConstantFactor, 0.0f);
    EXPECT_EQ(state.dynamicStates.back(), VK_DYNAMIC_STATE_DEPTH_BIAS);

    // The state still holds the enabled bias of the previous call, so a description without any
    // bias has to switch it off again.
    RenderGraphicsPipelineDesc none;
    graphicsPipelineState(none, noSampleLocations, state);
    EXPECT_FALSE(state.rasterization.depthBiasEnable);
    // NaN compares unequal to everything, 0 included, so a test for "not 0" turns the bias on,
    // where a test for greater or less than 0 would leave it off.
    none.slopeScaledDepthBias = std::nanf("");
    graphicsPipelineState(none, noSampleLocations, state);
    EXPECT_TRUE(state.rasterization.depthBiasEnable) << "a NaN counts as not 0";
}

TEST(GraphicsPipelineState, topology_clip_and_fixed_function_conversions) {
    RenderGraphicsPipelineDesc desc;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_STRIP;
    // Clipping and clamping are opposites here: with clipping off, depthClampEnable must be true.
    // The second call below checks the other direction.
    desc.depthClipEnabled = false;
    desc.depthFunction = RenderComparisonFunction::GREATER_EQUAL;
    desc.cullMode = RenderCullMode::BACK;
    desc.frontFace = RenderFrontFace::COUNTER_CLOCKWISE;
    desc.renderTargetCount = 1;
    desc.renderTargetBlend[0].blendEnabled = true;
    desc.renderTargetBlend[0].srcBlend = RenderBlend::SRC_ALPHA;
    desc.renderTargetBlend[0].dstBlend = RenderBlend::INV_SRC_ALPHA;
    desc.renderTargetBlend[0].blendOp = RenderBlendOperation::REV_SUBTRACT;
    desc.stencilFrontFace.passOp = RenderStencilOp::DECREMENT_AND_WRAP;
    desc.logicOp = RenderLogicOperation::EQUIV;
    GraphicsPipelineState state;
    graphicsPipelineState(desc, noSampleLocations, state);
    EXPECT_EQ(state.inputAssembly.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP);
    EXPECT_TRUE(state.inputAssembly.primitiveRestartEnable);
    EXPECT_TRUE(state.rasterization.depthClampEnable);
    EXPECT_EQ(state.rasterization.cullMode, VK_CULL_MODE_BACK_BIT);
    EXPECT_EQ(state.rasterization.frontFace, VK_FRONT_FACE_COUNTER_CLOCKWISE);
    EXPECT_EQ(state.depthStencil.depthCompareOp, VK_COMPARE_OP_GREATER_OR_EQUAL);
    EXPECT_EQ(state.depthStencil.front.passOp, VK_STENCIL_OP_DECREMENT_AND_WRAP);
    EXPECT_EQ(state.blendAttachments[0].srcColorBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
    EXPECT_EQ(state.blendAttachments[0].dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(state.blendAttachments[0].colorBlendOp, VK_BLEND_OP_REVERSE_SUBTRACT);
    EXPECT_EQ(state.colorBlend.logicOp, VK_LOGIC_OP_EQUIVALENT);

    // Primitive restart goes with the strip topology. Changing the same description to a list must
    // clear the flag that the first call set in this state.
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.depthClipEnabled = true;
    graphicsPipelineState(desc, noSampleLocations, state);
    EXPECT_FALSE(state.inputAssembly.primitiveRestartEnable);
    EXPECT_FALSE(state.rasterization.depthClampEnable);
}

TEST(GraphicsPipelineState, sample_locations_span_the_devices_range) {
    RenderGraphicsPipelineDesc desc;
    desc.multisampling.sampleCount = 2;
    desc.multisampling.sampleLocationsEnabled = true;
    // The 16 integer positions from -8 to 7 spread over the range 0 to 0.9375, so one step is
    // 0.9375 / 15 = 0.0625. Thus -8 lands on 0, 7 on 0.9375, 0 is 8 steps up at 0.5, and -1 is 7
    // steps up at 0.4375.
    desc.multisampling.sampleLocations[0] = {-8, 7};
    desc.multisampling.sampleLocations[1] = {0, -1};
    const float range[2] = {0.0f, 0.9375f};
    GraphicsPipelineState state;
    graphicsPipelineState(desc, range, state);
    ASSERT_EQ(state.sampleLocations.size(), 2u);
    EXPECT_FLOAT_EQ(state.sampleLocations[0].x, 0.0f);
    EXPECT_FLOAT_EQ(state.sampleLocations[0].y, 0.9375f);
    EXPECT_FLOAT_EQ(state.sampleLocations[1].x, 0.5f);
    EXPECT_FLOAT_EQ(state.sampleLocations[1].y, 0.4375f);
    // The chain points into the state object itself, so the state has to stay where it is while
    // the structure is in use; a memberwise copy would still point at the original.
    EXPECT_EQ(state.multisample.pNext, &state.sampleLocationsState);
}

TEST(DescriptorPoolSizes, boundless_last_range_counts_its_reserved_size) {
    struct Case {
        bool boundless;
        uint32_t boundlessSize;
        uint32_t sampledImages;
    };
    // A bounded range counts its declared 8 descriptors. A boundless one counts boundlessRangeSize
    // instead, but at least 1: a size of 0 gives 1, and 1000 gives 1000.
    const Case cases[] = {{false, 0, 8}, {true, 0, 1}, {true, 1000, 1000}};
    // The constant buffer range comes first and keeps its count of 1 in each case, since the
    // boundless setting concerns the last range.
    const RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr},
        {RenderDescriptorRangeType::TEXTURE, 8, 1, nullptr},
    };
    for (const Case& c : cases) {
        RenderDescriptorSetDesc desc;
        desc.descriptorRanges = ranges;
        desc.descriptorRangesCount = 2;
        desc.lastRangeIsBoundless = c.boundless;
        desc.boundlessRangeSize = c.boundlessSize;
        const auto counts = descriptorTypeCounts(desc);
        ASSERT_EQ(counts.size(), 2u);
        EXPECT_EQ(counts.at(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER), 1u);
        EXPECT_EQ(counts.at(VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE), c.sampledImages);
    }
}

TEST(DescriptorConversions, range_types_and_layouts_outside_the_vocabulary_are_invalid_or_undefined) {
    EXPECT_EQ(toVk(RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER), VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
    EXPECT_EQ(toVk(RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER), VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER);
    // 0x7FFFFFFF is VK_DESCRIPTOR_TYPE_MAX_ENUM, which names no real descriptor type, so a range
    // without a counterpart can't be mistaken for a valid one.
    EXPECT_EQ(static_cast<uint32_t>(toVk(RenderDescriptorRangeType::UNKNOWN)), 0x7FFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(toVk(static_cast<RenderDescriptorRangeType>(12))), 0x7FFFFFFFu);
    EXPECT_EQ(toVk(RenderTextureLayout::RESOLVE_DEST), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(toVk(RenderTextureLayout::PRESENT), VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    EXPECT_EQ(toVk(static_cast<RenderTextureLayout>(11)), VK_IMAGE_LAYOUT_UNDEFINED);
    // The bit 0x100 leaves no trace in the result: stage bits without a counterpart are dropped,
    // and the known ones still convert.
    EXPECT_EQ(toVkShaderStages(RenderShaderStageFlag::PIXEL | RenderShaderStageFlag::CALLABLE | 0x100),
              VkShaderStageFlags(VK_SHADER_STAGE_FRAGMENT_BIT | VK_SHADER_STAGE_CALLABLE_BIT_KHR));
}

// The first flag adds the geometry stage to GRAPHICS and the second adds the acceleration
// structure build to COMPUTE. Vulkan forbids naming a stage whose feature is not enabled, so each
// bit must stay out while its flag is false.
TEST(CommandConversions, barrier_stages_and_aspects) {
    EXPECT_EQ(barrierStages(RenderBarrierStage::COPY, false, false),
              VkPipelineStageFlags(VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT));
    EXPECT_FALSE(barrierStages(RenderBarrierStage::GRAPHICS, false, false) & VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT);
    EXPECT_TRUE(barrierStages(RenderBarrierStage::GRAPHICS, true, false) & VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT);
    EXPECT_EQ(barrierStages(RenderBarrierStage::COMPUTE, false, false),
              VkPipelineStageFlags(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT));
    EXPECT_TRUE(barrierStages(RenderBarrierStage::COMPUTE, false, true) &
                VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR);
    // The flags widen a stage that was asked for; on their own they add nothing to NONE.
    EXPECT_EQ(barrierStages(RenderBarrierStage::NONE, true, true), 0u);

    struct Case {
        RenderFormat format;
        RenderTextureFlags flags;
        VkImageAspectFlags aspect;
    };
    // The format decides between depth alone and depth with stencil: both of the first two cases
    // are depth targets, and just the one with stencil bits gets the second aspect.
    const Case cases[] = {
        {RenderFormat::D32_FLOAT_S8X24_UINT, RenderTextureFlag::DEPTH_TARGET,
         VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT},
        {RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET, VK_IMAGE_ASPECT_DEPTH_BIT},
        {RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET, VK_IMAGE_ASPECT_COLOR_BIT},
    };
    for (const Case& c : cases) {
        RenderTextureDesc desc;
        desc.format = c.format;
        desc.flags = c.flags;
        EXPECT_EQ(textureAspect(desc), c.aspect);
    }
}

TEST(QueryPoolTimestamps, ticks_become_nanoseconds_in_fixed_point) {
    // A period of 1 must return the ticks unchanged. 123456789 needs 27 bits, more than the 24 a
    // float holds, so a product taken in float would come out as 123456792.
    EXPECT_EQ(ticksToNanoseconds(123456789, 1.0f), 123456789u);
    // 52.08f is really about 52.0800018, so a million ticks make 52080001.8, which is cut to
    // 52080001.
    EXPECT_EQ(ticksToNanoseconds(1000000, 52.08f), 52080001u);
    // The 128-bit product keeps large tick counts from wrapping.
    EXPECT_EQ(ticksToNanoseconds(1ull << 62, 2.0f), 1ull << 63);
}

TEST(SwapChainArithmetic, image_count_treats_a_maximum_of_zero_as_no_limit) {
    struct Case {
        uint32_t requested, minimum, maximum, count;
    };
    // A request is raised to the minimum and cut to the maximum: within 3..8, 2 becomes 3 and 10
    // becomes 8. A maximum of 0 cuts nothing. In the last case the maximum 2 lies below the
    // minimum 4 and the minimum wins; std::clamp would be undefined for such bounds.
    const Case cases[] = {{3, 2, 0, 3}, {2, 3, 8, 3}, {10, 3, 8, 8}, {1, 2, 0, 2}, {4, 4, 2, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(swapChainImageCount(c.requested, c.minimum, c.maximum), c.count)
            << c.requested << " within " << c.minimum << ".." << c.maximum;
    }
}

TEST(SwapChainArithmetic, refresh_rate_rounds_to_the_nearest_hertz) {
    // The argument is the length of one refresh in nanoseconds: 1000000000 / 16666666 is
    // 60.000002, so 60. A length of 0 stands for an unknown rate and gives 0 in place of a
    // division by zero.
    EXPECT_EQ(refreshRateOf(16666666), 60u);
    EXPECT_EQ(refreshRateOf(6944444), 144u);
    EXPECT_EQ(refreshRateOf(0), 0u);
}

// Handles of group g are filled with the byte g + 1, so each record shows which group it holds.
std::vector<uint8_t> handlesOf(uint32_t groupCount, uint32_t handleSize) {
    std::vector<uint8_t> handles(size_t(groupCount) * handleSize);
    // Marks start at 1 so that a handle differs from zero padding. memset stores just the low
    // byte, so the marks stay distinct and nonzero up to 255 groups.
    for (uint32_t g = 0; g < groupCount; g++) std::memset(handles.data() + size_t(g) * handleSize, g + 1, handleSize);
    return handles;
}

TEST(ShaderBindingTable, records_are_aligned_and_regions_follow_each_other) {
    struct Case {
        ShaderGroupHandleLayout layout;
        uint32_t stride;
    };
    // Each stride is the layout's first number rounded up to a multiple of its last: 80 over 64
    // gives 128, 48 over 64 gives 64, and 32 over 16 stays 32. Regions start at whole strides, so
    // this rounding also puts their starts on the base alignment that Vulkan asks for.
    const Case cases[] = {
        {{32, 32, 64}, 64}, {{32, 32, 32}, 32},  {{16, 32, 64}, 64},
        {{48, 32, 64}, 64}, {{80, 32, 64}, 128}, {{32, 16, 16}, 32},
    };
    const uint32_t rayGen[] = {0};
    // Listed out of order so that the table must follow this list and not the numbering of the
    // groups.
    const uint32_t miss[] = {2, 1};
    RenderShaderBindingGroups groups;
    groups.rayGen = {rayGen, 1};
    groups.miss = {miss, 2};
    for (const Case& c : cases) {
        const std::vector<uint8_t> handles = handlesOf(3, c.layout.handleSize);
        RenderShaderBindingTableInfo info;
        ASSERT_TRUE(layoutShaderBindingTable(c.layout, groups, handles.data(), 3, info));
        const RenderShaderBindingGroupsInfo& regions = info.groups;
        EXPECT_EQ(regions.rayGen.offset, 0u);
        EXPECT_EQ(regions.rayGen.stride, c.stride);
        EXPECT_EQ(regions.rayGen.size, c.stride);
        EXPECT_EQ(regions.miss.offset, c.stride);
        EXPECT_EQ(regions.miss.size, 2u * c.stride);
        // A kind without groups takes no room, and its offset stays 0 and does not move to the end
        // of the table.
        EXPECT_EQ(regions.hitGroup.size, 0u);
        EXPECT_EQ(regions.hitGroup.offset, 0u);
        EXPECT_EQ(regions.callable.stride, 0u);
        // One ray generation and two miss records make three strides, and the buffer is padded to
        // a multiple of 256: 3 * 64 = 192 gives 256, and 3 * 128 = 384 gives 512.
        EXPECT_EQ(info.tableBufferData.size(), roundUp(3u * c.stride, 256)) << "stride " << c.stride;
        EXPECT_EQ(info.tableBufferData[0], 1u);
        EXPECT_EQ(info.tableBufferData[c.stride], 3u) << "the miss region lists group 2 first";
        EXPECT_EQ(info.tableBufferData[2 * c.stride], 2u);
        // This is the first byte after the first handle. If the handle fills its record, the next
        // record starts here with group 2, marked 3; otherwise it is padding.
        EXPECT_EQ(info.tableBufferData[c.layout.handleSize], c.layout.handleSize == c.stride ? 3u : 0u)
            << "padding between records stays zero";
    }
}

TEST(ShaderBindingTable, a_group_outside_the_pipeline_leaves_the_table_unchanged) {
    // With three groups the valid indices are 0 to 2, so 3 is the first one outside.
    const uint32_t rayGen[] = {3};
    RenderShaderBindingGroups groups;
    groups.rayGen = {rayGen, 1};
    const std::vector<uint8_t> handles = handlesOf(3, 32);
    RenderShaderBindingTableInfo info;
    // A marker byte: if the table were cleared or resized before the groups are checked, the
    // comparison at the end would show it.
    info.tableBufferData = {9};
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(layoutShaderBindingTable({32, 32, 64}, groups, handles.data(), 3, info));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Shader group 3 is outside the pipeline's 3 groups.\n");
    EXPECT_EQ(info.tableBufferData, std::vector<uint8_t>{9});
}

TEST(ShaderBindingTable, trace_regions_start_at_their_records_and_empty_ones_are_null) {
    RenderShaderBindingGroupsInfo groups;
    // The last number selects the starting record: offset 0 plus 1 * 64 puts ray generation at 64.
    // Its size shrinks from 128 to one stride because vkCmdTraceRaysKHR requires that region's
    // size to equal its stride. The other regions keep their full size.
    groups.rayGen = {0, 128, 64, 1};
    groups.miss = {128, 128, 64, 0};
    groups.hitGroup = {256, 64, 64, 0};
    VkStridedDeviceAddressRegionKHR regions[4];
    traceRaysRegions(0x10000, groups, regions);
    EXPECT_EQ(regions[0].deviceAddress, 0x10000u + 64);
    EXPECT_EQ(regions[0].size, 64u) << "ray generation is one record";
    EXPECT_EQ(regions[1].deviceAddress, 0x10000u + 128);
    EXPECT_EQ(regions[1].size, 128u);
    EXPECT_EQ(regions[2].deviceAddress, 0x10000u + 256);
    // The callable region was never filled in, so it must give a null address and not the bare
    // base of the table.
    EXPECT_EQ(regions[3].deviceAddress, 0u);
    EXPECT_EQ(regions[3].size, 0u);
}

}  // namespace
}  // namespace brell
