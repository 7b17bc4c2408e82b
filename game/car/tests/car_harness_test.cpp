// The car harness's stand-ins as the car code meets them: the neighbours' calls are recorded,
// and the track-section tracking reports the wall angles a test scripts per probe.

#include "car_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>

#include "game/addresses.h"

namespace {

using CarHarness = car_test::CarTest;

// Arguments are recorded as raw 32-bit words: the float 6500 appears as its bit pattern, -1 as
// 0xFFFFFFFF, and the argument not passed to play_sound_effect as 0.
TEST_F(CarHarness, the_sound_rumble_and_camera_calls_are_recorded_with_their_arguments) {
    call(game::address::play_sound_effect, {2, 33, 128});
    call(game::address::update_car_engine_sound, {1, 6500.0f});
    call(game::address::request_rumble_pattern, {1, 3});
    call(game::address::update_player_controls_and_camera, {0x80162E20u, 90.0f, 45.0f, -1});
    // Stops the test here if a call is missing, before front() is used on what could be an empty
    // list.
    ASSERT_EQ(fakes.calls.size(), 4u);
    EXPECT_EQ(fakes.calls_to("play_sound_effect").front().a, (std::array<std::uint32_t, 4>{2, 33, 128, 0}));
    EXPECT_EQ(fakes.calls_to("update_car_engine_sound").front().a[1], std::bit_cast<std::uint32_t>(6500.0f));
    EXPECT_EQ(fakes.calls_to("request_rumble_pattern").front().a[1], 3u);
    EXPECT_EQ(fakes.calls_to("update_player_controls_and_camera").front().a[3], 0xFFFFFFFFu);
}

// Wheel 1 and the body have scripted angles, while wheels 0 and 3 are checked for the -1 that
// means no wall.
TEST_F(CarHarness, the_track_tracking_reports_each_probes_scripted_wall_angle_or_none) {
    const game::CarRecord car = car_record(1);
    const auto wheels = this->wheels(car);
    const game::BodyTrackRecord body = body_track_record(car);
    wall_angles[wheels[1].probe().address()] = 45.0f;
    wall_angles[body.probe().address()] = 0.0f;
    for (const game::WheelStepState& wheel : wheels) {
        call(game::address::update_car_track_section, {wheel.probe_set().address()});
    }
    call(game::address::update_car_track_section, {body.probe_set().address()});
    EXPECT_EQ(wheels[0].probe().wall_angle().get(), -1.0f);
    EXPECT_EQ(wheels[1].probe().wall_angle().get(), 45.0f);
    EXPECT_EQ(wheels[3].probe().wall_angle().get(), -1.0f);
    EXPECT_EQ(body.probe().wall_angle().get(), 0.0f);
    EXPECT_EQ(fakes.count("update_car_track_section"), 5u);
}

}  // namespace
