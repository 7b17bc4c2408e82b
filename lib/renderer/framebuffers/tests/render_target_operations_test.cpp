#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "recording_passes.h"
#include "zorv/byte_swap.h"
#include "zorv/framebuffer_change_pool.h"
#include "zorv/framebuffer_descriptor_sets.h"
#include "zorv/rdram.h"
#include "zorv/rdram_storage.h"
#include "zorv/render_target_manager.h"

// What the render targets' drawing operations and the framebuffers' byte moves record and write,
// on the recording device with stand-in pipelines.

namespace Zorv {
namespace {

using testsupport::Command;

// Distinct recording pipelines standing for the shader library's.
struct StandInPipelines {
    // Each pair gets a pipeline object of its own, so the address in a setPipeline command tells
    // which one was chosen. The resolve pipeline is made whichever way hardwareResolve is set.
    explicit StandInPipelines(testsupport::RecordingDevice& device, bool hardwareResolve = false) {
        const auto make = [&](PipelinePair& pair) {
            pipelines.push_back(device.createGraphicsPipeline({}));
            pair.pipeline = pipelines.back().get();
        };
        for (PipelinePair& pair : record.renderTargetCopy) make(pair);
        for (PipelinePair& pair : record.changesDraw) make(pair);
        make(record.resolve);
        make(record.boxFilter);
        record.usesHardwareResolve = hardwareResolve;
    }
    // Owns the pipelines that record points to by plain pointer, so an instance must outlive the
    // operations and comparisons that use its record.
    std::vector<std::unique_ptr<brell::RenderPipeline>> pipelines;
    FramebufferPipelines record;
};

brell::RenderMultisampling samples(uint32_t count) {
    brell::RenderMultisampling multisampling;
    multisampling.sampleCount = count;
    return multisampling;
}

// The pipeline depends on the kind of the destination and the sample count of the source. Depth is
// first drawn from a colour target with four samples, then colour from a depth target with one,
// which exercises two different entries.
TEST(RenderTargetOperations, copies_pick_the_pair_by_direction_and_source_samples_and_keep_the_source_set) {
    testing::RecordingGpu gpu;
    const StandInPipelines stand(gpu.device);
    RenderTarget depth(1, renderTargetUsageDepth, {}, false);
    depth.resize(&gpu.worker, 64, 64);
    RenderTarget colour(2, renderTargetUsageColor, samples(4), false);
    colour.resize(&gpu.worker, 64, 64);

    depth.copyFromTarget(&gpu.worker, colour, 8, 4, 16, 12, stand.record);
    colour.copyFromTarget(&gpu.worker, depth, 0, 0, 64, 64, stand.record);
    const auto pipelines = gpu.list().commandsOf(Command::setPipeline);
    ASSERT_EQ(pipelines.size(), 2u);
    EXPECT_EQ(pipelines[0]->pipeline, stand.record.renderTargetCopy[2].pipeline);  // colour to depth, multisampled
    EXPECT_EQ(pipelines[1]->pipeline, stand.record.renderTargetCopy[1].pipeline);  // depth to colour
    const auto scissors = gpu.list().commandsOf(Command::setScissors);
    EXPECT_EQ(scissors[0]->rects.at(0).right, 24);
    EXPECT_EQ(scissors[0]->rects.at(0).bottom, 16);
    EXPECT_NE(depth.dummyColorTexture, nullptr);
    EXPECT_TRUE(depth.dirty);
    ASSERT_NE(colour.copySourceSet, nullptr);
    EXPECT_EQ(gpu.list().commandsOf(Command::setGraphicsPushConstants)[0]->pushConstantsAs<uint32_t>(), 0u);

    // A source made anew drops its set; the next copy binds one over the new texture.
    colour.resize(&gpu.worker, 128, 64);
    EXPECT_EQ(colour.copySourceSet, nullptr);
    depth.copyFromTarget(&gpu.worker, colour, 0, 0, 8, 8, stand.record);
    ASSERT_NE(colour.copySourceSet, nullptr);
    const auto& set = static_cast<const testsupport::RecordingDescriptorSet&>(*colour.copySourceSet->descriptorSet);
    EXPECT_EQ(set.descriptor(colour.copySourceSet->gInput).texture, colour.mainTexture.get());
}

// A framebuffer drawn as depth and now drawn as colour: its modified region (quarter pixels of the
// targets) is copied over in whole pixels; one marked without an area copies nothing.
TEST(RenderTargetOperations, a_copy_from_the_other_kind_covers_the_modified_region_in_whole_pixels) {
    testing::RecordingGpu gpu;
    const StandInPipelines stand(gpu.device);
    RenderTargetManager targets;
    Framebuffer framebuffer;
    framebuffer.addressStart = 0x100000;
    framebuffer.width = 64;
    framebuffer.siz = 2;
    framebuffer.lastWriteType = writeTypeDepth;
    // Left and top round down while right and bottom round up, so pixels touched in part are
    // included. In quarters the edges are 32, 18, 97 and 64, or 8, 4.5, 24.25 and 16 pixels, which
    // become 8, 4, 25 and 16.
    framebuffer.modifiedRegion = FixedRect(8 * 4, 4 * 4 + 2, 24 * 4 + 1, 16 * 4);
    targets.get({0x100000, 64, 2, renderTargetUsageDepth}).resize(&gpu.worker, 64, 64);
    RenderTarget& colour = targets.get({0x100000, 64, 2, renderTargetUsageColor});
    colour.resize(&gpu.worker, 64, 64);

    EXPECT_TRUE(copyFromOtherKind(&gpu.worker, targets, framebuffer, colour, writeTypeColor, stand.record));
    const auto scissors = gpu.list().commandsOf(Command::setScissors);
    ASSERT_EQ(scissors.size(), 1u);
    const brell::RenderRect& copied = scissors[0]->rects.at(0);
    EXPECT_EQ((std::array<int32_t, 4>{copied.left, copied.top, copied.right, copied.bottom}),
              (std::array<int32_t, 4>{8, 4, 25, 16}));
    EXPECT_EQ(framebuffer.lastWriteType, writeTypeNone);
    EXPECT_TRUE(framebuffer.modifiedRegion.isNull());

    // Marked as depth with no area: nothing to draw.
    framebuffer.lastWriteType = writeTypeDepth;
    // The result is true again although nothing is recorded, so it does not tell whether a draw
    // took place.
    EXPECT_TRUE(copyFromOtherKind(&gpu.worker, targets, framebuffer, colour, writeTypeColor, stand.record));
    EXPECT_EQ(gpu.list().commandsOf(Command::setScissors).size(), 1u);
    EXPECT_EQ(gpu.list().commandsOf(Command::drawInstanced).size(), 1u);
}

// A resolve needs both several samples and the dirty flag. The first target is dirty with one
// sample, the second has four but is not yet marked, so neither may record a command.
TEST(RenderTargetOperations, resolve_runs_only_for_a_dirty_multisampled_target_on_the_chosen_path) {
    testing::RecordingGpu gpu;
    const StandInPipelines shaderPath(gpu.device);
    const StandInPipelines hardwarePath(gpu.device, true);
    RenderTarget single(1, renderTargetUsageColor, {}, false);
    single.resize(&gpu.worker, 32, 32);
    single.markDirty();
    single.resolveTarget(&gpu.worker, shaderPath.record);
    RenderTarget multi(2, renderTargetUsageColor, samples(4), false);
    multi.resize(&gpu.worker, 32, 32);
    multi.resolveTarget(&gpu.worker, shaderPath.record);  // not dirty
    EXPECT_TRUE(gpu.list().commands().empty());

    multi.markDirty();
    // The shader path draws three vertices into the resolved framebuffer and clears the flag. The
    // target must be marked again before the hardware path below has anything to do.
    multi.resolveTarget(&gpu.worker, shaderPath.record);
    EXPECT_FALSE(multi.dirty);
    EXPECT_EQ(gpu.list().commandsOf(Command::setPipeline).at(0)->pipeline, shaderPath.record.resolve.pipeline);
    EXPECT_EQ(gpu.list().commandsOf(Command::setFramebuffer).at(0)->framebuffer, multi.resolvedFramebuffer.get());
    EXPECT_EQ(gpu.list().commandsOf(Command::drawInstanced).at(0)->counts[0], 3u);
    const auto copy = gpu.list().commandsOf(Command::setGraphicsPushConstants).at(0)->pushConstantsAs<TextureCopyCB>();
    EXPECT_EQ(copy.uvScale[0], 32.0f);

    multi.markDirty();
    multi.resolveTarget(&gpu.worker, hardwarePath.record);
    const auto resolves = gpu.list().commandsOf(Command::resolveTexture);
    ASSERT_EQ(resolves.size(), 1u);
    EXPECT_EQ(resolves[0]->destinationTexture, multi.resolvedTexture.get());

    // Into a single-sampled target over the smaller extent, taking the source's scales.
    RenderTarget interpolation(3, renderTargetUsageColor, {}, false);
    // Only the area both targets have is resolved: min(16, 32) = 16 wide and min(64, 32) = 32
    // high. A larger rectangle would reach outside one of them.
    interpolation.resize(&gpu.worker, 16, 64);
    multi.resolutionScale = {2.0f, 3.0f, 0.0f, 0.0f};
    multi.misalignX = 1;
    interpolation.resolveFromTarget(&gpu.worker, multi, hardwarePath.record);
    const auto regions = gpu.list().commandsOf(Command::resolveTextureRegion);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0]->sourceRect.right, 16);
    EXPECT_EQ(regions[0]->sourceRect.bottom, 32);
    EXPECT_EQ(regions[0]->resolveMode, brell::RenderResolveMode::AVERAGE);
    EXPECT_EQ(interpolation.resolutionScale.y, 3.0f);
    EXPECT_EQ(interpolation.misalignX, 1);
    EXPECT_FALSE(interpolation.dirty);
}

// The change is 100 by 20 and goes to row 10. Its size is multiplied by the smaller of the two
// scales, and the space left along the axis with the larger scale is split evenly on both sides.
// The row offset uses the vertical scale.
TEST(RenderTargetOperations, changes_are_drawn_at_the_smaller_scale_centred_along_the_larger) {
    testing::RecordingGpu gpu;
    const StandInPipelines stand(gpu.device);
    FramebufferChangePool pool;
    FramebufferChange& change = pool.use(&gpu.worker, false, 100, 20, false);
    RenderTarget target(1, renderTargetUsageColor, {}, false);
    target.resize(&gpu.worker, 512, 512);
    target.resolutionScale = {3.0f, 2.0f, 0.0f, 0.0f};
    target.copyFromChanges(&gpu.worker, change, 100, 20, 10, stand.record);
    target.resolutionScale = {1.5f, 2.5f, 0.0f, 0.0f};
    target.copyFromChanges(&gpu.worker, change, 100, 20, 10, stand.record);

    const auto viewports = gpu.list().commandsOf(Command::setViewports);
    ASSERT_EQ(viewports.size(), 2u);
    // Scales 3 and 2 give 200 by 40. The full width would be 300, so x is (300 - 200) / 2 = 50,
    // and y is 10 * 2 = 20.
    const brell::RenderViewport wide = viewports[0]->viewports.at(0);
    EXPECT_FLOAT_EQ(wide.x, 50.0f);
    EXPECT_FLOAT_EQ(wide.y, 20.0f);
    EXPECT_FLOAT_EQ(wide.width, 200.0f);
    EXPECT_FLOAT_EQ(wide.height, 40.0f);
    // Scales 1.5 and 2.5 give 150 by 30. Twenty rows at 2.5 take 50, so y is 10 * 2.5 + (50 - 30)
    // / 2 = 35, and the scissor ends at 65.
    const brell::RenderViewport tall = viewports[1]->viewports.at(0);
    EXPECT_FLOAT_EQ(tall.x, 0.0f);
    EXPECT_FLOAT_EQ(tall.y, 35.0f);
    EXPECT_FLOAT_EQ(tall.width, 150.0f);
    EXPECT_FLOAT_EQ(tall.height, 30.0f);
    const brell::RenderRect scissor = gpu.list().commandsOf(Command::setScissors)[1]->rects.at(0);
    EXPECT_EQ(scissor.top, 35);
    EXPECT_EQ(scissor.bottom, 65);
    const auto constants = gpu.list().commandsOf(Command::setGraphicsPushConstants)[0]->pushConstantsAs<FbChangesDrawCommonCB>();
    EXPECT_EQ(constants.Resolution[0], 100u);
    EXPECT_EQ(constants.Resolution[1], 20u);
    EXPECT_EQ(gpu.list().commandsOf(Command::setPipeline)[0]->pipeline, stand.record.changesDraw[0].pipeline);
}

// The multiplier divides both sides in whole numbers. At 4, a 3 by 40 target would give 0 by 10,
// and the width is raised to 1 because a texture cannot have an empty side.
TEST(RenderTargetOperations, downsampling_makes_its_texture_per_multiplier_and_at_least_one_texel_wide) {
    testing::RecordingGpu gpu;
    const StandInPipelines stand(gpu.device);
    RenderTarget target(1, renderTargetUsageColor, {}, false);
    target.resize(&gpu.worker, 3, 40);
    target.downsampleMultiplier = 4;
    target.downsample(&gpu.worker, stand.record);
    ASSERT_NE(target.downsampledTexture, nullptr);
    const brell::RenderTexture* first = target.downsampledTexture.get();
    EXPECT_EQ(gpu.texture(first).desc.width, 1u);
    EXPECT_EQ(gpu.texture(first).desc.height, 10u);
    EXPECT_EQ(gpu.texture(first).name, "Render Target Downsampled");
    const auto dispatch = gpu.list().commandsOf(Command::dispatch).at(0);
    EXPECT_EQ(dispatch->counts[0], 1u);
    EXPECT_EQ(dispatch->counts[1], 2u);

    target.downsample(&gpu.worker, stand.record);
    EXPECT_EQ(target.downsampledTexture.get(), first);
    target.downsampleMultiplier = 2;
    target.invMisalignX = 1;
    target.downsample(&gpu.worker, stand.record);
    // The factor remembers which multiplier the texture was made for. It was 4 and is now 2, so a
    // texture 40 / 2 = 20 high replaces the old one.
    EXPECT_EQ(target.downsampledFactor, 2u);
    EXPECT_EQ(gpu.texture(target.downsampledTexture.get()).desc.height, 20u);
    const auto box = gpu.list().commandsOf(Command::setComputePushConstants).back()->pushConstantsAs<BoxFilterCB>();
    EXPECT_EQ(box.ResolutionScale[0], 2);
    EXPECT_EQ(box.Misalignment[0], 1);
}

// 101 * 2.5 is 252.5, and the next even number above it is 254, so the scale becomes 254 / 101,
// about 2.515. At 100 the product is 250, already even, and the scale stays.
TEST(RenderTargetOperations, even_scales_round_the_scaled_width_up_to_even) {
    const Vector4 odd = RenderTarget::computeEvenScale(101, {2.5f, 3.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(odd.x, 254.0f / 101.0f);
    EXPECT_FLOAT_EQ(odd.y, 3.0f);
    EXPECT_FLOAT_EQ(RenderTarget::computeEvenScale(100, {2.5f, 2.5f, 0.0f, 0.0f}).x, 2.5f);
}

TEST(FramebufferBytes, rows_of_4_bit_pixels_round_down_and_dither_ties_pick_the_lowest_mode) {
    Framebuffer framebuffer;
    framebuffer.siz = 0;
    EXPECT_EQ(framebuffer.imageRowBytes(3), 1u);
    framebuffer.addDitherCounts({2, 5, 5, 1});
    EXPECT_EQ(framebuffer.mostUsedDitherPattern(), 1u);
    // Counts add up over calls. The sums are now 5, 5, 5 and 1, so mode 0 joins the tie and wins
    // as the lowest.
    framebuffer.addDitherCounts({3, 0, 0, 0});
    EXPECT_EQ(framebuffer.mostUsedDitherPattern(), 0u);
    EXPECT_EQ(framebufferViewFormat(2), brell::RenderFormat::R16_UINT);
    EXPECT_EQ(framebufferViewFormat(4), brell::RenderFormat::UNKNOWN);
}

TEST(FramebufferBytes, console_bytes_move_word_swapped_and_partial_words_keep_their_neighbours) {
    std::vector<uint8_t> memory(64, 0xEE);
    RDRAM rdram(memory.data(), memory.size());
    // 19 console bytes from address 5: a partial word on each side of the whole ones.
    uint8_t console[19];
    for (uint8_t i = 0; i < 19; i++) console[i] = static_cast<uint8_t>(0x10 + i);
    // Addresses 5 to 23 are written: three bytes in the word at 4, whose first byte must survive,
    // then four whole words from 8 on.
    writeConsoleBytes(rdram, 5, console, sizeof console);
    for (uint32_t i = 0; i < 19; i++) EXPECT_EQ(rdram.readByte(5 + i), console[i]) << i;
    EXPECT_EQ(rdram.readByte(4), 0xEE);
    EXPECT_EQ(rdram.readByte(24), 0xEE);
    EXPECT_EQ(rdram.readWord(8), 0x13141516u);

    uint8_t back[19] = {};
    readConsoleBytes(rdram, 5, back, sizeof back);
    EXPECT_EQ(std::memcmp(back, console, sizeof back), 0);
    // Past the memory's end reads give zeros and writes are dropped.
    uint8_t edge[8];
    readConsoleBytes(rdram, 60, edge, sizeof edge);
    EXPECT_EQ(edge[4], 0);
    writeConsoleBytes(rdram, 62, console, 8);
    // Only addresses 62 and 63 exist and take the first two bytes; the other six go nowhere.
    EXPECT_EQ(rdram.readByte(63), console[1]);

    // The word swap itself, over more than one vector's worth.
    uint32_t words[11];
    // Eleven is not a multiple of four or eight, so some words are left over after whole vectors
    // of either size.
    uint32_t swapped[11];
    for (uint32_t i = 0; i < 11; i++) words[i] = 0x01020304u * (i + 1);
    byteSwapWords(reinterpret_cast<uint8_t*>(swapped), reinterpret_cast<const uint8_t*>(words), 11);
    for (uint32_t i = 0; i < 11; i++) EXPECT_EQ(swapped[i], __builtin_bswap32(words[i]));
}

// A lookup takes the entry of that address with the greatest index not above the one asked for.
// With copies at 2 and 5, asking for 1 finds nothing, 4 finds the first, and 5 and 9 find the
// second.
TEST(RDRAMSnapshots, the_copy_taken_last_at_or_before_the_pair_index_is_found) {
    RDRAMStorage storage;
    const uint8_t first[4] = {1, 2, 3, 4};
    const uint8_t second[2] = {9, 8};
    storage.store(2, 0x1000, first, 4);
    storage.store(5, 0x1000, second, 2);
    storage.store(3, 0x2000, nullptr, 0);
    EXPECT_EQ(storage.find(1, 0x1000), nullptr);
    EXPECT_EQ(storage.find(4, 0x1000)->length, 4u);
    EXPECT_EQ(storage.find(5, 0x1000)->length, 2u);
    EXPECT_EQ(storage.bytes(*storage.find(9, 0x1000))[1], 8);
    ASSERT_NE(storage.find(3, 0x2000), nullptr);  // an empty copy is still an entry
    // Four bytes and half as much again make 6, which 4 + 2 fill exactly.
    EXPECT_EQ(storage.capacity(), 6u);  // the first copy grew it by half, the second fitted

    storage.clear();
    EXPECT_EQ(storage.find(9, 0x1000), nullptr);
    storage.store(0, 0x3000, second, 2);
    // Clearing drops the entries and starts again at offset 0, but keeps the capacity for reuse.
    EXPECT_EQ(storage.entries().at(0).offset, 0u);
    EXPECT_EQ(storage.capacity(), 6u);
}

}  // namespace
}  // namespace Zorv
