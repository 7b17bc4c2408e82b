/*
 * Checks the rules that turn the renderer's pipeline descriptions into Direct3D 12 numbers and
 * layouts, without creating a device. The first two tests feed a layout description to
 * planRootSignature and read the resulting plan: root parameters in order, descriptor ranges,
 * static samplers and the index tables that lead from a set to its root parameters. The others
 * compare sampler, pipeline and shader binding table results with literal values, so that a wrong
 * mapping cannot hide behind a shared constant. Many also pass an UNKNOWN or cast value to pin
 * down the fallback.
 */
#include <gtest/gtest.h>

#include "d3d12_pipeline_rules.h"

namespace brell::d3d12rules {
namespace {

class FakeSampler : public RenderSampler {};

TEST(RootSignaturePlan, places_constants_then_set_tables_then_root_descriptors) {
    // The second range separates register 1 from space 2, so swapping the two would show. Its size
    // of one byte must still take a whole 32-bit value, because root constants are counted in such
    // values: 64 bytes give 16, and 1 byte rounds up to 1.
    const RenderPushConstantRange pushes[2] = {{0, 0, 0, 64, RenderShaderStageFlag::VERTEX},
                                               {1, 2, 0, 1, RenderShaderStageFlag::PIXEL}};
    // Direct3D 12 does not allow samplers and views in one descriptor table, so this single set
    // has to produce two root parameters, at indices 2 and 3.
    const RenderDescriptorRange ranges[2] = {{RenderDescriptorRangeType::TEXTURE, 4, 0, nullptr},
                                             {RenderDescriptorRangeType::SAMPLER, 1, 0, nullptr}};
    RenderDescriptorSetDesc set;
    set.descriptorRanges = ranges;
    set.descriptorRangesCount = 2;
    RenderRootDescriptorDesc root{3, 1, RenderRootDescriptorType::CONSTANT_BUFFER};
    RenderPipelineLayoutDesc desc;
    desc.pushConstantRanges = pushes;
    desc.pushConstantRangesCount = 2;
    desc.descriptorSetDescs = &set;
    desc.descriptorSetDescsCount = 1;
    desc.rootDescriptorDescs = &root;
    desc.rootDescriptorDescsCount = 1;
    desc.allowInputLayout = true;

    RootSignaturePlan plan;
    planRootSignature(desc, plan);
    // Two constants, two tables and one root descriptor make five. The assertion ends the test on
    // a mismatch, since the checks below index as far as parameters[4].
    ASSERT_EQ(plan.rootCount, 5u);
    EXPECT_EQ(plan.parameters[0].type, RootParameterType::CONSTANTS);
    EXPECT_EQ(plan.parameters[0].valueCount, 16u);  // 64 bytes
    EXPECT_EQ(plan.parameters[1].type, RootParameterType::CONSTANTS);
    EXPECT_EQ(plan.parameters[1].valueCount, 1u);  // 1 byte
    EXPECT_EQ(plan.parameters[1].shaderRegister, 1u);
    EXPECT_EQ(plan.parameters[1].space, 2u);
    EXPECT_EQ(plan.parameters[2].type, RootParameterType::DESCRIPTOR_TABLE);
    EXPECT_FALSE(plan.parameters[2].samplerTable);
    EXPECT_TRUE(plan.parameters[3].samplerTable);
    EXPECT_EQ(plan.parameters[4].type, RootParameterType::CBV);
    EXPECT_EQ(plan.parameters[4].shaderRegister, 3u);
    // These lists hold one entry per set and give the root index at which that set's table is
    // bound.
    EXPECT_EQ(plan.setViewRootIndices, std::vector<uint32_t>{2});
    EXPECT_EQ(plan.setSamplerRootIndices, std::vector<uint32_t>{3});
    ASSERT_EQ(plan.rootDescriptorRootIndicesAndTypes.size(), 1u);
    EXPECT_EQ(plan.rootDescriptorRootIndicesAndTypes[0].first, 4u);
    EXPECT_EQ(plan.rootDescriptorRootIndicesAndTypes[0].second, RenderRootDescriptorType::CONSTANT_BUFFER);
    EXPECT_EQ(plan.flags, ROOT_SIGNATURE_FLAG_ALLOW_INPUT_LAYOUT);

    // A plan is reused: a second build starts from nothing.
    planRootSignature(RenderPipelineLayoutDesc{}, plan);
    EXPECT_EQ(plan.rootCount, 0u);
    EXPECT_TRUE(plan.viewRanges.empty());
}

// Offsets add up separately for views and samplers. The constant buffers take slots 0 and 1, the
// textures 2 to 4, and the read-write texture starts at 2 + 3 = 5. The sampler range that stands
// between them in the list does not move these offsets.
TEST(RootSignaturePlan, offsets_ranges_within_their_tables_and_bakes_immutable_samplers) {
    FakeSampler a, b, c;
    const RenderSampler* immutable[3] = {&a, &b, &c};
    // The fourth range carries immutable samplers, so it becomes static samplers in the plan and
    // leaves no range in the sampler table. Only the plain sampler range before it remains there.
    const RenderDescriptorRange ranges[5] = {
        {RenderDescriptorRangeType::CONSTANT_BUFFER, 2, 0, nullptr},
        {RenderDescriptorRangeType::TEXTURE, 3, 2, nullptr},
        {RenderDescriptorRangeType::SAMPLER, 1, 0, nullptr},
        {RenderDescriptorRangeType::SAMPLER, 3, 4, immutable},
        {RenderDescriptorRangeType::READ_WRITE_TEXTURE, 1, 5, nullptr},
    };
    RenderDescriptorSetDesc sets[2];
    sets[0].descriptorRanges = ranges;
    sets[0].descriptorRangesCount = 5;
    // The flag acts on the last range alone: its declared count of 1 is replaced by the unbounded
    // count, while the texture range keeps its 3.
    sets[0].lastRangeIsBoundless = true;
    RenderPipelineLayoutDesc desc;
    desc.descriptorSetDescs = sets;
    desc.descriptorSetDescsCount = 2;  // the second set is empty
    desc.isLocal = true;

    RootSignaturePlan plan;
    planRootSignature(desc, plan);
    ASSERT_EQ(plan.viewRanges.size(), 3u);
    EXPECT_EQ(plan.viewRanges[0].kind, DescriptorRangeKind::CBV);
    EXPECT_EQ(plan.viewRanges[0].offset, 0u);
    EXPECT_EQ(plan.viewRanges[1].kind, DescriptorRangeKind::SRV);
    EXPECT_EQ(plan.viewRanges[1].offset, 2u);
    EXPECT_EQ(plan.viewRanges[1].count, 3u);
    EXPECT_EQ(plan.viewRanges[2].kind, DescriptorRangeKind::UAV);
    EXPECT_EQ(plan.viewRanges[2].offset, 5u);
    EXPECT_EQ(plan.viewRanges[2].count, UNBOUNDED_DESCRIPTOR_COUNT);
    ASSERT_EQ(plan.samplerRanges.size(), 1u);
    EXPECT_EQ(plan.samplerRanges[0].offset, 0u);

    ASSERT_EQ(plan.staticSamplers.size(), 3u);
    // A static sampler holds one register, so the range of three starting at register 4 spreads
    // over registers 4, 5 and 6, in array order.
    for (uint32_t j = 0; j < 3; ++j) {
        EXPECT_EQ(plan.staticSamplers[j].sampler, immutable[j]);
        EXPECT_EQ(plan.staticSamplers[j].shaderRegister, 4 + j);
        EXPECT_EQ(plan.staticSamplers[j].space, 0u);
    }
    // The empty set appends no table: both its indices are the count so far.
    EXPECT_EQ(plan.setViewRootIndices, (std::vector<uint32_t>{0, 2}));
    // Set 0 owns root indices 0 and 1. Set 1 gets 2 in both lists, one past the last parameter, so
    // a set index must be compared with its neighbours or the count before it is taken for a real
    // table.
    EXPECT_EQ(plan.setSamplerRootIndices, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(plan.rootCount, 2u);
    EXPECT_EQ(plan.flags, ROOT_SIGNATURE_FLAG_LOCAL);
}

// A Direct3D 12 filter is a sum of bits: 0x01 for linear mip, 0x04 for linear magnification, 0x10
// for linear minification, 0x40 for anisotropy and 0x80 for comparison. Linear throughout is
// therefore 0x15, and linear minification alone is 0x10.
TEST(SamplerState, filters_comparison_and_border_colours) {
    struct Case {
        bool anisotropy, comparison;
        RenderFilter min, mag;
        RenderMipmapMode mip;
        uint32_t filter, maxAnisotropy, comparisonFunc;
    };
    // In the first case anisotropy overrides the three NEAREST settings: 0x55 is the anisotropic
    // filter, and comparison adds 0x80 to give 0xD5.
    const Case cases[] = {
        {true, true, RenderFilter::NEAREST, RenderFilter::NEAREST, RenderMipmapMode::NEAREST, 0xD5, 8, 2},
        {false, false, RenderFilter::LINEAR, RenderFilter::LINEAR, RenderMipmapMode::LINEAR, 0x15, 1, 1},
        {false, false, RenderFilter::LINEAR, RenderFilter::NEAREST, RenderMipmapMode::NEAREST, 0x10, 1, 1},
    };
    for (const Case& c : cases) {
        RenderSamplerDesc desc;
        desc.anisotropyEnabled = c.anisotropy;
        // The limit of 8 and the LESS function are set in every case, so the cases with the
        // features off prove that both are ignored there and come out as 1.
        desc.maxAnisotropy = 8;
        desc.comparisonEnabled = c.comparison;
        desc.comparisonFunc = RenderComparisonFunction::LESS;
        desc.minFilter = c.min;
        desc.magFilter = c.mag;
        desc.mipmapMode = c.mip;
        const SamplerState state = samplerState(desc);
        EXPECT_EQ(state.filter, c.filter);
        EXPECT_EQ(state.maxAnisotropy, c.maxAnisotropy);
        EXPECT_EQ(state.comparisonFunc, c.comparisonFunc);
    }

    RenderSamplerDesc desc;
    // The cast value 9 falls back to 1, which is wrapping in Direct3D 12.
    desc.addressU = static_cast<RenderTextureAddressMode>(9);
    desc.addressV = RenderTextureAddressMode::MIRROR_ONCE;
    desc.borderColor = RenderBorderColor::OPAQUE_BLACK;
    SamplerState state = samplerState(desc);
    EXPECT_EQ(state.addressU, 1u);
    EXPECT_EQ(state.addressV, 5u);
    // Opaque and transparent black differ only in alpha, element 3, so that element tells the two
    // results apart.
    EXPECT_EQ(state.borderColor[2], 0.0f);
    EXPECT_EQ(state.borderColor[3], 1.0f);
    desc.borderColor = RenderBorderColor::UNKNOWN;
    state = samplerState(desc);
    EXPECT_EQ(state.borderColor[3], 0.0f);
    // A static sampler cannot hold a free colour, only one of a few presets, hence a separate
    // mapping from the one above.
    EXPECT_EQ(staticBorderColor(RenderBorderColor::OPAQUE_WHITE), 2u);
    EXPECT_EQ(staticBorderColor(RenderBorderColor::UNKNOWN), 0u);
    EXPECT_EQ(shaderVisibility(RenderShaderVisibility::PIXEL), 5u);
    EXPECT_EQ(shaderVisibility(RenderShaderVisibility::UNKNOWN), 0u);
}

TEST(PipelineState, topologies_blend_and_fallbacks) {
    struct TopologyCase {
        RenderPrimitiveTopology topology;
        TopologyState expected;
    };
    // Only the strips carry a cut value, which lets index 0xFFFF end one strip and start the next.
    // The fan still counts as a triangle type, 3, but its primitive topology is 0, undefined.
    const TopologyCase topologies[] = {
        {RenderPrimitiveTopology::TRIANGLE_STRIP, {3, STRIP_CUT_0xFFFF, 5}},
        {RenderPrimitiveTopology::LINE_STRIP, {2, STRIP_CUT_0xFFFF, 3}},
        {RenderPrimitiveTopology::TRIANGLE_LIST, {3, 0, 4}},
        {RenderPrimitiveTopology::TRIANGLE_FAN, {3, 0, 0}},
        {RenderPrimitiveTopology::UNKNOWN, {0, 0, 0}},
    };
    for (const TopologyCase& c : topologies) {
        const TopologyState state = topologyState(c.topology);
        EXPECT_EQ(state.topologyType, c.expected.topologyType) << uint32_t(c.topology);
        EXPECT_EQ(state.stripCut, c.expected.stripCut) << uint32_t(c.topology);
        EXPECT_EQ(state.topology, c.expected.topology) << uint32_t(c.topology);
    }

    // Direct3D 12 numbers its blend factors with a gap between 11 and 14, so the mapping cannot be
    // a fixed offset from another enum.
    EXPECT_EQ(blendFactor(RenderBlend::SRC_ALPHA_SAT), 11u);
    EXPECT_EQ(blendFactor(RenderBlend::BLEND_FACTOR), 14u);
    EXPECT_EQ(blendFactor(RenderBlend::INV_SRC1_ALPHA), 19u);
    EXPECT_EQ(blendFactor(RenderBlend::UNKNOWN), 1u);
    EXPECT_EQ(blendOperation(static_cast<RenderBlendOperation>(6)), 1u);
    // CLEAR and UNKNOWN both give 0, so the result does not tell them apart.
    EXPECT_EQ(logicOperation(RenderLogicOperation::CLEAR), 0u);
    EXPECT_EQ(logicOperation(RenderLogicOperation::OR_INVERTED), 15u);
    EXPECT_EQ(logicOperation(RenderLogicOperation::UNKNOWN), 0u);
    EXPECT_EQ(stencilOperation(RenderStencilOp::DECREMENT_AND_WRAP), 8u);
    EXPECT_EQ(stencilOperation(RenderStencilOp::UNKNOWN), 1u);
    EXPECT_EQ(comparisonFunction(static_cast<RenderComparisonFunction>(9)), 1u);
    EXPECT_EQ(cullMode(RenderCullMode::BACK), 3u);
    // Unlike the mappings above, an unknown cull mode yields an empty optional instead of a
    // default, and the caller has to handle it.
    EXPECT_FALSE(cullMode(RenderCullMode::UNKNOWN).has_value());
    EXPECT_FALSE(independentBlend(1));
    EXPECT_TRUE(independentBlend(2));
    EXPECT_EQ(depthStencilViewFormat(19), 20u);  // R32G8X24_TYPELESS writes as D32_FLOAT_S8X24_UINT
    EXPECT_EQ(depthStencilViewFormat(40), 40u);

    const RenderInputSlot slots[2] = {{0, 12, RenderInputSlotClassification::PER_VERTEX_DATA},
                                      {1, 16, RenderInputSlotClassification::PER_INSTANCE_DATA}};
    // The lookup goes by the slot's own index. Per-instance data advances once per instance, while
    // per-vertex data must have a step rate of 0.
    EXPECT_EQ(inputStep(slots, 2, 1).classification, 1u);
    EXPECT_EQ(inputStep(slots, 2, 1).stepRate, 1u);
    EXPECT_EQ(inputStep(slots, 2, 0).classification, 0u);
    EXPECT_EQ(inputStep(slots, 2, 7).stepRate, 0u);  // no such slot: per-vertex
}

TEST(ShaderBindingTable, strides_group_offsets_and_table_size) {
    // The strides fit a 32-byte shader identifier followed by 8 bytes per item, rounded up to 64:
    // three items need 56 and get 64, five need 72 and get 128.
    EXPECT_EQ(shaderRecordStride(3), 64u);
    EXPECT_EQ(shaderRecordStride(5), 128u);
    EXPECT_EQ(shaderRecordStride(0), 64u);

    const uint32_t programs[3] = {0, 1, 2};
    RenderShaderBindingGroups groups;
    groups.rayGen = {programs, 1};
    groups.miss = {programs, 2};
    groups.hitGroup = {programs, 3};
    // Groups are laid end to end: one ray generation record ends at 64, two miss records end at
    // 192, and three hit group records end at 384.
    const RenderShaderBindingGroupsInfo layout = shaderBindingGroupsLayout(groups, 64);
    EXPECT_EQ(layout.rayGen.offset, 0u);
    EXPECT_EQ(layout.miss.offset, 64u);
    EXPECT_EQ(layout.hitGroup.offset, 192u);
    EXPECT_EQ(layout.rayGen.size, 64u);
    EXPECT_EQ(layout.miss.size, 128u);
    EXPECT_EQ(layout.hitGroup.size, 192u);
    EXPECT_EQ(layout.hitGroup.stride, 64u);
    // A group without programs is all zeros; it does not take the running offset of 384.
    EXPECT_EQ(layout.callable.offset, 0u);
    EXPECT_EQ(layout.callable.size, 0u);
    EXPECT_EQ(layout.callable.stride, 0u);
    EXPECT_EQ(shaderBindingTableSize(layout), 512u);  // 384 bytes of records

    EXPECT_EQ(alignUp(1000, RAYTRACING_SIZE_ALIGNMENT), 1024u);
    EXPECT_EQ(alignUp(1024, RAYTRACING_SIZE_ALIGNMENT), 1024u);
    // The second argument fills the top 8 bits and the first keeps only its low 24, so the 0x12 is
    // dropped and cannot spill into its neighbour.
    EXPECT_EQ(packInstanceWord(0x12345678, 0xAB), 0xAB345678u);

    RenderRaytracingPipelineLibrarySymbol symbol;
    symbol.importName = "closest";
    // The import name serves only until an export name is set, which then takes precedence.
    EXPECT_STREQ(programName(symbol), "closest");
    symbol.exportName = "hit";
    EXPECT_STREQ(programName(symbol), "hit");
}

}  // namespace
}  // namespace brell::d3d12rules
