/*
 * Checks how a workload gathers framebuffer pairs, projections and draw calls, and how its draw
 * data is reset, split into upload ranges and given GPU buffers. A draw call enters through a
 * pair, which hands it to its last projection and folds its mode bits into the pair's summaries.
 * Tests that add draw calls bind a fake port first, because a pair takes its camera and view
 * values from there. The draw data tests follow the upload cycle: fill the vectors, update the
 * range ends, then begin the next ranges. Buffer growth runs on a device that records the buffers
 * made.
 */
#include "zorv/workload.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/display_list_harness.h"
#include "testsupport/recording_device.h"

namespace Zorv {
namespace {

// Other-mode bits of the summaries.
constexpr uint32_t depthCompare = 1u << 4;
constexpr uint32_t depthUpdate = 1u << 5;
constexpr uint32_t forceBlend = 1u << 14;
// The cycle type goes into omH from bit 20 up: 0 is one cycle, 1 two cycles and 3 fill.
constexpr uint32_t cycle(uint32_t type) { return type << 20; }
// The RGB dither mode goes into omH from bit 6 up and is the index into ditherCounts, so dither(1)
// is counted in ditherCounts[1].
constexpr uint32_t dither(uint32_t mode) { return mode << 6; }

DrawCall drawCall(uint32_t omL, uint32_t omH = 0, FixedRect scissor = {}) {
    DrawCall call;
    call.omL = omL;
    call.omH = omH;
    call.scissor = scissor;
    call.triangleCount = 1;
    return call;
}

TEST(Workload, beginning_leaves_one_reset_pair_and_no_pair_counted) {
    Workload workload;
    workload.framebufferPairs.clear();
    // A stale count with no pairs behind it: begin has to rebuild both the vector and the count,
    // whatever state it finds.
    workload.framebufferPairCount = 5;
    workload.begin(42);
    EXPECT_EQ(workload.submissionFrame, 42u);
    EXPECT_EQ(workload.batchEnd, 1);
    EXPECT_EQ(workload.framebufferPairCount, 0u);
    ASSERT_EQ(workload.framebufferPairs.size(), 1u);
    // Room for two means that adding a second pair does not move the first.
    EXPECT_GE(workload.framebufferPairs.capacity(), 2u);
    EXPECT_EQ(workload.framebufferPairs[0].fillRectanglesOnly, 1);
    // With no pair counted the index is 0; a plain count minus one would wrap around.
    EXPECT_EQ(workload.currentFramebufferPairIndex(), 0u);
}

TEST(Workload, a_pair_that_drew_nothing_is_reused_for_the_next_images) {
    Workload workload;
    workload.begin(0);
    EXPECT_TRUE(workload.addFramebufferPair(0x100000, 0, 2, 320, 0x200000));
    // False means no pair was opened: the first has neither draw calls nor start operations, so
    // its images are overwritten in place and the count stays 1.
    EXPECT_FALSE(workload.addFramebufferPair(0x140000, 0, 3, 640, 0x200000));
    EXPECT_EQ(workload.framebufferPairCount, 1u);
    EXPECT_EQ(workload.framebufferPairs[0].colorAddress, 0x140000u);
    EXPECT_EQ(workload.framebufferPairs[0].colorWidth, 640);

    // A start operation makes it count, as a draw call would.
    workload.framebufferPairs[0].startOperations.emplace_back();
    EXPECT_TRUE(workload.addFramebufferPair(0x180000, 0, 2, 320, 0));
    EXPECT_EQ(workload.framebufferPairCount, 2u);
    EXPECT_EQ(workload.currentFramebufferPairIndex(), 1u);
    EXPECT_TRUE(workload.framebufferPairs[1].startOperations.empty());
}

TEST(FramebufferPair, finds_only_its_last_projection) {
    FramebufferPair pair;
    uint32_t index = 99;
    // A pair without projections reports no match, so callers need not check for an empty pair
    // first.
    EXPECT_FALSE(pair.findLastProjection(0, 0, index));
    pair.addProjection(3, projectionTypePerspective);
    EXPECT_EQ(pair.addProjection(4, projectionTypeOrthographic), 1u);
    // Projection 3 is still in the pair, but it is no longer the last one, and earlier ones are
    // not searched.
    EXPECT_FALSE(pair.findLastProjection(3, projectionTypePerspective, index));
    EXPECT_TRUE(pair.findLastProjection(4, projectionTypeOrthographic, index));
    EXPECT_EQ(index, 1u);
}

TEST(FramebufferPair, draw_calls_widen_the_scissor_and_the_summaries) {
    testsupport::FakePort port;
    const testsupport::PortBinding binding(port);
    FramebufferPair pair;
    pair.reset();
    pair.addProjection(0, projectionTypeRectangle);
    pair.addDrawCall(drawCall(0, cycle(3) | dither(1), {0, 0, 40, 40}));
    pair.addDrawCall(drawCall(0, cycle(3)));  // a null scissor changes no union
    // The union of (0, 0, 40, 40) and (20, 20, 80, 60) is (0, 0, 80, 60). The null scissor in
    // between must not be merged as an empty rectangle or reset what was gathered.
    pair.addDrawCall(drawCall(0, cycle(3) | dither(1), {20, 20, 80, 60}));
    const Projection& projection = pair.projections[0];
    EXPECT_EQ(projection.scissor, FixedRect(0, 0, 80, 60));
    EXPECT_EQ(projection.drawCallCount, 3u);
    EXPECT_EQ(pair.drawCallCount, 3u);
    // The second call set no dither bits, so it counts as mode 0 while the other two count as mode
    // 1.
    EXPECT_EQ(pair.ditherCounts[0], 1u);
    EXPECT_EQ(pair.ditherCounts[1], 2u);
    EXPECT_EQ(pair.fillRectanglesOnly, 1);
    EXPECT_EQ(pair.depthRead, 0);

    // A single call outside fill mode clears fillRectanglesOnly for the whole pair. Comparing
    // depth marks it as read, and only the update bit would mark it as written.
    pair.addDrawCall(drawCall(depthCompare, cycle(0)));
    EXPECT_EQ(pair.fillRectanglesOnly, 0);
    EXPECT_EQ(pair.depthRead, 1);
    EXPECT_EQ(pair.depthWrite, 0);
}

// The first depth-using draw call of a perspective projection takes the port's camera; the view
// values are taken at the first such call for which the port has them.
TEST(FramebufferPair, depth_draws_capture_the_ports_camera_and_view_values) {
    testsupport::FakePort port;
    const testsupport::PortBinding binding(port);
    FramebufferPair pair;
    pair.reset();
    pair.addProjection(0, projectionTypeOrthographic);
    port.motionBlurCameraValid = true;
    port.motionBlurCamera = {1.0, 2.0, 3.0};
    // The port has a camera and the call writes depth, but the projection is orthographic, so
    // nothing is captured.
    pair.addDrawCall(drawCall(depthUpdate));
    EXPECT_EQ(pair.cameraCaptured, 0);
    EXPECT_EQ(pair.viewValues[0], 0.0f);

    pair.addProjection(1, projectionTypePerspective);
    // The projection is now perspective, but the call has neither depth bit, so the camera is
    // still not taken.
    pair.addDrawCall(drawCall(0));
    EXPECT_EQ(pair.cameraCaptured, 0);
    pair.addDrawCall(drawCall(depthUpdate));
    EXPECT_EQ(pair.cameraCaptured, 1);
    EXPECT_EQ(pair.motionBlurCamera[2], 3.0);
    EXPECT_EQ(pair.depthWrite, 1);

    port.viewValuesValid = true;
    port.viewValues = {500.0f, -1.0f, -20.0f, 0.5f, 0.5f};
    // The camera was captured one call earlier, when the port had no view values yet. The two are
    // tracked apart, so this later call can still take the values.
    pair.addDrawCall(drawCall(depthCompare));
    EXPECT_EQ(pair.viewValues[2], -20.0f);
    port.viewValues[2] = -40.0f;
    // The values are taken once per pair: -40 in the port must not replace the captured -20.
    pair.addDrawCall(drawCall(depthCompare));
    EXPECT_EQ(pair.viewValues[2], -20.0f);
}

TEST(FramebufferPair, a_lone_rectangle_blending_the_blend_colour_over_memory_alpha_is_not_blend_safe) {
    struct Case {
        uint32_t omL;
        uint32_t omH;
        bool safe;
    };
    // 0x03210000 is 0x0C840000 shifted right by two bits, as the second cycle's blender fields lie
    // two bits below the first's. The cycle type gives the number of cycles examined, less one
    // without FORCE_BL: two cycles without it still examine the first, so 0x0C840000 is unsafe
    // there while 0x03210000 is safe. The last case drops one bit of the first pattern and no
    // longer matches.
    const Case cases[] = {
        {forceBlend | 0x0C840000, cycle(0), false},  // one cycle, its first blender matches
        {0x0C840000, cycle(0), true},                // without FORCE_BL no cycle is examined
        {forceBlend | 0x03210000, cycle(1), false},  // two cycles, the second matches
        {0x03210000, cycle(1), true},                // one fewer: only the first
        {0x0C840000, cycle(1), false},
        {forceBlend | 0x0C840000, cycle(3), true},  // fill: none
        {forceBlend | 0x0C800000, cycle(0), true},
    };
    testsupport::FakePort port;
    const testsupport::PortBinding binding(port);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.omL << " " << c.omH);
        FramebufferPair pair;
        pair.reset();
        pair.addProjection(0, projectionTypeRectangle);
        pair.addDrawCall(drawCall(c.omL, c.omH));
        EXPECT_EQ(pair.isRectangleBlendSafe(), c.safe);
        // A second identical call makes each case safe, since the rule concerns a pair with a
        // single draw call.
        pair.addDrawCall(drawCall(c.omL, c.omH));
        EXPECT_TRUE(pair.isRectangleBlendSafe());
    }
}

TEST(Projection, a_reused_projection_overwrites_its_stale_draw_calls) {
    testsupport::FakePort port;
    const testsupport::PortBinding binding(port);
    Projection projection;
    DrawCall stale = drawCall(0);
    stale.fillColor = 0xDEAD;
    projection.addDrawCall(stale);
    projection.addDrawCall(stale);
    projection.reset();
    DrawCall fresh = drawCall(0);
    fresh.fillColor = 0xBEEF;
    projection.addDrawCall(fresh);
    projection.addDrawCall(fresh);
    // Two entries, not four: the calls added after the reset must not land behind the stale ones.
    EXPECT_EQ(projection.drawCalls.size(), 2u);
    EXPECT_EQ(projection.drawCalls[1].fillColor, 0xBEEFu);
    EXPECT_TRUE(projection.scissor.isNull());
}

TEST(DrawData, a_reset_keeps_one_of_each_starting_record_and_zeroes_the_ranges) {
    DrawData data;
    data.positions.assign(30, 1.0f);
    data.rspViewports.resize(4);
    data.updateRangeEnds();
    data.reset();
    EXPECT_TRUE(data.positions.empty());
    ASSERT_EQ(data.rspViewports.size(), 1u);
    EXPECT_EQ(data.rspViewports[0].scale[2], 1.0f);
    EXPECT_EQ(data.rspViewports[0].translate[0], 0.0f);
    EXPECT_EQ(data.clipRatios, (std::vector<int16_t>{1, 1, -1, -1}));
    EXPECT_EQ(data.viewProjTransforms, std::vector<Matrix4x4>{Matrix4x4::identity()});
    EXPECT_EQ(data.worldTransforms, std::vector<Matrix4x4>{Matrix4x4::identity()});
    ASSERT_EQ(data.transformGroups.size(), 1u);
    EXPECT_EQ(data.transformGroups[0].id, 0xFFFFFFFFu);
    EXPECT_EQ(data.transformGroups[0].order, 1);
    EXPECT_EQ(data.worldFirstVertexIndices, std::vector<uint32_t>{0});
    EXPECT_EQ(data.viewportOrigins, std::vector<uint16_t>{0});
    // The ends are zero although the vectors already hold their starting records, so the next
    // updateRangeEnds includes those records in the first upload.
    for (const UploadRange& range : data.uploadRanges) EXPECT_EQ(range.end, 0u);
}

TEST(DrawData, each_upload_covers_what_was_added_since_the_last) {
    DrawData data;
    data.reset();
    data.positions.assign(9, 0.0f);
    data.colors.assign(12, 0);
    data.updateRangeEnds();
    EXPECT_EQ(data.range(UploadVector::positions).end, 9u);
    EXPECT_EQ(data.range(UploadVector::colors).end, 12u);  // bytes
    EXPECT_EQ(data.range(UploadVector::viewports).end, 1u);
    data.beginNextRanges();
    data.positions.resize(15);
    data.updateRangeEnds();
    // The new range starts where the last one ended, so six floats are left to upload, 9 to 14;
    // the end is exclusive.
    EXPECT_EQ(data.range(UploadVector::positions).start, 9u);
    EXPECT_EQ(data.range(UploadVector::positions).end, 15u);
}

TEST(DrawBuffers, the_uploaded_vectors_go_in_order_with_their_strides_and_views) {
    DrawData data;
    data.reset();
    data.colors.assign(8, 0);
    data.updateRangeEnds();
    DrawBuffers buffers;
    std::vector<BufferUploadEntry> entries;
    buffers.uploadEntries(data, entries);
    // The indices below depend on the upload order, so a vector added or moved in that order
    // shifts them.
    ASSERT_EQ(entries.size(), 23u);
    const BufferUploadEntry& colors = entries[4];
    EXPECT_EQ(colors.data, data.colors.data());
    EXPECT_EQ(colors.end, 8u);
    EXPECT_EQ(colors.stride, 1u);
    ASSERT_EQ(colors.formatCount, 2u);
    EXPECT_EQ(colors.formats[0], brell::RenderFormat::R8_UINT);
    // Two views of one buffer let the same bytes be read as unsigned or signed.
    EXPECT_EQ(colors.formats[1], brell::RenderFormat::R8_SINT);
    EXPECT_EQ(colors.destination, buffers.holder(UploadVector::colors));
    EXPECT_EQ(entries[11].stride, 4u);  // face indices: raw words
    EXPECT_EQ(entries[11].formatCount, 0u);
    EXPECT_EQ(entries[13].stride, sizeof(RDPParams));
    EXPECT_EQ(entries[16].stride, sizeof(RSPViewport));
    EXPECT_EQ(entries[16].end, 1u);
    EXPECT_EQ(entries[22].formats[0], brell::RenderFormat::R32_FLOAT);
    // World transforms have no holder in these buffers, so this upload has no destination for
    // them.
    EXPECT_EQ(buffers.holder(UploadVector::worldTransforms), nullptr);
}

TEST(DrawBuffers, outputs_grow_with_half_again_as_much_room_and_never_shrink) {
    testsupport::RecordingDevice device;
    DrawBuffers buffers;
    buffers.resizeBuffers(&device, 0, 0);
    EXPECT_TRUE(device.buffers.empty());

    buffers.resizeBuffers(&device, 1, 1);
    // One vertex needs 16 bytes, 24 with the extra half, and (24 + 255) rounded down to a multiple
    // of 256 gives 256.
    EXPECT_EQ(buffers.screenPositions.capacity, 256u);
    EXPECT_EQ(buffers.texcoords.capacity, 256u);
    EXPECT_EQ(buffers.testZFaceIndices.capacity, 256u);
    EXPECT_EQ(device.buffers.size(), 7u);

    buffers.worldNormals.written = 64;
    buffers.resizeBuffers(&device, 100, 10);
    EXPECT_EQ(buffers.worldNormals.capacity, 2560u);  // (24 x 100 + 255) rounded down to 256
    // Growing replaces the buffer, and the new one holds none of the earlier output, so the
    // written amount starts again at zero.
    EXPECT_EQ(buffers.worldNormals.written, 0u);
    // Texcoords take 8 bytes a vertex: 12 x 100 + 255 = 1455, rounded down to 1280.
    EXPECT_EQ(buffers.texcoords.capacity, 1280u);
    EXPECT_EQ(buffers.testZFaceIndices.capacity, 256u);  // 40 bytes fit

    buffers.resizeBuffers(&device, 10, 0);
    EXPECT_EQ(buffers.screenPositions.capacity, 2560u);
}

TEST(FormatString, formats_into_a_string_of_exactly_the_formatted_length) {
    const std::string text = formatString("Texture tile #%u: %s", 12u, "overflow");
    EXPECT_EQ(text, "Texture tile #12: overflow");
    // The size excludes the terminating null that C formatting functions write, so it must not
    // show up as an extra character.
    EXPECT_EQ(text.size(), 26u);
    EXPECT_EQ(formatString("%s", ""), "");
}

}  // namespace
}  // namespace Zorv
