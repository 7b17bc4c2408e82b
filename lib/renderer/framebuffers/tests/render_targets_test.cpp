/*
 * Follows render targets from the manager that hands them out by key, through the textures they
 * get when resized, to the clears they record and the framebuffers that bind colour and depth
 * together. A target from the manager has no textures until resize is called, and the pair cache
 * is given targets that already have them. Cached framebuffers refer to those textures, and their
 * entries note the texture generation and can be erased by target. Descriptor set descriptions are
 * checked separately, mostly without a device.
 */
#include <gtest/gtest.h>

#include "recording_passes.h"
#include "zorv/framebuffer_descriptor_sets.h"
#include "zorv/render_target_manager.h"

namespace Zorv {
namespace {

using testsupport::Command;

// A different width or siz is a different key with a target of its own. An inserted override hides
// the manager's target without removing it: passing true as the second argument still reaches the
// owned one, and erasing the override brings it back.
TEST(RenderTargetManager, an_override_stands_for_the_key_until_erased) {
    RenderTargetManager manager;
    const RenderTargetKey key{0x100000, 320, 2, renderTargetUsageColor};
    RenderTarget& owned = manager.get(key);
    EXPECT_EQ(&manager.get(key), &owned);
    EXPECT_NE(&manager.get({0x100000, 256, 2, renderTargetUsageColor}), &owned);
    EXPECT_NE(&manager.get({0x100000, 320, 3, renderTargetUsageColor}), &owned);

    RenderTarget mine(7, renderTargetUsageColor, {}, false);
    // The manager gets a plain pointer to a local target, so the caller keeps ownership and must
    // erase the override before the target goes away.
    manager.insert(key, &mine);
    EXPECT_EQ(&manager.get(key, false), &mine);
    EXPECT_EQ(&manager.get(key, true), &owned);
    EXPECT_EQ(manager.erase(key), 1u);
    EXPECT_EQ(&manager.get(key, false), &owned);
    EXPECT_EQ(manager.erase(key), 0u);
}

TEST(RenderTargetManager, new_targets_take_the_current_multisampling_and_precision) {
    RenderTargetManager manager;
    const RenderTargetKey depthKey{0x200000, 320, 2, renderTargetUsageDepth};
    RenderTarget& before = manager.get(depthKey);
    EXPECT_EQ(before.multisampling.sampleCount, 1u);
    EXPECT_FALSE(before.usesHDR);
    EXPECT_EQ(before.usage, renderTargetUsageDepth);
    EXPECT_EQ(before.addressId, 0x200000);
    EXPECT_TRUE(before.isEmpty());

    brell::RenderMultisampling fourSamples;
    fourSamples.sampleCount = 4;
    manager.setMultisampling(fourSamples);
    manager.setHighPrecisionColor(true);
    // A target takes its settings when it is made, so the old one is removed to let get make
    // another. The reference called before must not be used from here on.
    manager.destroyAll();
    EXPECT_EQ(manager.targetCount(), 0u);
    RenderTarget& after = manager.get(depthKey);
    EXPECT_EQ(after.multisampling.sampleCount, 4u);
    EXPECT_TRUE(after.usesHDR);
}

TEST(RenderTarget, grows_never_shrinks_and_remakes_everything_it_made) {
    testing::RecordingGpu gpu;
    brell::RenderMultisampling fourSamples;
    fourSamples.sampleCount = 4;
    RenderTarget target(0x100000, renderTargetUsageColor, fourSamples, true);
    // The result says whether textures were made. With four samples there are two, the
    // multisampled one that is drawn to and a single-sampled one for the resolve. High precision
    // chooses 16 bits a channel.
    ASSERT_TRUE(target.resize(&gpu.worker, 640, 480));
    EXPECT_EQ(target.textureGeneration, 1u);
    EXPECT_EQ(target.format, brell::RenderFormat::R16G16B16A16_UNORM);
    const auto& main = gpu.texture(target.mainTexture.get());
    EXPECT_EQ(main.name, "Render Target Color #1048576");
    EXPECT_EQ(main.desc.multisampling.sampleCount, 4u);
    EXPECT_EQ(main.desc.flags, brell::RenderTextureFlag::RENDER_TARGET);
    EXPECT_TRUE(main.desc.committed);
    ASSERT_NE(main.desc.optimizedClearValue, nullptr);
    EXPECT_EQ(main.clearValue.color.a, 1.0f);
    ASSERT_NE(target.resolvedTexture, nullptr);
    EXPECT_EQ(target.getResolvedTexture(), target.resolvedTexture.get());
    EXPECT_EQ(target.getResolvedTextureView(), target.resolvedView.get());
    EXPECT_EQ(gpu.texture(target.resolvedTexture.get()).desc.multisampling.sampleCount, 1u);
    EXPECT_EQ(gpu.texture(target.resolvedTexture.get()).name, "Render Target Color Resolved #1048576");

    target.resolvedCopySet = std::make_unique<TextureCopyDescriptorSet>(&gpu.device);
    EXPECT_FALSE(target.resize(&gpu.worker, 320, 240));
    EXPECT_EQ(target.width, 640u);
    // Each side takes the larger of its old and new value: max(640, 800) = 800 and max(480, 240) =
    // 480. One side growing is enough to remake the textures, raise the generation and drop the
    // descriptor set made over the old ones.
    ASSERT_TRUE(target.resize(&gpu.worker, 800, 240));
    EXPECT_EQ(target.width, 800u);
    EXPECT_EQ(target.height, 480u);
    EXPECT_EQ(target.textureGeneration, 2u);
    EXPECT_EQ(target.resolvedCopySet, nullptr);
    // Still one main and one resolved texture: the device lists living textures, so the first two
    // have been released.
    EXPECT_EQ(gpu.device.textures.size(), 2u);

    RenderTarget single(1, renderTargetUsageColor, {}, false);
    single.resize(&gpu.worker, 16, 16);
    EXPECT_EQ(single.resolvedTexture, nullptr);
    // With one sample there is nothing to resolve, so callers asking for the resolved texture get
    // the main one.
    EXPECT_EQ(single.getResolvedTexture(), single.mainTexture.get());
    EXPECT_EQ(single.format, brell::RenderFormat::R8G8B8A8_UNORM);
}

// A colour clear goes through the target's own framebuffer, a depth clear through one that pairs
// the depth texture with a dummy colour texture. Both set the dirty flag.
TEST(RenderTarget, clears_record_on_the_workers_list_with_the_attachments_they_need) {
    testing::RecordingGpu gpu;
    RenderTarget color(1, renderTargetUsageColor, {}, false);
    color.resize(&gpu.worker, 64, 32);
    color.clearColorTarget(&gpu.worker);
    RenderTarget depth(2, renderTargetUsageDepth, {}, false);
    depth.resize(&gpu.worker, 64, 32);
    EXPECT_EQ(depth.format, brell::RenderFormat::D32_FLOAT);
    EXPECT_EQ(gpu.texture(depth.mainTexture.get()).name, "Render Target Depth #2");
    EXPECT_EQ(gpu.texture(depth.mainTexture.get()).clearValue.depth, 1.0f);
    depth.clearDepthTarget(&gpu.worker);

    EXPECT_TRUE(color.dirty);
    EXPECT_TRUE(depth.dirty);
    ASSERT_NE(depth.dummyColorTexture, nullptr);
    EXPECT_EQ(gpu.texture(depth.dummyColorTexture.get()).name, "Render Target Dummy");
    const auto& depthFramebuffer = *gpu.device.framebuffers.back();
    EXPECT_EQ(depthFramebuffer.colorAttachments.at(0), depth.dummyColorTexture.get());
    EXPECT_EQ(depthFramebuffer.depthAttachment, depth.mainTexture.get());

    const auto& list = gpu.list();
    EXPECT_EQ(list.sequence(), (std::vector<Command>{Command::barriers, Command::setFramebuffer, Command::clearColor,
                                                     Command::barriers, Command::setFramebuffer, Command::clearDepth}));
    // Entries 0 to 2 belong to the colour clear and 3 to 5 to the depth clear. The depth clear
    // needs two barriers because the dummy colour texture is bound as well. An empty list of
    // rectangles clears the whole target.
    const auto commands = list.commands();
    EXPECT_EQ(commands[0].textureBarriers.at(0).layout, brell::RenderTextureLayout::COLOR_WRITE);
    EXPECT_EQ(commands[1].framebuffer, color.mainFramebuffer.get());
    EXPECT_EQ(commands[2].color.a, 1.0f);
    EXPECT_TRUE(commands[2].rects.empty());
    ASSERT_EQ(commands[3].textureBarriers.size(), 2u);
    EXPECT_EQ(commands[3].textureBarriers[0].layout, brell::RenderTextureLayout::DEPTH_WRITE);
    EXPECT_TRUE(commands[5].clearDepth);
    EXPECT_FALSE(commands[5].clearStencil);
    EXPECT_EQ(commands[5].depthValue, 1.0f);
}

struct ScaledCase {
    uint32_t width, height;
    float sx, sy;
    uint32_t outWidth, outHeight;
    int32_t misalignment;
};

TEST(RenderTarget, scaled_sizes_round_clamp_and_report_the_misalignment) {
    // 320 * 3.1 = 992 and 240 * 3.0 = 720, with a misalignment of 2 reported. A scale of 0 still
    // gives one pixel a side, and a scale of 100 would give 32000 by 24000 but stops at 16384 on
    // both.
    const ScaledCase cases[] = {
        {320, 240, 2.0f, 2.0f, 640, 480, 0},
        {320, 240, 3.1f, 3.0f, 992, 720, 2},
        {320, 240, 0.0f, 0.0f, 1, 1, 0},
        {320, 240, 100.0f, 100.0f, 16384, 16384, 0},
        {320, 240, 1.5f, 1.0f, 480, 240, 0},
    };
    for (const ScaledCase& c : cases) {
        uint32_t width = 0, height = 0;
        // No case expects -1 here or a size of 0, so an output left unset fails.
        int32_t misalignment = -1;
        RenderTarget::computeScaledSize(c.width, c.height, {c.sx, c.sy, 0.0f, 0.0f}, width, height, misalignment);
        EXPECT_EQ(width, c.outWidth) << c.sx;
        EXPECT_EQ(height, c.outHeight) << c.sy;
        EXPECT_EQ(misalignment, c.misalignment) << c.sx;
    }
}

TEST(RenderTargetPairCache, binds_colour_and_depth_once_per_description) {
    testing::RecordingGpu gpu;
    RenderTarget color(1, renderTargetUsageColor, {}, false);
    RenderTarget depth(2, renderTargetUsageDepth, {}, false);
    RenderTarget otherColor(3, renderTargetUsageColor, {}, false);
    color.resize(&gpu.worker, 64, 64);
    depth.resize(&gpu.worker, 64, 64);
    otherColor.resize(&gpu.worker, 64, 64);
    RenderTargetPairCache cache(&gpu.device);

    const RenderTargetPairDescription colorOnly{{1, 64, 2, 1}, {}, 0};
    RenderTargetPairCache::Entry& single = cache.get(colorOnly, &color, nullptr);
    ASSERT_NE(single.framebuffer, nullptr);
    EXPECT_EQ(single.readOnlyDepthFramebuffer, nullptr);
    // The entry notes the textureGeneration of its targets: 1 after a single resize, and 0 for the
    // absent depth target.
    EXPECT_EQ(single.colorGeneration, 1u);
    EXPECT_EQ(single.depthGeneration, 0u);
    EXPECT_EQ(gpu.device.framebuffers.size(), 1u);

    // With a depth target the entry holds two framebuffers over the same textures, one that can
    // write depth and one that only reads it.
    const RenderTargetPairDescription pair{{1, 64, 2, 1}, {2, 64, 2, 2}, 0};
    RenderTargetPairCache::Entry& both = cache.get(pair, &color, &depth);
    const auto* writable = static_cast<const testsupport::RecordingFramebuffer*>(both.framebuffer.get());
    const auto* readOnly = static_cast<const testsupport::RecordingFramebuffer*>(both.readOnlyDepthFramebuffer.get());
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(writable->depthAttachmentReadOnly);
    EXPECT_TRUE(readOnly->depthAttachmentReadOnly);
    EXPECT_EQ(readOnly->colorAttachments.at(0), color.mainTexture.get());
    EXPECT_EQ(readOnly->depthAttachment, depth.mainTexture.get());
    // An existing entry comes back as it is, whatever targets are named.
    EXPECT_EQ(&cache.get(pair, &otherColor, nullptr), &both);
    EXPECT_EQ(both.colorTarget, &color);

    const RenderTargetPairDescription otherPair{{3, 64, 2, 1}, {2, 64, 2, 2}, 1};
    cache.get(otherPair, &otherColor, &depth);
    EXPECT_EQ(cache.size(), 3u);
    // Both entries that use the depth target go, with two framebuffers each, so 1 + 2 + 2 = 5
    // shrink to the one of the colour-only entry. Entries keep plain pointers to their targets, so
    // a target must be erased here before it is destroyed.
    cache.eraseTarget(&depth);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(gpu.device.framebuffers.size(), 1u);
    cache.clear();
    EXPECT_EQ(gpu.device.framebuffers.size(), 0u);
}

TEST(DescriptorSetDescriptions, list_their_bindings_with_slots_in_order_and_no_set_without_a_device) {
    const FramebufferOperationDescriptorSet operation(nullptr);
    EXPECT_EQ(operation.descriptorSet, nullptr);
    const brell::RenderDescriptorSetDesc& desc = operation.description();
    ASSERT_EQ(desc.descriptorRangesCount, 3u);
    EXPECT_FALSE(desc.lastRangeIsBoundless);
    const brell::RenderDescriptorRangeType expected[] = {brell::RenderDescriptorRangeType::TEXTURE,
                                                         brell::RenderDescriptorRangeType::TEXTURE,
                                                         brell::RenderDescriptorRangeType::READ_WRITE_TEXTURE};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(desc.descriptorRanges[i].binding, i + 1);
        EXPECT_EQ(desc.descriptorRanges[i].type, expected[i]);
        EXPECT_EQ(desc.descriptorRanges[i].count, 1u);
        EXPECT_EQ(desc.descriptorRanges[i].immutableSampler, nullptr);
    }
    // These constants are positions in the list of ranges, not shader bindings. In this set the
    // bindings start at 1, so gOutput is position 2 at binding 3. The first binding differs
    // between sets: 0 for the write-changes set below, 1 for the texture copy.
    EXPECT_EQ(operation.gInputColor, 0u);
    EXPECT_EQ(operation.gInputTLUT, 1u);
    EXPECT_EQ(operation.gOutput, 2u);

    const FramebufferWriteChangesDescriptorSet changes(nullptr);
    EXPECT_EQ(changes.description().descriptorRanges[0].binding, 0u);
    EXPECT_EQ(changes.gOutputChangeBoolean, 2u);
    const TextureCopyDescriptorSet copy(nullptr);
    EXPECT_EQ(copy.description().descriptorRanges[0].binding, 1u);
    EXPECT_EQ(copy.gInput, 0u);

    testsupport::RecordingDevice device;
    const FramebufferWriteDescriptorSet write(&device);
    ASSERT_NE(write.descriptorSet, nullptr);
    EXPECT_EQ(device.descriptorSets.front()->ranges.size(), 3u);
}

}  // namespace
}  // namespace Zorv
