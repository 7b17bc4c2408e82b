// The per-pair targets of workload processing: the scale a pair is drawn at, and which
// framebuffers and render targets it draws into.

#include <gtest/gtest.h>

#include "zorv/workload_queue.h"

namespace Zorv {
namespace {

// Fixture for preparePairTargets: a reset workload with a 320 x 240 VI size, so a screen is 240
// rows, and framebuffer and render target managers that last for the whole test, however often it
// prepares targets.
struct PairTargetsTest : ::testing::Test {
    PairTargetsTest() {
        workload.reset();
        workload.viOutputSize = {320, 240};
    }

    // Areas are in quarter pixels, hence the factor 4: 240 rows give a bottom edge of 960. The
    // draw count is set by hand, as no draw call is added. The reference points into the
    // workload's vector, so adding another pair may invalidate it.
    FramebufferPair& addPair(uint32_t rows) {
        workload.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
        FramebufferPair& pair = workload.framebufferPairs[workload.framebufferPairCount - 1];
        pair.drawCallCount = 1;
        pair.drawColorArea = {0, 0, 320 * 4, static_cast<int32_t>(rows * 4)};
        return pair;
    }

    Workload workload;
    FrameConfiguration configuration;
    FramebufferManager framebuffers;
    RenderTargetManager renderTargets;
    ProcessedPairTargets out;
};

TEST_F(PairTargetsTest, pairs_of_one_and_a_half_screens_or_more_at_scale_two_or_more_draw_at_half_scale) {
    struct Case {
        uint32_t rows;
        float scale;
        uint32_t downsample;
        float drawnScale;
        uint32_t drawnDownsample;
    };
    // The limit is 1.5 x 240 = 360 rows, which 359 just misses. The multiplier is halved as an
    // integer but stays at least 1: 3 becomes 1, and 1 stays 1. At scale 1 even 480 rows are left
    // alone.
    const Case cases[] = {
        {240, 4.0f, 2, 4.0f, 2}, {359, 4.0f, 2, 4.0f, 2}, {360, 4.0f, 2, 2.0f, 1},
        {360, 2.0f, 1, 1.0f, 1}, {480, 1.0f, 1, 1.0f, 1}, {360, 3.0f, 3, 1.5f, 1},
    };
    for (const Case& c : cases) {
        workload.reset();
        workload.viOutputSize = {320, 240};
        addPair(c.rows);
        configuration.resolutionScale = {c.scale, c.scale, 0.0f, 0.0f};
        configuration.downsampleMultiplier = c.downsample;
        ASSERT_TRUE(preparePairTargets(out, workload, 0, configuration, framebuffers, renderTargets, nullptr, 0));
        EXPECT_EQ(out.scale.y, c.drawnScale) << c.rows << " " << c.scale;
        EXPECT_EQ(out.downsampleMultiplier, c.drawnDownsample) << c.rows << " " << c.scale;
        EXPECT_EQ(out.height, c.rows);
        // The managers are not cleared between cases, so the target for this address has to follow
        // the scale from one case to the next.
        EXPECT_EQ(out.colorTarget->resolutionScale.y, c.drawnScale);
    }
    // Without a VI size the screen counts as 240 rows.
    workload.reset();
    addPair(360);
    configuration.resolutionScale = {2.0f, 2.0f, 0.0f, 0.0f};
    ASSERT_TRUE(preparePairTargets(out, workload, 0, configuration, framebuffers, renderTargets, nullptr, 0));
    EXPECT_EQ(out.scale.y, 1.0f);
}

TEST_F(PairTargetsTest, a_pair_clearing_the_next_depth_image_draws_only_depth_at_its_colour_address) {
    FramebufferPair& pair = addPair(240);
    pair.clearsNextDepth = 1;
    ASSERT_TRUE(preparePairTargets(out, workload, 0, configuration, framebuffers, renderTargets, nullptr, 0));
    EXPECT_EQ(out.colorFramebuffer, nullptr);
    EXPECT_EQ(out.colorTarget, nullptr);
    ASSERT_NE(out.depthFramebuffer, nullptr);
    // This is the pair's colour address, not its own depth address, 0x200000.
    EXPECT_EQ(out.depthFramebuffer->addressStart, 0x100000u);
    EXPECT_EQ(out.depthFramebuffer->siz, 2);
    EXPECT_TRUE(out.depthFramebuffer->usedAsDepth);
    EXPECT_EQ(out.depthKey.usage, renderTargetUsageDepth);
    EXPECT_EQ(out.targetWidth, 320u);
    EXPECT_EQ(out.targetHeight, 240u);
}

TEST_F(PairTargetsTest, the_interpolation_target_standing_for_the_colour_image_gives_its_index) {
    addPair(240).depthWrite = 1;
    RenderTarget interpolated(0x100000, renderTargetUsageColor, {}, false);
    const RenderTargetKey key{0x100000, 320, 2, renderTargetUsageColor};
    // The manager gets a pointer to a local and outlives it, so the key has to be erased before
    // the test ends.
    renderTargets.insert(key, &interpolated);
    ASSERT_TRUE(preparePairTargets(out, workload, 0, configuration, framebuffers, renderTargets, &interpolated, 3));
    EXPECT_EQ(out.colorTarget, &interpolated);
    EXPECT_EQ(out.targetIndex, 3u);
    EXPECT_EQ(out.depthFramebuffer->addressStart, 0x200000u);
    renderTargets.erase(key);
    // A pair that drew nothing is skipped.
    workload.framebufferPairs[0].drawColorArea = {};
    // The draw count is still 1 here; it is the empty area that makes the call return false.
    EXPECT_FALSE(preparePairTargets(out, workload, 0, configuration, framebuffers, renderTargets, nullptr, 0));
}

}  // namespace
}  // namespace Zorv
