// Axle loads, grip and drive forces on the car harness: the engine revolutions in neutral, the
// cornering forces and slip ratios, the speed terms, the aerodynamic and transferred axle loads,
// the grip left by the longitudinal force, the closed forms of scrub and grade, and the driven
// axle's frame with its neighbours replaced by fakes that answer what a test sets.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "car_harness.h"
#include "game/addresses.h"
#include "game/car.h"

namespace {

namespace address = game::address;

// After two integer arguments the MIPS o32 convention passes a double in the register pair a2 and
// a3, high word first. For 42.0 that is 0x40450000 in a2 and 0 in a3.
double register_pair(const testsupport::RecordedCall& call) {
    return std::bit_cast<double>((std::uint64_t{call.a[2]} << 32) | call.a[3]);
}

// Every test starts with no state bits set, so a branch that depends on one, such as the scaled
// distance or the skid, is taken only where the test sets that bit.
class AxleForces : public car_test::OneCarTest {
protected:
    AxleForces() { object.state().set(0); }
};

// The loss stops at 0 instead of going negative: 400, 240, 80, then 80 - 160 is held at 0 and
// stays there. The sound copy follows in the same frame. The force comes from the rear axle's
// speed step, 2 × 4 / 4 / 0.5 × 100 = 400, and the road speed keeps the sign of the ground speed.
TEST_F(AxleForces, in_neutral_a_released_throttle_loses_160_revolutions_a_frame_and_stops_at_0) {
    plant({{game::free_rev_ceiling_f64_800AB5A0, 5000.0},
           {game::force_divisor_1_f64_800AB5A8, 4.0},
           {game::force_divisor_2_f64_800AB5B0, 0.5}});
    model.mass().set(100.0f);
    rear.ground_speed_step().set(2.0);
    car.gear().set(game::gear::neutral);
    car.controls().accelerator().set(0);
    car.ground_speed().set(-3.0);
    car.free_engine_speed().set(400.0);
    std::vector<double> revs;
    for (int frame = 0; frame < 4; ++frame) {
        call(address::update_engine_revs, {car.address()});
        revs.push_back(car.free_engine_speed().get());
        EXPECT_EQ(car.sound_engine_speed().get(), revs.back());
    }
    EXPECT_EQ(revs, (std::vector<double>{240.0, 80.0, 0.0, 0.0}));
    EXPECT_EQ(car.road_speed().get(), -3.0);
    EXPECT_EQ(car.longitudinal_force().get(), 2.0 * 4.0 / 4.0 / 0.5 * 100.0);
}

// The gain is proportional to the present speed: 300 × 0.1 × 0.5 adds 15. From 1000 the same gain
// would reach 1050, so the ceiling of 1040 holds it.
TEST_F(AxleForces, in_neutral_the_throttle_revs_the_free_engine_up_to_its_ceiling_and_in_gear_it_follows_the_wheels) {
    plant({{game::free_rev_gain_1_f64_800AB590, 0.1},
           {game::free_rev_gain_2_f64_800AB598, 0.5},
           {game::free_rev_ceiling_f64_800AB5A0, 1040.0}});
    model.mass().set(1.0f);
    rear.ground_speed_step().set(0.0);
    car.gear().set(game::gear::neutral);
    car.controls().accelerator().set(256);
    car.free_engine_speed().set(1000.0);
    call(address::update_engine_revs, {car.address()});
    EXPECT_EQ(car.free_engine_speed().get(), 1040.0);
    car.free_engine_speed().set(300.0);
    call(address::update_engine_revs, {car.address()});
    EXPECT_EQ(car.free_engine_speed().get(), 315.0);

    // In gear the free engine speed is overwritten with the engine speed from the wheels, so a
    // later change to neutral, which works from the free speed, continues from there.
    car.gear().set(3);
    car.engine_speed().set(4321.0);
    car.ground_speed().set(12.0);
    call(address::update_engine_revs, {car.address()});
    EXPECT_EQ(car.free_engine_speed().get(), 4321.0);
    EXPECT_EQ(car.road_speed().get(), 12.0);
}

// The load shares 0.25 and 1 make the two axle forces easy to tell apart. The front axle has no
// lateral grip left, so every step also runs the slip ratio with a zero divisor.
class LateralForces : public AxleForces {
protected:
    LateralForces() {
        model.turn_factor().set(2.0f);
        model.wheelbase().set(3.0f);
        car.speed().set(20.0);
        car.speed_squared().set(400.0);
        car.front_load_share().set(0.25);
        car.rear_load_share().set(1.0);
        front.lateral_grip_left().set(0.0);
        rear.lateral_grip_left().set(4.0);
    }
    void step(double steer) { call(address::update_lateral_forces, {car.address(), steer}); }
};

// With no steering the target is 0, so 3 halves to 1.5, and the next half, 0.75, falls below 1 and
// is cut to 0. Without the cut the value would keep halving and take many frames to vanish. Each
// axle's force is the acceleration times its load share, 1.5 × 0.25 = 0.375 at the front.
TEST_F(LateralForces, the_lateral_acceleration_halves_toward_its_target_and_is_0_below_1) {
    car.lateral_acceleration().set(3.0);
    step(0.0);
    EXPECT_EQ(car.lateral_acceleration().get(), 1.5);
    EXPECT_EQ(front.lateral_force().get(), 0.375);
    EXPECT_EQ(rear.lateral_force().get(), 1.5);
    // No grip left gives no slip, not an infinity; 1.5 x 8 / 4 = 3.
    EXPECT_EQ(front.slip_ratio().get(), 0.0);
    EXPECT_EQ(rear.slip_ratio().get(), 3.0);
    step(0.0);
    EXPECT_EQ(car.lateral_acceleration().get(), 0.0);
    EXPECT_EQ(rear.lateral_force().get(), 0.0);
}

TEST_F(LateralForces, the_lateral_acceleration_moves_half_way_toward_the_turns) {
    // With these numbers the turn is 10 / 180 degrees, the radius 20 × 18 = 360 and the target 800
    // / 360, about 2.22. Half of it is about 1.11, just above the limit of 1, so the first step is
    // not cut to 0.
    const double target = call_f64(address::cornering_acceleration, {5.0, 2.0, 3.0, 20.0, 400.0});
    // 5 x 2 / (3 x 60) degrees a unit of distance: the radius 20 / that, then 2 x 400 / the radius.
    EXPECT_DOUBLE_EQ(target, 2.0 * 400.0 / (20.0 / (5.0 * 2.0 / 180.0)));
    car.lateral_acceleration().set(0.0);
    step(5.0);
    EXPECT_EQ(car.lateral_acceleration().get(), target * 0.5);
    rear.lateral_grip_left().set(100.0);
    // The second step brings the acceleration to about 1.67, and with a lateral grip of 100 the
    // ratio is 1.67 × 8 / 100, about 0.13. The grip is raised only to bring the ratio under its
    // limit.
    step(5.0);
    EXPECT_EQ(rear.slip_ratio().get(), 0.0);  // below 1 counts as none
}

// The terms build on each other: speed 10 × 2 = 20, its square 400, the distance 20 × 0.5 = 10 and
// the drag 0.25 × 400 = 100. They must be stored before the stages run, because the axle loads
// read the drag.
TEST_F(AxleForces, the_speed_terms_give_speed_square_distance_and_drag_then_run_the_force_stages_in_order) {
    plant({{game::speed_scale_f64_800AB528, 2.0},
           {game::distance_scale_f64_800AB530, 0.5},
           {game::extra_distance_f64_800AB538, 3.0}});
    model.drag_coefficient().set(0.25f);
    car.ground_speed().set(10.0);
    const std::pair<std::uint32_t, std::string> stages[] = {
        {address::update_front_axle_load, "update_front_axle_load"},
        {address::update_rear_axle_load, "update_rear_axle_load"},
        {address::split_axle_load, "split_axle_load"},
        {address::update_drive_and_brake, "update_drive_and_brake"},
    };
    // The four stages are replaced by recording fakes, so nothing downstream changes the car and
    // the order of the calls can be compared with the order of this table.
    for (const auto& [stage, name] : stages) {
        fakes.bind(stage, name);
    }
    call(address::update_speed_terms, {car.address()});
    EXPECT_EQ(car.speed().get(), 20.0);
    EXPECT_EQ(car.speed_squared().get(), 400.0);
    EXPECT_EQ(car.distance_per_frame().get(), 10.0);
    EXPECT_EQ(car.drag().get(), 100.0);
    ASSERT_EQ(fakes.calls.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(fakes.calls[i].name, stages[i].second);
        EXPECT_EQ(fakes.calls[i].a[0], car.address());
    }

    // With this state bit the distance is multiplied by the planted 3, giving 30.
    object.state().set(game::car_state::scaled_distance);
    call(address::update_speed_terms, {car.address()});
    EXPECT_EQ(car.distance_per_frame().get(), 30.0);
}

TEST_F(AxleForces, an_axles_aerodynamic_load_is_the_front_share_the_rest_or_the_whole) {
    // The tables are read in rows of three, so row 1 and column 2 pick cell 5. The whole load is 8
    // × 2 = 16, of which a quarter goes to the front and the remaining 12 to the rear; the last
    // argument selects front, rear or whole.
    const std::uint32_t cell = 3 * 1 + 2;
    rdram.write_f32(game::aero_load_coefficient_f32_80092554[cell].address, 2.0f);
    rdram.write_f32(game::aero_front_share_f32_80092518[cell].address, 0.25f);
    expect_results({
        {"front", address::aero_axle_share, {8.0, 1, 2, 0}, 4.0},
        {"rear", address::aero_axle_share, {8.0, 1, 2, 1}, 12.0},
        {"whole", address::aero_axle_share, {8.0, 1, 2, 2}, 16.0},
    });
}

// The drag of 40 splits into 10 at the front and 30 at the rear, and each part is added to the
// fuel before the axle's load share applies. The transfer, 50 × 0.5 / 2.5 = 10, is taken off the
// front and put on the rear, so a forward force moves load backward without changing the sum.
TEST_F(AxleForces, each_axle_approaches_its_static_fuel_aerodynamic_and_transferred_load_and_grips_by_it) {
    rdram.write_f32(game::aero_load_coefficient_f32_80092554[0].address, 1.0f);
    rdram.write_f32(game::aero_front_share_f32_80092518[0].address, 0.25f);
    spec.aero_row().set(0);
    spec.aero_column().set(0);
    spec.front_load_code().set(3);
    spec.rear_load_code().set(4);
    model.static_front_load().set(100.0f);
    model.static_rear_load().set(200.0f);
    model.centre_of_gravity_height().set(0.5f);
    model.wheelbase().set(2.5f);
    car.drag().set(40.0);
    car.fuel().set(20.0);
    car.front_load_share().set(0.375);
    car.rear_load_share().set(0.625);
    car.longitudinal_force().set(50.0);
    front.load().set(90.0);
    rear.load().set(210.0);
    front.grip_coefficient().set(1.5);
    rear.grip_coefficient().set(0.5);
    // The approach answers its target half way from the current load.
    fakes.bind(address::approach_with_table, "approach_with_table",
               [](std::uint8_t*, vantor::RegisterContext* ctx) { ctx->f0.d = (ctx->f12.d + ctx->f14.d) / 2.0; });
    call(address::update_front_axle_load, {car.address()});
    call(address::update_rear_axle_load, {car.address()});
    const std::vector<testsupport::RecordedCall> approaches = fakes.calls_to("approach_with_table");
    ASSERT_EQ(approaches.size(), 2u);
    // 100 + (20 + 10) x 0.375 - 50 x 0.5 / 2.5 and 200 + (20 + 30) x 0.625 + 10.
    EXPECT_EQ(approaches[0].f12.d, 101.25);
    EXPECT_EQ(approaches[0].f14.d, 90.0);
    EXPECT_EQ(approaches[0].stack_f64(0x10), 100.0);
    EXPECT_EQ(approaches[0].stack[2], 3u);
    EXPECT_EQ(approaches[1].f12.d, 241.25);
    EXPECT_EQ(approaches[1].stack_f64(0x10), 200.0);
    EXPECT_EQ(approaches[1].stack[2], 4u);
    // The grip uses the load that has just been stored, not the target or the old one: the front
    // gets (101.25 + 90) / 2 = 95.625, times 1.5. The coefficient is only read.
    EXPECT_EQ(front.load().get(), (101.25 + 90.0) / 2.0);
    EXPECT_EQ(front.grip().get(), front.load().get() * 1.5);
    EXPECT_EQ(rear.grip().get(), rear.load().get() * 0.5);
    EXPECT_EQ(front.grip_coefficient().get(), 1.5);
}

// The longitudinal and lateral forces share one circle of grip: 5 with 3 used leaves the root of
// 25 - 9, which is 4, whatever the sign of the force. At or beyond the full grip the floor of 5 ×
// 0.1 = 0.5 applies, which also avoids the root of a negative number.
TEST_F(AxleForces, the_front_axle_keeps_the_lateral_grip_the_longitudinal_force_leaves_at_least_a_share) {
    rdram.write_f64(game::front_grip_floor_f64_800AB5E0.address, 0.1);
    front.grip().set(5.0);
    for (const auto& [force, left] :
         {std::pair{3.0, 4.0}, std::pair{-3.0, 4.0}, std::pair{5.0, 0.5}, std::pair{9.0, 0.5}}) {
        call(address::update_front_lateral_grip, {car.address(), front.address(), force});
        EXPECT_DOUBLE_EQ(front.lateral_grip_left().get(), left) << force;
    }
}

TEST_F(AxleForces, the_scrub_of_an_angle_grows_with_its_cosine_and_linearly_beyond_its_cap) {
    plant({{game::scrub_angle_cap_f64_800AB390, 60.0},
           {game::scrub_excess_offset_f64_800AB398, 40.0},
           {game::scrub_excess_gain_f64_800AB3A0, 0.5},
           {game::scrub_radians_f64_800AB3A8, car_test::pi},
           {game::scrub_scale_1_f64_800AB3B0, 2.0},
           {game::scrub_scale_2_f64_800AB3B8, 3.0}});
    // The difference from 1 is taken in single precision and widened before the scales are
    // applied. The expected values agree with the angle counted one and a half times: 40 gives 60,
    // exactly the cap, while 60 gives 90 and adds (90 - 40) × 0.5 = 25. The sign of the angle
    // makes no difference.
    const double capped = static_cast<double>(1.0f - static_cast<float>(car_test::game_cosine(60.0f)));
    expect_results({
        {"no angle", address::slip_drag_factor, {0.0}, 0.0},
        {"at the cap", address::slip_drag_factor, {40.0}, capped * 2.0 * 3.0},
        {"beyond the cap", address::slip_drag_factor, {60.0}, (capped + 25.0) * 2.0 * 3.0},
        {"negative beyond", address::slip_drag_factor, {-60.0}, (capped + 25.0) * 2.0 * 3.0},
    });
}

// The correction always shrinks the force in these cases: it is subtracted from a positive one and
// added to a negative one, each with its own planted scale. An angle of 45 is cut to 30, so the
// first result is about 10 - 0.5 × 2 = 9. A force of 0 has no direction to oppose and stays 0 on
// any grade shown here.
TEST_F(AxleForces, the_grade_corrects_a_force_against_its_sign_by_the_sine_of_the_capped_angle) {
    plant({{game::grade_angle_cap_f64_800AB370, 30.0},
           {game::grade_radians_f64_800AB378, car_test::pi},
           {game::grade_positive_f64_800AB380, 2.0},
           {game::grade_negative_f64_800AB388, 4.0}});
    expect_results({
        {"uphill, capped", address::grade_adjust, {45.0, 10.0}, 10.0 - car_test::game_sine(30.0f) * 2.0},
        {"negative force", address::grade_adjust, {-10.0, -10.0}, -10.0 + car_test::game_sine(10.0f) * 4.0},
        {"no force", address::grade_adjust, {10.0, 0.0}, 0.0},
    });
}

// The driven axle with its neighbours answering what the test sets: the brake force, the rolling,
// speed and grade resistances and the scrub of each angle; a slip ratio is its force over 10 and
// an engine speed ten times its speed.
class DrivenAxle : public AxleForces {
protected:
    DrivenAxle() {
        // The value is taken and captured by reference, so the fake reads the fixture's member at
        // the time of each call. A test can therefore assign brake_force or scrub after
        // construction and the next frame sees it. Passing a temporary here would leave the fake
        // with a dangling reference.
        const auto answer = [this](std::uint32_t function, const char* name, const double& value) {
            fakes.bind(function, name, [&value](std::uint8_t*, vantor::RegisterContext* ctx) { ctx->f0.d = value; });
        };
        answer(address::brake_force_from_pedal, "brake_force_from_pedal", brake_force);
        answer(address::cosine_scaled_product, "cosine_scaled_product", rolling);
        answer(address::symmetric_curve_lookup, "symmetric_curve_lookup", speed_resistance);
        answer(address::sine_scaled, "sine_scaled", grade);
        answer(address::slip_drag_factor, "slip_drag_factor", scrub);
        fakes.bind(address::slip_ratio_from_zero, "slip_ratio_from_zero",
                   [](std::uint8_t*, vantor::RegisterContext* ctx) { ctx->f0.d = ctx->f12.d / 10.0; });
        fakes.bind(address::speed_to_rpm, "speed_to_rpm",
                   [](std::uint8_t*, vantor::RegisterContext* ctx) { ctx->f0.d = ctx->f12.d * 10.0; });
        plant({{game::drive_grip_floor_f64_800AB5E8, 0.1},
               {game::excess_speed_scale_f64_800AB5F0, 1.0},
               {game::wheel_acceleration_decay_f64_800AB5F8, 0.5},
               {game::wheel_acceleration_cutoff_f64_800AB600, 0.01},
               {game::rpm_limit_f64_800AB608, 1.0e9},
               {game::spin_step_f64_800AB610, 5.0},
               {game::catch_up_step_f64_800AB618, 1.0},
               {game::catch_up_record_f64_800AB620, 0.5},
               {game::fall_back_factor_f64_800AB628, 0.25}});
        // The brake code 1 set below selects this factor, and with the brake at 0.5 it takes 8 ×
        // 0.5 = 4 off the wheel speed in a frame.
        rdram.write_f64(game::brake_torque_factors_f64_80092590[1].address, 8.0);
        spec.brake_code().set(1);
        spec.engine_index().set(1);
        model.mass().set(900.0f);
        car.gear().set(game::gear::first);
        car.brake().set(0.5);
        car.surface_grip().set(0.75f);
        car.ground_pitch().set(2.0f);
        car.travel_turn().set(-4.0f);
        car.slide_angle().set(-6.0f);
        front.load().set(300.0);
        rear.load().set(700.0);
        rear.grip().set(100.0);
        rear.lateral_force().set(0.0);
        rear.slip_ratio().set(0.0);
        // The wheels and the tracker start level, so no catching up takes place unless a test
        // moves one of them. The step of 7 below is a marker: it survives only when the routine
        // leaves the field alone.
        rear.wheel_speed().set(50.0);
        rear.ground_speed().set(50.0);
        rear.wheel_acceleration().set(0.0);
        rear.ground_speed_step().set(7.0);
    }

    // The earlier records are dropped first, so slips() and the call counts describe the latest
    // frame only. The car and axle fields are not reset, and whatever one frame leaves is the
    // start of the next.
    double drive(double force) {
        fakes.calls.clear();
        return call_f64(address::drive_axle_forces, {car.address(), rear.address(), force});
    }
    // The forces handed to the two slip ratios: the transmitted drive less the resistance, and the
    // excess drive.
    std::pair<double, double> slips() const {
        const std::vector<testsupport::RecordedCall> calls = fakes.calls_to("slip_ratio_from_zero");
        // Fatal gtest assertions need a function returning void, so the count is only an
        // expectation here; at() then throws instead of reading past the end if a call is missing.
        EXPECT_EQ(calls.size(), 2u);
        return {calls.at(0).f12.d, calls.at(1).f12.d};
    }

    double brake_force = 0.0;
    double rolling = 0.0;
    double speed_resistance = 0.0;
    double grade = 0.0;
    double scrub = 0.0;
};

// What cornering leaves for the drive is the root of grip² - lateral²: all 100 without a lateral
// force, and 60 when 80 is used. A force of 150 then passes 60 and hands the other 90 on as
// excess. The return value is the transmitted part, and both parts keep the sign of the force.
TEST_F(DrivenAxle, the_drive_passes_within_the_grip_the_cornering_force_leaves) {
    EXPECT_EQ(drive(30.0), 30.0);
    EXPECT_EQ(slips(), std::pair(30.0, 0.0));
    EXPECT_DOUBLE_EQ(rear.lateral_grip_left().get(), std::sqrt(100.0 * 100.0 - 30.0 * 30.0));
    EXPECT_EQ(drive(-150.0), -100.0);
    EXPECT_EQ(slips(), std::pair(-100.0, -50.0));
    EXPECT_EQ(rear.lateral_grip_left().get(), 10.0);  // none left: the floor
    rear.lateral_force().set(80.0);
    EXPECT_EQ(drive(150.0), 60.0);
    EXPECT_EQ(slips(), std::pair(60.0, 90.0));
}

// The excess is 0 as well, so the blocked drive of 50 does not turn up as wheel spin.
TEST_F(DrivenAxle, while_the_brake_is_pressed_no_drive_is_transmitted) {
    brake_force = 5.0;
    EXPECT_EQ(drive(50.0), 0.0);
    EXPECT_EQ(slips(), std::pair(0.0, 0.0));
}

// The step of 4 comes from the torque factor and the brake position, not from the brake force of
// 5, which here marks the brake as pressed. A speed within one step of 0, on either side, becomes
// exactly 0; subtracting the full step would reverse the wheels. Any stored wheel acceleration is
// cleared too.
TEST_F(DrivenAxle, the_brakes_slow_the_wheels_to_a_stop_and_never_turn_them_backward) {
    brake_force = 5.0;
    // The brake torque factor 8 at half the pedal: 4 a frame.
    for (const auto& [speed, after] : {std::pair{10.0, 6.0}, std::pair{3.0, 0.0}, std::pair{-3.0, 0.0},
                                       std::pair{-10.0, -6.0}, std::pair{4.0, 0.0}}) {
        rear.wheel_speed().set(speed);
        rear.wheel_acceleration().set(3.0);
        drive(0.0);
        EXPECT_EQ(rear.wheel_speed().get(), after) << speed;
        EXPECT_EQ(rear.wheel_acceleration().get(), 0.0) << speed;
    }
}

// Rolling and speed resistance take the direction of the wheels, while the grade keeps its own: 3
// + 2 + 1 = 6 forward, but -3 - 2 + 1 = -4 backward. With the tracker at 0 only the grade remains.
// The sum is limited to the grip, so 503 counts as 100.
TEST_F(DrivenAxle, the_resistances_oppose_the_wheels_stop_with_the_tracker_and_stay_within_the_grip) {
    rolling = 3.0;
    speed_resistance = 2.0;
    grade = 1.0;
    rear.slip_ratio().set(-45.0);
    const struct {
        const char* what;
        double wheel_speed, tracker, rolling, resistance;
    } cases[] = {
        {"forward", 50.0, 50.0, 3.0, 6.0},
        {"backward", -50.0, -50.0, 3.0, -4.0},
        {"tracker standing", 50.0, 0.0, 3.0, 1.0},
        {"beyond the grip", 50.0, 50.0, 500.0, 100.0},
    };
    for (const auto& c : cases) {
        rolling = c.rolling;
        rear.wheel_speed().set(c.wheel_speed);
        rear.ground_speed().set(c.tracker);
        drive(30.0);
        EXPECT_EQ(slips().first, 30.0 - c.resistance) << c.what;
    }
    // These are the arguments of the last case's frame: the surface grip, the summed load of both
    // axles, 300 + 700, and a single passed as a raw stack word. The grade call receives the
    // ground pitch negated, together with the mass.
    const testsupport::RecordedCall rolling_call = fakes.calls_to("cosine_scaled_product").front();
    EXPECT_EQ(rolling_call.f12.d, 0.75);
    EXPECT_EQ(rolling_call.f14.d, 1000.0);
    EXPECT_EQ(std::bit_cast<float>(rolling_call.stack[0]), 30.0f);
    const testsupport::RecordedCall grade_call = fakes.calls_to("sine_scaled").front();
    EXPECT_EQ(grade_call.f12.fl, -2.0f);
    EXPECT_EQ(grade_call.f14.d, 900.0);
}

// A lead of 70 counts as spinning: the tracker moves by the spin step of 5 and the skid bit stays.
// A lead of 30 moves it by the catch-up step of 1, though 0.5 is what gets recorded, and a lead
// below that step is closed at once. Falling behind by 8 closes a quarter, -2. In reverse the
// tracker takes the wheel speed directly.
TEST_F(DrivenAxle, the_tracker_follows_the_wheels_and_a_wheel_60_ahead_spins) {
    const struct {
        const char* what;
        std::int16_t gear;
        double wheel_speed, tracker_after, step_after;
        bool skid;
    } cases[] = {
        {"spinning", game::gear::first, 120.0, 55.0, 5.0, true},
        {"just ahead", game::gear::first, 50.5, 50.5, 0.5, false},
        {"ahead", game::gear::first, 80.0, 51.0, 0.5, false},
        {"behind", game::gear::first, 42.0, 48.0, -2.0, false},
        {"level", game::gear::first, 50.0, 50.0, 7.0, false},
        {"reverse", game::gear::reverse, 42.0, 42.0, 8.0, false},
    };
    for (const auto& c : cases) {
        // The skid bit is set before every case, so the cases that do not spin prove that the
        // routine clears it, and the spinning case proves that it is kept.
        object.state().set(game::car_state::skid);
        object.effect_requests().set(0);
        car.gear().set(c.gear);
        rear.wheel_speed().set(c.wheel_speed);
        rear.ground_speed().set(50.0);
        rear.ground_speed_step().set(7.0);
        drive(0.0);
        EXPECT_EQ(rear.wheel_speed().get(), c.wheel_speed) << c.what;
        EXPECT_EQ(rear.ground_speed().get(), c.tracker_after) << c.what;
        EXPECT_EQ(rear.ground_speed_step().get(), c.step_after) << c.what;
        EXPECT_EQ(object.state().get(), c.skid ? game::car_state::skid : 0u) << c.what;
        EXPECT_EQ(object.effect_requests().get(), c.skid ? 0xC0u : 0u) << c.what;
    }
}

// The turn's scrub counts half and the slide's in full, 1 + 2 = 3, always toward 0. A speed of 2
// is smaller than that and stops at 0 instead of changing sign.
TEST_F(DrivenAxle, the_scrub_of_slide_and_turn_slows_the_wheels_toward_standing_and_never_past_it) {
    scrub = 2.0;  // half the turn's and all of the slide's: 3 a frame
    for (const auto& [speed, after] :
         {std::pair{10.0, 7.0}, std::pair{2.0, 0.0}, std::pair{-2.0, 0.0}, std::pair{-10.0, -7.0}}) {
        rear.wheel_speed().set(speed);
        rear.ground_speed().set(speed);
        drive(0.0);
        EXPECT_EQ(rear.wheel_speed().get(), after) << speed;
    }
    const std::vector<testsupport::RecordedCall> angles = fakes.calls_to("slip_drag_factor");
    ASSERT_EQ(angles.size(), 2u);
    // The fixture sets the turn to -4 and the slide to -6, but the magnitudes are passed, with the
    // turn first.
    EXPECT_EQ(angles[0].f12.d, 4.0);
    EXPECT_EQ(angles[1].f12.d, 6.0);
}

TEST_F(DrivenAxle, the_engine_speeds_come_from_the_wheels_and_the_sound_copy_is_limited) {
    rear.wheel_acceleration().set(20.0);  // decays to 10 without excess drive
    // The engine speed is 50 × 10 = 500, while the sound copy includes the decayed acceleration,
    // (50 + 10) × 10 = 600. A limit of 550 lies between the two and holds the copy. A limit of 450
    // is already below the engine speed itself, and then the copy stays at 600.
    for (const auto& [limit, sound] : {std::pair{1.0e9, 600.0}, std::pair{550.0, 550.0}, std::pair{450.0, 600.0}}) {
        rdram.write_f64(game::rpm_limit_f64_800AB608.address, limit);
        rear.wheel_speed().set(50.0);
        rear.wheel_acceleration().set(20.0);
        drive(0.0);
        EXPECT_EQ(rear.wheel_acceleration().get(), 10.0);
        EXPECT_EQ(car.engine_speed().get(), 500.0);
        EXPECT_EQ(car.sound_engine_speed().get(), sound) << limit;
    }
}

// The top state bit is a request that the frame consumes: it plays the sound and clears the bit,
// so the next frame finds no request and stops the sound instead. Leaving the bit set would start
// the sound again every frame.
TEST_F(DrivenAxle, a_one_shot_request_plays_the_cars_sound_22_once_and_otherwise_stops_it) {
    object.state().set(0x80000000u);
    drive(0.0);
    ASSERT_EQ(fakes.count("play_sound_effect"), 1u);
    EXPECT_EQ(fakes.calls_to("play_sound_effect").front().a[0], 0u);
    EXPECT_EQ(fakes.calls_to("play_sound_effect").front().a[1], 22u);
    EXPECT_EQ(object.state().get(), 0u);
    drive(0.0);
    EXPECT_EQ(fakes.count("play_sound_effect"), 0u);
    EXPECT_EQ(fakes.calls_to("stop_sound_effect").front().a[1], 22u);
}

// The cut applies from exactly 8000 and comes before the torque, which therefore already sees a
// throttle of 0. The results are handed along: the torque's 42 goes to the rear axle as its force,
// and the 7 that axle returns goes to the front axle's lateral grip. The engine revolutions come
// last.
TEST_F(AxleForces, the_drive_and_brakes_cut_the_throttle_at_the_rev_cut_and_chain_the_forces) {
    rdram.write_f64(game::rev_cut_f64_800AB630.address, 8000.0);
    spec.engine_index().set(2);
    car.gear().set(4);
    car.throttle().set(0.75);
    car.engine_speed().set(8000.0);
    car.driven_wheel_speed().set(33.0);
    fakes.bind(address::compute_drive_torque, "compute_drive_torque",
               [](std::uint8_t*, vantor::RegisterContext* ctx) { ctx->f0.d = 42.0; });
    fakes.bind(address::drive_axle_forces, "drive_axle_forces",
               [](std::uint8_t*, vantor::RegisterContext* ctx) { ctx->f0.d = 7.0; });
    fakes.bind(address::update_front_lateral_grip, "update_front_lateral_grip");
    fakes.bind(address::update_engine_revs, "update_engine_revs");
    call(address::update_drive_and_brake, {car.address()});
    EXPECT_EQ(car.throttle().get(), 0.0);
    ASSERT_EQ(fakes.calls.size(), 4u);
    const testsupport::RecordedCall torque = fakes.calls[0];
    EXPECT_EQ(torque.f12.d, 0.0);
    EXPECT_EQ(torque.f14.d, 8000.0);
    // The gear and the engine index take one stack word each, so the driven wheel speed follows at
    // offset 0x18.
    EXPECT_EQ(torque.stack[0], 4u);
    EXPECT_EQ(torque.stack[1], 2u);
    EXPECT_EQ(torque.stack_f64(0x18), 33.0);
    EXPECT_EQ(fakes.calls[1].name, "drive_axle_forces");
    EXPECT_EQ(fakes.calls[1].a[1], rear.address());
    EXPECT_EQ(register_pair(fakes.calls[1]), 42.0);
    EXPECT_EQ(fakes.calls[2].name, "update_front_lateral_grip");
    EXPECT_EQ(fakes.calls[2].a[1], front.address());
    EXPECT_EQ(register_pair(fakes.calls[2]), 7.0);
    EXPECT_EQ(fakes.calls[3].name, "update_engine_revs");

    // The cut wrote 0 into the record itself, so the throttle has to be set again before checking
    // that one revolution below the limit leaves it alone.
    car.throttle().set(0.75);
    car.engine_speed().set(7999.0);
    call(address::update_drive_and_brake, {car.address()});
    EXPECT_EQ(car.throttle().get(), 0.75);
}

}  // namespace
