/*
 * Feeds made-up gyro and acceleration samples to the motion fusion and checks the state it builds:
 * a gyro bias learned while the controller is still, a gravity direction in the controller's
 * frame, and the two-axis output derived from gravity and the calibrated gyro. The state lives in
 * the MotionState passed in, so each test starts from a fresh one.
 */
#include "vantorinput/motion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorinput {
namespace {

constexpr float dt = 0.01f;  // a 100 Hz sensor

// A controller lying flat: gravity reads along +y, and the gyro shows only its bias and a
// little noise.
void feed_still(MotionState& state, int samples, const Vec3& bias) {
    for (int i = 0; i < samples; ++i) {
        // Alternates in sign, so it cancels out over an even number of samples and leaves the bias
        // as the mean.
        const float noise = (i % 2 == 0 ? 0.01f : -0.01f);
        process_motion(state, bias[0] + noise, bias[1] - noise, bias[2] + noise, 0.0f, 1.0f, 0.0f, dt);
    }
}

TEST(MotionFusion, a_still_controller_is_calibrated_after_two_seconds_of_stillness) {
    MotionState state;
    const Vec3 bias{1.5f, -0.75f, 0.25f};
    // 150 samples of 0.01 s are 1.5 s, too short to calibrate; the next 60 bring the total to 2.1
    // s.
    feed_still(state, 150, bias);
    EXPECT_EQ(state.bias.sample_count, 0);
    EXPECT_FALSE(state.stillness.steady);

    feed_still(state, 60, bias);
    ASSERT_EQ(state.bias.sample_count, 1);
    EXPECT_TRUE(state.stillness.steady);
    // With a single calibration sample the sum is also the average, so it can be compared with the
    // bias directly.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(state.bias.sums[k], bias[k], 0.02f) << "axis " << k;
        EXPECT_NEAR(state.calibrated_gyro[k], 0.0f, 0.05f) << "axis " << k;
    }
    EXPECT_NEAR(state.bias.gravity_length_sum, 1.0f, 1e-5f);
    // Lying flat, the gravity estimate settles to straight down in the controller's frame.
    feed_still(state, 500, bias);
    EXPECT_NEAR(state.orientation.gravity[1], -1.0f, 0.01f);
}

TEST(MotionFusion, a_bump_while_still_empties_the_window) {
    MotionState state;
    feed_still(state, 60, {});
    // Makes sure there is a window to empty, or the zeros below would prove nothing.
    ASSERT_GE(state.stillness.window.sample_count, 10);
    process_motion(state, 90.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, dt);
    EXPECT_EQ(state.stillness.window.sample_count, 0);
    EXPECT_EQ(state.stillness.window.time_sampled, 0.0f);
    EXPECT_FALSE(state.stillness.steady);
}

TEST(MotionFusion, an_all_zero_sample_changes_no_state) {
    MotionState state;
    feed_still(state, 30, {0.5f, 0.5f, 0.5f});
    const MotionState before = state;
    process_motion(state, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, dt);
    EXPECT_TRUE(state == before);
}

TEST(MotionFusion, without_acceleration_gravity_is_only_rotated) {
    MotionState state;
    state.orientation.gravity = {0.0f, -1.0f, 0.0f};
    // 90 degrees about z in one second.
    process_motion(state, 0.0f, 0.0f, 90.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    // Gravity is fixed in the world, so in the controller's frame it turns the opposite way: a
    // turn of +90 degrees about z takes (0, -1) to (-1, 0).
    EXPECT_NEAR(state.orientation.gravity[0], -1.0f, 1e-5f);
    EXPECT_NEAR(state.orientation.gravity[1], 0.0f, 1e-5f);
    EXPECT_EQ(state.orientation.acceleration, state.orientation.gravity);
}

TEST(MotionFusion, lying_flat_the_yaw_output_follows_the_gyro_y_axis) {
    MotionState state;
    state.orientation.gravity = {0.0f, -1.0f, 0.0f};
    state.calibrated_gyro = {3.0f, -20.0f, 5.0f};
    const std::array<float, 2> out = gyro_output(state);
    EXPECT_EQ(out[0], 3.0f);
    // The size is the smaller of 1.41 * 20 = 28.2 and the length of the y and z rates, sqrt(425) =
    // 20.6, and the sign is that of the y rate: about -20.6.
    EXPECT_NEAR(out[1], -std::min(1.41f * 20.0f, std::sqrt(400.0f + 25.0f)), 1e-4f);
}

}  // namespace
}  // namespace vantorinput
