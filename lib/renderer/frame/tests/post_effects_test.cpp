/*
 * Checks how switches are read from named variables and how the settings of crack fill, depth of
 * field and motion blur follow from them. The switches come through a lookup callback over a
 * shared map, which switchesOf replaces on each call. The constants tests then pass those
 * switches, with a picture size and a resolution scale, to free functions and compare the returned
 * blocks. The reprojection tests work differently: their fixture carries one history from frame to
 * frame, so the order of the calls decides each result.
 */
#include "zorv/post_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <string>

#include "zorv/draw_data.h"

namespace Zorv {
namespace {

// The environment the switches are read from in these tests.
std::map<std::string, std::string> environment;

PostEffectSwitches switchesOf(std::map<std::string, std::string> variables) {
    environment = std::move(variables);
    return PostEffectSwitches::read([](const char* name) -> const char* {
        // A name that is not in the map yields null, which is how the reader tells an unset
        // variable from a set one. The returned pointer refers to a string inside the map and
        // lasts until the next switchesOf call replaces the contents.
        const auto found = environment.find(name);
        return found != environment.end() ? found->second.c_str() : nullptr;
    });
}

TEST(PostEffectSwitches, set_means_present_and_numbers_are_decimal) {
    struct Case {
        std::map<std::string, std::string> variables;
        float epsilon;
    };
    // The value "0" still turns the epsilon negative, because being set is what counts. With both
    // variables set the depth view wins: the result is -2 and not -0.0001.
    for (const Case& c : {Case{{}, 0.0001f}, Case{{{"VX_CRACK_FILL_DEBUG", "0"}}, -0.0001f},
                          Case{{{"VX_DEPTH_VIEW", ""}, {"VX_CRACK_FILL_DEBUG", "1"}}, -2.0f}}) {
        EXPECT_EQ(crackFillEpsilon(switchesOf(c.variables)), c.epsilon);
    }
    const PostEffectSwitches defaults = switchesOf({});
    EXPECT_FALSE(defaults.noCrackFill);
    EXPECT_EQ(defaults.dofRadius, 3.0f);
    EXPECT_EQ(defaults.motionBlurShutter, 0.5f);
    EXPECT_EQ(defaults.motionBlurMax, 16.0f);
    EXPECT_EQ(defaults.motionBlurTurn, 0.5f);
    // Text that is no number, such as "soon", reads as 0 and does not fall back to the default of
    // 16. A debug switch set to "0" is on all the same.
    const PostEffectSwitches tuned =
        switchesOf({{"VX_NO_CRACK_FILL", ""}, {"VX_DOF_RADIUS", "2.5"}, {"VX_MB_MAX", "soon"}, {"VX_MB_DEBUG", "0"}});
    EXPECT_TRUE(tuned.noCrackFill);
    EXPECT_TRUE(tuned.motionBlurDebug);
    EXPECT_EQ(tuned.dofRadius, 2.5f);
    EXPECT_EQ(tuned.motionBlurMax, 0.0f);
}

TEST(PostEffectConstants, radii_and_lengths_follow_the_resolution_scale) {
    const PostEffectSwitches defaults = switchesOf({});
    struct Case {
        float scale;
        uint32_t radius, wideRadius;
        int32_t gapRadius;
        float maxRadius, maxLength;
    };
    // At scale 1.5 three pixels become 4.5, so both wide radii round to 5, while the blur limits
    // stay fractional: 3 * 1.5 = 4.5 and 16 * 1.5 = 24. At 0.4 the crack radii stop at 1 and 3,
    // but the gap radius goes down to 1.
    for (const Case c : {Case{0.4f, 1, 3, 1, 1.2f, 6.4f}, Case{4.0f, 4, 12, 12, 12.0f, 64.0f},
                         Case{1.5f, 2, 5, 5, 4.5f, 24.0f}}) {
        EXPECT_EQ(crackFillRadius(c.scale), c.radius) << c.scale;
        EXPECT_EQ(crackFillWideRadius(c.scale), c.wideRadius) << c.scale;
        const MotionBlurCB motion = motionBlurConstants({}, 640, 480, c.scale, defaults);
        EXPECT_EQ(motion.gapRadius, c.gapRadius) << c.scale;
        EXPECT_FLOAT_EQ(motion.maxLength, c.maxLength) << c.scale;
        EXPECT_FLOAT_EQ(depthOfFieldConstants(640, 480, c.scale, defaultViewValues, defaults).maxRadius,
                        std::max(c.maxRadius, 1.0f))
            << c.scale;
    }
}

TEST(PostEffectConstants, hole_fill_searches_the_bottom_band) {
    const PostEffectSwitches defaults = switchesOf({});
    // For a height of 720 the band starts at nine tenths, row 648, and the search spans a fifth,
    // 144 rows.
    const CrackFillCB hole = crackFillConstants(1280, 720, 3, 9, true, defaults);
    EXPECT_EQ(hole.holeStart, 648);
    EXPECT_EQ(hole.holeSearch, 144);
    EXPECT_EQ(hole.size[0], 1280);
    EXPECT_EQ(hole.radius, 3);
    EXPECT_EQ(hole.wideRadius, 9);
    EXPECT_EQ(hole.clearDepth, 0.99999f);
    const CrackFillCB plain = crackFillConstants(1280, 720, 3, 9, false, defaults);
    EXPECT_EQ(plain.holeStart, 0);
    EXPECT_EQ(plain.holeSearch, 0);
}

TEST(PostEffectConstants, depth_of_field_needs_a_start_a_negative_m32_and_a_depth_scale) {
    // Each rejected case differs from this accepted one in a single value: a start of 0, a
    // positive m32, or a depth scale of 0.
    EXPECT_TRUE(depthOfFieldApplies({10.0f, 1.0f, -2.0f, 0.5f, 0.5f}));
    EXPECT_FALSE(depthOfFieldApplies({0.0f, 1.0f, -2.0f, 0.5f, 0.5f}));
    EXPECT_FALSE(depthOfFieldApplies({10.0f, 1.0f, 2.0f, 0.5f, 0.5f}));
    EXPECT_FALSE(depthOfFieldApplies({10.0f, 1.0f, -2.0f, 0.0f, 0.5f}));
    const DofCB dof = depthOfFieldConstants(320, 240, 1.0f, {10.0f, 1.0f, -2.0f, 0.25f, 0.75f},
                                            switchesOf({{"VX_DOF_DEBUG", ""}}));
    EXPECT_EQ(dof.start, 10.0f);
    EXPECT_EQ(dof.ramp, 10.0f);
    EXPECT_EQ(dof.m32, -2.0f);
    EXPECT_EQ(dof.vpTranslateZ, 0.75f);
    EXPECT_EQ(dof.debug, 1);
}

// Holds what outlives a single frame: the history, the views handed in so far and a viewport that
// a test may alter between frames.
class MotionBlurReprojectionTest : public ::testing::Test {
protected:
    MotionBlurReprojectionTest() {
        // Scale and translation are equal on each axis, so -1 to 1 maps to 0 to 320 across, 0 to
        // 240 down and 0 to 1 in depth.
        viewport.scale[0] = 160.0f;
        viewport.scale[1] = 120.0f;
        viewport.scale[2] = 0.5f;
        viewport.translate[0] = 160.0f;
        viewport.translate[1] = 120.0f;
        viewport.translate[2] = 0.5f;
    }
    MotionBlurBlock frame(std::array<double, 3> camera, const Matrix4x4& view = Matrix4x4::identity()) {
        views.push_back(view);
        return computeMotionBlurReprojection(history,
                                             {&viewProj, &views.back(), &viewport, camera, 2.0f, 320, 640},
                                             switchesOf({}));
    }

    MotionBlurHistory history;
    Matrix4x4 viewProj = Matrix4x4::identity();
    // A deque leaves its elements in place when it grows at the end, so pointers to earlier views
    // stay valid; a vector could move them.
    std::deque<Matrix4x4> views;
    RSPViewport viewport;
};

TEST_F(MotionBlurReprojectionTest, a_small_move_blurs_and_a_repeated_camera_keeps_the_history) {
    EXPECT_FALSE(frame({0, 0, 0}).enabled);  // no earlier frame
    const MotionBlurBlock moved = frame({0.1, 0, 0});
    EXPECT_TRUE(moved.enabled);
    EXPECT_FLOAT_EQ(moved.depthMax, 1.0f - 0.000001f);
    // The same camera again (a repeated game frame): the pair of frames stays the one before.
    const MotionBlurBlock repeated = frame({0.1, 0, 0});
    EXPECT_TRUE(repeated.enabled);
    // Had the repeat moved the history on, the previous camera would be 0.1 as well and the offset
    // between the two would vanish.
    EXPECT_EQ(history.previousCamera[0], 0.0);
    EXPECT_FLOAT_EQ(repeated.offset.x, moved.offset.x);
}

TEST_F(MotionBlurReprojectionTest, camera_cuts_and_degenerate_viewports_leave_it_off) {
    frame({0, 0, 0});
    EXPECT_FALSE(frame({1000.5, 0, 0}).enabled);
    // Each of the first three view rows turned by 90 degrees around z adds 1, 1 and 0.
    Matrix4x4 turned = Matrix4x4::identity();
    turned.m[0][0] = 0.0f;
    turned.m[0][1] = 1.0f;
    turned.m[1][0] = -1.0f;
    turned.m[1][1] = 0.0f;
    // Returns the camera to the origin, so that the next move is just 0.05 and the turn alone has
    // to switch the blur off.
    frame({0, 0, 0});
    EXPECT_FALSE(frame({0.05, 0, 0}, turned).enabled);
    // The view stays turned and the move stays small, which leaves the zero depth scale as the one
    // reason for a refusal.
    viewport.scale[2] = 0.0f;
    EXPECT_FALSE(frame({0.1, 0, 0}, turned).enabled);
    // A NaN camera counts as a move; its reprojection fails its own check.
    viewport.scale[2] = 0.5f;
    // NaN is unequal to every number, so this camera cannot pass for a repeat of the last one.
    EXPECT_FALSE(frame({std::nan(""), 0, 0}, turned).enabled);
}

}  // namespace
}  // namespace Zorv
