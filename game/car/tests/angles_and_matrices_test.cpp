// The angle, arc, guarded-division, fixed-point and double-matrix routines on the car harness,
// with the planted turn constants: wrapping and folding of angles, motion along arcs, the guards,
// the fixed-point products, the interpolations and curves, and matrices into their own inputs.

#include <gtest/gtest.h>

#include <array>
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

// NaN compares unequal to itself, so a NaN result has to be checked with isnan; EXPECT_EQ against
// this constant would fail even for a correct answer.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using Angles = CarTest;

// The range is half open: 360 and -720 both land on 0, never on 360. Negative angles come up from
// below, -30 + 360 = 330, and several turns are removed at once, 725 - 2 × 360 = 5. A NaN passes
// through instead of being replaced.
TEST_F(Angles, an_angle_wraps_into_one_turn_and_never_below_zero) {
    const struct {
        double angle, expected;
    } cases[] = {{-30.0, 330.0}, {725.0, 5.0}, {359.5, 359.5}, {0.0, 0.0}, {360.0, 0.0}, {-720.0, 0.0}, {-0.5, 359.5}};
    for (const auto& c : cases) {
        EXPECT_EQ(call_f64(address::wrap_angle_360, {c.angle}), c.expected) << c.angle;
    }
    EXPECT_TRUE(std::isnan(call_f64(address::wrap_angle_360, {nan})));
}

// The raw difference is folded by a full turn when it exceeds half a turn: 10 - 350 = -340 becomes
// 20. Exactly half a turn is not folded, so its sign still depends on the direction, 180 from 0
// and -180 back. A NaN on either side gives 0, unlike in the wrapping routine, which hands it on.
TEST_F(Angles, the_difference_of_two_angles_is_the_shorter_signed_turn) {
    const struct {
        double from, to, expected;
    } cases[] = {
        {350.0, 10.0, 20.0},  {10.0, 350.0, -20.0}, {90.0, 45.0, -45.0}, {45.0, 90.0, 45.0}, {0.0, 180.0, 180.0},
        {180.0, 0.0, -180.0}, {123.0, 123.0, 0.0},  {nan, 10.0, 0.0},    {10.0, nan, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call_f64(address::angle_difference, {c.from, c.to}), c.expected) << c.from << " to " << c.to;
    }
    // To the wrapped sum of a base and an offset: 300 + 100 is 40.
    EXPECT_EQ(call_f64(address::angle_difference_to_sum, {10.0, 300.0, 100.0}), 30.0);
}

// The sine part goes to the first address and the cosine part to the second, so angle 0 puts the
// whole radius in the second. Both results are stored as doubles although they are computed as
// singles.
TEST_F(Angles, a_radius_along_an_angle_lands_in_single_precision) {
    const std::uint32_t first = 0x80200000;
    const std::uint32_t second = 0x80200008;
    call(address::polar_to_plane, {first, second, 2.1, 0.0});
    EXPECT_EQ(rdram.read_f64(first), 0.0);
    // 2.1 has no exact binary form, so the widened single differs from the double 2.1. The radius
    // is therefore expected to be narrowed before the product, and a routine working in doubles
    // throughout would fail here.
    EXPECT_EQ(rdram.read_f64(second), static_cast<double>(2.1f));
    call(address::polar_to_plane, {first, second, 3.0, 30.0});
    EXPECT_EQ(rdram.read_f64(first), static_cast<float>(3.0f * static_cast<float>(game_sine(30.0f))));
    EXPECT_EQ(rdram.read_f64(second), static_cast<float>(3.0f * static_cast<float>(game_cosine(30.0f))));
}

using Arcs = CarTest;

// The three cells are both input and output: the routine reads the position and heading through
// the addresses, then writes the moved values back.
TEST_F(Arcs, a_point_moves_along_the_arc_and_its_heading_turns_and_wraps) {
    const std::uint32_t x = 0x80200000;
    const std::uint32_t z = 0x80200008;
    const std::uint32_t heading = 0x80200010;
    rdram.write_f64(x, 10.0);
    rdram.write_f64(z, 20.0);
    rdram.write_f64(heading, 359.5);
    // Steering 30 over a distance of 2 on a length of 1 turns by 30 × 2 / 60 = 1 degree; the move
    // follows the heading half way through the turn.
    call(address::advance_on_arc, {x, z, heading, 30.0, 2.0, 1.0});
    // 359.5 + 1 = 360.5, which wraps to 0.5. The heading half way through the turn is 359.5 + 0.5
    // = 360, which counts as 0, so the expected move below uses the sine and cosine of 0 rather
    // than of the old or the new heading.
    EXPECT_EQ(rdram.read_f64(heading), 0.5);
    EXPECT_EQ(rdram.read_f64(x), 10.0 + static_cast<float>(2.0f * static_cast<float>(game_sine(0.0f))));
    EXPECT_EQ(rdram.read_f64(z), 20.0 + static_cast<float>(2.0f * static_cast<float>(game_cosine(0.0f))));
    // A length of 0 makes no turn.
    call(address::advance_on_arc, {x, z, heading, 30.0, 2.0, 0.0});
    EXPECT_EQ(rdram.read_f64(heading), 0.5);
}

// The wheelbase serves as the length in the arc formula, so 30 × 2 / (60 × 1) again turns by 1
// degree: 89.5 becomes 90.5 and the move follows 90. Only the record's address is passed, yet the
// object's reference point moves. The new heading is just returned, so a caller that wants to keep
// it must store it.
TEST_F(Arcs, the_object_arc_moves_the_reference_point_and_returns_the_heading_it_leaves_alone) {
    const game::CarObject object = car_object(1);
    const game::CarRecord car = car_record(1);
    parameters(car, 0).wheelbase().set(1.0f);
    car.travel_direction().set(89.5);
    object.reference().x().set(1.0);
    object.reference().z().set(2.0);
    EXPECT_EQ(call_f64(address::advance_object_on_arc, {car.address(), 30.0, 2.0}), 90.5);
    EXPECT_EQ(car.travel_direction().get(), 89.5);
    EXPECT_EQ(object.reference().x().get(), 1.0 + static_cast<float>(2.0f * static_cast<float>(game_sine(90.0f))));
    EXPECT_EQ(object.reference().z().get(), 2.0 + static_cast<float>(2.0f * static_cast<float>(game_cosine(90.0f))));
}

// The arguments are the base x and z, the angle and the radius. No height is passed; it comes from
// the object's own reference point, which must be set before the call.
TEST_F(Arcs, an_object_placed_at_an_offset_takes_its_reference_height) {
    const game::CarObject object = car_object(2);
    object.reference().y().set(7.5);
    call(address::place_object_at_offset, {1.0, 2.0, 90.0, 3.0});
    EXPECT_EQ(object.position().x().get(), 1.0 + static_cast<float>(3.0f * static_cast<float>(game_sine(90.0f))));
    EXPECT_EQ(object.position().z().get(), 2.0 + static_cast<float>(3.0f * static_cast<float>(game_cosine(90.0f))));
    EXPECT_EQ(object.position().y().get(), 7.5);
}

using Divisions = CarTest;

// The guard tests the divisor alone and answers 0, so callers never see an infinity or a NaN from
// a zero divisor. The one exception is product_ratio, checked on its own below.
TEST_F(Divisions, guarded_quotients_are_0_for_a_zero_divisor_and_plain_otherwise) {
    rdram.write_f64(game::scaled_divide_divisor_f64_800AB5B8.address, 2.0);
    rdram.write_f64(game::scaled_divide_factor_f64_800AB5C0.address, 4.0);
    // The divisor's place differs between routines: safe_product_ratio takes it last, 3 × 4 / 8 =
    // 1.5, while product_ratio takes it second, 3 × 4 / 8 from the arguments 3, 8, 4. In
    // scaled_safe_divide a divisor of -1 still gives a positive quotient. The turn angle is 30 × 4
    // / (60 × 0.5) = 4.
    expect_results({
        {"safe_divide", address::safe_divide, {5.0, 0.0}, 0.0},
        {"safe_divide", address::safe_divide, {5.0, 2.0}, 2.5},
        {"safe_product_ratio", address::safe_product_ratio, {3.0, 4.0, 0.0}, 0.0},
        {"safe_product_ratio", address::safe_product_ratio, {3.0, 4.0, 8.0}, 1.5},
        {"scaled_safe_divide", address::scaled_safe_divide, {6.0, 0.0}, 0.0},
        {"scaled_safe_divide", address::scaled_safe_divide, {6.0, -1.0}, 3.0},
        {"ratio_times_8", address::ratio_times_8, {3.0, 0.0}, 0.0},
        {"ratio_times_8", address::ratio_times_8, {3.0, 4.0}, 6.0},
        {"arc_turn_angle", address::arc_turn_angle, {30.0, 2.0, 0.0}, 0.0},
        {"arc_turn_angle", address::arc_turn_angle, {30.0, 4.0, 0.5}, 4.0},
        {"product_ratio", address::product_ratio, {3.0, 8.0, 4.0}, 1.5},
        {"multiply_doubles", address::multiply_doubles, {3.0, -4.0}, -12.0},
    });
    EXPECT_TRUE(std::isinf(call_f64(address::product_ratio, {3.0, 0.0, 4.0}))) << "product_ratio is unguarded";
}

// A product carries twice the fraction bits of its factors, so it is shifted back by 16, 12 or 8.
// In the first case 0x18000 × 0x20000 is 0x300000000, which no longer fits in 32 bits; the product
// must be formed in 64 bits before the shift. The factors are signed although the table holds them
// as unsigned words.
TEST_F(Divisions, fixed_point_products_keep_their_fraction_and_sign) {
    const struct {
        std::uint32_t function, a, b, expected;
    } cases[] = {
        {address::fixed_mul_16, 0x00018000, 0x00020000, 0x00030000},  // 1.5 × 2 = 3
        {address::fixed_mul_16, 0xFFFE8000, 0x00020000, 0xFFFD0000},  // -1.5 × 2 = -3
        {address::fixed_mul_16, 0x00008000, 0x00008000, 0x00004000},  // 0.5 × 0.5 = 0.25
        {address::fixed_mul_12, 0x00001800, 0x00002000, 0x00003000},
        {address::fixed_mul_12, 0xFFFFF800, 0x00003000, 0xFFFFE800},  // -0.5 × 3 = -1.5
        {address::fixed_mul_8, 0x00000180, 0x00000200, 0x00000300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.function, {c.a, c.b}), c.expected) << std::hex << c.a << " × " << c.b;
    }
}

// The position is first reduced by the remainder of the period, then the span is scaled by it: 57
// in 10 leaves 7, and 10 + 10 × 7 / 10 = 17. In C++ a division by 0 and -2^31 over -1 are
// undefined, so both need their own handling before any native division.
TEST_F(Divisions, the_period_interpolation_divides_as_the_console_does_without_a_trap) {
    const struct {
        std::int32_t from, to, position, period, expected;
    } cases[] = {
        {0, 100, 25, 50, 50},
        {10, 20, 57, 10, 17},
        // A period of 0: quotient -1, remainder the position; 5 × 6 over 0 is -1 again.
        {3, 9, 5, 0, 2},
        // -2^31 over -1: quotient -2^31, remainder 0.
        {7, 9, std::numeric_limits<std::int32_t>::min(), -1, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<std::int32_t>(call(address::lerp_in_period, {c.from, c.to, c.position, c.period})),
                  c.expected)
            << c.position << " in " << c.period;
    }
}

using Curves = CarTest;

// Only the remainder of the position within the step counts: 25 in steps of 10 leaves 5, half way
// from 10 to 20. The remainder keeps the sign of the position, so -5 runs below the start, 10 - 5
// = 5. A zero step answers 0, not the start value.
TEST_F(Curves, the_step_interpolation_works_within_a_step_and_is_0_for_a_zero_step) {
    EXPECT_EQ(call_f64(address::lerp_in_step, {10.0, 20.0, 25.0, 10.0}), 15.0);
    EXPECT_EQ(call_f64(address::lerp_in_step, {10.0, 20.0, -5.0, 10.0}), 5.0);
    EXPECT_EQ(call_f64(address::lerp_in_step, {10.0, 20.0, 25.0, 0.0}), 0.0);
}

TEST_F(Curves, the_41_point_curve_interpolates_and_holds_its_last_point_from_400) {
    // The 41 points stand 10 apart and bound 40 stretches from 0 to 400. With the value 2 × point
    // the curve is position / 5, so 25 gives 5 and 395, half way between the last two points 78
    // and 80, gives 79. The first argument multiplies the result.
    for (std::uint32_t point = 0; point < 41; ++point) {
        rdram.write_f32(game::step10_curve_f32_80092470[point].address, static_cast<float>(2 * point));
    }
    EXPECT_EQ(call_f64(address::curve_lookup_step10, {3.0, 25.0}), 3.0 * 5.0);
    EXPECT_EQ(call_f64(address::curve_lookup_step10, {3.0, 395.0}), 3.0 * 79.0);
    EXPECT_EQ(call_f64(address::curve_lookup_step10, {3.0, 1.0e6}), 3.0 * 80.0);
    // Mended: a negative position, which would read before the curve (here outside the console's
    // memory), takes the first stretch.
    EXPECT_EQ(call_f64(address::curve_lookup_step10, {3.0, -1.0e9}), 0.0);
    // The stretch is held at the first one, but the offset inside it is still the signed
    // remainder: -15 leaves -5, half a stretch below 0, so the curve gives -1 and not the -3 of a
    // straight extension.
    EXPECT_EQ(call_f64(address::curve_lookup_step10, {3.0, -15.0}), 3.0 * -1.0);
}

// A value of exactly 8 does not decide yet: a second of 8 leaves the choice to the third, and with
// 1 and 8 neither decides, which gives the middle weight 0.5. The first argument stays the same
// throughout.
TEST_F(Curves, the_curve_weight_follows_the_second_then_the_third_single) {
    const struct {
        float second, third, expected;
    } cases[] = {{9.0f, 0.0f, 1.0f}, {-9.0f, 9.0f, 1.0f}, {8.0f, -9.0f, 0.0f}, {1.0f, 8.0f, 0.5f}};
    for (const auto& c : cases) {
        EXPECT_EQ(call_f32(address::curve_selector_half, {2.5f, c.second, c.third}), c.expected)
            << c.second << ", " << c.third;
    }
}

TEST_F(Curves, the_two_home_word_routines_leave_their_first_argument_at_the_stack_pointer) {
    // In the MIPS o32 convention the caller reserves four words at its stack pointer where the
    // callee may store its argument registers. These routines do so, and the stored word is a
    // visible effect in memory. The two calls use different bit patterns, so the second check
    // cannot pass on the word left by the first.
    const std::uint32_t callee_sp = testsupport::harness_stack_top - 0x10;
    call_f32(address::curve_selector_half, {2.5f, 0.0f, 0.0f});
    EXPECT_EQ(rdram.read_f32(callee_sp), 2.5f);
    call(address::store_first_argument, {0x12345678u});
    EXPECT_EQ(rdram.read_u32(callee_sp), 0x12345678u);
}

// Heron's iteration replaces a guess by the mean of itself and the number over the guess, so
// inexact roots get a tolerance near the precision of a double. Zero and negative inputs answer 0
// rather than NaN. The leg is the root of 25 - 9, which is 4; when both sides are equal nothing
// remains, and the answer is 3 times the planted 0.5.
TEST_F(Curves, roots_and_legs_come_from_the_heron_iteration) {
    EXPECT_EQ(call_f64(address::newton_sqrt, {16.0}), 4.0);
    EXPECT_NEAR(call_f64(address::newton_sqrt, {2.0}), std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(call_f64(address::newton_sqrt, {1.0e300}), 1.0e150, 1.0e136);
    EXPECT_EQ(call_f64(address::newton_sqrt, {0.0}), 0.0);
    EXPECT_EQ(call_f64(address::newton_sqrt, {-4.0}), 0.0);
    rdram.write_f64(game::leg_fallback_f64_800AB5D8.address, 0.5);
    EXPECT_EQ(call_f64(address::leg_or_scaled, {5.0, 3.0}), 4.0);
    EXPECT_EQ(call_f64(address::leg_or_scaled, {3.0, 3.0}), 1.5);
}

TEST_F(Curves, the_scaled_sine_drops_the_angles_sign) {
    // This one divides by the planted half turn in double precision.
    const auto radians = static_cast<float>(30.0 / car_test::half_turn * car_test::pi);
    const double expected = static_cast<float>(std::sin(static_cast<double>(radians))) * 2.0;
    EXPECT_EQ(call_f64(address::scaled_sine, {2.0, -30.0}), expected);
    EXPECT_EQ(call_f64(address::scaled_sine, {2.0, 30.0}), expected);
}

using DoubleMatrices = CarTest;

// A matrix is 16 doubles, or 0x80 bytes, so these blocks lie back to back without overlapping, and
// a write past one matrix would land in the next.
constexpr std::uint32_t left = 0x80200000;
constexpr std::uint32_t right = 0x80200080;
constexpr std::uint32_t fresh = 0x80200100;
constexpr std::uint32_t second = 0x80200180;
constexpr std::uint32_t other = 0x80200200;

// The values rise by 1 in row order, so element (row, column) holds first + 4 × row + column. They
// are small integers, which keeps the sums of products exact and allows comparing bytes.
void write_matrix(testsupport::Rdram& rdram, std::uint32_t at, double first) {
    for (std::uint32_t i = 0; i < 16; ++i) {
        rdram.write_f64(at + 8 * i, first + i);
    }
}

TEST_F(DoubleMatrices, a_product_into_one_of_its_inputs_equals_the_product_into_a_fresh_matrix) {
    write_matrix(rdram, left, 1.0);
    write_matrix(rdram, right, -7.0);
    EXPECT_EQ(call(address::multiply_matrix_double, {fresh, left, right, second}), fresh);
    const std::vector<std::uint8_t> product = rdram.read_bytes(fresh, 128);
    EXPECT_EQ(rdram.read_bytes(second, 128), product);
    // Row 0 of left (1, 2, 3, 4) with column 0 of right (-7, -3, 1, 5).
    EXPECT_EQ(rdram.read_f64(fresh), -7.0 - 6.0 + 3.0 + 20.0);
    // Both inputs are written again on each pass because the call overwrites one of them. A
    // routine that stored elements straight into its destination would read already replaced
    // values for the later ones and differ from the product above.
    for (const std::uint32_t input : {left, right}) {
        write_matrix(rdram, left, 1.0);
        write_matrix(rdram, right, -7.0);
        call(address::multiply_matrix_double, {input, left, right, other});
        EXPECT_EQ(rdram.read_bytes(input, 128), product) << std::hex << input;
    }
}

// The vector is a row on the left of the matrix, so each result element needs all four inputs.
// When the destination is the vector itself, nothing may be stored before the last input has been
// read.
TEST_F(DoubleMatrices, a_vector_transformed_into_itself_equals_the_result_into_a_fresh_vector) {
    write_matrix(rdram, right, 1.0);
    const std::array<double, 4> v{1.0, -2.0, 0.5, 3.0};
    for (std::uint32_t i = 0; i < 4; ++i) {
        rdram.write_f64(left + 8 * i, v[i]);
    }
    EXPECT_EQ(call(address::transform_vector_double, {fresh, left, right}), fresh);
    // Column 0 of the matrix is 1, 5, 9, 13.
    EXPECT_EQ(rdram.read_f64(fresh), 1.0 - 10.0 + 4.5 + 39.0);
    call(address::transform_vector_double, {left, left, right});
    EXPECT_EQ(rdram.read_bytes(left, 32), rdram.read_bytes(fresh, 32));
}

// Each builder changes four elements of its own static matrix and then copies the whole matrix to
// both destinations. The other twelve elements are whatever was there before, so a proper rotation
// needs them to hold the identity already. The planted values 100 to 115 are all different, which
// shows any stray write.
TEST_F(DoubleMatrices, each_rotation_builder_writes_its_four_elements_and_keeps_the_rest_as_planted) {
    const struct {
        std::uint32_t builder, static_matrix;
        unsigned p, q;
        bool negative_above;  // -sine at [p][q] (else at [q][p])
    } builders[] = {
        {address::make_rotation_x_double, game::rotation_x_matrix_800925C0, 1, 2, false},
        {address::make_rotation_y_double, game::rotation_y_matrix_80092640, 0, 2, true},
        {address::make_rotation_z_double, game::rotation_z_matrix_800926C0, 0, 1, false},
    };
    // The angle is in radians, and 0.5 is exact in single precision, so the sine and cosine can be
    // taken from the double 0.5 and then rounded once to single.
    const float angle = 0.5f;
    const double c = static_cast<float>(std::cos(0.5));
    const double s = static_cast<float>(std::sin(0.5));
    for (const auto& b : builders) {
        SCOPED_TRACE(b.p * 10 + b.q);
        write_matrix(rdram, b.static_matrix, 100.0);
        EXPECT_EQ(call(b.builder, {fresh, angle, second}), fresh);
        const game::DoubleMatrix built{rdram.base(), b.static_matrix};
        for (unsigned row = 0; row < 4; ++row) {
            for (unsigned column = 0; column < 4; ++column) {
                double expected = 100.0 + 4 * row + column;
                if (row == column && (row == b.p || row == b.q)) {
                    expected = c;
                } else if (row == b.p && column == b.q) {
                    expected = b.negative_above ? -s : s;
                } else if (row == b.q && column == b.p) {
                    expected = b.negative_above ? s : -s;
                }
                EXPECT_EQ(built.at(row, column).get(), expected) << row << ", " << column;
            }
        }
        EXPECT_EQ(rdram.read_bytes(second, 128), rdram.read_bytes(b.static_matrix, 128));
        EXPECT_EQ(rdram.read_bytes(fresh, 128), rdram.read_bytes(b.static_matrix, 128));
    }
}

TEST_F(DoubleMatrices, the_offset_vector_turns_about_the_vertical_with_its_depth_set_to_the_distance) {
    // The Y builder's static matrix as the identity, the offset (1, 2, -, 1) and the result's start.
    const game::DoubleMatrix rotation{rdram.base(), game::rotation_y_matrix_80092640};
    for (unsigned i = 0; i < 16; ++i) {
        rotation.at(i / 4, i % 4).set(i / 4 == i % 4 ? 1.0 : 0.0);
    }
    // The 99 in the depth place must be replaced by the distance 3; if it were kept, both results
    // would be far off. The -1 entries would show a result that was never written.
    for (const auto& [i, value] : {std::pair{0u, 1.0}, {1u, 2.0}, {2u, 99.0}, {3u, 1.0}}) {
        rdram.write_f64(game::offset_vector_800923D0 + 8 * i, value);
        rdram.write_f64(game::offset_result_vector_800923F0 + 8 * i, -1.0);
    }
    const std::uint32_t x = 0x80200000;
    const std::uint32_t z = 0x80200008;
    call(address::rotate_offset_about_y, {x, z, 3.0, 90.0});
    // A quarter turn in single precision is not exactly half of pi, so its cosine is tiny but not
    // 0. The expected values therefore keep both terms instead of using plain 3 and -1.
    const double quarter_turn = static_cast<float>(car_test::pi / 2);
    const double c = static_cast<float>(std::cos(quarter_turn));
    const double s = static_cast<float>(std::sin(quarter_turn));
    // (1, 2, 3, 1) times the rotation: x = c + 3 s, z = -s + 3 c.
    EXPECT_EQ(rdram.read_f64(x), c + 3.0 * s);
    EXPECT_EQ(rdram.read_f64(z), -s + 3.0 * c);
}

}  // namespace
