// Every test here runs with "VX_INTERP_HALF" set to 0.5, which the workload thread reads once per
// process.

#include <gtest/gtest.h>

#include <cstdlib>

#include "zorv/frame_pacing.h"

#include "testsupport/environment.h"

namespace Zorv {
namespace {

const bool halfSet = testsupport::set_environment("VX_INTERP_HALF", "0.5");

TEST(InterpolationHalf, frames_without_interpolation_blend_the_two_frames_as_asked) {
    ASSERT_TRUE(halfSet);
    FramePacer pacer;
    EXPECT_EQ(pacer.plan(30, 0, true), 1u);
    const FrameWeights weights = plainWeights(false, 1.0f);
    EXPECT_EQ(weights.current, 0.5f);
    EXPECT_EQ(weights.previous, 0.5f);
}

}  // namespace
}  // namespace Zorv
