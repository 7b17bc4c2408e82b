#pragma once

// The car simulation: the car table and its records (game/car_records.h), the race random
// generator, and the closed-form vehicle maths, angle, arc, guarded-division, fixed-point and
// double-matrix routines that the car code builds on. Angles are degrees held in doubles; the
// constants and tables below are the game's data, read from RDRAM at each use.

#include <cstdint>

#include "game/car_records.h"
#include "game/function.h"
#include "game/globals.h"

namespace game {

// The car table: eight car records, found by car number (1..8).
inline constexpr std::uint32_t car_table_80162E20 = 0x80162E20;
inline constexpr std::uint32_t car_table_records = 8;
// Specification records by car index (car number - 1) and parameter records by model index.
inline constexpr std::uint32_t car_specifications_8015FD98 = 0x8015FD98;
inline constexpr std::uint32_t car_parameters_80093660 = 0x80093660;

// The race random generator's seed (apart from the system library's shared generator).
inline constexpr GlobalU32 race_seed_u32_800927C0{0x800927C0};

// The sine-shaped response to a difference: its cap, the scale, divisor and factor that make it
// an angle in radians, and its gain.
inline constexpr GlobalF64 response_cap_f64_800AB770{0x800AB770};
inline constexpr GlobalF64 response_scale_f64_800AB778{0x800AB778};
inline constexpr GlobalF64 response_divisor_f64_800AB780{0x800AB780};
inline constexpr GlobalF64 response_radians_f64_800AB788{0x800AB788};
inline constexpr GlobalF64 response_gain_f64_800AB790{0x800AB790};

// One row of the table through which axle loads approach their targets (32 bytes of singles):
// the limit, gain and scale of a rise and of a fall, and the ceiling of a rise.
class ApproachRow : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 32;
    enum Side : std::uint32_t { rise = 0x00, fall = 0x10 };

    Field<float> limit(Side side) const { return field<float>(side + 0x0); }
    Field<float> gain(Side side) const { return field<float>(side + 0x4); }
    Field<float> scale(Side side) const { return field<float>(side + 0x8); }
    Field<float> ceiling() const { return field<float>(0x0C); }
};
inline constexpr std::uint32_t approach_rows_80092BC0 = 0x80092BC0;
// Degrees-to-radians factors of a rise's and a fall's divisor angle.
inline constexpr GlobalF64 approach_rise_radians_f64_800AB798{0x800AB798};
inline constexpr GlobalF64 approach_fall_radians_f64_800AB7A0{0x800AB7A0};

// The drive's closed-form functions: degrees-to-radians factors, the symmetric curve (points 10
// apart, 42 read) and the factor that turns its argument into a point number, and the slip ratio's
// scale with the offsets its three callers pass.
inline constexpr GlobalF64 product_radians_f64_800AB918{0x800AB918};
inline constexpr GlobalF64 curve_point_factor_f64_800AB920{0x800AB920};
inline constexpr GlobalF64 scaled_sine_radians_f64_800AB928{0x800AB928};
inline constexpr GlobalArray<float> symmetric_curve_f32_80093188{0x80093188, 42};
inline constexpr GlobalF64 slip_scale_f64_800AB930{0x800AB930};
inline constexpr GlobalF64 slip_quarter_offset_f64_800AB938{0x800AB938};
inline constexpr GlobalF64 slip_from_zero_offset_f64_800AB940{0x800AB940};
inline constexpr GlobalF64 slip_unit_offset_f64_800AB948{0x800AB948};

// Turns: the reciprocal of a full turn and the turn added to a negative remainder; the turns and
// half turns of the two branches of `angle_difference`.
inline constexpr GlobalF64 turn_reciprocal_f64_800AB558{0x800AB558};
inline constexpr GlobalF64 wrap_turn_f64_800AB560{0x800AB560};
inline constexpr GlobalF64 backward_turn_f64_800AB568{0x800AB568};
inline constexpr GlobalF64 backward_half_turn_f64_800AB570{0x800AB570};
inline constexpr GlobalF64 forward_turn_f64_800AB578{0x800AB578};
inline constexpr GlobalF64 forward_half_turn_f64_800AB580{0x800AB580};
// Degrees-to-radians factors (some after a divisor of their own) and other routines' constants.
inline constexpr GlobalF64 plane_radians_f64_800AB550{0x800AB550};
inline constexpr GlobalF64 offset_angle_divisor_f64_800AB540{0x800AB540};
inline constexpr GlobalF64 offset_radians_f64_800AB548{0x800AB548};
inline constexpr GlobalF64 scaled_divide_divisor_f64_800AB5B8{0x800AB5B8};
inline constexpr GlobalF64 scaled_divide_factor_f64_800AB5C0{0x800AB5C0};
inline constexpr GlobalF64 sine_angle_divisor_f64_800AB5C8{0x800AB5C8};
inline constexpr GlobalF64 sine_radians_f64_800AB5D0{0x800AB5D0};
inline constexpr GlobalF64 leg_fallback_f64_800AB5D8{0x800AB5D8};
// The curve of `curve_lookup_step10`: point n at position 10 n; point 40 holds from 400 on.
inline constexpr GlobalArray<float> step10_curve_f32_80092470{0x80092470, 41};
// The rotation builders' static matrices; each builder writes four elements of its own.
inline constexpr std::uint32_t rotation_x_matrix_800925C0 = 0x800925C0;
inline constexpr std::uint32_t rotation_y_matrix_80092640 = 0x80092640;
inline constexpr std::uint32_t rotation_z_matrix_800926C0 = 0x800926C0;
// The offset vector that `rotate_offset_about_y` turns, and the vector its result starts from.
inline constexpr std::uint32_t offset_vector_800923D0 = 0x800923D0;
inline constexpr std::uint32_t offset_result_vector_800923F0 = 0x800923F0;

}  // namespace game

GAME_FUNCTION(ratio_times_8);
GAME_FUNCTION(angle_difference_to_sum);
GAME_FUNCTION(advance_object_on_arc);
GAME_FUNCTION(place_object_at_offset);
GAME_FUNCTION(advance_on_arc);
GAME_FUNCTION(curve_selector_half);
GAME_FUNCTION(store_first_argument);
GAME_FUNCTION(rotate_offset_about_y);
GAME_FUNCTION(polar_to_plane);
GAME_FUNCTION(wrap_angle_360);
GAME_FUNCTION(angle_difference);
GAME_FUNCTION(arc_turn_angle);
GAME_FUNCTION(safe_divide);
GAME_FUNCTION(safe_product_ratio);
GAME_FUNCTION(scaled_safe_divide);
GAME_FUNCTION(curve_lookup_step10);
GAME_FUNCTION(scaled_sine);
GAME_FUNCTION(leg_or_scaled);
GAME_FUNCTION(multiply_doubles);
GAME_FUNCTION(product_ratio);
GAME_FUNCTION(fixed_mul_16);
GAME_FUNCTION(fixed_mul_12);
GAME_FUNCTION(fixed_mul_8);
GAME_FUNCTION(lerp_in_period);
GAME_FUNCTION(lerp_in_step);
GAME_FUNCTION(make_rotation_x_double);
GAME_FUNCTION(make_rotation_y_double);
GAME_FUNCTION(make_rotation_z_double);
GAME_FUNCTION(transform_vector_double);
GAME_FUNCTION(multiply_matrix_double);
GAME_FUNCTION(newton_sqrt);
GAME_FUNCTION(seed_race_random);
GAME_FUNCTION(race_random);
GAME_FUNCTION(get_car_record);
GAME_FUNCTION(sine_response);
GAME_FUNCTION(approach_with_table);
GAME_FUNCTION(split_axle_load);
GAME_FUNCTION(wheel_rate_ratio);
GAME_FUNCTION(clamp_symmetric);
GAME_FUNCTION(cosine_scaled_product);
GAME_FUNCTION(triple_product);
GAME_FUNCTION(symmetric_curve_lookup);
GAME_FUNCTION(sine_scaled);
GAME_FUNCTION(sum_of_four);
GAME_FUNCTION(slip_ratio);
GAME_FUNCTION(slip_ratio_quarter);
GAME_FUNCTION(slip_ratio_from_zero);
GAME_FUNCTION(slip_ratio_unit);
