/*
 * Checks the calculations behind D3D12 command recording, presentation and queues: which state a
 * resource must reach, which barrier takes it there, and which numbers go to the API. No test
 * creates a device or a command list. The barrier tests hold the remembered state, and for
 * textures the layout, in local variables that the calls update in place. Each call therefore
 * starts from what the one before it left, and the order of calls is part of what is tested.
 */
#include <gtest/gtest.h>

#include "d3d12_command_rules.h"
#include "d3d12_rules.h"

namespace brell::d3d12rules {
namespace {

TEST(BufferBarrier, target_states_by_stages_flags_and_access) {
    using namespace RenderBufferFlag;
    using RenderBarrierStage::COMPUTE;
    using RenderBarrierStage::COPY;
    using RenderBarrierStage::GRAPHICS;
    const auto READ = RenderBufferAccess::READ;
    const auto WRITE = RenderBufferAccess::WRITE;
    struct Case {
        RenderBarrierStages stages;
        RenderBufferFlags flags;
        RenderBufferAccessBits access;
        uint32_t state;
    };
    // Several rows fix which input wins: VERTEX beats INDEX when both flags are set, and
    // ACCELERATION_STRUCTURE beats the COPY stage. A read by COMPUTE alone expects 0, while the
    // same read shared with GRAPHICS expects shader resource bits.
    const Case cases[] = {
        {COMPUTE, NONE, READ, 0},
        {GRAPHICS, VERTEX | INDEX, READ, STATE_VERTEX_AND_CONSTANT_BUFFER},
        {GRAPHICS, INDEX, READ, STATE_INDEX_BUFFER},
        {GRAPHICS, NONE, READ, STATE_PIXEL_SHADER_RESOURCE},
        {GRAPHICS | COMPUTE, NONE, READ, 0xC0},
        {COPY, NONE, WRITE, STATE_COPY_DEST},
        {COPY, NONE, READ, STATE_COPY_SOURCE},
        {COMPUTE, UNORDERED_ACCESS, WRITE, STATE_UNORDERED_ACCESS},
        {COPY, ACCELERATION_STRUCTURE, WRITE, STATE_ACCELERATION_STRUCTURE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bufferTargetState(c.stages, c.flags, c.access), c.state)
            << c.stages << " " << c.flags << " " << c.access;
    }
}

TEST(BufferBarrier, a_copy_list_records_nothing_and_leaves_the_buffer_common) {
    // Starting from a state other than 0 makes the reset visible: the copy list has to overwrite
    // it even though it records no barrier.
    uint32_t state = STATE_PIXEL_SHADER_RESOURCE;
    BarrierStep step = bufferBarrier(state, RenderBarrierStage::COPY, RenderBufferFlag::NONE,
                                     RenderBufferAccess::WRITE, true);
    EXPECT_EQ(step.kind, BarrierKind::NONE);
    EXPECT_EQ(state, 0u);
    // The direct list after it starts from where the copy queue left the buffer.
    step = bufferBarrier(state, RenderBarrierStage::GRAPHICS, RenderBufferFlag::VERTEX, RenderBufferAccess::READ, false);
    EXPECT_EQ(step.kind, BarrierKind::TRANSITION);
    EXPECT_EQ(step.before, 0u);
    EXPECT_EQ(step.after, STATE_VERTEX_AND_CONSTANT_BUFFER);
    // Already there and not writable by shaders: nothing to record.
    step = bufferBarrier(state, RenderBarrierStage::GRAPHICS, RenderBufferFlag::VERTEX, RenderBufferAccess::READ, false);
    EXPECT_EQ(step.kind, BarrierKind::NONE);
}

// The second call finds the texture already in the target state, so there is nothing to
// transition. It still yields a UAV barrier, because shaders may write in that state and the
// second pass must wait for the first one's writes.
TEST(TextureBarrier, a_uav_texture_to_general_twice_transitions_then_orders_its_writes) {
    uint32_t state = STATE_PIXEL_SHADER_RESOURCE;
    RenderTextureLayout layout = RenderTextureLayout::SHADER_READ;
    const RenderTextureFlags flags = RenderTextureFlag::UNORDERED_ACCESS;
    BarrierStep step = textureBarrier(state, layout, RenderBarrierStage::COMPUTE, RenderTextureLayout::GENERAL, flags, false);
    EXPECT_EQ(step.kind, BarrierKind::TRANSITION);
    EXPECT_EQ(step.before, STATE_PIXEL_SHADER_RESOURCE);
    EXPECT_EQ(step.after, STATE_UNORDERED_ACCESS);
    step = textureBarrier(state, layout, RenderBarrierStage::COMPUTE, RenderTextureLayout::GENERAL, flags, false);
    EXPECT_EQ(step.kind, BarrierKind::UAV);
    EXPECT_EQ(layout, RenderTextureLayout::GENERAL);
}

// Unlike a buffer, which a copy list leaves at 0, a texture keeps the state its layout asks for.
// The graphics list's barrier therefore has to start from STATE_COPY_DEST; a remembered 0 would
// give it the wrong before state.
TEST(TextureBarrier, a_copy_list_records_only_the_state_a_later_list_starts_from) {
    uint32_t state = 0;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
    BarrierStep step = textureBarrier(state, layout, RenderBarrierStage::COPY, RenderTextureLayout::COPY_DEST,
                                      RenderTextureFlag::NONE, true);
    EXPECT_EQ(step.kind, BarrierKind::NONE);
    EXPECT_EQ(state, STATE_COPY_DEST);
    EXPECT_EQ(layout, RenderTextureLayout::COPY_DEST);
    step = textureBarrier(state, layout, RenderBarrierStage::GRAPHICS, RenderTextureLayout::SHADER_READ,
                          RenderTextureFlag::NONE, false);
    EXPECT_EQ(step.kind, BarrierKind::TRANSITION);
    EXPECT_EQ(step.before, STATE_COPY_DEST);
    EXPECT_EQ(step.after, STATE_PIXEL_SHADER_RESOURCE);

    // Outside the GRAPHICS stage a shader-readable layout gets wider bits than
    // STATE_PIXEL_SHADER_RESOURCE, and DEPTH_READ adds 0x20 to the 0xC0 that SHADER_READ gives.
    // PRESENT is 0 because D3D12 uses the same value for the present and common states.
    EXPECT_EQ(textureTargetState(RenderBarrierStage::COMPUTE, RenderTextureLayout::DEPTH_READ, 0), 0xE0u);
    EXPECT_EQ(textureTargetState(RenderBarrierStage::COPY, RenderTextureLayout::SHADER_READ, 0), 0xC0u);
    EXPECT_EQ(textureTargetState(RenderBarrierStage::GRAPHICS, RenderTextureLayout::PRESENT, 0), 0u);
}

TEST(Recording, push_constants_footprints_and_subresources) {
    // The expected numbers are bytes turned into four-byte values, rounded up: a size of 6 gives
    // (6 + 3) / 4 = 2 and an offset of 2 gives (2 + 3) / 4 = 1. A size of 0 stands for the whole
    // range, 64 / 4 = 16.
    EXPECT_EQ(pushConstantWrite(64, 2, 6).valueCount, 2u);
    EXPECT_EQ(pushConstantWrite(64, 2, 6).destinationOffset, 1u);
    EXPECT_EQ(pushConstantWrite(64, 0, 0).valueCount, 16u);

    // Block-compressed sizes round up to whole 4x4 blocks, so 6 becomes 8. The row is then two
    // blocks of 8 bytes, a pitch of 16.
    const Footprint bc1 = placedFootprint(RenderFormat::BC1_UNORM, 6, 6, 6, 8);
    EXPECT_EQ(bc1.width, 8u);
    EXPECT_EQ(bc1.height, 8u);
    EXPECT_EQ(bc1.rowPitch, 16u);
    // The pitch comes from the row width of 64 and not from the copied width of 6: 64 * 4 = 256.
    const Footprint rgba = placedFootprint(RenderFormat::R8G8B8A8_UNORM, 6, 3, 64, 4);
    EXPECT_EQ(rgba.width, 6u);
    EXPECT_EQ(rgba.height, 3u);
    EXPECT_EQ(rgba.rowPitch, 256u);
    EXPECT_FALSE(isBlockCompressed(RenderFormat::R8_SINT));
    EXPECT_TRUE(isBlockCompressed(RenderFormat::BC7_UNORM_SRGB));
    // Mips of one array layer lie next to each other, so mip 2 of layer 3 with 5 mips per layer is
    // 2 + 3 * 5 = 17.
    EXPECT_EQ(subresourceIndex(2, 3, 5), 17u);

    const RenderComponentMapping oneZeroRedAlpha{RenderSwizzle::ONE, RenderSwizzle::ZERO, RenderSwizzle::R,
                                                 RenderSwizzle::A};
    // Each component takes three bits, the first one lowest, with bit 12 set on top: 5 for ONE, 4
    // for ZERO, 0 for R and 3 for A give 5 + (4 << 3) + (0 << 6) + (3 << 9) + 0x1000 = 0x1625. The
    // default mapping below is the identity 0, 1, 2, 3.
    EXPECT_EQ(componentMapping(oneZeroRedAlpha), 0x1625u);
    EXPECT_EQ(componentMapping(RenderComponentMapping{}), 0x1688u);
}

TEST(Presentation, sync_interval_and_tearing) {
    const uint32_t tearing = swapChainFlags(true);
    EXPECT_EQ(tearing, 64u | 2048u);
    EXPECT_EQ(swapChainFlags(false), 64u);
    struct Case {
        bool vsync, presentWait;
        uint32_t chainFlags, interval, flags;
    };
    // The interval is 1 only for vsync without present wait. The tearing flag needs vsync off and
    // a chain created with tearing, since DXGI refuses it on a chain that lacks the matching
    // creation flag.
    const Case cases[] = {
        {true, true, tearing, 0, 0},
        {false, false, tearing, 0, PRESENT_ALLOW_TEARING},
        {false, false, swapChainFlags(false), 0, 0},
        {true, false, tearing, 1, 0},
    };
    for (const Case& c : cases) {
        const PresentParameters parameters = presentParameters(c.vsync, c.presentWait, c.chainFlags);
        EXPECT_EQ(parameters.syncInterval, c.interval) << c.vsync << c.presentWait;
        EXPECT_EQ(parameters.flags, c.flags) << c.vsync << c.presentWait;
    }
}

TEST(Queue, semaphore_values_timestamps_and_target_shapes) {
    uint64_t semaphore = 1;  // a new semaphore's fence starts at 1
    // The counter is raised first and then returned, so the first value to signal is 2, above the
    // fence's starting value. A returned 1 would count as already reached.
    EXPECT_EQ(nextSemaphoreValue(semaphore), 2u);
    EXPECT_EQ(nextSemaphoreValue(semaphore), 3u);

    EXPECT_EQ(timestampNanoseconds(10000000, 10000000), 1000000000u);
    // The ticks must be scaled before the division: 3 * 1000000000 / 3000000000 is 1, while
    // dividing first in integers would give 0.
    EXPECT_EQ(timestampNanoseconds(3, 3000000000ull), 1u);
    EXPECT_EQ(4 * QUERY_RESULT_SIZE, 32u);

    RenderTextureDesc color;
    color.width = 640;
    color.height = 480;
    RenderTextureDesc depth;
    depth.width = 320;
    depth.height = 240;
    // The colour target decides the size whenever there is one, even if the depth target differs.
    // Depth counts only without colour, and with neither the size is 0.
    EXPECT_EQ(framebufferSize(&color, &depth).width, 640u);
    EXPECT_EQ(framebufferSize(nullptr, &depth).width, 320u);
    EXPECT_EQ(framebufferSize(nullptr, &depth).height, 240u);
    EXPECT_EQ(framebufferSize(nullptr, nullptr).width, 0u);

    using D = RenderTextureViewDimension;
    // The numbers are D3D12's own view dimension values, which differ between the two kinds of
    // view: a plain 2D texture is 4 as a render target and 3 as a depth target. The arguments
    // after the dimension are the array size and whether the texture is multisampled.
    EXPECT_EQ(renderTargetViewDimension(D::TEXTURE_2D, 1, false), 4u);
    EXPECT_EQ(renderTargetViewDimension(D::TEXTURE_2D, 4, true), 7u);
    EXPECT_EQ(renderTargetViewDimension(D::TEXTURE_1D, 2, false), 3u);
    EXPECT_EQ(renderTargetViewDimension(D::TEXTURE_3D, 1, false), 8u);
    EXPECT_EQ(depthStencilViewDimension(D::TEXTURE_2D, 1, false), 3u);
    EXPECT_EQ(depthStencilViewDimension(D::TEXTURE_2D, 1, true), 5u);
    // D3D12 has no depth view of a 3D texture, so the answer is 0, its unknown dimension.
    EXPECT_EQ(depthStencilViewDimension(D::TEXTURE_3D, 1, false), 0u);
}

}  // namespace
}  // namespace brell::d3d12rules
