/*
 * Checks the plain vocabulary of the render interface without a GPU: format sizes, the two
 * description builders and the defaults of a texture view. The builder tests follow the same order
 * of calls, begin(), additions, end(), and read the description only after that. Most of their
 * weight lies on pointer lifetime, because a description points into storage that the builder owns
 * and that moves while it grows.
 */
#include <gtest/gtest.h>

#include "brell/render_interface.h"

namespace brell {
namespace {

TEST(RenderFormatSize, gives_bytes_per_texel_or_block_and_one_outside_the_formats) {
    // Formats are kept as raw numbers so that values outside the enum can stand in the same table.
    // For block formats the size is that of a 4x4 block, so BC1 with 64 bits per block gives 8 and
    // BC7 with 128 bits gives 16.
    const struct {
        uint32_t format;
        uint32_t size;
    } cases[] = {
        {0, 1},   // UNKNOWN
        {75, 1},  // past the last format
        {1000, 1},
        {static_cast<uint32_t>(RenderFormat::R32G32B32A32_FLOAT), 16},
        {static_cast<uint32_t>(RenderFormat::R32G32B32_SINT), 12},
        {static_cast<uint32_t>(RenderFormat::R16G16B16A16_UNORM), 8},
        {static_cast<uint32_t>(RenderFormat::R32G32_SINT), 8},
        {static_cast<uint32_t>(RenderFormat::D32_FLOAT_S8X24_UINT), 8},
        {static_cast<uint32_t>(RenderFormat::D32_FLOAT), 4},
        {static_cast<uint32_t>(RenderFormat::R32_SINT), 4},
        {static_cast<uint32_t>(RenderFormat::R8G8_UNORM), 2},
        {static_cast<uint32_t>(RenderFormat::R16_SINT), 2},
        {static_cast<uint32_t>(RenderFormat::R8_SINT), 1},
        {static_cast<uint32_t>(RenderFormat::BC1_UNORM), 8},
        {static_cast<uint32_t>(RenderFormat::BC4_SNORM), 8},
        {static_cast<uint32_t>(RenderFormat::BC2_TYPELESS), 16},
        {static_cast<uint32_t>(RenderFormat::BC5_TYPELESS), 16},
        {static_cast<uint32_t>(RenderFormat::BC6H_TYPELESS), 16},
        {static_cast<uint32_t>(RenderFormat::BC7_TYPELESS), 16},
        {static_cast<uint32_t>(RenderFormat::BC7_UNORM_SRGB), 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RenderFormatSize(static_cast<RenderFormat>(c.format)), c.size) << "format " << c.format;
    }
}

TEST(DescriptorSetBuilder, ranges_get_consecutive_offsets_and_end_points_the_description_at_them) {
    DescriptorSetBuilder builder;
    builder.begin();
    // Each add call returns the offset of its range, which is the sum of the counts before it: the
    // constant buffer takes slot 0, the four textures take 1 to 4, and the sampler lands on 5.
    EXPECT_EQ(builder.addConstantBuffer(0), 0u);
    EXPECT_EQ(builder.addTexture(1, 4), 1u);
    EXPECT_EQ(builder.addSampler(2), 5u);
    builder.end(true, 256);

    const RenderDescriptorSetDesc& desc = builder.description();
    ASSERT_EQ(desc.descriptorRangesCount, 3u);
    EXPECT_EQ(desc.descriptorRanges[0].type, RenderDescriptorRangeType::CONSTANT_BUFFER);
    EXPECT_EQ(desc.descriptorRanges[1].type, RenderDescriptorRangeType::TEXTURE);
    EXPECT_EQ(desc.descriptorRanges[1].count, 4u);
    // Binding and offset are separate things: the caller picks the binding, the builder computes
    // the offset.
    EXPECT_EQ(desc.descriptorRanges[1].binding, 1u);
    EXPECT_EQ(desc.descriptorRanges[2].type, RenderDescriptorRangeType::SAMPLER);
    EXPECT_TRUE(desc.lastRangeIsBoundless);
    EXPECT_EQ(desc.boundlessRangeSize, 256u);

    builder.begin();
    EXPECT_EQ(builder.addStructuredBuffer(3), 0u) << "begin starts the offsets again";
}

// Stand-ins for sampler objects: the builders only copy their addresses.
class FakeSampler : public RenderSampler {};

TEST(DescriptorSetBuilder, immutable_samplers_are_copied_so_the_callers_array_may_go) {
    FakeSampler first, second;
    DescriptorSetBuilder builder;
    builder.begin();
    {
        // This array dies at the closing brace, so the checks below can pass only if the builder
        // copied the addresses out of it.
        const RenderSampler* samplers[] = {&first, &second};
        builder.addImmutableSampler(4, samplers, 2);
    }
    // Fifty more additions make the builder's storage grow, which would leave the first range
    // dangling if it pointed into a buffer that had since been moved.
    for (int i = 0; i < 50; i++) {
        const RenderSampler* more[] = {&second};
        builder.addImmutableSampler(5 + i, more, 1);
    }
    builder.end();
    // The first range is the one at risk, having been added before all the growth.
    const RenderDescriptorRange& range = builder.description().descriptorRanges[0];
    EXPECT_EQ(range.type, RenderDescriptorRangeType::SAMPLER);
    ASSERT_NE(range.immutableSampler, nullptr);
    EXPECT_EQ(range.immutableSampler[0], &first);
    EXPECT_EQ(range.immutableSampler[1], &second);
}

TEST(PipelineLayoutBuilder, sets_point_at_valid_copies_after_many_additions) {
    FakeSampler sampler;
    PipelineLayoutBuilder layout;
    layout.begin(false, true);
    layout.addPushConstant(0, 0, 64, RenderShaderStageFlag::VERTEX | RenderShaderStageFlag::PIXEL);
    for (uint32_t set = 0; set < 100; set++) {
        // Each set's builder dies before end(), so only the layout's own copies can stay valid.
        DescriptorSetBuilder builder;
        builder.begin();
        builder.addConstantBuffer(0);
        // The count differs from set to set, so the loop at the end can tell whether each copy
        // kept its own data: set 0 has 1 texture, set 99 has 100.
        builder.addTexture(1, set + 1);
        const RenderSampler* samplers[] = {&sampler};
        builder.addImmutableSampler(2, samplers, 1);
        builder.end();
        // The returned value is the index of the set in the layout, counted from 0 in order of
        // addition.
        EXPECT_EQ(layout.addDescriptorSet(builder), set);
    }
    layout.addRootDescriptor(3, 0, RenderRootDescriptorType::CONSTANT_BUFFER);
    layout.end();

    const RenderPipelineLayoutDesc& desc = layout.description();
    EXPECT_FALSE(desc.isLocal);
    EXPECT_TRUE(desc.allowInputLayout);
    ASSERT_EQ(desc.pushConstantRangesCount, 1u);
    EXPECT_EQ(desc.pushConstantRanges[0].size, 64u);
    ASSERT_EQ(desc.rootDescriptorDescsCount, 1u);
    EXPECT_EQ(desc.rootDescriptorDescs[0].shaderRegister, 3u);
    ASSERT_EQ(desc.descriptorSetDescsCount, 100u);
    // Follows both levels of pointers, from the layout to its sets and from each set to its ranges
    // and samplers, since either could break when storage moves.
    for (uint32_t set = 0; set < 100; set++) {
        const RenderDescriptorSetDesc& setDesc = desc.descriptorSetDescs[set];
        ASSERT_EQ(setDesc.descriptorRangesCount, 3u);
        EXPECT_EQ(setDesc.descriptorRanges[0].type, RenderDescriptorRangeType::CONSTANT_BUFFER);
        EXPECT_EQ(setDesc.descriptorRanges[1].count, set + 1);
        ASSERT_NE(setDesc.descriptorRanges[2].immutableSampler, nullptr);
        EXPECT_EQ(setDesc.descriptorRanges[2].immutableSampler[0], &sampler);
    }
}

// An empty vector may return a non-null data pointer, so the builder has to turn an empty list
// into null on its own.
TEST(PipelineLayoutBuilder, empty_lists_give_null_pointers) {
    PipelineLayoutBuilder layout;
    layout.begin(true);
    layout.end();
    const RenderPipelineLayoutDesc& desc = layout.description();
    EXPECT_TRUE(desc.isLocal);
    EXPECT_EQ(desc.pushConstantRanges, nullptr);
    EXPECT_EQ(desc.descriptorSetDescs, nullptr);
    EXPECT_EQ(desc.rootDescriptorDescs, nullptr);
    EXPECT_EQ(desc.descriptorSetDescsCount, 0u);
}

TEST(RenderTextureViewDesc, a_default_view_covers_every_remaining_level_and_layer) {
    const RenderTextureViewDesc desc;
    // All bits set is the value Vulkan itself uses for the remaining levels and layers, so the
    // view needs no knowledge of the texture's size.
    EXPECT_EQ(desc.mipLevels, 0xFFFFFFFFu);
    EXPECT_EQ(desc.arraySize, 0xFFFFFFFFu);
    EXPECT_EQ(desc.mipSlice, 0u);
    EXPECT_EQ(desc.arrayIndex, 0u);
    EXPECT_EQ(desc.componentMapping.r, RenderSwizzle::IDENTITY);
}

}  // namespace
}  // namespace brell
