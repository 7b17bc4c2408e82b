/*
 * Runs BufferUploader against a device that records commands instead of executing them, so the
 * tests can read back the commands, the buffer descriptions and the bytes written to the staging
 * buffer. The upload helper submits one entry, plays the before, copy and after steps into the
 * worker's open command list, then waits for the copy into staging memory. The holder lives
 * through a whole test, so later uploads meet the buffers and capacity that earlier ones left. The
 * list is cleared first, so its commands belong to the latest upload alone.
 */
#include "zorv/buffer_uploader.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "testsupport/recording_device.h"
#include "zorv/render_worker.h"

namespace Zorv {
namespace {

using testsupport::Command;
using testsupport::RecordingBuffer;

class BufferUploaderTest : public ::testing::Test {
protected:
    // The range counts elements, not bytes: with a stride of 4, elements 10 to 20 are bytes 40 to
    // 80. The entry carries the vector's raw pointer, so the vector has to outlive the wait that
    // follows the submit.
    BufferUploadEntry entry(const std::vector<uint32_t>& data, uint64_t start, uint64_t end) {
        BufferUploadEntry e;
        e.data = data.data();
        e.start = start;
        e.end = end;
        e.stride = sizeof(uint32_t);
        e.usage = brell::RenderBufferFlag::STORAGE | brell::RenderBufferFlag::FORMATTED;
        e.formats[0] = brell::RenderFormat::R32_UINT;
        e.formatCount = 1;
        e.destination = &holder;
        return e;
    }
    // Submits one entry, records the three steps and waits for the copy.
    void upload(const BufferUploadEntry& e) {
        recorded().clear();
        uploader.submit(&worker, {e});
        worker.commandList->begin();
        uploader.commandListBeforeBarriers(&worker);
        uploader.commandListCopyResources(&worker);
        uploader.commandListAfterBarriers(&worker);
        worker.commandList->end();
        uploader.wait();
    }
    testsupport::RecordingCommandList& recorded() {
        return static_cast<testsupport::RecordingCommandList&>(*worker.commandList);
    }
    // Needs an earlier upload, as the holder starts without buffers. The reference belongs to the
    // current staging buffer and goes stale when a larger one replaces it.
    const std::vector<uint8_t>& staged() const { return static_cast<RecordingBuffer&>(*holder.stagingBuffer).bytes; }

    // Declared first because the worker and the uploader take its address: members are destroyed
    // in reverse order, so the device outlives both.
    testsupport::RecordingDevice device;
    RenderWorker worker{&device, "Uploads", brell::RenderCommandListType::DIRECT};
    GPUBufferHolder holder;
    BufferUploader uploader{&device};
};

TEST_F(BufferUploaderTest, first_buffers_hold_half_again_the_array_in_256_byte_steps) {
    struct Case {
        uint64_t bytes;
        uint64_t capacity;
    };
    // Half is added in whole bytes before rounding up to a multiple of 256: 171 + 85 = 256 stays
    // in the first step, while 172 + 86 = 258 goes to 512.
    for (const Case c : {Case{0, 256}, Case{4, 256}, Case{171, 256}, Case{172, 512}, Case{1000, 1536}}) {
        EXPECT_EQ(BufferUploader::capacityFor(c.bytes), c.capacity) << c.bytes;
    }
    const std::vector<uint32_t> words(43);  // 172 bytes
    upload(entry(words, 0, words.size()));
    EXPECT_EQ(holder.capacity, 512u);
    const auto& gpu = static_cast<RecordingBuffer&>(*holder.gpuBuffer);
    const auto& staging = static_cast<RecordingBuffer&>(*holder.stagingBuffer);
    EXPECT_EQ(gpu.desc.size, 512u);
    EXPECT_EQ(gpu.desc.heapType, brell::RenderHeapType::DEFAULT);
    EXPECT_EQ(staging.desc.heapType, brell::RenderHeapType::UPLOAD);
    ASSERT_EQ(holder.formattedViews.size(), 1u);
    EXPECT_EQ(static_cast<testsupport::RecordingBufferFormattedView&>(*holder.formattedViews[0]).format,
              brell::RenderFormat::R32_UINT);
}

TEST_F(BufferUploaderTest, only_the_new_part_is_copied_until_the_holder_grows_and_is_copied_whole) {
    std::vector<uint32_t> words(200);
    std::iota(words.begin(), words.end(), 1u);
    // 40 bytes give a capacity of 256, which leaves room for the 80 bytes that the next upload
    // reaches.
    upload(entry(words, 0, 10));

    // Elements 10 to 20 fit: only they are copied, at their own offset.
    upload(entry(words, 10, 20));
    auto copies = recorded().commandsOf(Command::copyBufferRegion);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->destinationBuffer.offset, 40u);
    EXPECT_EQ(copies[0]->sourceBuffer.offset, 40u);
    EXPECT_EQ(copies[0]->size, 40u);
    // Reads the low byte of element 10 on a little-endian host. The values end at 200, so one byte
    // shows each of them whole.
    EXPECT_EQ(staged()[40], 11u);

    // 200 elements do not: the new buffers get everything from element 0.
    const RecordingBuffer* before = static_cast<RecordingBuffer*>(holder.gpuBuffer.get());
    upload(entry(words, 20, 200));
    EXPECT_NE(holder.gpuBuffer.get(), before);
    // 200 elements are 800 bytes, more than the 256 available, and 800 + 400 = 1200 rounds up to
    // 1280.
    EXPECT_EQ(holder.capacity, 1280u);
    copies = recorded().commandsOf(Command::copyBufferRegion);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->destinationBuffer.offset, 0u);
    EXPECT_EQ(copies[0]->size, 800u);
    EXPECT_EQ(staged()[0], 1u);
    EXPECT_EQ(staged()[4 * 199], 200u);

    // The copy sits between a copy-stage barrier to write and a barrier to read for every stage.
    const auto barriers = recorded().commandsOf(Command::barriers);
    ASSERT_EQ(barriers.size(), 2u);
    EXPECT_EQ(barriers[0]->stages, brell::RenderBarrierStage::COPY);
    EXPECT_EQ(barriers[0]->bufferBarriers.at(0).accessBits, brell::RenderBufferAccess::WRITE);
    EXPECT_EQ(barriers[1]->stages, brell::RenderBarrierStage::GRAPHICS | brell::RenderBarrierStage::COMPUTE |
                                       brell::RenderBarrierStage::COPY);
    EXPECT_EQ(barriers[1]->bufferBarriers.at(0).accessBits, brell::RenderBufferAccess::READ);
}

TEST_F(BufferUploaderTest, an_empty_range_is_neither_copied_nor_recorded) {
    const std::vector<uint32_t> words(8);
    // An empty array still gets its first buffers.
    upload(entry(words, 0, 0));
    ASSERT_NE(holder.gpuBuffer, nullptr);
    EXPECT_EQ(recorded().commands().size(), 2u);  // begin and end
    // These 32 bytes fit the first buffers, so the staging buffer stays the same one. The single
    // mapping counted below is this upload's; the two empty ones add none.
    upload(entry(words, 0, 8));
    upload(entry(words, 8, 8));
    EXPECT_EQ(recorded().commands().size(), 2u);
    EXPECT_EQ(static_cast<RecordingBuffer&>(*holder.stagingBuffer).mapCount, 1u);
}

TEST_F(BufferUploaderTest, wait_without_a_batch_returns_at_once) { uploader.wait(); }

TEST_F(BufferUploaderTest, every_wait_sees_its_own_batch_copied) {
    // Many rounds of submit and wait: each wait sees its own batch copied.
    std::vector<uint32_t> words(64);
    for (uint32_t round = 0; round < 200; round++) {
        // Slot 0 receives 0, 64, 128 and 192 in turn. Values sharing a slot differ in their low
        // byte, so a byte left from an earlier round cannot pass.
        words[round % 64] = round;
        // The three command list steps are left out, since the staging bytes are filled without
        // them.
        uploader.submit(&worker, {entry(words, round % 64, round % 64 + 1)});
        uploader.wait();
        ASSERT_EQ(staged()[4 * (round % 64)], static_cast<uint8_t>(round));
    }
}

}  // namespace
}  // namespace Zorv
