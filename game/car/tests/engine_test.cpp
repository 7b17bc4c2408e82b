// The engine and drivetrain on the car harness: the conversions between road speed and engine
// speed, the torque curve, the drive torque and engine braking, a car's engine state set from a
// speed, and the rev counter with its flicker.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "drivetrain_fixture.h"
#include "game/addresses.h"
#include "game/system_library.h"

namespace {

namespace address = game::address;
using game::car_state::automatic_armed;
using game::car_state::automatic_backward;
using game::car_state::automatic_forward;

using Engine = car_test::Drivetrain;

// Flipping either sign leaves the result unchanged, and neutral's ratio of 0 gives 0 because the
// ratio is a factor here. The comparison is exact: 10.3 has no exact binary form, so multiplying
// in another order can round to a different last digit and fail.
TEST_F(Engine, the_engine_speed_of_a_road_speed_ignores_the_signs_of_speed_and_ratio) {
    const auto rpm = [&](double speed, std::int16_t gear) {
        return call_f64(address::speed_to_rpm, {speed, gear, engine});
    };
    // With first gear's ratio of 3.0 and the 1.5 behind it, one unit of road speed is worth 6.75
    // of engine speed, so 10.3 gives about 69.5. The later tests reuse this factor with a speed of
    // 10, which gives 67.5.
    const double expected = 10.3 * 2.0 * 3.0 * 0.5 * 3.0 * 1.5 / 2.0;
    EXPECT_EQ(rpm(10.3, game::gear::first), expected);
    EXPECT_EQ(rpm(-10.3, game::gear::first), expected);
    EXPECT_EQ(rpm(10.3, game::gear::reverse), expected);
    EXPECT_EQ(rpm(-10.3, game::gear::reverse), expected);
    EXPECT_EQ(rpm(10.3, game::gear::neutral), 0.0);
}

TEST_F(Engine, the_road_speed_of_an_engine_speed_keeps_the_ratios_sign) {
    // Both factors are powers of two, which keeps the products exact. The guarded division answers
    // 0 when either divisor is 0, and this is what gives a neutral gear a road speed of 0 instead
    // of an infinity.
    plant({{game::speed_factor_1_f64_800AB978, 0.5}, {game::speed_factor_2_f64_800AB980, 0.25}});
    // 90 / 3 / 1.5 = 20; x 2.0 (final factor) x 0.5 x 60 x 0.25 = 300.
    expect_results({
        {"first gear", address::rpm_to_speed, {90.0, game::gear::first, engine}, 300.0},
        {"reverse", address::rpm_to_speed, {90.0, game::gear::reverse, engine}, -300.0},
        {"neutral, a ratio of 0", address::rpm_to_speed, {90.0, game::gear::neutral, engine}, 0.0},
        {"guarded, ratio 0", address::divide_twice_guarded, {5.0, 0.0, 2.0}, 0.0},
        {"guarded, factor 0", address::divide_twice_guarded, {5.0, 2.0, 0.0}, 0.0},
        {"guarded", address::divide_twice_guarded, {12.0, 2.0, 3.0}, 2.0},
        {"times sixty", address::times_sixty, {0.5, 3.0}, 90.0},
    });
}

TEST_F(Engine, the_closed_forms_of_the_brakes_and_the_uncalled_two_scale_their_products) {
    plant({{game::brake_product_factor_f64_800AB950, 3.0},
           {game::brake_product_divisor_f64_800AB958, 2.0},
           {game::weighted_term_factor_f64_800AB988, 4.0},
           {game::weighted_product_divisor_f64_800AB990, 2.0},
           {game::weighted_scale_f64_800AB998, 0.5},
           {game::product_divisor_f64_800AB9A0, 8.0}});
    // By hand: the brake product is 24 / 2 / 4 = 3, the weighted sum is (6 + 10) x 0.5 = 8, and
    // the last is 12 / 8 = 1.5.
    expect_results({
        {"brake product", address::brake_product, {2.0, 4.0}, 3.0 * 4.0 * 2.0 / 2.0 / 4.0},
        {"weighted sum", address::weighted_sum_scaled, {3.0, 4.0, 5.0}, (12.0 / 2.0 + 5.0 * 4.0 / 2.0) * 0.5},
        {"product over a constant", address::product_over_constant, {3.0, 4.0}, 1.5},
    });
}

// Entries lie 500 apart. An engine speed of 750 is step 1 with a remainder of 250, halfway between
// entries 1 and 2. Entry 20 still serves as the upper end of the stretch from 9500, so 9999 lands
// almost on it, but from 10000 the result is entry 19.
TEST_F(Engine, the_torque_curve_interpolates_its_entries_and_holds_the_twentieth_from_step_20_on) {
    const auto torque_at = [&](double rpm) { return call_f64(address::torque_curve_lookup, {model_number, rpm}); };
    EXPECT_EQ(torque_at(0.0), torque(0));
    EXPECT_EQ(torque_at(750.0), torque(1) + 250.0 * (torque(2) - torque(1)) / 500.0);
    EXPECT_EQ(torque_at(9999.0), torque(19) + 499.0 * (torque(20) - torque(19)) / 500.0);
    EXPECT_EQ(torque_at(10000.0), torque(19));
    // Here the step is 1.0e12 / 500 = 2.0e9, which still fits a signed 32-bit integer, so this
    // case tests the hold at entry 19 and not an overflowing conversion.
    EXPECT_EQ(torque_at(1.0e12), torque(19));
}

TEST_F(Engine, a_negative_or_nan_engine_speed_reads_the_torque_curves_first_stretch) {
    const auto torque_at = [&](double rpm) { return call_f64(address::torque_curve_lookup, {model_number, rpm}); };
    // Step -1 would read the entry before the curve (poison); the first stretch interpolates from
    // entry 0 by the remainder -250.
    EXPECT_EQ(torque_at(-750.0), torque(0) - 250.0 * (torque(1) - torque(0)) / 500.0);
    // A NaN compares unequal even to itself, so EXPECT_EQ could not check this. The lookup has to
    // pass the NaN on in its result.
    EXPECT_TRUE(std::isnan(torque_at(std::numeric_limits<double>::quiet_NaN())));
}

class DriveTorque : public Engine {
protected:
    // Each constant gets a value of its own where the tests must tell it from another, so a result
    // shows which constants went into it. The engine braking test value matters just for its sign:
    // positive selects the factor 3.0, negative the 2.0.
    DriveTorque() {
        plant({{game::drive_factor_f64_800AB8E0, 2.0},
               {game::automatic_drive_cut_f64_800AB8E8, 0.5},
               {game::drive_divisor_f64_800AB8F0, 4.0},
               {game::engine_braking_divisor_f64_800AB8F8, 10.0},
               {game::engine_braking_test_f64_800AB900, 1.0},
               {game::engine_braking_negative_f64_800AB908, 2.0},
               {game::engine_braking_positive_f64_800AB910, 3.0}});
    }
    double drive(double throttle, double rpm, std::int16_t gear, double wheel_speed) {
        return call_f64(address::compute_drive_torque, {throttle, rpm, gear, engine, wheel_speed});
    }
};

TEST_F(DriveTorque, an_open_throttle_drives_with_the_curves_torque_through_the_gear) {
    // The curve's torque at 750 is the midpoint of entries 1 and 2. The throttle scales the
    // finished product, so half throttle halves the drive.
    const double torque_750 = torque(1) + 250.0 * (torque(2) - torque(1)) / 500.0;
    EXPECT_EQ(drive(0.5, 750.0, game::gear::first, 0.0), torque_750 * 3.0 * 1.5 * 2.0 / 4.0 * 0.5);
    // The automatic gearbox takes the cut off the drive factor: 2.0 - 0.5 = 1.5. That is the
    // second 1.5 in the expected product; the first belongs to the gearing.
    object.state().set(game::car_state::automatic_gearbox);
    EXPECT_EQ(drive(0.5, 750.0, game::gear::first, 0.0), torque_750 * 3.0 * 1.5 * 1.5 / 4.0 * 0.5);
    // A divisor of 0 gives no drive at all instead of an infinite torque. The automatic gearbox is
    // still set here.
    rdram.write_f64(game::drive_divisor_f64_800AB8F0.address, 0.0);
    EXPECT_EQ(drive(0.5, 750.0, game::gear::first, 0.0), 0.0);
}

TEST_F(DriveTorque, a_closed_throttle_brakes_against_the_driven_wheels_and_not_when_they_stand) {
    // Engine braking uses entry 0 of the torque curve whatever the engine speed, and the engine
    // speed of 1000 enters as a plain factor.
    const double positive = torque(0) * 3.0 * 1000.0 * 3.0 * 1.5 * 2.0 / 10.0;
    // The wheel speed contributes its sign and not its size: 5 and -5 give the same torque in
    // opposite directions, each against the rolling wheels. At 0 there is no direction to brake
    // against, so the torque is 0 even with the engine turning.
    EXPECT_EQ(drive(0.0, 1000.0, game::gear::first, 5.0), -positive);
    EXPECT_EQ(drive(0.0, 1000.0, game::gear::first, -5.0), positive);
    EXPECT_EQ(drive(0.0, 1000.0, game::gear::first, 0.0), 0.0);
    EXPECT_EQ(drive(0.0, 0.0, game::gear::first, 0.0), 0.0);
    EXPECT_EQ(drive(0.0, 1000.0, game::gear::neutral, 5.0), 0.0);
    // A negative sign test takes the negative factor, negated.
    rdram.write_f64(game::engine_braking_test_f64_800AB900.address, -1.0);
    EXPECT_EQ(drive(0.0, 1000.0, game::gear::first, 5.0), torque(0) * 2.0 * 1000.0 * 3.0 * 1.5 * 2.0 / 10.0);
    // The sign test is still -1.0 here, so the zero divisor is checked on the branch with the
    // negative factor.
    rdram.write_f64(game::engine_braking_divisor_f64_800AB8F8.address, 0.0);
    EXPECT_EQ(drive(0.0, 1000.0, game::gear::first, 5.0), 0.0);
}

class EngineState : public Engine {
protected:
    EngineState() {
        // The two scales cancel out (2.0 x 0.5 = 1), so a given speed of 10 is stored as 10.
        plant({{game::state_speed_scale_1_f64_800AB6E8, 2.0}, {game::state_speed_scale_2_f64_800AB6F0, 0.5}});
        // Shift points this far apart keep the gear check that follows the state computation
        // quiet. A test that wants a shift lowers the upshift point itself.
        rdram.write_f32(game::upshift_points_f32_80093158[model_index].address, 1.0e9f);
        rdram.write_f32(game::downshift_points_f32_8009315C[model_index].address, 0.0f);
        // The three values start away from 0, so finding 0 afterwards proves that the call cleared
        // them.
        for (const auto& angle : {object.body_pitch(), object.body_roll(), object.ride_height_offset()}) {
            angle.set(7.0f);
        }
        car.throttle().set(0.5);
    }
};

TEST_F(EngineState, a_car_in_reverse_or_neutral_is_put_into_first_gear_driving_forward) {
    for (const std::int16_t gear : {game::gear::reverse, game::gear::neutral}) {
        car.gear().set(gear);
        // Bit 0x1 and the armed bit have to survive, so the call must swap the direction bits and
        // not rewrite the whole state word.
        object.state().set(0x1 | automatic_armed | automatic_backward);
        call(address::compute_car_engine_state, {car.address(), 10.0f});
        EXPECT_EQ(car.gear().get(), game::gear::first);
        EXPECT_EQ(object.state().get(), 0x1 | automatic_armed | automatic_forward);
        EXPECT_EQ(object.body_pitch().get(), 0.0f);
        EXPECT_EQ(object.body_roll().get(), 0.0f);
        EXPECT_EQ(object.ride_height_offset().get(), 0.0f);
        EXPECT_EQ(car.ground_speed().get(), 10.0);
        EXPECT_EQ(car.driven_wheel_speed().get(), 10.0);
        // The engine speed comes from the gear the car was in.
        const double rpm = gear == game::gear::reverse ? 67.5 : 0.0;
        EXPECT_EQ(car.engine_speed().get(), rpm);
        EXPECT_EQ(car.free_engine_speed().get(), rpm);
    }
}

// The gear with index 4 has a ratio of 1.5, which gives 33.75 for a speed of 10. The backward bit
// stays although the gear drives forward: the direction is corrected just for a car found in
// reverse or neutral.
TEST_F(EngineState, a_car_in_a_forward_gear_keeps_it_and_its_direction_bits) {
    car.gear().set(4);
    object.state().set(automatic_backward);
    call(address::compute_car_engine_state, {car.address(), 10.0f});
    EXPECT_EQ(car.gear().get(), 4);
    EXPECT_EQ(object.state().get(), automatic_backward);
    EXPECT_EQ(car.engine_speed().get(), 10.0 * 2.0 * 3.0 * 0.5 * 1.5 * 1.5 / 2.0);
}

TEST_F(EngineState, the_shift_point_check_after_it_can_shift_the_new_first_gear_up) {
    // Reverse gives 67.5, above the upshift point of 50, so the car is put into first and then
    // moved up to gear 3 within the same call. The shift also halves the fixture's throttle of
    // 0.5.
    rdram.write_f32(game::upshift_points_f32_80093158[model_index].address, 50.0f);
    car.gear().set(game::gear::reverse);
    call(address::compute_car_engine_state, {car.address(), 10.0f});
    EXPECT_EQ(car.gear().get(), 3);
    EXPECT_EQ(car.throttle().get(), 0.25);
}

class RevDisplay : public Engine {
protected:
    RevDisplay() {
        plant({{game::rev_flicker_f64_800AB710, 6000.0}, {game::rev_drop_flicker_f64_800AB718, 7000.0}});
        game::random_seed_u32_800A81E0.set(rdram.base(), seed);
    }
    void show(std::uint32_t gear, float rpm, float secondary) {
        call(address::update_rev_display, {gear, rpm, secondary});
    }
    // The game's generator step, worked out from the known seed. For 12345 it is (49382 x 49383)
    // >> 2 = 609657826, whose remainders by 100 and by 200 are both 26.
    static std::int32_t next_random() { return static_cast<std::int32_t>(((4 * seed + 2) * (4 * seed + 3)) >> 2); }
    static constexpr std::uint32_t seed = 12345;
};

TEST_F(RevDisplay, the_rev_counter_shows_the_gear_and_the_magnitudes) {
    // Of the gear word 0x103 the low byte is shown, hence 3. The unchanged seed at the end proves
    // that no random number was drawn.
    show(0x103, -6500.0f, -12.5f);
    EXPECT_EQ(object.shown_gear().get(), 3);
    EXPECT_EQ(object.shown_engine_speed().get(), 6500.0f);
    EXPECT_EQ(object.secondary_engine_value().get(), 12.5f);
    EXPECT_EQ(game::random_seed_u32_800A81E0.get(rdram.base()), seed);
}

TEST_F(RevDisplay, the_shown_engine_speed_flickers_at_exactly_the_two_engine_speeds) {
    show(2, 6000.0f, 0.0f);
    // The first flicker swings both ways, by -50 to 49: here 26 - 50 = -24, so 5976 is shown. The
    // second just drops, by 0 to 199: here 7000 - 26 = 6974.
    EXPECT_EQ(object.shown_engine_speed().get(), 6000.0f + static_cast<float>(next_random() % 100 - 50));
    // The first call has moved the seed on, so it is put back for next_random() to describe the
    // second draw too.
    game::random_seed_u32_800A81E0.set(rdram.base(), seed);
    show(2, 7000.0f, 0.0f);
    EXPECT_EQ(object.shown_engine_speed().get(), 7000.0f - static_cast<float>(next_random() % 200));
    // The match is made on the signed value before its magnitude is taken, so -6000 is shown as a
    // steady 6000.
    for (const float steady : {6000.5f, -6000.0f}) {
        show(2, steady, 0.0f);
        EXPECT_EQ(object.shown_engine_speed().get(), std::fabs(steady));
    }
}

TEST_F(RevDisplay, out_of_fuel_the_shown_engine_speed_holds_still) {
    object.state().set(game::car_state::out_of_fuel);
    show(2, 6000.0f, 0.0f);
    EXPECT_EQ(object.shown_engine_speed().get(), 6000.0f);
    EXPECT_EQ(game::random_seed_u32_800A81E0.get(rdram.base()), seed);
}

TEST_F(Engine, the_engine_of_a_car_that_race_control_moves_is_shown_and_heard_not_stored) {
    // The scales multiply to 2, so a speed of 10 counts as 20 and gives 20 x 6.75 = 135, while 100
    // would give 1350 and is held at the ceiling of 1000. Neither result equals 0.5, which keeps
    // the flicker out.
    plant({{game::sound_speed_scale_1_f64_800AB6F8, 1.0},
           {game::sound_speed_scale_2_f64_800AB700, 2.0},
           {game::sound_rpm_ceiling_f64_800AB708, 1000.0},
           {game::rev_flicker_f64_800AB710, 0.5},
           {game::rev_drop_flicker_f64_800AB718, 0.5}});
    car.gear().set(game::gear::first);
    car.car_index().set(4);
    for (const auto& [given, rpm] : {std::pair{100.0f, 1000.0f}, std::pair{10.0f, 135.0f}}) {
        fakes.calls.clear();
        call(address::update_car_engine_and_sound, {car.address(), given});
        EXPECT_EQ(object.shown_gear().get(), game::gear::first);
        EXPECT_EQ(object.shown_engine_speed().get(), rpm);
        EXPECT_EQ(object.secondary_engine_value().get(), 2.0f * given);
        ASSERT_EQ(fakes.count("update_car_engine_sound"), 1u);
        const testsupport::RecordedCall sound = fakes.calls_to("update_car_engine_sound").front();
        EXPECT_EQ(sound.a[0], 4u);
        // The engine speed reaches the sound call as the bits of a float in an integer argument
        // register.
        EXPECT_EQ(std::bit_cast<float>(sound.a[1]), rpm);
    }
    // The car's own engine and ground speed still hold the harness's poison pattern, so the call
    // has not written to them.
    EXPECT_EQ(rdram.read_u32(car.engine_speed().address()), testsupport::poison_word);
    EXPECT_EQ(rdram.read_u32(car.ground_speed().address()), testsupport::poison_word);
}

}  // namespace
