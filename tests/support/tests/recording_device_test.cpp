/*
 * Checks the fake render device, which runs nothing and instead records what it is asked to do.
 * Tests make objects through the ordinary brell interfaces and then read the records through the
 * device's public lists or by casting to the recording type. Those lists follow the objects'
 * lifetimes, so a record taken from one is good only while the test still owns the object.
 */
#include "testsupport/recording_device.h"

#include <gtest/gtest.h>

namespace testsupport {
namespace {

TEST(RecordingDevice, keeps_descriptions_and_lists_only_the_objects_still_alive) {
    RecordingDevice device;
    // The lambda lets a value that is filled in field by field still be const.
    const brell::RenderClearValue clear = [] {
        brell::RenderClearValue value;
        value.format = brell::RenderFormat::R8G8B8A8_UNORM;
        value.color = {0.25f, 0.5f, 0.75f, 1.0f};
        return value;
    }();
    brell::RenderTextureDesc desc;
    desc.width = 64;
    desc.height = 32;
    desc.format = brell::RenderFormat::R8G8B8A8_UNORM;
    desc.optimizedClearValue = &clear;
    auto first = device.createTexture(desc);
    {
        // This texture leaves the device's list when the scope closes.
        auto second = device.createTexture(desc);
        EXPECT_EQ(device.textures.size(), 2u);
    }
    // An ASSERT, because front below needs a list that is not empty.
    ASSERT_EQ(device.textures.size(), 1u);
    // Counts creations, so the destroyed texture is still included.
    EXPECT_EQ(device.made.textures, 2u);
    const RecordingTexture& kept = *device.textures.front();
    EXPECT_EQ(&kept, first.get());
    EXPECT_EQ(kept.desc.width, 64u);
    // The clear value is the texture's own copy.
    ASSERT_EQ(kept.desc.optimizedClearValue, &kept.clearValue);
    EXPECT_EQ(kept.clearValue.color.g, 0.5f);

    const brell::RenderTexture* attachments[] = {first.get()};
    auto framebuffer = device.createFramebuffer({attachments, nullptr, 1, nullptr, nullptr, false});
    // The framebuffer is given no size of its own; 64 by 32 comes from its attachment.
    EXPECT_EQ(framebuffer->getWidth(), 64u);
    EXPECT_EQ(framebuffer->getHeight(), 32u);
    EXPECT_EQ(device.framebuffers.front()->colorAttachments.front(), first.get());
}

TEST(RecordingDevice, descriptor_sets_keep_the_last_write_of_each_descriptor) {
    RecordingDevice device;
    brell::DescriptorSetBuilder builder;
    builder.begin();
    // One texture at binding 1 and two at binding 2 make three descriptors. The indices used below
    // run over descriptors and not over bindings: index 0 exists although no binding has that
    // number.
    builder.addTexture(1);
    builder.addReadWriteTexture(2, 2);
    builder.end();
    auto set = device.createDescriptorSet(builder.description());
    auto a = device.createTexture({});
    auto b = device.createTexture({});
    // Both writes go to the same index. The second replaces the texture and its layout, while
    // writeCount still counts both.
    set->setTexture(2, a.get(), brell::RenderTextureLayout::GENERAL, nullptr);
    set->setTexture(2, b.get(), brell::RenderTextureLayout::SHADER_READ, nullptr);

    const auto& recorded = *device.descriptorSets.front();
    EXPECT_EQ(recorded.descriptors.size(), 3u);
    EXPECT_EQ(recorded.descriptor(2).texture, b.get());
    EXPECT_EQ(recorded.descriptor(2).textureLayout, brell::RenderTextureLayout::SHADER_READ);
    // A descriptor that was never written reports the kind none.
    EXPECT_EQ(recorded.descriptor(0).kind, RecordedDescriptor::Kind::none);
    EXPECT_EQ(recorded.writeCount, 2u);
}

TEST(RecordingCommandList, records_arguments_and_resolves_whole_range_push_constants_from_the_bound_layout) {
    RecordingDevice device;
    auto queue = device.createCommandQueue(brell::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    // The cast holds because this device's queues make recording lists.
    auto& recording = static_cast<RecordingCommandList&>(*list);
    // The range spans 8 bytes, the size of the two constants below.
    const brell::RenderPushConstantRange range{0, 0, 0, 8, brell::RenderShaderStageFlag::COMPUTE};
    brell::RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = &range;
    layoutDesc.pushConstantRangesCount = 1;
    auto layout = device.createPipelineLayout(layoutDesc);
    auto texture = device.createTexture({});
    const brell::RenderTextureBarrier barrier{texture.get(), brell::RenderTextureLayout::GENERAL};
    const uint32_t constants[2] = {7, 9};

    list->begin();
    list->barriers(brell::RenderBarrierStage::COMPUTE, nullptr, 0, &barrier, 1);
    // The layout must be bound before the constants are pushed. That call passes a pointer and no
    // size, so the recorder takes the 8 bytes from the bound layout's range.
    list->setComputePipelineLayout(layout.get());
    list->setComputePushConstants(0, constants);
    list->dispatch(4, 2, 1);
    list->end();

    EXPECT_EQ(recording.sequence(),
              (std::vector<Command>{Command::begin, Command::barriers, Command::setComputePipelineLayout,
                                    Command::setComputePushConstants, Command::dispatch, Command::end}));
    // Indices follow the sequence checked above: 0 is begin, 1 the barriers and 3 the push
    // constants.
    const RecordedCommand& barriers = recording.commands()[1];
    EXPECT_EQ(barriers.stages, brell::RenderBarrierStage::COMPUTE);
    ASSERT_EQ(barriers.textureBarriers.size(), 1u);
    EXPECT_EQ(barriers.textureBarriers[0].texture, texture.get());
    const RecordedCommand& push = recording.commands()[3];
    ASSERT_EQ(push.pushConstants.size(), 8u);
    // On a little-endian host the first constant is the low half, so {7, 9} reads as 9 * 2^32 + 7.
    EXPECT_EQ(push.pushConstantsAs<uint64_t>(), uint64_t{9} << 32 | 7);
    EXPECT_EQ(recording.commandsOf(Command::dispatch).front()->counts[0], 4u);

    // Cleared and recorded again, the commands reuse their storage.
    recording.clear();
    EXPECT_TRUE(recording.commands().empty());
    list->barriers(brell::RenderBarrierStage::GRAPHICS, nullptr, 0, nullptr, 0);
    // A command without barriers must not show the one recorded before the clear.
    EXPECT_TRUE(recording.commands()[0].textureBarriers.empty());
    // Counts from the clear on, so the earlier barriers call is gone.
    EXPECT_EQ(recording.count(Command::barriers), 1u);
}

TEST(RecordingCommandQueue, records_submissions_and_waits) {
    RecordingDevice device;
    auto queue = device.createCommandQueue(brell::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    auto fence = device.createCommandFence();
    const brell::RenderCommandList* lists[] = {list.get()};
    // The recorder keeps the pointers it is given, so the checks below compare identities and not
    // contents.
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());
    const auto& recorded = *device.commandQueues.front();
    ASSERT_EQ(recorded.submissions.size(), 1u);
    EXPECT_EQ(recorded.submissions[0].commandLists.front(), list.get());
    EXPECT_EQ(recorded.submissions[0].signalFence, fence.get());
    // The wait is logged on the queue and returns although no GPU will ever signal the fence.
    EXPECT_EQ(recorded.fenceWaits, std::vector<brell::RenderCommandFence*>{fence.get()});
}

TEST(RecordingBuffer, only_host_visible_heaps_map_and_each_unmap_reports_what_was_written) {
    RecordingDevice device;
    auto upload = device.createBuffer({256, brell::RenderHeapType::UPLOAD, brell::RenderBufferFlag::NONE});
    auto local = device.createBuffer({256, brell::RenderHeapType::DEFAULT, brell::RenderBufferFlag::STORAGE});
    // Lists keep the order of creation: front is the upload buffer and back the local one.
    auto& recorded = *device.buffers.front();

    auto* bytes = static_cast<uint8_t*>(upload->map());
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(recorded.isMapped());
    bytes[16] = 0xAB;
    // The end is exclusive, so this range covers only byte 16.
    const brell::RenderRange written{16, 17};
    upload->unmap(0, &written);
    upload->map();
    // Without a range, unmap reports the whole buffer, which is why the second entry ends at 256.
    upload->unmap();
    EXPECT_FALSE(recorded.isMapped());
    // The byte is still there after the second map, so mapping does not clear the storage.
    EXPECT_EQ(recorded.bytes[16], 0xAB);
    ASSERT_EQ(recorded.writtenRanges.size(), 2u);
    EXPECT_EQ(recorded.writtenRanges[0].begin, 16u);
    EXPECT_EQ(recorded.writtenRanges[1].end, 256u);

    // GPU-local memory is not the host's: no bytes behind it, and a map fails.
    EXPECT_EQ(local->map(), nullptr);
    EXPECT_TRUE(device.buffers.back()->bytes.empty());
    // The failed map is counted as well as answered with null, so a test can notice one that the
    // code under test passed over.
    EXPECT_EQ(device.failedMaps, 1u);
}

}  // namespace
}  // namespace testsupport
