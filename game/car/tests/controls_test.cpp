// A controller-driven car's controls and steering state on the car harness: the pad read into the
// controls record (steering input, pedals, shift request, view latch and look-around request,
// the port's pedal hook), and the steering and steering-wheel angles.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "car_harness.h"
#include "game/addresses.h"
#include "game/car.h"
#include "game/race.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/input.h"

namespace {

using car_test::CarTest;
namespace address = game::address;
namespace button = game::pad_button;

// Drives the game's pad and steering routines in emulated memory and compares the fields they
// leave behind. In the first half a test presses buttons, runs one read of the pad and looks at
// the controls record; the steering value and the view latch carry over from one read to the next,
// so the order of reads matters. The second half starts from a given steering value and angle and
// runs the three steering steps one by one. The last test replaces those steps with fakes to check
// how the enclosing update orders them and passes values between them.
constexpr std::uint32_t pad_number = 1;
// Picks the entry of the rate table, and is passed to the read as its third argument. The planted
// rate is found only if the read indexes the table by it.
constexpr std::uint32_t rate_row = 2;

class Controls : public car_test::OneCarTest {
protected:
    Controls() {
        object.state().set(0);
        controls.steering().set(0.0f);
        // A marker that no button combination produces. The pedal hook test relies on it to tell
        // whether the shift request has been written yet.
        controls.shift_request().set(0x7777);
        // 0x8000 is the idle latch, the state in which a view button can make a request. Starting
        // from another value, the first press would not be reported.
        controls.view_request().set(static_cast<std::int16_t>(0x8000));
        // The two limits differ in size, so a mix-up of the positive and negative one shows in the
        // result.
        plant({{game::steering_input_limit_f64_800AB750, 80.0},
               {game::steering_input_negative_limit_f64_800AB758, -70.0}});
        // An input of n steers toward n degrees.
        plant({{game::steering_degrees_f64_800AB760, 1.0}, {game::steering_radians_f64_800AB768, car_test::pi}});
        // With a rate of 1 and a steering value of 0, one read lands exactly on the target, which
        // lets the input cases compare with target() directly.
        rdram.write_f32(game::steering_rate_f32_80092BA0[rate_row].address, 1.0f);
        // These three settings leave the view buttons working: flag 0x01 would freeze the latch,
        // mode 8 would turn C-right into request 3, and mask 0x2000 would block C-left.
        game::race_start_flags_u8_801626F2.set(rdram.base(), 0);
        game::game_mode_s16_800E884C.set(rdram.base(), 1);
        game::pause_mask_u16_8015FC30.set(rdram.base(), 0);
        press(0, 0);
    }

    void press(std::uint16_t buttons, std::int8_t stick_x) {
        pad.set_buttons(buttons);
        pad.set_stick_x(stick_x);
    }
    void read() { call(address::read_car_controls, {controls.address(), pad_number, rate_row}); }
    // The steering value that an input after its dead zone and limits asks for.
    static float target(float input) { return static_cast<float>(-car_test::game_sine(input)); }

    const game::CarControls controls = car.controls();
    const game::PadRecord pad = game::race_pad(rdram.base(), pad_number);
};

// The dead zone takes 4 off the input's size before the limits apply: 50 becomes 46, -10 becomes
// -6, and 127 becomes 123 and is then held at 80. The D-pad replaces the stick, and right wins
// when both directions are held.
TEST_F(Controls, the_steering_input_loses_its_dead_zone_and_keeps_within_its_limits) {
    const struct {
        std::uint16_t buttons;
        std::int8_t stick_x;
        float input;
    } cases[] = {
        {0, 3, 0.0f},
        {0, -3, 0.0f},
        {0, 4, 0.0f},
        {0, -10, -6.0f},
        {0, 50, 46.0f},
        {button::d_right, -50, 80.0f},
        {button::d_left, 50, -70.0f},
        {button::d_right | button::d_left, 0, 80.0f},
        {0, 127, 80.0f},
        {0, -128, -70.0f},
    };
    for (const auto& c : cases) {
        // The value eases from where it stands, so it goes back to centre before each case.
        controls.steering().set(0.0f);
        press(c.buttons, c.stick_x);
        read();
        EXPECT_EQ(controls.steering().get(), target(c.input)) << c.stick_x << " with buttons " << c.buttons;
    }
}

TEST_F(Controls, the_d_pad_steers_at_full_lock_over_the_stick) {
    // With a limit above it, D-pad right is 100 less the dead zone: 96.
    rdram.write_f64(game::steering_input_limit_f64_800AB750.address, 120.0);
    // The opposing stick must have no effect. If it were added to the D-pad, the input would be
    // 100 - 50 - 4 = 46 instead of 96.
    press(button::d_right, -50);
    read();
    EXPECT_EQ(controls.steering().get(), target(96.0f));
}

TEST_F(Controls, the_steering_value_moves_toward_its_target_at_the_cars_rate_and_never_past_it) {
    controls.steering().set(0.5f);
    rdram.write_f32(game::steering_rate_f32_80092BA0[rate_row].address, 0.25f);
    press(0, 34);
    read();
    const float goal = target(30.0f);
    // The step field holds the whole gap to the target, not the part applied. Stick 34 gives input
    // 30 and a goal of about -0.5, so the gap is about -1 and a rate of 0.25 moves the value from
    // 0.5 to about 0.25.
    EXPECT_EQ(controls.steering_step().get(), goal - 0.5f);
    EXPECT_EQ(controls.steering().get(), 0.5f + 0.25f * (goal - 0.5f));

    // A rate above 1 would overshoot: the value stops at the target.
    rdram.write_f32(game::steering_rate_f32_80092BA0[rate_row].address, 3.0f);
    // From 0, a rate of 3 would carry the value to about -1.5, past the goal near -0.5.
    controls.steering().set(0.0f);
    read();
    EXPECT_EQ(controls.steering().get(), goal);
}

// Z and L both ask for a shift down, and R overrides them when held together. The pedals are
// independent of each other and of the shift, so accelerator and brake can both be at 256.
TEST_F(Controls, the_pedals_and_the_shift_request_follow_the_buttons) {
    const struct {
        std::uint16_t buttons;
        std::int16_t accelerator, brake, shift;
    } cases[] = {
        {0, 0, 0, 0},
        {button::a, 256, 0, 0},
        {button::b | button::z, 0, 256, -256},
        {button::l, 0, 0, -256},
        {button::r | button::z | button::l, 0, 0, 256},
        {button::a | button::b | button::r, 256, 256, 256},
    };
    for (const auto& c : cases) {
        press(c.buttons, 0);
        read();
        EXPECT_EQ(controls.accelerator().get(), c.accelerator) << c.buttons;
        EXPECT_EQ(controls.brake().get(), c.brake) << c.buttons;
        EXPECT_EQ(controls.shift_request().get(), c.shift) << c.buttons;
    }
}

TEST_F(Controls, the_pedal_hook_runs_right_after_the_two_pedals_are_written) {
    std::int16_t accelerator = 0;
    std::int16_t brake = 0;
    std::int16_t shift = 0;
    // The fields are copied while the hook runs. Reading them after the call would show the
    // finished record and say nothing about the order.
    hook_actions["apply_pedal_input"] = [&](const testsupport::RecordedCall&) {
        accelerator = controls.accelerator().get();
        brake = controls.brake().get();
        shift = controls.shift_request().get();
    };
    press(button::a | button::b | button::r, 0);
    read();
    // Has to stop the test when the hook did not run, since front() on an empty list is undefined.
    ASSERT_EQ(fakes.count("apply_pedal_input"), 1u);
    const testsupport::RecordedCall hook = fakes.calls_to("apply_pedal_input").front();
    EXPECT_EQ(hook.a[0], controls.address());
    EXPECT_EQ(hook.a[1], game::race_pad_800F1420 + 6 * pad_number);
    EXPECT_EQ(accelerator, 256);
    EXPECT_EQ(brake, 256);
    EXPECT_EQ(shift, 0x7777);  // not yet written
}

TEST_F(Controls, a_held_view_button_asks_once_from_the_idle_latch_and_a_release_rearms_it) {
    std::vector<std::uint16_t> latch;
    // The reads form one sequence. The first C-up finds the idle latch and gives 1, holding it
    // gives 0, the release restores 0x8000, and C-down can then give 2.
    for (const std::uint16_t buttons : {button::c_up, button::c_up, button::c_up, std::uint16_t{0}, button::c_down}) {
        press(buttons, 0);
        read();
        latch.push_back(static_cast<std::uint16_t>(controls.view_request().get()));
    }
    EXPECT_EQ(latch, (std::vector<std::uint16_t>{1, 0, 0, 0x8000, 2}));
}

TEST_F(Controls, c_right_asks_for_the_camera_mode_only_outside_the_look_around_modes) {
    press(button::c_right, 0);
    read();
    // C-right became a look-around request here, so the latch was not used up. That is why the
    // mode 8 read below can ask for 3 without a release in between.
    EXPECT_EQ(static_cast<std::uint16_t>(controls.view_request().get()), 0x8000u);
    EXPECT_EQ(object.state().get(), game::car_state::look_around);

    object.state().set(0);
    game::game_mode_s16_800E884C.set(rdram.base(), 8);
    read();
    EXPECT_EQ(controls.view_request().get(), 3);
    EXPECT_EQ(object.state().get(), 0u);
    read();
    EXPECT_EQ(controls.view_request().get(), 0);
}

TEST_F(Controls, c_left_asks_to_look_around_until_no_view_button_is_held) {
    press(button::c_left, 0);
    read();
    EXPECT_EQ(object.state().get(), game::car_state::look_around);
    EXPECT_EQ(static_cast<std::uint16_t>(controls.view_request().get()), 0x8000u);
    press(0, 0);
    read();
    EXPECT_EQ(object.state().get(), 0u);

    // The release above has cleared the state, so a look-around request getting past the mask
    // would be visible.
    game::pause_mask_u16_8015FC30.set(rdram.base(), 0x2000);
    press(button::c_left, 0);
    read();
    EXPECT_EQ(object.state().get(), 0u);
}

TEST_F(Controls, with_the_view_buttons_off_the_latch_and_the_look_around_request_keep_their_values) {
    game::race_start_flags_u8_801626F2.set(rdram.base(), 0x01);
    object.state().set(game::car_state::look_around);
    // Both starting values are ones a working read would change: C-up would turn the idle latch
    // into 1, and the final release would clear the look-around state.
    for (const std::uint16_t buttons : {button::c_up, button::c_up, button::c_up, std::uint16_t{0}}) {
        press(buttons, 0);
        read();
        EXPECT_EQ(static_cast<std::uint16_t>(controls.view_request().get()), 0x8000u);
        EXPECT_EQ(object.state().get(), game::car_state::look_around);
    }
}

TEST_F(Controls, the_controls_copy_a_pads_buttons_from_the_menu_pads) {
    game::pad_copy(rdram.base(), 3).set_buttons(0x1234);
    call(address::copy_pad_buttons, {controls.address(), 3});
    EXPECT_EQ(controls.buttons().get(), 0x1234);
}

class SteeringState : public CarTest {
protected:
    SteeringState() {
        plant({{game::wheel_angle_decay_f64_800AB810, 0.5}, {game::wheel_angle_cutoff_f64_800AB818, 0.25}});
    }

    // The routine takes the angle by address and hands the new one back both in memory and as its
    // result. The check inside holds the two equal for each call.
    double integrate(float step, double angle, double yaw) {
        rdram.write_f64(angle_address, angle);
        const double result = call_f64(address::integrate_steer_angle, {step, angle_address, yaw});
        EXPECT_EQ(rdram.read_f64(angle_address), result);
        return result;
    }

    static constexpr std::uint32_t angle_address = 0x80300000;
    const game::CarRecord car = car_record(1);
};

// Two doublings combine. A step of -1 from 5 turns back and moves 2, to 3; with a yaw of 10 it
// also opposes the yaw and moves 4, to 1. From -5 only the yaw doubling applies, giving -7.
// Without a step the angle halves, and -0.4 becomes -0.2, which is under the cut-off of 0.25 and
// ends at 0.
TEST_F(SteeringState, the_steering_wheel_angle_turns_twice_as_fast_back_and_against_the_yaw_within_30) {
    const struct {
        float step;
        double angle, yaw, expected;
    } cases[] = {
        {-1.0f, 0.0, 0.0, -1.0},     {-1.0f, 5.0, 0.0, 3.0}, {-1.0f, 5.0, 10.0, 1.0},    {-1.0f, -5.0, 10.0, -7.0},
        {1.0f, -5.0, -1.0, -1.0},    {1.0f, 5.0, 0.0, 6.0},  {-4.0f, -29.0, 0.0, -30.0}, {4.0f, 29.0, 0.0, 30.0},
        {-0.5f, -29.75, 0.0, -30.0}, {0.0f, 10.0, 0.0, 5.0}, {0.0f, -0.4, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(integrate(c.step, c.angle, c.yaw), c.expected) << c.step << " from " << c.angle;
    }
}

// The yaw opposes the step throughout, so 7.5 counts as 15 and the limit is reached in two frames.
// On reversal the first frame counts fourfold, from 30 to 0, and two more reach -30.
TEST_F(SteeringState, the_steering_wheel_angle_never_leaves_plus_and_minus_30) {
    double angle = 0.0;
    for (int frame = 0; frame < 40; ++frame) {
        angle = integrate(frame < 20 ? 7.5f : -7.5f, angle, frame < 20 ? -1.0 : 1.0);
        EXPECT_LE(std::fabs(angle), 30.0);
    }
    EXPECT_EQ(angle, -30.0);
}

// The limit applies after the turn: 31 with a value of -4 gives 31 - 8 = 23, where limiting first
// would give 22. From -5, a value of 20 would reach 35 and is held at 30.
TEST_F(SteeringState, the_counter_steer_turns_back_twice_the_steering_value_only_against_the_angle) {
    const struct {
        float value;
        double angle, expected;
    } cases[] = {
        {-0.5f, 10.0, 9.0}, {0.5f, -10.0, -9.0}, {-4.0f, 31.0, 23.0},   {20.0f, -5.0, 30.0},
        {0.0f, 10.0, 10.0}, {0.5f, 10.0, 10.0},  {-0.5f, -10.0, -10.0},
    };
    for (const auto& c : cases) {
        car.controls().steering().set(c.value);
        car.steering_angle().set(c.angle);
        call(address::counter_steer_step, {car.address()});
        EXPECT_EQ(car.steering_angle().get(), c.expected) << c.value << " at " << c.angle;
    }
}

class SteerRate : public SteeringState {
protected:
    SteerRate() {
        // The rate ratio of these is 60 x 0.5 / (2 x 6 / 4) = 10.
        const game::CarParameters model = parameters(car, 0);
        model.turn_factor().set(2.0f);
        model.wheelbase().set(0.5f);
        // The two grips add up to the 4 in the ratio above.
        car.front_axle().lateral_grip_left().set(1.5);
        car.rear_axle().lateral_grip_left().set(2.5);
        car.speed_squared().set(6.0);
        plant({{game::steer_small_negative_input_f64_800AB838, 0.2},
               {game::steer_small_positive_input_f64_800AB840, 0.3},
               {game::steer_return_divisor_f64_800AB820, 180.0},
               {game::steer_return_radians_f64_800AB828, car_test::pi},
               {game::steer_return_cutoff_f64_800AB830, 1.0}});
    }
    double step(float value, double angle) {
        car.controls().steering().set(value);
        car.steering_angle().set(angle);
        call(address::steer_rate_step, {car.address()});
        return car.steering_angle().get();
    }
};

// The small-input thresholds differ by side, so 0.25 is small when positive (below 0.3) but not
// when negative (above 0.2). The hold shows at -7.4: a step of -0.25 x 10 / 8 would pass -7.5,
// which is 30 x -0.25.
TEST_F(SteerRate, the_steering_angle_follows_a_value_of_its_own_sign_at_the_cars_rate_up_to_30_times_it) {
    const struct {
        float value;
        double angle, expected;
    } cases[] = {
        {-0.125f, 0.0, -1.25},                              // small: at once, value x rate
        {0.25f, 0.0, 2.5},                                  // small on the positive side's own threshold
        {-0.5f, -2.0, -2.0 - 0.625},                        // value x rate / 8 a frame
        {0.5f, 1.0, 1.625},          {-0.25f, -7.4, -7.5},  // held at 30 x the value
        {0.5f, -1.0, -1.0},                                 // against the angle: left to the counter-steer
        {-0.5f, 1.0, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(step(c.value, c.angle), c.expected) << c.value << " at " << c.angle;
    }
}

TEST_F(SteerRate, without_a_steering_value_the_angle_returns_along_a_sine_and_stops_below_the_cut_off) {
    // The comparison is exact, so the narrowing to single precision before and after the sine has
    // to match the game's own rounding.
    const auto sine_of_30 =
        static_cast<float>(std::sin(static_cast<double>(static_cast<float>(30.0 / 180.0 * car_test::pi))));
    EXPECT_EQ(step(0.0f, -30.0), -30.0 * sine_of_30);
    // Negative zero counts as no steering value. 5 times the sine of 5 degrees is about 0.44,
    // below the cut-off of 1, so the angle becomes 0.
    EXPECT_EQ(step(-0.0f, 5.0), 0.0);
}

TEST_F(SteeringState, the_steering_state_turns_the_wheel_by_the_value_kept_before_the_steering_steps) {
    car.controls().steering().set(2.0f);
    car.body_yaw().set(45.0);
    // A steering step that changed the value would not change the wheel's step.
    fakes.bind(address::steer_rate_step, "steer_rate_step",
               [this](std::uint8_t*, vantor::RegisterContext*) { car.controls().steering().set(-9.0f); });
    fakes.bind(address::counter_steer_step, "counter_steer_step");
    // This fake returns an angle without storing it through the pointer it gets, so the 12.5 found
    // in the car at the end was written by the update itself.
    fakes.bind(address::integrate_steer_angle, "integrate_steer_angle",
               [](std::uint8_t*, vantor::RegisterContext* ctx) { ctx->f0.d = 12.5; });
    call(address::update_steering_state, {car.address()});
    ASSERT_EQ(fakes.calls.size(), 3u);
    EXPECT_EQ(fakes.calls[0].name, "steer_rate_step");
    EXPECT_EQ(fakes.calls[1].name, "counter_steer_step");
    const testsupport::RecordedCall wheel = fakes.calls[2];
    // The wheel turns by 1.5 times the steering value: 2 gives 3. Had the update read the value
    // after the first step changed it, this would be -13.5.
    EXPECT_EQ(wheel.f12.fl, 3.0f);
    EXPECT_EQ(wheel.a[1], car.steering_wheel_angle().address());
    // The yaw is a double passed in a register pair, with the high word in a2.
    EXPECT_EQ(std::bit_cast<double>((std::uint64_t{wheel.a[2]} << 32) | wheel.a[3]), 45.0);
    EXPECT_EQ(car.steering_wheel_angle().get(), 12.5);
}

}  // namespace
