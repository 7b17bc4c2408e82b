/*
 * Checks what ShaderLibrary and the descriptor sets create by building them on a recording device
 * and reading the stored descriptions back. The library tests run the common set-up first and the
 * multisampling set-up after it, then downcast the pipelines, layouts and samplers held in the
 * library's pairs to their recording types. The descriptor-set tests look at index members, which
 * are positions in the set's range array, and at the binding, type and count found at those
 * positions. A set given a null device has only its description, while one given a device also has
 * a live descriptor set.
 */
#include <gtest/gtest.h>

#include "testsupport/recording_device.h"
#include "zorv/descriptor_sets.h"
#include "zorv/shader_constants.h"
#include "zorv/shader_library.h"

// The shader library and the descriptor sets on the recording device: which pairs exist after
// each set-up, the formats and sample counts they are made for, and the sets' layouts.

namespace Zorv {
namespace {

using testsupport::RecordingDevice;
using testsupport::RecordingPipeline;
using testsupport::RecordingPipelineLayout;
using Range = brell::RenderDescriptorRangeType;

// The cast is unchecked, so the pair must come from the recording device. The pipeline is
// dereferenced too, so a pair that a set-up may leave empty has to be tested for null first, as
// the tests do for resolve.
const RecordingPipeline& recorded(const OwnedPipelinePair& pair) {
    return static_cast<const RecordingPipeline&>(*pair.pipeline);
}

brell::RenderMultisampling samples(uint32_t count) {
    brell::RenderMultisampling multisampling;
    multisampling.sampleCount = count;
    return multisampling;
}

// GoogleTest builds a new fixture for each test, so no recorded object carries over. Each library
// is a local of the test body and is destroyed before these members, which means the device
// outlives the pipelines made on it.
class ShaderLibraryTest : public ::testing::Test {
protected:
    testsupport::SpirvRenderInterface renderInterface;
    RecordingDevice device;
};

TEST_F(ShaderLibraryTest, one_sample_makes_no_resolve_and_no_multisampled_pass) {
    ShaderLibrary library(false, false);
    library.setupCommonShaders(&renderInterface, &device);
    library.setupMultisamplingShaders(&renderInterface, &device, samples(1));

    EXPECT_EQ(library.resolve.pipeline, nullptr);
    // The index is a sum: the copy direction plus multisampledSource selects the variant that
    // reads a multisampled source. The plain directions are separate entries, and entries 0 and 1
    // must exist even at one sample.
    EXPECT_EQ(library.renderTargetCopy[ShaderLibrary::copyColorToDepth + ShaderLibrary::multisampledSource].pipeline,
              nullptr);
    EXPECT_EQ(library.renderTargetCopy[ShaderLibrary::copyDepthToColor + ShaderLibrary::multisampledSource].pipeline,
              nullptr);
    // A missing multisampled pass shows as a null pipeline beside a valid layout, so the layout
    // alone does not tell whether the pass can be used.
    for (const OwnedPipelinePair* effect : {&library.crackFillMS, &library.depthOfFieldMS, &library.motionBlurMS}) {
        EXPECT_EQ(effect->pipeline, nullptr);
        EXPECT_NE(effect->layout, nullptr);  // made by the common set-up, same shape as the single-sampled one
    }
    // Everything else exists, the vertex test in both forms.
    for (const OwnedPipelinePair* pair :
         {&library.bicubic, &library.boxFilter, &library.compose, &library.rasterCompose, &library.changesCountClear,
          &library.changesDraw[0], &library.changesDraw[1], &library.changesDetect, &library.changesDecode,
          &library.reinterpret, &library.readback[0], &library.readback[1], &library.readback[2],
          &library.textureFilter, &library.histogramAverage, &library.histogramClear, &library.histogramSet,
          &library.idle, &library.luminanceHistogram, &library.raytracingPost, &library.rspModify,
          &library.rspProcess, &library.rspSmoothNormal, &library.vertexTestZ, &library.vertexTestZMS,
          &library.rspWorld, &library.renderTargetCopy[0], &library.renderTargetCopy[1], &library.textureDecode,
          &library.textureCopy, &library.crackFill, &library.depthOfField, &library.motionBlur,
          &library.videoInterfaceLinear, &library.videoInterfaceNearest, &library.videoInterfaceAlt}) {
        EXPECT_NE(pair->pipeline, nullptr);
        EXPECT_NE(pair->layout, nullptr);
    }
    // changesDraw belongs to the multisampling set-up although it has no MS twin: it is made at
    // whatever sample count the description gives, here one.
    EXPECT_EQ(recorded(library.changesDraw[0]).sampleCount, 1u);
}

TEST_F(ShaderLibraryTest, multisampled_pairs_follow_the_description_and_stay_when_it_drops_to_one_sample) {
    ShaderLibrary library(true, false);
    library.setupCommonShaders(&renderInterface, &device);
    brell::RenderMultisampling four = samples(4);
    four.sampleLocationsEnabled = false;
    library.setupMultisamplingShaders(&renderInterface, &device, four);

    ASSERT_NE(library.resolve.pipeline, nullptr);
    // The resolve pass reads the multisampled target but draws into a single-sampled one, so its
    // own pipeline stays at one sample while the description asks for four.
    EXPECT_EQ(recorded(library.resolve).sampleCount, 1u);
    const auto& msToDepth = library.renderTargetCopy[ShaderLibrary::copyColorToDepth + ShaderLibrary::multisampledSource];
    ASSERT_NE(msToDepth.pipeline, nullptr);
    EXPECT_EQ(recorded(msToDepth).sampleCount, 4u);
    EXPECT_EQ(recorded(msToDepth).depthFormat, brell::RenderFormat::D32_FLOAT);
    // Without the multisampledSource offset, the copy in the same direction keeps one sample under
    // a four-sample description.
    EXPECT_EQ(recorded(library.renderTargetCopy[ShaderLibrary::copyColorToDepth]).sampleCount, 1u);
    EXPECT_EQ(recorded(library.crackFillMS).sampleCount, 4u);
    EXPECT_EQ(recorded(library.changesDraw[ShaderLibrary::changesDrawDepth]).sampleCount, 4u);
    EXPECT_EQ(recorded(library.changesDraw[ShaderLibrary::changesDrawDepth]).depthFormat,
              brell::RenderFormat::D32_FLOAT);

    // High-precision colour everywhere a render target is drawn; the video output and compose keep theirs.
    for (const OwnedPipelinePair* pair : {&library.changesDraw[0], &library.textureCopy, &library.resolve,
                                          &library.crackFillMS, &library.motionBlur, &library.rasterCompose,
                                          &library.renderTargetCopy[1], &library.raytracingPost}) {
        EXPECT_EQ(recorded(*pair).colorFormat, brell::RenderFormat::R16G16B16A16_UNORM);
    }
    EXPECT_EQ(recorded(library.videoInterfaceLinear).colorFormat, brell::RenderFormat::B8G8R8A8_UNORM);
    EXPECT_EQ(recorded(library.videoInterfaceAlt).colorFormat, brell::RenderFormat::B8G8R8A8_UNORM);
    EXPECT_EQ(recorded(library.compose).colorFormat, brell::RenderFormat::R32G32B32A32_FLOAT);

    // The set-up can be called again on the same library, here with 4, 1 and then 8 samples. The
    // one-sample call remakes changesDraw at one sample but leaves the resolve pipeline as the
    // same object, which the pointer comparison shows. The eight-sample call then replaces the
    // four-sample crackFillMS.
    const brell::RenderPipeline* fourSampleResolve = library.resolve.pipeline.get();
    library.setupMultisamplingShaders(&renderInterface, &device, samples(1));
    EXPECT_EQ(library.resolve.pipeline.get(), fourSampleResolve);
    EXPECT_EQ(recorded(library.changesDraw[0]).sampleCount, 1u);
    library.setupMultisamplingShaders(&renderInterface, &device, samples(8));
    EXPECT_EQ(recorded(library.crackFillMS).sampleCount, 8u);
}

TEST_F(ShaderLibraryTest, layouts_carry_the_push_sizes_of_the_records_and_the_samplers_their_modes) {
    ShaderLibrary library(false, true);
    library.setupCommonShaders(&renderInterface, &device);
    library.setupMultisamplingShaders(&renderInterface, &device, samples(4));
    // Gives the byte size of the first push-constant range, or 0 for a layout without ranges, as
    // idle and rasterCompose have. Comparing it with sizeof catches a record that changed size
    // while its layout did not.
    const auto push = [](const OwnedPipelinePair& pair) {
        const auto& layout = static_cast<const RecordingPipelineLayout&>(*pair.layout);
        return layout.pushConstantRanges.empty() ? 0u : layout.pushConstantRanges[0].size;
    };
    EXPECT_EQ(push(library.changesDetect), sizeof(FbCommonCB));
    EXPECT_EQ(push(library.reinterpret), sizeof(FbReinterpretCB));
    EXPECT_EQ(push(library.textureDecode), sizeof(TextureDecodeCB));
    EXPECT_EQ(push(library.motionBlurMS), sizeof(MotionBlurCB));
    EXPECT_EQ(push(library.vertexTestZ), sizeof(RSPVertexTestZCB));
    EXPECT_EQ(push(library.videoInterfaceNearest), sizeof(VideoInterfaceCB));
    EXPECT_EQ(push(library.idle), 0u);
    EXPECT_EQ(push(library.rasterCompose), 0u);
    EXPECT_EQ(static_cast<const RecordingPipelineLayout&>(*library.rasterCompose.layout).descriptorSets.size(), 4u);

    // Sampler names give the U mode first and the V mode second, so mirrorClamp mirrors along U
    // and clamps along V. Anisotropy is expected on the linear sampler and not on the nearest one.
    const auto& border = static_cast<const testsupport::RecordingSampler&>(
                             *library.linearSamplers.get(SamplerSet::borderBorder))
                             .desc;
    EXPECT_EQ(border.addressU, brell::RenderTextureAddressMode::BORDER);
    EXPECT_TRUE(border.anisotropyEnabled);
    const auto& mirrorClamp = static_cast<const testsupport::RecordingSampler&>(
                                  *library.nearestSamplers.get(SamplerSet::mirrorClamp))
                                  .desc;
    EXPECT_EQ(mirrorClamp.addressU, brell::RenderTextureAddressMode::MIRROR);
    EXPECT_EQ(mirrorClamp.addressV, brell::RenderTextureAddressMode::CLAMP);
    EXPECT_EQ(mirrorClamp.minFilter, brell::RenderFilter::NEAREST);
    EXPECT_FALSE(mirrorClamp.anisotropyEnabled);
    EXPECT_FLOAT_EQ(mirrorClamp.mipLODBias, -0.25f);
}

TEST_F(ShaderLibraryTest, the_common_set_without_ray_tracing_leaves_out_binding_26) {
    ShaderLibrary library(false, false);
    library.setupCommonShaders(&renderInterface, &device);
    // The second argument decides whether the acceleration structure gets a range; the null device
    // limits both sets to their descriptions.
    const FramebufferRendererDescriptorCommonSet without(library, false, nullptr);
    const FramebufferRendererDescriptorCommonSet with(library, true, nullptr);
    EXPECT_EQ(without.descriptorSet, nullptr);
    // An index of 0 marks the range as left out. Since indices are positions and not binding
    // numbers, every range after it moves down by one: the first scene buffer is at RtParams + 1
    // here and at RtParams + 2 with ray tracing. Code must therefore use the set's own members and
    // not fixed positions.
    EXPECT_EQ(without.accelerationStructure, 0u);
    EXPECT_EQ(without.sceneByteAddressBuffers[0], without.RtParams + 1);
    EXPECT_EQ(with.sceneByteAddressBuffers[0], with.RtParams + 2);
    EXPECT_EQ(with.accelerationStructure, with.RtParams + 1);
    EXPECT_EQ(without.description().descriptorRangesCount + 1, with.description().descriptorRangesCount);
    for (uint32_t i = 0; i < without.description().descriptorRangesCount; i++) {
        EXPECT_NE(without.description().descriptorRanges[i].binding, 26u);
    }
    // The ninth nearest sampler is the clamp/clamp one at binding 24. Its range refers to the
    // library's own sampler object, so the library has to outlive the set's description.
    const brell::RenderDescriptorRange& sampler = without.description().descriptorRanges[without.nearestSamplers[8]];
    EXPECT_EQ(sampler.binding, 24u);
    EXPECT_EQ(sampler.immutableSampler[0], library.nearestSamplers.get(SamplerSet::clampClamp));
    EXPECT_EQ(without.lastTexture, without.description().descriptorRangesCount - 1);
}

TEST_F(ShaderLibraryTest, texture_sets_declare_8192_boundless_or_a_fixed_32_and_live_sets_exist_with_a_device) {
    // The boundless range declares 8192 as its upper limit, while boundlessRangeSize carries the
    // size asked for, here 0. The two numbers are independent.
    const FramebufferRendererDescriptorTextureSet layoutOnly(nullptr, 0);
    ASSERT_EQ(layoutOnly.description().descriptorRangesCount, 1u);
    EXPECT_EQ(layoutOnly.description().descriptorRanges[0].count, 8192u);
    EXPECT_TRUE(layoutOnly.description().lastRangeIsBoundless);
    EXPECT_EQ(layoutOnly.description().boundlessRangeSize, 0u);
    EXPECT_EQ(layoutOnly.descriptorSet, nullptr);

    // Passing false as the third argument replaces the boundless range with one of
    // fixedTextureSetSize entries, whatever size was asked for in the second.
    const FramebufferRendererDescriptorTextureSet fixed(&device, 0, false);
    EXPECT_EQ(fixed.description().descriptorRanges[0].count, fixedTextureSetSize);
    EXPECT_FALSE(fixed.description().lastRangeIsBoundless);
    EXPECT_NE(fixed.descriptorSet, nullptr);

    const RSPProcessDescriptorSet process(&device);
    // The member is first used as a position in the range array, and only the range found there
    // gives the shader binding, 13. Comparing the member itself with 13 would mix up the two
    // numberings.
    EXPECT_EQ(process.description().descriptorRanges[process.rspViewportVector].binding, 13u);
    EXPECT_EQ(process.description().descriptorRanges[process.rspViewportVector].type, Range::STRUCTURED_BUFFER);
    EXPECT_EQ(process.description().descriptorRanges[process.dstCol].binding, 21u);
    EXPECT_EQ(process.description().descriptorRanges[process.dstCol].type, Range::READ_WRITE_STRUCTURED_BUFFER);
    EXPECT_NE(process.descriptorSet, nullptr);
}

}  // namespace
}  // namespace Zorv
