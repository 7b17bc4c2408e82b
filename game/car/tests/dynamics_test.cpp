// The car dynamics frame and main dynamics step on the car harness: the stages' order, the port's
// wall-test hold, the front and rear steer, the slide and its reset, the placement of axles and
// body, the skid flags and sound, and the body's attitude. The game's constants are planted
// neutral (gains 1, cut-offs 0), the cornering forces are scripted, and an axle's load response
// is its static load less its load.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "car_harness.h"
#include "game/addresses.h"
#include "game/car.h"

namespace {

using car_test::pi;
namespace address = game::address;
namespace state = game::car_state;

// Runs the dynamics frame and the main step on one car and compares the car and object fields they
// leave. The fixture plants constants that make most terms drop out, so a test can switch on one
// effect by changing a single constant or field. Cornering forces and load responses come from
// fakes, while the steers are read from the arguments recorded at the calls that receive them.
// Recorded calls pile up across steps, so a test that looks at the first one clears the list
// before stepping again.
constexpr double degree = pi / 180.0;

class Dynamics : public car_test::OneCarTest {
protected:
    // A gain or decay of 1 and a cut-off of 0 leave a value as it is, and a curve gain of 0 makes
    // the low-speed steering gain 1. Divisors of 1 paired with one degree in radians turn an angle
    // in degrees straight into a sine argument.
    Dynamics() {
        plant({
            {game::front_steer_clamp_f64_800AB3C0, 30.0},
            {game::steer_gain_f64_800AB3C8, 1.0},
            {game::scaled_steer_gain_f64_800AB3D0, 2.0},
            {game::steer_curve_end_speed_f64_800AB3D8, 1000.0},
            {game::steer_curve_speed_scale_f64_800AB3E0, 1.0},
            {game::steer_curve_radians_f64_800AB3E8, pi},
            {game::steer_curve_gain_f64_800AB3F0, 0.0},
            {game::fast_steer_gain_f64_800AB3F8, 0.5},
            {game::front_counter_negative_divisor_f64_800AB400, 1.0},
            {game::front_counter_negative_radians_f64_800AB408, degree},
            {game::front_counter_positive_divisor_f64_800AB410, 1.0},
            {game::front_counter_positive_radians_f64_800AB418, degree},
            {game::arc_wheelbase_factor_f64_800AB420, 1.0},
            {game::rear_steer_clamp_f64_800AB428, 30.0},
            {game::rear_counter_negative_divisor_f64_800AB430, 1.0},
            {game::rear_counter_negative_radians_f64_800AB438, degree},
            {game::rear_counter_positive_divisor_f64_800AB440, 1.0},
            {game::rear_counter_positive_radians_f64_800AB448, degree},
            {game::rear_slide_rate_decay_f64_800AB450, 1.0},
            {game::rear_slide_rate_cutoff_f64_800AB458, 0.0},
            {game::rear_slide_angle_decay_f64_800AB460, 1.0},
            {game::slide_rate_decay_f64_800AB468, 1.0},
            {game::slide_rate_cutoff_f64_800AB470, 0.0},
            {game::slide_settle_rate_f64_800AB478, 0.0},
            {game::slide_angle_decay_f64_800AB480, 1.0},
            {game::negative_slide_rate_decay_f64_800AB488, 1.0},
            {game::negative_slide_rate_cutoff_f64_800AB490, 0.0},
            {game::negative_slide_divisor_f64_800AB498, 1.0},
            {game::negative_slide_radians_f64_800AB4A0, degree},
            {game::negative_slide_gain_f64_800AB4A8, 1.0},
            {game::positive_slide_rate_decay_f64_800AB4B0, 1.0},
            {game::positive_slide_rate_cutoff_f64_800AB4B8, 0.0},
            {game::positive_slide_divisor_f64_800AB4C0, 1.0},
            {game::positive_slide_radians_f64_800AB4C8, degree},
            {game::positive_slide_gain_f64_800AB4D0, 1.0},
            {game::slide_dead_zone_f64_800AB4D8, 0.0},
            {game::slide_reset_speed_f64_800AB4E0, 0.0},
            {game::pivot_radians_f64_800AB4E8, pi},
            {game::pitch_scale_f64_800AB4F0, 1.0},
            {game::pitch_divisor_f64_800AB4F8, 1.0},
            {game::roll_scale_f64_800AB500, 1.0},
            {game::roll_divisor_f64_800AB508, 180.0},
            {game::roll_radians_f64_800AB510, pi},
            {game::ride_offset_scale_1_f64_800AB518, 1.0},
            {game::ride_offset_scale_2_f64_800AB520, 1.0},
        });
        model.wheelbase().set(2.0f);
        model.turn_factor().set(1.0f);
        model.static_front_load().set(100.0f);
        model.static_rear_load().set(100.0f);
        model.front_axle_distance().set(1.5f);
        model.rear_axle_distance().set(1.0f);
        model.axle_spacing().set(2.5f);
        // The codes differ by axle, so the pitch test can tell the front load response from the
        // rear one by its stack argument.
        spec.front_load_code().set(3);
        spec.rear_load_code().set(4);

        object.state().set(0);
        object.effect_requests().set(0);
        object.reference().x().set(10.0);
        object.reference().y().set(1.5);
        object.reference().z().set(20.0);
        front.load().set(100.0);
        rear.load().set(100.0);
        // The grips of the two axles sum to 30. That sum is the divisor in the steering limit and
        // the bound on the lateral acceleration that rolls the body.
        front.lateral_grip_left().set(15.0);
        rear.lateral_grip_left().set(15.0);
        front.slip_ratio().set(0.0);
        rear.slip_ratio().set(0.0);
        // Speed and its square are separate fields and need not agree here. A square of 0 keeps
        // the grip's limit out of the way, and a speed of 10 stays above the planted reset speed
        // of 0.
        car.speed().set(10.0);
        car.speed_squared().set(0.0);
        car.road_speed().set(0.0);
        car.distance_per_frame().set(0.0);
        car.steering_angle().set(0.0);
        car.controls().steering().set(0.0f);
        car.travel_direction().set(0.0);
        car.body_yaw().set(0.0);
        car.slide_angle().set(0.0f);
        car.slide_rate().set(0.0f);
        car.lateral_acceleration().set(0.0);
        // A nonzero marker, so that the slide reset's write of 0 can be seen.
        car.low_speed_reset().set(7);

        // The cornering forces leave the scripted slip ratios; a load response is static less load.
        fakes.bind(address::update_lateral_forces, "update_lateral_forces",
                   [this](std::uint8_t*, vantor::RegisterContext*) {
                       // The slips are read from the fixture when the fake runs, so a test may
                       // change them between steps.
                       front.slip_ratio().set(front_slip);
                       rear.slip_ratio().set(rear_slip);
                   });
        // The response takes the static load in f12 and the current load in f14 and returns in f0.
        // A load equal to the static one therefore gives no pitch and no lift.
        fakes.bind(address::sine_response, "sine_response",
                   [](std::uint8_t*, vantor::RegisterContext* ctx) { ctx->f0.d = ctx->f12.d - ctx->f14.d; });
    }

    void step() { call(address::car_dynamics_step, {car.address()}); }
    // The steers handed to the move along the arc (recorded in place of it) and to the cornering
    // forces.
    double front_steer() {
        // Without this, front() below would return the steer of an earlier step. The caller must
        // also have bound a fake for the arc move, since the steer is read from its recorded call.
        fakes.calls.clear();
        step();
        return fakes.calls_to("advance_on_arc").front().stack_f64(0x10);
    }
    // Unlike front_steer, this does not step. The caller clears the calls and steps first, and the
    // steer is then rebuilt from the register pair a2 and a3.
    double rear_steer() {
        const testsupport::RecordedCall forces = fakes.calls_to("update_lateral_forces").front();
        return std::bit_cast<double>((std::uint64_t{forces.a[2]} << 32) | forces.a[3]);
    }

    double front_slip = 0.0;
    double rear_slip = 0.0;
};

TEST_F(Dynamics, the_dynamics_frame_runs_its_stages_in_order_and_the_gearbox_only_when_the_car_runs_it) {
    const std::pair<std::uint32_t, std::string> stages[] = {
        {address::update_speed_terms, "update_speed_terms"},
        {address::run_gearbox, "run_gearbox"},
        {address::update_steering_state, "update_steering_state"},
        {address::throttle_pedal_step, "throttle_pedal_step"},
        {address::brake_pedal_step, "brake_pedal_step"},
        {address::car_dynamics_step, "car_dynamics_step"},
    };
    // Binding fakes over the stages keeps them from running, so the order seen is that of the
    // frame alone.
    for (const auto& [stage, name] : stages) {
        fakes.bind(stage, name);
    }
    const auto run = [&] {
        fakes.calls.clear();
        call(address::car_dynamics_frame, {car.address()});
        std::vector<std::string> order;
        for (const testsupport::RecordedCall& call : fakes.calls) {
            // The stages share the car's address as their first argument.
            EXPECT_EQ(call.a[0], car.address()) << call.name;
            order.push_back(call.name);
        }
        return order;
    };
    EXPECT_EQ(run(), (std::vector<std::string>{"update_speed_terms", "update_steering_state", "throttle_pedal_step",
                                               "brake_pedal_step", "car_dynamics_step"}));
    // The flag adds the gearbox between the speed terms and the steering state and leaves the rest
    // of the order as it was.
    object.state().set(state::runs_gearbox);
    EXPECT_EQ(run(), (std::vector<std::string>{"update_speed_terms", "run_gearbox", "update_steering_state",
                                               "throttle_pedal_step", "brake_pedal_step", "car_dynamics_step"}));
}

TEST_F(Dynamics, the_wall_test_hold_runs_before_the_step_reads_anything_and_the_step_uses_its_values) {
    // The hook plants values that differ from those in the car. If the step had read a field
    // before the hook, the old zeros would show up in the arc's arguments.
    hook_actions["wall_test_hold"] = [this](const testsupport::RecordedCall&) {
        car.travel_direction().set(200.0);
        car.body_yaw().set(150.0);
        car.distance_per_frame().set(12.0);
    };
    double heading = 0.0;
    // The arc move gets the direction by address, and the step later overwrites that field with
    // 150. The 200 can only be seen by reading it during the call.
    fakes.bind(address::advance_on_arc, "advance_on_arc", [&](std::uint8_t*, vantor::RegisterContext* ctx) {
        heading = rdram.read_f64(static_cast<std::uint32_t>(ctx->r6));
    });
    // The car's speed of 10 is now below the reset speed, so the step ends by taking the body yaw
    // the hook set.
    rdram.write_f64(game::slide_reset_speed_f64_800AB4E0.address, 100.0);  // the direction takes the body yaw
    step();
    EXPECT_EQ(fakes.calls.front().name, "wall_test_hold");
    EXPECT_EQ(fakes.calls.front().a[0], car.address());
    EXPECT_EQ(heading, 200.0);
    EXPECT_EQ(fakes.calls_to("advance_on_arc").front().stack_f64(0x18), 12.0);
    EXPECT_EQ(car.travel_direction().get(), 150.0);
    EXPECT_EQ(car.body_yaw().get(), 150.0);
}

// The cases work from a steering angle of 12 or more. The grip's limit cuts 20 to 12, the state
// flag doubles 12 to 24, and a road speed of 2000, beyond the curve's 1000, halves it to 6. An
// input of 0.5 against the angle takes off the sine of 15 degrees, leaving about 8.89, while one
// of the same sign changes nothing.
TEST_F(Dynamics, the_front_steer_follows_the_steering_state_within_the_grip_gains_and_counter_steer) {
    // Narrowing to float on both sides of the sine reproduces the single-precision result that the
    // exact comparison needs.
    const auto sine = [](double degrees) {
        return static_cast<double>(
            static_cast<float>(std::sin(static_cast<double>(static_cast<float>(degrees * degree)))));
    };
    const struct {
        const char* what;
        double steering_angle, speed_squared, road_speed;
        float input;
        std::uint32_t flags;
        double expected;
    } cases[] = {
        {"plain", 12.0, 0.0, 0.0, 0.0f, 0, 12.0},
        {"clamped", 40.0, 0.0, 0.0, 0.0f, 0, 30.0},
        {"the grip's limit", 20.0, 300.0, 0.0, 0.0f, 0, 12.0},  // 60 x 2 / (1 x 300 / 30)
        {"the grip's limit, negative", -20.0, 300.0, 0.0, 0.0f, 0, -12.0},
        {"extra gain", 12.0, 0.0, 0.0, 0.0f, state::scaled_distance, 24.0},
        {"beyond the curve's speed", 12.0, 0.0, 2000.0, 0.0f, 0, 6.0},
        {"against the input", 12.0, 0.0, 0.0, -0.5f, 0, 12.0 - 12.0 * sine(15.0)},
        {"against the input, negative", -12.0, 0.0, 0.0, 0.5f, 0, -12.0 + 12.0 * sine(15.0)},
        {"with the input", 12.0, 0.0, 0.0, 0.5f, 0, 12.0},
    };
    fakes.bind(address::advance_on_arc, "advance_on_arc");
    for (const auto& c : cases) {
        car.steering_angle().set(c.steering_angle);
        car.speed_squared().set(c.speed_squared);
        car.road_speed().set(c.road_speed);
        car.controls().steering().set(c.input);
        object.state().set(c.flags);
        EXPECT_EQ(front_steer(), c.expected) << c.what;
    }
}

TEST_F(Dynamics, below_the_curves_end_speed_the_front_steer_gains_by_one_less_the_cosine_of_the_speed) {
    rdram.write_f64(game::steer_curve_gain_f64_800AB3F0.address, 2.0);
    // The negative speed shows that the curve uses its size. The cosine of 60 degrees is 0.5, so
    // the gain is (1 - 0.5) x 2 + 1 = 2 and the steer is about 24.
    car.road_speed().set(-60.0);
    car.steering_angle().set(12.0);
    fakes.bind(address::advance_on_arc, "advance_on_arc");
    const auto c = static_cast<float>(std::cos(static_cast<double>(static_cast<float>(60.0 / 180.0 * pi))));
    const auto gain = static_cast<float>(static_cast<float>((1.0 - c) * 2.0) + 1.0);
    EXPECT_EQ(front_steer(), 12.0 * gain);
}

// The clamp comes before the counter-steer: 12 is cut to 10, and then loses 10 times the sine of
// 15 degrees, leaving about 7.41.
TEST_F(Dynamics, the_rear_steer_has_its_own_clamp_and_counter_steer_within_20) {
    rdram.write_f64(game::rear_steer_clamp_f64_800AB428.address, 10.0);
    car.steering_angle().set(12.0);
    step();
    EXPECT_EQ(rear_steer(), 10.0);
    fakes.calls.clear();
    car.controls().steering().set(-0.5f);
    step();
    const auto sine_15 = static_cast<float>(std::sin(static_cast<double>(static_cast<float>(15.0 * degree))));
    EXPECT_EQ(rear_steer(), 10.0 - 10.0 * sine_15);
    // rear_steer() reads the first recorded call, so the earlier step's calls have to go.
    fakes.calls.clear();
    rdram.write_f64(game::rear_steer_clamp_f64_800AB428.address, 30.0);
    // The input of -0.5 is still set and opposes this angle, yet 25 comes through unchanged
    // because the counter-steer stops applying beyond 20 degrees.
    car.steering_angle().set(25.0);
    step();
    EXPECT_EQ(rear_steer(), 25.0);
}

// The rate is added first and the sum is then held: 79 + 5 = 84 becomes 80. The limit leaves the
// rate alone, so it stays at 5 even while the angle cannot grow.
TEST_F(Dynamics, the_slide_angle_is_held_at_80_either_way) {
    for (const auto& [angle, rate, expected] :
         {std::tuple{79.0f, 5.0f, 80.0f}, std::tuple{-79.0f, -5.0f, -80.0f}, std::tuple{70.0f, 5.0f, 75.0f}}) {
        car.slide_angle().set(angle);
        car.slide_rate().set(rate);
        step();
        EXPECT_EQ(car.slide_angle().get(), expected) << angle;
        EXPECT_EQ(car.slide_rate().get(), rate) << angle;
    }
}

// An input of 0.5 gives an angle of 40 degrees, whose sine is about 0.64, so a slide of -10 moves
// to about -9.36. A steering value of the same sign as the slide adds nothing.
TEST_F(Dynamics, a_slide_is_corrected_only_by_a_steering_input_against_it) {
    const auto corrected = [](float angle, float input) {
        const auto x = static_cast<float>(80.0 * input / 1.0 * degree);
        return static_cast<float>(angle + static_cast<double>(static_cast<float>(std::sin(static_cast<double>(x)))));
    };
    const struct {
        float angle, input, expected;
    } cases[] = {
        {-10.0f, 0.5f, corrected(-10.0f, 0.5f)},
        {10.0f, -0.5f, corrected(10.0f, -0.5f)},
        {-10.0f, -0.5f, -10.0f},
        {10.0f, 0.5f, 10.0f},
    };
    for (const auto& c : cases) {
        car.slide_angle().set(c.angle);
        // With a rate of 0, a change of the slide angle can come only from the correction.
        car.slide_rate().set(0.0f);
        car.controls().steering().set(c.input);
        step();
        EXPECT_EQ(car.slide_angle().get(), c.expected) << c.angle << " steered " << c.input;
    }
}

TEST_F(Dynamics, below_the_reset_speed_the_slide_ends_and_the_direction_takes_the_last_body_yaw) {
    // Raises the reset speed above the car's speed of 10, which is what triggers the reset.
    rdram.write_f64(game::slide_reset_speed_f64_800AB4E0.address, 100.0);
    car.slide_angle().set(20.0f);
    car.steering_angle().set(-8.0);
    car.distance_per_frame().set(10.0);  // a steer of 20 - 8 turns it by 12 x 10 / (2 x 60) = 1 degree
    car.travel_direction().set(90.0);
    car.body_yaw().set(100.0);
    step();
    EXPECT_EQ(car.travel_turn().get(), 1.0f);
    EXPECT_EQ(car.slide_angle().get(), 0.0f);
    EXPECT_EQ(car.low_speed_reset().get(), 0u);
    // The direction takes the yaw from before the step, 100, and not 90 plus the turn. The new yaw
    // then ends the turn's one degree below it, at 99.
    EXPECT_EQ(car.travel_direction().get(), 100.0);
    EXPECT_EQ(car.body_yaw().get(), 99.0);
}

// The pivot slides both axles back by the same amount, so their spacing stays 2.5. At a speed of
// 60 the shift is (1 - cos 45°) x 1.5, about 0.44, which puts the front at 1.06 and the rear at
// -1.44. At 150 the formula would give about 2.07, so the shift is held at the full front distance
// of 1.5.
TEST_F(Dynamics, the_axles_pivot_toward_the_front_at_low_speed_and_the_body_sits_on_the_rear_axle) {
    const auto pivot = [](float speed) {
        const auto c = static_cast<float>(std::cos(static_cast<double>(static_cast<float>(0.75 * speed / 180.0 * pi))));
        return (1.0f - c) * 1.5f;
    };
    const struct {
        double road_speed;
        float front_distance, rear_distance;
    } cases[] = {
        {0.0, 1.5f, -1.0f},
        {-60.0, 1.5f - pivot(60.0f), -1.0f - pivot(60.0f)},
        {150.0, 0.0f, -2.5f},
    };
    for (const auto& c : cases) {
        car.road_speed().set(c.road_speed);
        step();
        // A body yaw of 0 points along z.
        EXPECT_EQ(front.point().x().get(), 10.0);
        EXPECT_EQ(front.point().z().get(), 20.0 + c.front_distance) << c.road_speed;
        EXPECT_EQ(rear.point().z().get(), 20.0 + c.rear_distance) << c.road_speed;
        EXPECT_EQ(object.position().x().get(), 10.0);
        EXPECT_EQ(object.position().y().get(), 1.5);
        // The body is placed from the rear axle, 1.0 ahead of it. The brackets keep the sum in
        // that order, which matters for an exact comparison.
        EXPECT_EQ(object.position().z().get(), (20.0 + c.rear_distance) + 1.0) << c.road_speed;
    }
}

// The threshold of 18 is exclusive while 30 already counts as heavy, and the sign of the slip does
// not matter. The blocking flag holds back the 0xC0 requests but not the skid flag or the sound. A
// skid flag already set survives a slip of 0, and the sound follows the flag.
TEST_F(Dynamics, the_rear_slip_raises_the_skid_flag_beyond_18_and_skid_marks_from_30_unless_blocked) {
    const struct {
        double slip;
        std::uint32_t flags, state_after, requests;
        const char* sound;
    } cases[] = {
        {18.0, 0, 0, 0, "stop_sound_effect"},
        {18.5, 0, state::skid, 0, "play_sound_effect"},
        {-30.0, 0, state::skid, 0xC0, "play_sound_effect"},
        {30.0, state::no_heavy_slide_effects, state::no_heavy_slide_effects | state::skid, 0, "play_sound_effect"},
        {0.0, state::skid, state::skid, 0, "play_sound_effect"},  // wheel spin earlier in the frame
    };
    for (const auto& c : cases) {
        // The count below covers one step, so calls from earlier cases must not remain.
        fakes.calls.clear();
        rear_slip = c.slip;
        object.state().set(c.flags);
        object.effect_requests().set(0);
        step();
        EXPECT_EQ(object.state().get(), c.state_after) << c.slip;
        EXPECT_EQ(object.effect_requests().get(), c.requests) << c.slip;
        // Stops the test if the sound call is absent, since front() would then read from an empty
        // list.
        ASSERT_EQ(fakes.count(c.sound), 1u) << c.slip;
        EXPECT_EQ(fakes.calls_to(c.sound).front().a[0], 0u);
        EXPECT_EQ(fakes.calls_to(c.sound).front().a[1], 27u);
    }
}

// A rear load of 96 gives a response of 4 against 0 at the front, for a pitch of 2 and a lift of
// (0 + 4) / 2 = 2. The huge loads hold the pitch at 5 either way, but the lift has no such limit
// and follows the mean of the two responses.
TEST_F(Dynamics, the_body_pitches_by_the_axles_load_responses_within_5_and_lifts_between_them) {
    const struct {
        double rear_load;
        float pitch, lift;
    } cases[] = {
        {96.0, 2.0f, 2.0f},
        {-1.0e9, 5.0f, static_cast<float>((100.0 + 1.0e9) * 0.5)},
        {1.0e9, -5.0f, static_cast<float>((100.0 - 1.0e9) * 0.5)},
    };
    for (const auto& c : cases) {
        rear.load().set(c.rear_load);
        step();
        EXPECT_EQ(object.body_pitch().get(), c.pitch) << c.rear_load;
        EXPECT_EQ(object.ride_height_offset().get(), c.lift) << c.rear_load;
    }
    // The list covers the three steps in order. Its first two entries are the front and rear
    // responses of the first step, with the load code as the first stack word.
    const std::vector<testsupport::RecordedCall> responses = fakes.calls_to("sine_response");
    EXPECT_EQ(responses.at(0).stack[0], 3u);
    EXPECT_EQ(responses.at(1).stack[0], 4u);
}

// The acceleration is held to the summed grip of 30 before it becomes an angle. So 1000 rolls the
// body as 30 would, by 2.5 x sin 30° = 1.25, and -1.0e12 gives the same roll the other way.
TEST_F(Dynamics, the_body_rolls_by_the_lateral_acceleration_up_to_the_axles_grip_within_3) {
    const auto roll = [](double degrees) {
        return static_cast<float>(2.5 * static_cast<double>(static_cast<float>(
                                            std::sin(static_cast<double>(static_cast<float>(degrees / 180.0 * pi))))));
    };
    for (const auto& [lateral, expected] :
         {std::pair{10.0, roll(10.0)}, std::pair{1000.0, roll(30.0)}, std::pair{-1.0e12, roll(-30.0)}}) {
        car.lateral_acceleration().set(lateral);
        step();
        EXPECT_EQ(object.body_roll().get(), expected) << lateral;
        EXPECT_LE(std::fabs(object.body_roll().get()), 3.0f);
    }
}

}  // namespace
