// The car code's angle, arc, guarded-division, fixed-point and double-matrix routines, in address
// order. Arithmetic is in doubles unless a cast says single: each cast to float is a rounding
// the game makes.

#include <cmath>
#include <cstdint>

#include "car_maths.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"
#include "vantor/console_math.h"

using namespace game;

namespace {

// One step along a circular arc from `heading`: the heading's turn, and the move along the
// direction halfway through the turn.
struct ArcStep {
    double turn;
    car_maths::PlaneOffset move;
};
ArcStep arc_step(std::uint8_t* rdram, vantor::RegisterContext* ctx, double heading, double steer, double distance,
                 double length) {
    const double turn = call_f64(rdram, ctx, address::arc_turn_angle, steer, distance, length);
    const double middle = call_f64(rdram, ctx, address::wrap_angle_360, heading + 0.5 * turn);
    return {turn, car_maths::plane_offset(rdram, ctx, distance, middle)};
}

void copy_words(std::uint8_t* rdram, std::uint32_t from, std::uint32_t to, std::uint32_t bytes) {
    for (std::uint32_t offset = 0; offset < bytes; offset += 4) {
        store<std::uint32_t>(rdram, to + offset, load<std::uint32_t>(rdram, from + offset));
    }
}

// The rotation builders: cosine and sine of the angle written into the rows and columns p and q
// of the builder's static matrix ([p][p], [p][q], [q][p], [q][q]), the sine's sign on one side
// of the diagonal; then the whole static matrix to the scratch matrix and on to the destination.
void build_rotation(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t static_matrix, unsigned p,
                    unsigned q, bool negative_above_diagonal) {
    const auto [destination, angle, scratch] = arguments<std::uint32_t, float, std::uint32_t>(rdram, ctx);
    const float c = car_maths::cosine(rdram, ctx, angle);
    const float s = car_maths::sine(rdram, ctx, angle);
    const DoubleMatrix matrix{rdram, static_matrix};
    matrix.at(p, p).set(c);
    matrix.at(p, q).set(negative_above_diagonal ? -s : s);
    matrix.at(q, p).set(negative_above_diagonal ? s : -s);
    matrix.at(q, q).set(c);
    copy_words(rdram, static_matrix, scratch, DoubleMatrix::size);
    copy_words(rdram, scratch, destination, DoubleMatrix::size);
    set_result(ctx, destination);
}

// a × b of two signed fixed-point numbers with `Fraction` fractional bits, formed from their
// integer and fraction parts in wrapping 32-bit arithmetic.
template <unsigned Fraction>
std::uint32_t fixed_product(std::uint32_t a, std::uint32_t b) {
    constexpr std::uint32_t fraction_mask = (1u << Fraction) - 1;
    const auto a_whole = static_cast<std::uint32_t>(static_cast<std::int32_t>(a) >> Fraction);
    const auto b_whole = static_cast<std::uint32_t>(static_cast<std::int32_t>(b) >> Fraction);
    const std::uint32_t a_fraction = a & fraction_mask;
    const std::uint32_t b_fraction = b & fraction_mask;
    return ((a_whole * b_whole) << Fraction) + a_whole * b_fraction + a_fraction * b_whole +
           ((a_fraction * b_fraction) >> Fraction);
}

void fixed_product_function(std::uint8_t* rdram, vantor::RegisterContext* ctx,
                            std::uint32_t (*product)(std::uint32_t, std::uint32_t)) {
    set_result(ctx, product(argument(rdram, ctx, 0), argument(rdram, ctx, 1)));
}

}  // namespace

// Scales a value by eight over a divisor; 0 for a zero divisor.
GAME_FUNCTION(ratio_times_8) {
    const auto [value, divisor] = arguments<double, double>(rdram, ctx);
    set_result_f64(ctx, divisor == 0.0 ? 0.0 : value * (8.0 / divisor));
}

// The turn from an angle to the wrapped sum of a base angle and an offset (no caller in the game).
GAME_FUNCTION(angle_difference_to_sum) {
    const auto [from, base, offset] = arguments<double, double, double>(rdram, ctx);
    const double to = call_f64(rdram, ctx, address::wrap_angle_360, base + offset);
    set_result_f64(ctx, call_f64(rdram, ctx, address::angle_difference, from, to));
}

// Moves the current object's reference point along the arc that the car's steering and
// wheelbase give, and returns the direction of travel after it, without storing it (no caller in
// the game).
GAME_FUNCTION(advance_object_on_arc) {
    const auto [car_address, steer, distance] = arguments<std::uint32_t, double, double>(rdram, ctx);
    const CarRecord car{rdram, car_address};
    const double length = car.parameters().wheelbase().get();
    const ArcStep step = arc_step(rdram, ctx, car.travel_direction().get(), steer, distance, length);
    const CarObject object{rdram, current_object_u32_800DB5D0.get(rdram)};
    object.reference().x().set(object.reference().x().get() + step.move.dx);
    object.reference().z().set(object.reference().z().get() + step.move.dz);
    set_result_f64(ctx, call_f64(rdram, ctx, address::wrap_angle_360, car.travel_direction().get() + step.turn));
}

// Puts the current object at a distance along an angle from a base point, at its reference height.
GAME_FUNCTION(place_object_at_offset) {
    const auto [base_x, base_z, angle, distance] = arguments<double, double, double, double>(rdram, ctx);
    const car_maths::PlaneOffset offset = car_maths::plane_offset(rdram, ctx, distance, angle);
    const CarObject object{rdram, current_object_u32_800DB5D0.get(rdram)};
    object.position().x().set(base_x + offset.dx);
    object.position().z().set(base_z + offset.dz);
    object.position().y().set(object.reference().y().get());
}

// Moves a point along a circular arc of the given steering, distance and length, and turns its
// heading by the arc's angle.
GAME_FUNCTION(advance_on_arc) {
    const auto [x, z, heading, steer, distance, length] =
        arguments<std::uint32_t, std::uint32_t, std::uint32_t, double, double, double>(rdram, ctx);
    const ArcStep step = arc_step(rdram, ctx, load<double>(rdram, heading), steer, distance, length);
    store<double>(rdram, x, load<double>(rdram, x) + step.move.dx);
    store<double>(rdram, z, load<double>(rdram, z) + step.move.dz);
    store<double>(rdram, heading,
                  call_f64(rdram, ctx, address::wrap_angle_360, load<double>(rdram, heading) + step.turn));
}

// Picks a curve weight from two singles (no caller in the game): 1.0 when the second exceeds 8
// in magnitude, else 0.0 when the third does, else 0.5. The first lands in its home word.
GAME_FUNCTION(curve_selector_half) {
    const auto [first, second, third] = arguments<float, float, float>(rdram, ctx);
    store<float>(rdram, static_cast<std::uint32_t>(ctx->r29), first);
    float weight = 0.5f;
    if (std::fabs(second) > 8.0f) {
        weight = 1.0f;
    } else if (std::fabs(third) > 8.0f) {
        weight = 0.0f;
    }
    set_result_f32(ctx, weight);
}

// Leaves its first argument in its home word (no caller in the game).
GAME_FUNCTION(store_first_argument) {
    store<std::uint32_t>(rdram, static_cast<std::uint32_t>(ctx->r29), argument(rdram, ctx, 0));
}

// The x and z of the game's offset vector, its depth set to a distance, turned about the vertical
// by an angle (no caller in the game).
GAME_FUNCTION(rotate_offset_about_y) {
    const auto [x, z, distance, angle] = arguments<std::uint32_t, std::uint32_t, double, double>(rdram, ctx);
    const StackFrame frame{ctx, 2 * DoubleVector::size + 2 * DoubleMatrix::size};
    const DoubleVector offset{rdram, frame.address(0)};
    const DoubleVector turned{rdram, frame.address(DoubleVector::size)};
    const std::uint32_t matrix = frame.address(2 * DoubleVector::size);
    const std::uint32_t scratch = matrix + DoubleMatrix::size;
    copy_words(rdram, offset_vector_800923D0, offset.address(), DoubleVector::size);
    copy_words(rdram, offset_result_vector_800923F0, turned.address(), DoubleVector::size);
    const auto radians = static_cast<float>(angle / offset_angle_divisor_f64_800AB540.get(rdram) *
                                            offset_radians_f64_800AB548.get(rdram));
    call(rdram, ctx, address::make_rotation_y_double, matrix, radians, scratch);
    offset.at(2).set(distance);
    call(rdram, ctx, address::transform_vector_double, turned.address(), offset.address(), scratch);
    store<double>(rdram, x, turned.at(0).get());
    store<double>(rdram, z, turned.at(2).get());
}

// The x and z of a radius along an angle: radius × sine and radius × cosine, in single precision.
GAME_FUNCTION(polar_to_plane) {
    const auto [first, second, radius, angle] = arguments<std::uint32_t, std::uint32_t, double, double>(rdram, ctx);
    const float x = car_maths::radians(static_cast<float>(angle), plane_radians_f64_800AB550.get(rdram));
    store<double>(rdram, first, static_cast<float>(radius) * car_maths::sine(rdram, ctx, x));
    store<double>(rdram, second, static_cast<float>(radius) * car_maths::cosine(rdram, ctx, x));
}

// Brings an angle into one turn, 0 up to 360.
GAME_FUNCTION(wrap_angle_360) {
    const auto [angle] = arguments<double>(rdram, ctx);
    const std::int32_t turns = vantor::trunc_to_s32(angle * turn_reciprocal_f64_800AB558.get(rdram));
    const double whole_turns = static_cast<std::int32_t>(static_cast<std::uint32_t>(turns) * 360u);
    double wrapped = angle - whole_turns;
    if (angle < whole_turns) {
        wrapped += wrap_turn_f64_800AB560.get(rdram);
    }
    set_result_f64(ctx, wrapped);
}

// The signed turn from one angle to another, folded to -180..180; 0 for equal angles or NaN.
GAME_FUNCTION(angle_difference) {
    const auto [from, to] = arguments<double, double>(rdram, ctx);
    double turn = 0.0;
    if (from > to) {
        turn = (to + backward_turn_f64_800AB568.get(rdram)) - from;
        if (turn >= backward_half_turn_f64_800AB570.get(rdram)) {
            turn -= backward_turn_f64_800AB568.get(rdram);
        }
    } else if (to > from) {
        turn = (from + forward_turn_f64_800AB578.get(rdram)) - to;
        if (turn >= forward_half_turn_f64_800AB580.get(rdram)) {
            turn -= forward_turn_f64_800AB578.get(rdram);
        }
        turn = -turn;
    }
    set_result_f64(ctx, turn);
}

// The heading's turn over a distance on an arc of the given steering and length; 0 for a zero length.
GAME_FUNCTION(arc_turn_angle) {
    const auto [steer, distance, length] = arguments<double, double, double>(rdram, ctx);
    const double span = length * 60.0;
    set_result_f64(ctx, span == 0.0 ? 0.0 : steer * distance / span);
}

// A quotient, 0 for a zero divisor.
GAME_FUNCTION(safe_divide) {
    const auto [numerator, divisor] = arguments<double, double>(rdram, ctx);
    set_result_f64(ctx, divisor == 0.0 ? 0.0 : numerator / divisor);
}

// A product over a divisor, 0 for a zero divisor.
GAME_FUNCTION(safe_product_ratio) {
    const auto [a, b, divisor] = arguments<double, double, double>(rdram, ctx);
    set_result_f64(ctx, divisor == 0.0 ? 0.0 : a * b / divisor);
}

// A quotient by the magnitude of a scaled value, 0 when that is 0 (no caller in the game).
GAME_FUNCTION(scaled_safe_divide) {
    const auto [numerator, value] = arguments<double, double>(rdram, ctx);
    const double divisor =
        std::fabs(value / scaled_divide_divisor_f64_800AB5B8.get(rdram) * scaled_divide_factor_f64_800AB5C0.get(rdram));
    set_result_f64(ctx, divisor == 0.0 ? 0.0 : numerator / divisor);
}

// A scale times the game's 41-point curve at a position (points 10 apart; no caller in the game).
GAME_FUNCTION(curve_lookup_step10) {
    const auto [scale, position] = arguments<double, double>(rdram, ctx);
    std::int32_t point = vantor::trunc_to_s32(position / 10.0);
    double value = 0.0;
    if (point > 39) {
        value = step10_curve_f32_80092470[40].get(rdram);
    } else {
        // Mended: the game reads before the curve for a negative position, as far as outside the
        // console's memory; such a position takes the curve's first stretch.
        point = point < 0 ? 0 : point;
        const auto at = static_cast<std::uint32_t>(point);
        value =
            call_f64(rdram, ctx, address::lerp_in_step, static_cast<double>(step10_curve_f32_80092470[at].get(rdram)),
                     static_cast<double>(step10_curve_f32_80092470[at + 1].get(rdram)), position, 10.0);
    }
    set_result_f64(ctx, scale * value);
}

// A value times the sine of an angle's magnitude (no caller in the game).
GAME_FUNCTION(scaled_sine) {
    const auto [value, angle] = arguments<double, double>(rdram, ctx);
    const auto x = static_cast<float>(std::fabs(angle) / sine_angle_divisor_f64_800AB5C8.get(rdram) *
                                      sine_radians_f64_800AB5D0.get(rdram));
    set_result_f64(ctx, static_cast<double>(car_maths::sine(rdram, ctx, x)) * value);
}

// The other leg of a right triangle, or a fixed share of the hypotenuse when that leg is 0 (no
// caller in the game).
GAME_FUNCTION(leg_or_scaled) {
    const auto [hypotenuse, leg] = arguments<double, double>(rdram, ctx);
    const double other = call_f64(rdram, ctx, address::newton_sqrt, hypotenuse * hypotenuse - leg * leg);
    set_result_f64(ctx, other == 0.0 ? hypotenuse * leg_fallback_f64_800AB5D8.get(rdram) : other);
}

// The product of two doubles.
GAME_FUNCTION(multiply_doubles) {
    const auto [a, b] = arguments<double, double>(rdram, ctx);
    set_result_f64(ctx, a * b);
}

// A product over a divisor, unguarded (no caller in the game).
GAME_FUNCTION(product_ratio) {
    const auto [a, divisor, b] = arguments<double, double, double>(rdram, ctx);
    set_result_f64(ctx, a * b / divisor);
}

// The product of two 16.16 fixed-point numbers (no caller in the game).
GAME_FUNCTION(fixed_mul_16) { fixed_product_function(rdram, ctx, fixed_product<16>); }

// The product of two 20.12 fixed-point numbers (no caller in the game).
GAME_FUNCTION(fixed_mul_12) { fixed_product_function(rdram, ctx, fixed_product<12>); }

// The product of two 24.8 fixed-point numbers (no caller in the game).
GAME_FUNCTION(fixed_mul_8) { fixed_product_function(rdram, ctx, fixed_product<8>); }

// The integer between two values at a position's place within a period (no caller in the game).
// Mended: the console's non-trapping division gives a period of 0, or -2^31 over -1, the
// console's quotient instead of a host trap.
GAME_FUNCTION(lerp_in_period) {
    const auto [from, to, position, period] =
        arguments<std::int32_t, std::int32_t, std::int32_t, std::int32_t>(rdram, ctx);
    const std::int32_t periods = vantor::div_s32(position, period);
    const auto remainder =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(position) -
                                  static_cast<std::uint32_t>(period) * static_cast<std::uint32_t>(periods));
    const auto span = static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from);
    const auto scaled = static_cast<std::int32_t>(static_cast<std::uint32_t>(remainder) * span);
    set_result(ctx, static_cast<std::uint32_t>(vantor::div_s32(scaled, period)) + static_cast<std::uint32_t>(from));
}

// The value between two others at a position's place within a step; 0 for a zero step.
GAME_FUNCTION(lerp_in_step) {
    const auto [from, to, position, step] = arguments<double, double, double, double>(rdram, ctx);
    double value = 0.0;
    if (step != 0.0) {
        const double steps = vantor::trunc_to_s32(position / step);
        const double remainder = position - steps * step;
        value = remainder * (to - from) / step + from;
    }
    set_result_f64(ctx, value);
}

// A rotation about the X axis, built in the game's static matrix and copied to the scratch and
// destination matrices (no caller in the game).
GAME_FUNCTION(make_rotation_x_double) { build_rotation(rdram, ctx, rotation_x_matrix_800925C0, 1, 2, false); }

// A rotation about the Y axis, built like the X rotation.
GAME_FUNCTION(make_rotation_y_double) { build_rotation(rdram, ctx, rotation_y_matrix_80092640, 0, 2, true); }

// A rotation about the Z axis, built like the X rotation (no caller in the game).
GAME_FUNCTION(make_rotation_z_double) { build_rotation(rdram, ctx, rotation_z_matrix_800926C0, 0, 1, false); }

// A row vector of four doubles times a matrix; the destination may be the vector.
GAME_FUNCTION(transform_vector_double) {
    const auto [destination, vector_address, matrix_address] =
        arguments<std::uint32_t, std::uint32_t, std::uint32_t>(rdram, ctx);
    const DoubleVector vector{rdram, vector_address};
    const DoubleMatrix matrix{rdram, matrix_address};
    const StackFrame frame{ctx, DoubleVector::size};
    const DoubleVector product{rdram, frame.address(0)};
    for (unsigned j = 0; j < 4; ++j) {
        product.at(j).set(((vector.at(0).get() * matrix.at(0, j).get() + vector.at(1).get() * matrix.at(1, j).get()) +
                           vector.at(2).get() * matrix.at(2, j).get()) +
                          vector.at(3).get() * matrix.at(3, j).get());
    }
    copy_words(rdram, product.address(), destination, DoubleVector::size);
    set_result(ctx, destination);
}

// The product of two matrices into a second destination and the destination, either of which may
// be an input (no caller in the game).
GAME_FUNCTION(multiply_matrix_double) {
    const auto [destination, left_address, right_address, second] =
        arguments<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>(rdram, ctx);
    const DoubleMatrix left{rdram, left_address};
    const DoubleMatrix right{rdram, right_address};
    const StackFrame frame{ctx, DoubleMatrix::size};
    const DoubleMatrix product{rdram, frame.address(0)};
    for (unsigned i = 0; i < 4; ++i) {
        for (unsigned j = 0; j < 4; ++j) {
            double sum = left.at(i, 0).get() * right.at(0, j).get();
            for (unsigned k = 1; k < 4; ++k) {
                sum += left.at(i, k).get() * right.at(k, j).get();
            }
            product.at(i, j).set(sum);
        }
    }
    copy_words(rdram, product.address(), second, DoubleMatrix::size);
    copy_words(rdram, product.address(), destination, DoubleMatrix::size);
    set_result(ctx, destination);
}

// A square root by Heron's iteration, stopping at the first iterate that does not decrease; 0 for
// a value of 0 or less.
GAME_FUNCTION(newton_sqrt) {
    const auto [value] = arguments<double>(rdram, ctx);
    double root = 0.0;
    if (!(value <= 0.0)) {
        root = value;
        for (;;) {
            const double quotient = root != 0.0 ? value / root : 0.0;
            const double next = (root + quotient) * 0.5;
            if (!(root > next)) {
                break;
            }
            root = next;
        }
    }
    set_result_f64(ctx, root);
}
