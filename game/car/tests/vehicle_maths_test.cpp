// The race random generator and the vehicle maths on the car harness: the generator's sequence,
// the approach through a table row, the load split, the closed forms with their guards, the
// symmetric curve, and the slip ratios' calls.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "car_harness.h"
#include "game/addresses.h"

namespace {

using car_test::CarTest;
using car_test::game_cosine;
using car_test::game_sine;
namespace address = game::address;

using VehicleMaths = CarTest;

// The draws share a state that the seed call sets and each draw advances, so the five values hold
// for this order only. The first can be worked by hand with the C standard's sample generator: 1 x
// 1103515245 + 12345 = 1103527590, whose upper 16 bits are 16838.
TEST_F(VehicleMaths, the_race_generator_seeded_with_1_draws_the_game_sequence) {
    EXPECT_EQ(call(address::seed_race_random, {1}), 1u);
    for (const std::uint32_t expected : {16838u, 5758u, 10113u, 17515u, 31051u}) {
        EXPECT_EQ(call(address::race_random), expected);
    }
}

TEST_F(VehicleMaths, the_symmetric_clamp_holds_a_value_within_plus_and_minus_its_limit) {
    // The second argument is the limit. The last case lies inside -3 to 3 and must come back
    // unchanged, sign included.
    EXPECT_EQ(call_f64(address::clamp_symmetric, {5.0, 3.0}), 3.0);
    EXPECT_EQ(call_f64(address::clamp_symmetric, {-5.0, 3.0}), -3.0);
    EXPECT_EQ(call_f64(address::clamp_symmetric, {-2.5, 3.0}), -2.5);
}

TEST_F(VehicleMaths, the_sine_response_turns_a_capped_difference_into_an_angle) {
    rdram.write_f64(game::response_cap_f64_800AB770.address, 90.0);
    rdram.write_f64(game::response_scale_f64_800AB778.address, 2.0);
    rdram.write_f64(game::response_divisor_f64_800AB780.address, 180.0);
    rdram.write_f64(game::response_radians_f64_800AB788.address, car_test::pi);
    rdram.write_f64(game::response_gain_f64_800AB790.address, 4.0);
    // Repeats the narrowing to single before and after the sine. Without it the 180 degree case
    // would not match, since its sine is a tiny rounding residue instead of a clean 0.
    const auto expected = [](double degrees) {
        return static_cast<double>(static_cast<float>(std::sin(static_cast<float>(degrees / 180.0 * car_test::pi)))) *
               4.0;
    };
    // 25 - 10 = 15 is under the cap of 90 and is doubled to 30 degrees. The next case has a
    // difference of 490, which is capped to 90 first and then doubled to 180; capping after the
    // scale would give 90 degrees.
    EXPECT_DOUBLE_EQ(call_f64(address::sine_response, {25.0, 10.0}), expected(30.0));
    EXPECT_DOUBLE_EQ(call_f64(address::sine_response, {500.0, 10.0}), expected(180.0));
}

class ApproachWithTable : public CarTest {
protected:
    static constexpr std::uint32_t row = 3;

    ApproachWithTable() {
        // The row is a view on emulated memory at table base + row size x 3, so the setters below
        // write straight into the table that the routine reads.
        const std::uint32_t at = game::approach_rows_80092BC0 + game::ApproachRow::size * row;
        const game::ApproachRow table_row{rdram.base(), at};
        for (const auto side : {game::ApproachRow::rise, game::ApproachRow::fall}) {
            table_row.limit(side).set(10.0f);
            table_row.gain(side).set(1.0f);
            table_row.scale(side).set(2.0f);
        }
        table_row.ceiling().set(40.0f);
    }

    // The target comes before the current value, the reverse of how a move is usually read. The
    // row number goes last.
    double approach(double target, double current, double floor) {
        return call_f64(address::approach_with_table, {target, current, floor, row});
    }
};

TEST_F(ApproachWithTable, a_value_moves_at_once_within_the_limit_and_by_a_damped_step_beyond_it) {
    // Beyond the limit by 90: the divisor is the scale times the sine of a quarter turn, 2.
    EXPECT_EQ(approach(40.0, 30.0, -100.0), 40.0);
    // The full difference of 100 is divided by 2, giving 50. That stays under floor + ceiling = 20
    // + 40, so the ceiling does not apply.
    EXPECT_EQ(approach(100.0, 0.0, 20.0), 50.0);
    EXPECT_EQ(approach(30.0, 35.0, 0.0), 30.0);
    // A fall is not held by the ceiling: 100 - 100 / 2 = 50 stands although floor + ceiling is 40.
    EXPECT_EQ(approach(0.0, 100.0, 0.0), 50.0);
    EXPECT_EQ(approach(7.0, 7.0, 0.0), 7.0);
}

TEST_F(ApproachWithTable, a_rise_past_the_floor_plus_the_ceiling_ends_at_the_ceiling_itself) {
    // The damped rise reaches 50, past 5 + 40 = 45. The result is then 40, lower than the bound
    // that was passed.
    EXPECT_EQ(approach(100.0, 0.0, 5.0), 40.0);
}

TEST_F(ApproachWithTable, a_damped_fall_below_zero_ends_at_zero) {
    const game::ApproachRow table_row{rdram.base(), game::approach_rows_80092BC0 + game::ApproachRow::size * row};
    table_row.scale(game::ApproachRow::fall).set(0.5f);  // the divisor is raised to 1
    // With a divisor of 1 the whole fall of 70 is taken, from 20 to -50, and the result is held at
    // 0.
    EXPECT_EQ(approach(-50.0, 20.0, 0.0), 0.0);
}

TEST_F(VehicleMaths, the_axle_load_split_gives_each_axle_the_other_ones_share) {
    const game::CarRecord car = car_record(2);
    const game::CarParameters model = parameters(car, 4);
    model.mass().set(1200.0f);
    model.wheelbase().set(2.5f);
    car.front_axle().load().set(30.0);
    car.rear_axle().load().set(10.0);
    call(address::split_axle_load, {car.address()});
    // The total load is 40, so the front share is the rear load over it, 10 / 40, and the rear
    // share is 30 / 40. Each is then multiplied by the wheelbase of 2.5. These values are exact in
    // binary, which allows plain equality.
    EXPECT_EQ(car.front_load_share().get(), 0.25);
    EXPECT_EQ(car.front_share_times_wheelbase().get(), 0.625);
    EXPECT_EQ(car.rear_load_share().get(), 0.75);
    EXPECT_EQ(car.rear_share_times_wheelbase().get(), 1.875);
    EXPECT_EQ(car.mass().get(), 1200.0f);
}

TEST_F(VehicleMaths, closed_forms_read_their_stack_doubles_and_guard_their_divisions) {
    // A zero fourth argument still gives a result, 30, whereas a zero first or second argument
    // makes the ratio 0.
    expect_results({
        {"wheel rate ratio", address::wheel_rate_ratio, {2.0, 3.0, 4.0, 5.0}, 32.0},
        {"wheel rate ratio, q = 0", address::wheel_rate_ratio, {2.0, 3.0, 4.0, 0.0}, 30.0},
        {"wheel rate ratio, a = 0", address::wheel_rate_ratio, {0.0, 3.0, 4.0, 5.0}, 0.0},
        {"wheel rate ratio, zero quotient", address::wheel_rate_ratio, {2.0, 0.0, 4.0, 5.0}, 0.0},
        {"triple product", address::triple_product, {2.0, 3.0, 5.0}, 30.0},
        {"sum of four", address::sum_of_four, {1.0, 2.0, 4.0, 8.0}, 15.0},
    });
}

TEST_F(VehicleMaths, the_trigonometric_products_take_their_angles_in_degrees_as_singles) {
    // The f suffix decides how the harness passes the angle, as a single, while the factors go as
    // doubles. Here 2 x 3 x cos 60 is about 3.
    EXPECT_DOUBLE_EQ(call_f64(address::cosine_scaled_product, {2.0, 3.0, 60.0f}), game_cosine(60.0f) * 6.0);
    EXPECT_DOUBLE_EQ(call_f64(address::sine_scaled, {30.0f, 4.0}), game_sine(30.0f) * 4.0);
}

class SymmetricCurve : public CarTest {
protected:
    SymmetricCurve() {
        rdram.write_f64(game::curve_point_factor_f64_800AB920.address, 0.1);
        // With a factor of 0.1 the points lie 10 apart in x, and point n holds n squared. Point 41
        // is needed too, because values between 400 and 410 interpolate toward it.
        for (std::uint32_t point = 0; point < 42; ++point) {
            rdram.write_f32(game::symmetric_curve_f32_80093188[point].address, static_cast<float>(point * point));
        }
    }
    double curve(double x) { return call_f64(address::symmetric_curve_lookup, {x}); }
};

TEST_F(SymmetricCurve, a_value_interpolates_between_points_at_its_own_signed_position) {
    // Points 2 and 3 hold 4 and 9; 25 lies half way; -25 interpolates at -25 itself, half a step
    // before point 2, and takes the minus sign.
    EXPECT_EQ(curve(25.0), 6.5);
    // 4 - 0.5 x 5 = 1.5, then negated. The result is therefore not the mirror image -6.5 of the
    // value at 25.
    EXPECT_EQ(curve(-25.0), -1.5);
    // Point 40 interpolates toward the point after it.
    EXPECT_EQ(curve(405.0), 1600.0 + 0.5 * 81.0);
}

TEST_F(SymmetricCurve, beyond_forty_points_the_last_point_holds_with_the_values_sign) {
    // 415 falls on point 41.5, past the last point, so 1600 is returned without interpolation.
    // That is less than the 1640.5 found at 405.
    EXPECT_EQ(curve(415.0), 1600.0);
    EXPECT_EQ(curve(-415.0), -1600.0);
    // A point number outside 32 bits, or NaN, converts to the console's invalid result 0x7FFFFFFF,
    // which is positive.
    EXPECT_EQ(curve(-1.0e12), 1600.0);
    EXPECT_EQ(curve(std::numeric_limits<double>::quiet_NaN()), 1600.0);
}

TEST_F(VehicleMaths, the_slip_ratio_is_0_for_a_zero_load_term) {
    rdram.write_f64(game::slip_scale_f64_800AB930.address, 3.0);
    // This case shows a non-zero result; the next two change a single operand each, the third to 0
    // or the fourth to -1, and both give 0.
    EXPECT_EQ(call_f64(address::slip_ratio, {5.0, 1.0, 2.0, 1.0}), 3.0);
    EXPECT_EQ(call_f64(address::slip_ratio, {5.0, 1.0, 0.0, 1.0}), 0.0);
    EXPECT_EQ(call_f64(address::slip_ratio, {5.0, 1.0, 2.0, -1.0}), 0.0);
}

TEST_F(VehicleMaths, the_slip_ratio_variants_call_it_with_their_operands_and_take_a_quarter) {
    rdram.write_f64(game::slip_quarter_offset_f64_800AB938.address, 0.25);
    rdram.write_f64(game::slip_from_zero_offset_f64_800AB940.address, 0.5);
    rdram.write_f64(game::slip_unit_offset_f64_800AB948.address, 0.75);
    // The fake answers 8 in f0, the register for floating-point results, so a variant's 2 shows
    // that it took a quarter.
    fakes.bind(address::slip_ratio, "slip_ratio", [](std::uint8_t*, vantor::RegisterContext* ctx) { ctx->f0.d = 8.0; });
    const struct {
        std::uint32_t function;
        std::vector<testsupport::Argument> args;
        double a, b, d1, d2;
    } cases[] = {
        {address::slip_ratio_quarter, {5.0, 6.0, 7.0}, 5.0, 7.0, 6.0, 0.25},
        {address::slip_ratio_from_zero, {5.0, 6.0}, 5.0, 0.0, 6.0, 0.5},
        {address::slip_ratio_unit, {5.0}, 5.0, 0.0, 1.0, 0.75},
    };
    for (const auto& c : cases) {
        // Calls pile up in the log, so it is emptied to make the count and the front entry belong
        // to this case.
        fakes.calls.clear();
        EXPECT_EQ(call_f64(c.function, c.args), 2.0);
        ASSERT_EQ(fakes.count("slip_ratio"), 1u);
        const testsupport::RecordedCall seen = fakes.calls_to("slip_ratio").front();
        EXPECT_EQ(seen.f12.d, c.a);
        EXPECT_EQ(seen.f14.d, c.b);
        // The first two doubles travel in f12 and f14, and the rest on the stack after the 16
        // bytes kept for argument registers. The three offsets differ, so the fourth operand tells
        // which one a variant read.
        EXPECT_EQ(seen.stack_f64(0x10), c.d1);
        EXPECT_EQ(seen.stack_f64(0x18), c.d2);
    }
}

TEST_F(VehicleMaths, the_slip_ratio_variants_give_0_for_a_of_0_without_calling_it) {
    fakes.bind(address::slip_ratio, "slip_ratio");
    EXPECT_EQ(call_f64(address::slip_ratio_quarter, {0.0, 6.0, 7.0}), 0.0);
    EXPECT_EQ(call_f64(address::slip_ratio_from_zero, {0.0, 6.0}), 0.0);
    EXPECT_EQ(call_f64(address::slip_ratio_unit, {0.0}), 0.0);
    EXPECT_EQ(fakes.count("slip_ratio"), 0u);
}

}  // namespace
