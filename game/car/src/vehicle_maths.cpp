// The race random generator and the closed-form functions of the tyre, load and steering
// computations, in address order. Arithmetic is in doubles unless a cast says single: each cast
// to float is a rounding the game makes.

#include <cstdint>

#include "car_maths.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/car.h"
#include "vantor/console_math.h"

using namespace game;

namespace {

// How far a value falling or rising by `gap` beyond its side's limit moves: the gap over a
// sine-shaped divisor of at least 1 that grows with the excess.
double approach_step(std::uint8_t* rdram, vantor::RegisterContext* ctx, const ApproachRow& row, ApproachRow::Side side,
                     double gap, double radians_factor) {
    const auto excess = static_cast<float>((gap - row.limit(side).get()) * row.gain(side).get());
    double divisor = static_cast<double>(car_maths::sine(rdram, ctx, car_maths::radians(excess, radians_factor))) *
                     row.scale(side).get();
    if (divisor < 1.0) {
        divisor = 1.0;
    }
    return gap / divisor;
}

// A quarter of `slip_ratio`(a, b, d1, d2), called by address; 0 for a of 0, without the call.
double quarter_slip_ratio(std::uint8_t* rdram, vantor::RegisterContext* ctx, double a, double b, double d1, double d2) {
    return a == 0.0 ? 0.0 : call_f64(rdram, ctx, address::slip_ratio, a, b, d1, d2) / 4.0;
}

}  // namespace

// Seeds the race random generator; returns the seed.
GAME_FUNCTION(seed_race_random) {
    const std::uint32_t seed = argument(rdram, ctx, 0);
    race_seed_u32_800927C0.set(rdram, seed);
    set_result(ctx, seed);
}

// The race random generator's next value, 0..32767 (a linear congruential step).
GAME_FUNCTION(race_random) {
    const std::uint32_t seed = race_seed_u32_800927C0.get(rdram) * 1103515245u + 12345u;
    race_seed_u32_800927C0.set(rdram, seed);
    set_result(ctx, (seed >> 16) & 0x7FFF);
}

// The sine-shaped response of an axle to the difference between two loads, the difference capped.
GAME_FUNCTION(sine_response) {
    const auto [a, b] = arguments<double, double>(rdram, ctx);
    double difference = a - b;
    if (difference > response_cap_f64_800AB770.get(rdram)) {
        difference = response_cap_f64_800AB770.get(rdram);
    }
    const double x = difference * response_scale_f64_800AB778.get(rdram) / response_divisor_f64_800AB780.get(rdram) *
                     response_radians_f64_800AB788.get(rdram);
    set_result_f64(ctx, static_cast<double>(car_maths::sine(rdram, ctx, static_cast<float>(x))) *
                            response_gain_f64_800AB790.get(rdram));
}

// Moves an axle value toward its target through a row of the approach table: at once within the
// row's limits, else by a damped step. A rise that ends more than the ceiling above the floor
// stops at the ceiling; a damped fall stops at 0.
GAME_FUNCTION(approach_with_table) {
    auto [target, current, floor, row_index] = arguments<double, double, double, std::uint32_t>(rdram, ctx);
    const ApproachRow row{rdram, approach_rows_80092BC0 + ApproachRow::size * row_index};
    if (target > current) {
        const double gap = target - current;
        if (gap <= row.limit(ApproachRow::rise).get()) {
            current = target;
        } else {
            current +=
                approach_step(rdram, ctx, row, ApproachRow::rise, gap, approach_rise_radians_f64_800AB798.get(rdram));
        }
        if (current - floor > row.ceiling().get()) {
            current = row.ceiling().get();
        }
    } else if (target < current) {
        const double gap = current - target;
        if (gap <= row.limit(ApproachRow::fall).get()) {
            current = target;
        } else {
            current -=
                approach_step(rdram, ctx, row, ApproachRow::fall, gap, approach_fall_radians_f64_800AB7A0.get(rdram));
            if (current < 0.0) {
                current = 0.0;
            }
        }
    }
    set_result_f64(ctx, current);
}

// Splits the car's weight over its axles from their loads, with the shares' lever arms over the
// wheelbase, and copies the model's mass into the car.
GAME_FUNCTION(split_axle_load) {
    const CarRecord car{rdram, argument(rdram, ctx, 0)};
    const double front = car.front_axle().load().get();
    const double rear = car.rear_axle().load().get();
    const double total = front + rear;
    const double wheelbase = car.parameters().wheelbase().get();
    car.front_load_share().set(1.0 - front / total);
    car.front_share_times_wheelbase().set((1.0 - front / total) * wheelbase);
    car.rear_load_share().set(1.0 - rear / total);
    car.rear_share_times_wheelbase().set((1.0 - rear / total) * wheelbase);
    car.mass().set(car.parameters().mass().get());
}

// The rate ratio of the steering from grip, turn factor, wheelbase and speed squared: 60 p over
// b q / a; 30 when q is 0, 0 when a or the quotient is 0.
GAME_FUNCTION(wheel_rate_ratio) {
    const auto [a, b, p, q] = arguments<double, double, double, double>(rdram, ctx);
    const double t = a == 0.0 ? 0.0 : b * q / a;
    const double ratio = t == 0.0 ? 0.0 : 60.0 * p / t;
    set_result_f64(ctx, q == 0.0 && a != 0.0 ? 30.0 : ratio);
}

// A value clamped to -limit..limit.
GAME_FUNCTION(clamp_symmetric) {
    const auto [value, limit] = arguments<double, double>(rdram, ctx);
    double clamped = value;
    if (value > limit) {
        clamped = limit;
    } else if (value < -limit) {
        clamped = -limit;
    }
    set_result_f64(ctx, clamped);
}

// a × b times the cosine of an angle in degrees (the drive's rolling resistance).
GAME_FUNCTION(cosine_scaled_product) {
    const auto [a, b, angle] = arguments<double, double, float>(rdram, ctx);
    const float x = car_maths::radians(angle, product_radians_f64_800AB918.get(rdram));
    set_result_f64(ctx, static_cast<double>(car_maths::cosine(rdram, ctx, x)) * (a * b));
}

// (b × c) × a (no caller in the game).
GAME_FUNCTION(triple_product) {
    const auto [a, b, c] = arguments<double, double, double>(rdram, ctx);
    set_result_f64(ctx, (b * c) * a);
}

// The game's symmetric curve at a value: interpolated between its points by the value's
// magnitude, the last point beyond them, with the value's sign.
GAME_FUNCTION(symmetric_curve_lookup) {
    const auto [x] = arguments<double>(rdram, ctx);
    const std::int32_t point = vantor::trunc_to_s32(x * curve_point_factor_f64_800AB920.get(rdram));
    const double sign = point < 0 ? -1.0 : 1.0;
    // The magnitude in 32 bits, as the console forms it: -2^31 stays negative and, its table offset
    // wrapping to 0, reads the first points.
    const auto magnitude = point < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(point)) : point;
    double value = 0.0;
    if (magnitude > 40) {
        value = symmetric_curve_f32_80093188[40].get(rdram);
    } else {
        const auto at = static_cast<std::uint32_t>(magnitude);
        value = call_f64(rdram, ctx, address::lerp_in_step,
                         static_cast<double>(symmetric_curve_f32_80093188[at].get(rdram)),
                         static_cast<double>(symmetric_curve_f32_80093188[at + 1].get(rdram)), x, 10.0);
    }
    set_result_f64(ctx, value * sign);
}

// The sine of an angle in degrees times a value (the drive's grade force).
GAME_FUNCTION(sine_scaled) {
    const auto [angle, b] = arguments<float, double>(rdram, ctx);
    const float x = car_maths::radians(angle, scaled_sine_radians_f64_800AB928.get(rdram));
    set_result_f64(ctx, static_cast<double>(car_maths::sine(rdram, ctx, x)) * b);
}

// The sum of four doubles (no caller in the game).
GAME_FUNCTION(sum_of_four) {
    const auto [a, b, c, d] = arguments<double, double, double, double>(rdram, ctx);
    set_result_f64(ctx, ((a + b) + c) + d);
}

// The slip ratio of two speeds over a load term (1 + d2) × d1; 0 when that term is 0.
GAME_FUNCTION(slip_ratio) {
    const auto [a, b, d1, d2] = arguments<double, double, double, double>(rdram, ctx);
    const double divisor = (1.0 + d2) * d1;
    set_result_f64(ctx, divisor == 0.0 ? 0.0 : (a - b) * slip_scale_f64_800AB930.get(rdram) / divisor);
}

// A quarter of the slip ratio of a against c over b (no caller in the game).
GAME_FUNCTION(slip_ratio_quarter) {
    const auto [a, b, c] = arguments<double, double, double>(rdram, ctx);
    set_result_f64(ctx, quarter_slip_ratio(rdram, ctx, a, c, b, slip_quarter_offset_f64_800AB938.get(rdram)));
}

// A quarter of the slip ratio of a against standing over b (the driven axle's slip).
GAME_FUNCTION(slip_ratio_from_zero) {
    const auto [a, b] = arguments<double, double>(rdram, ctx);
    set_result_f64(ctx, quarter_slip_ratio(rdram, ctx, a, 0.0, b, slip_from_zero_offset_f64_800AB940.get(rdram)));
}

// A quarter of the slip ratio of a against standing over a unit load (no caller in the game).
GAME_FUNCTION(slip_ratio_unit) {
    const auto [a] = arguments<double>(rdram, ctx);
    set_result_f64(ctx, quarter_slip_ratio(rdram, ctx, a, 0.0, 1.0, slip_unit_offset_f64_800AB948.get(rdram)));
}
