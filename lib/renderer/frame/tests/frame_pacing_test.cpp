// How many frames a group becomes and with which weights, the frame configuration of a group,
// the statistics line, and the queue's cursors on the game side.

#include "zorv/frame_pacing.h"

#include <gtest/gtest.h>

#include <vector>

#include "zorv/workload_queue.h"

namespace Zorv {
namespace {

// The weights of every frame of the next group, as the workload thread renders them.
std::vector<std::pair<float, float>> renderGroup(FramePacer& pacer, uint32_t rate, uint32_t target,
                                                 bool allowed = true) {
    // The plan comes first: it fixes the number of frames and whether interpolating() holds for
    // the loop below. A group that does not interpolate takes the plain weights, current 1 and
    // previous 0.
    const uint32_t count = pacer.plan(rate, target, allowed);
    std::vector<std::pair<float, float>> frames;
    for (uint32_t i = 0; i < count; i++) {
        // The tick count goes through a local copy and is written back after each frame, so the
        // next frame, and the next group on the same pacer, continue from where this one stopped.
        uint64_t consumed = pacer.consumed();
        const FrameWeights weights = pacer.interpolating() ? pacer.interpolatedWeights(consumed)
                                                           : plainWeights(false, 1.0f);
        frames.emplace_back(weights.current, weights.previous);
        pacer.setConsumed(consumed);
    }
    return frames;
}

using Frames = std::vector<std::pair<float, float>>;

TEST(FramePacer, thirty_frames_shown_at_sixty_render_two_frames_each) {
    FramePacer pacer;
    for (int group = 0; group < 3; group++) {
        // 60 / 30 gives two frames. The first stops halfway, the second at the full step, and each
        // previous weight repeats the current weight of the frame before it, starting from 0. One
        // pacer serves all three groups, so a remainder carried between groups would show up as
        // different weights in a later one.
        EXPECT_EQ(renderGroup(pacer, 30, 60), (Frames{{0.5f, 0.0f}, {1.0f, 0.5f}})) << group;
    }
}

TEST(FramePacer, groups_that_cannot_interpolate_render_one_current_frame) {
    struct Case {
        uint32_t rate;
        uint32_t target;
        bool allowed;
    };
    // No target; a target at or below the rate; an unknown rate; a screen update, a group without
    // a displayed image or one at the game's own rate.
    for (const Case& c : {Case{30, 0, true}, Case{60, 60, true}, Case{60, 30, true}, Case{0, 60, true},
                          Case{30, 60, false}}) {
        // A new pacer for each case keeps the counters of one rate and target out of the next.
        FramePacer pacer;
        EXPECT_EQ(renderGroup(pacer, c.rate, c.target, c.allowed), (Frames{{1.0f, 0.0f}}))
            << c.rate << " " << c.target;
    }
}

TEST(FramePacer, a_rate_change_starts_the_counters_again_and_a_lagging_present_costs_one_frame) {
    FramePacer pacer;
    renderGroup(pacer, 30, 60);
    // 60 / 20 gives three frames, although the pacer has just counted a group at rate 30.
    EXPECT_EQ(renderGroup(pacer, 20, 60).size(), 3u);
    pacer.setSkip();
    EXPECT_EQ(renderGroup(pacer, 20, 60).size(), 2u);
    EXPECT_EQ(renderGroup(pacer, 20, 60).size(), 3u);  // the skip is used once
    // Skipped frames still consume their ticks.
    const uint32_t count = pacer.plan(20, 60, true);
    // The whole group is dropped without asking for weights. If these frames left their ticks
    // unconsumed, the group after it would not come out at its regular three.
    for (uint32_t i = 0; i < count; i++) pacer.skipFrame();
    EXPECT_EQ(renderGroup(pacer, 20, 60).size(), 3u);
}

TEST(FramePacer, the_half_weight_is_a_number_clamped_to_the_two_frames) {
    EXPECT_EQ(parseInterpolationHalf(nullptr), 0.0f);
    EXPECT_EQ(parseInterpolationHalf("0.5"), 0.5f);
    EXPECT_EQ(parseInterpolationHalf("1.75"), 1.0f);
    EXPECT_EQ(parseInterpolationHalf("-2"), 0.0f);
    // NaN compares false with both limits, so an ordinary clamp would let it through; it has to
    // end as 0, like text that is no number.
    EXPECT_EQ(parseInterpolationHalf("nan"), 0.0f);
    EXPECT_EQ(parseInterpolationHalf("half"), 0.0f);
    // When paused, the two weights add up to one: 0.25 leaves 0.75 for the previous frame. These
    // values are exact in binary, so plain equality is enough.
    const FrameWeights paused = plainWeights(true, 0.25f);
    EXPECT_EQ(paused.current, 0.25f);
    EXPECT_EQ(paused.previous, 0.75f);
}

TEST(FrameConfiguration, scale_aspect_and_target_rate_follow_the_window_and_the_settings) {
    UserConfiguration config;
    FrameConfiguration out;
    config.resolution = UserConfiguration::Resolution::WindowIntegerScale;
    config.refreshRate = UserConfiguration::RefreshRate::Manual;
    config.refreshRateTarget = 120;
    // The height decides here: 900 / 240 is 3.75 and rounds up to 4, while 1600 / 320 would give
    // 5. The x scale equals the y scale as long as the aspect ratio is not expanded.
    makeFrameConfiguration(out, {320, 240, 1600, 900, 60}, config);
    EXPECT_EQ(out.resolutionScale.y, 4.0f);  // ceil(900 / 240)
    EXPECT_EQ(out.resolutionScale.x, 4.0f);
    EXPECT_EQ(out.targetRefreshRate, 60u);  // lowered to the display's rate
    EXPECT_FLOAT_EQ(out.gameAspectRatio, 4.0f / 3.0f);

    config.aspectRatio = UserConfiguration::AspectRatio::Expand;
    config.extAspectRatio = UserConfiguration::AspectRatio::Manual;
    config.extAspectTarget = 14.0 / 9.0;
    config.resolution = UserConfiguration::Resolution::Manual;
    config.resolutionMultiplier = 2.0;
    config.refreshRate = UserConfiguration::RefreshRate::Original;
    // With zeros in place of 320 and 240 the results must stay finite, based on 4:3. The aspect
    // scale is 1.333, so x becomes 2.667, and 14:9 lies halfway between 4:3 and 16:9, a factor of
    // 0.5. Both structs are reused: the manual target of 120 is still set but ignored, and the
    // earlier 60 in the output must be overwritten with 0.
    makeFrameConfiguration(out, {0, 0, 1600, 900, 60}, config);
    EXPECT_FLOAT_EQ(out.targetAspectRatio, 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(out.aspectRatioScale, (16.0f / 9.0f) / (4.0f / 3.0f));
    EXPECT_FLOAT_EQ(out.extendedAspectFactor, (14.0f / 9.0f - 4.0f / 3.0f) / (16.0f / 9.0f - 4.0f / 3.0f));
    EXPECT_FLOAT_EQ(out.resolutionScale.x, 2.0f * out.aspectRatioScale);
    EXPECT_EQ(out.targetRefreshRate, 0u);
}

TEST(InterpolationStatistics, the_line_reports_and_restarts_every_counter_but_rate_and_target) {
    InterpolationStatistics statistics;
    statistics.lastRate = 30;
    statistics.lastTarget = 60;
    statistics.groups = 30;
    statistics.workloads = 31;
    statistics.frames = 59;
    statistics.planned = 60;
    statistics.timeouts = 1;
    // Times are divided by 1000 for the line and cut off, not rounded: 2500 prints as 2, and 999
    // below prints as 0.
    statistics.waitingForPresent = 2500;
    statistics.busy = 400000;
    statistics.matchedPairs = 7;
    statistics.gfxWaiting = 999;
    EXPECT_EQ(statistics.takeLine(),
              "[interp] rate 30 target 60 | groups 30 (31 wl) frames 59/60 timeouts 1 | ms: render waiting for present "
              "2, for counters 0, busy 400 (matching 0, 7 pairs) | gfx thread waiting for workload queue 0\n");
    // The second call sees what the first left behind: counters at zero, rate and target kept.
    EXPECT_EQ(statistics.takeLine(),
              "[interp] rate 30 target 60 | groups 0 (0 wl) frames 0/0 timeouts 0 | ms: render waiting for present "
              "0, for counters 0, busy 0 (matching 0, 0 pairs) | gfx thread waiting for workload queue 0\n");
}

TEST(WorkloadQueue, publishing_for_the_screen_at_the_ring_start_rereads_its_last_workload) {
    WorkloadQueue queue;
    queue.publishWorkloadsForScreen();
    // The read cursor stays one slot behind the published one and wraps, so published slot 0 pairs
    // with slot 23, the last of the ring.
    EXPECT_EQ(queue.readCursorIndex(), 23u);
    EXPECT_EQ(queue.publishedCursor(), 0u);
    // Advancing moves the game's side on by one slot; the publish after it brings the published
    // cursor to 1 and the read cursor to 0, this time without wrapping.
    queue.advanceToNextWorkload();
    queue.publishWorkloadsForScreen();
    EXPECT_EQ(queue.readCursorIndex(), 0u);
    EXPECT_EQ(queue.publishedCursor(), 1u);
}

}  // namespace
}  // namespace Zorv
