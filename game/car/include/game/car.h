#pragma once

// The car simulation: the car table and its records (game/car_records.h), the race random
// generator, and the closed-form vehicle maths, angle, arc, guarded-division, fixed-point and
// double-matrix routines that the car code builds on; the dynamics frame of a controller-driven
// car: its controls and steering, engine and drivetrain, gearbox, pedals, axle loads and forces,
// and the main dynamics step; fuel, tyre wear and the wheels' surfaces; the push and spin
// impulses of contacts, and the contacts with walls and with other cars; the per-car frame step
// and the car pass; spawning a car with its part and effect objects. Angles are degrees held
// in doubles; the constants and tables below are the game's data, read from RDRAM at each use.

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

// Controls and steering. The controller pads' buttons; the steering input's limits (the second
// for a negative input) and the factors that make it a target angle in degrees and radians; the
// steering rate by the specification's row; the byte whose bit 0 makes the car ignore the view
// buttons.
namespace pad_button {
inline constexpr std::uint16_t a = 0x8000;
inline constexpr std::uint16_t b = 0x4000;
inline constexpr std::uint16_t z = 0x2000;
inline constexpr std::uint16_t d_right = 0x0100;
inline constexpr std::uint16_t d_left = 0x0200;
inline constexpr std::uint16_t l = 0x0020;
inline constexpr std::uint16_t r = 0x0010;
inline constexpr std::uint16_t c_up = 0x0008;
inline constexpr std::uint16_t c_down = 0x0004;
inline constexpr std::uint16_t c_left = 0x0002;
inline constexpr std::uint16_t c_right = 0x0001;
}  // namespace pad_button
inline constexpr GlobalF64 steering_input_limit_f64_800AB750{0x800AB750};
inline constexpr GlobalF64 steering_input_negative_limit_f64_800AB758{0x800AB758};
inline constexpr GlobalF64 steering_degrees_f64_800AB760{0x800AB760};
inline constexpr GlobalF64 steering_radians_f64_800AB768{0x800AB768};
inline constexpr GlobalArray<float> steering_rate_f32_80092BA0{0x80092BA0, 8};
// The steering angles: the wheel angle's decay and cut-off without input; the steering angle's
// sine-shaped return (divisor, factor to radians, cut-off) and the inputs below which it follows
// the input at once (negative, positive).
inline constexpr GlobalF64 wheel_angle_decay_f64_800AB810{0x800AB810};
inline constexpr GlobalF64 wheel_angle_cutoff_f64_800AB818{0x800AB818};
inline constexpr GlobalF64 steer_return_divisor_f64_800AB820{0x800AB820};
inline constexpr GlobalF64 steer_return_radians_f64_800AB828{0x800AB828};
inline constexpr GlobalF64 steer_return_cutoff_f64_800AB830{0x800AB830};
inline constexpr GlobalF64 steer_small_negative_input_f64_800AB838{0x800AB838};
inline constexpr GlobalF64 steer_small_positive_input_f64_800AB840{0x800AB840};

// Engine and drivetrain. By the car object's model number: the address of its torque curve (an
// integer table) and its model index (a byte). The address of the gear-ratio singles (by gear),
// the engine factors (by engine index) and the models' final factors and shift points.
inline constexpr std::uint32_t torque_curves_800930CC = 0x800930CC;
inline constexpr GlobalU32 gear_ratios_address_u32_80093128{0x80093128};
inline constexpr GlobalArray<float> engine_factors_f32_8009312C{0x8009312C, 5};
inline constexpr GlobalArray<float> final_factors_f32_80093140{0x80093140, 6};
inline constexpr GlobalArray<float> upshift_points_f32_80093158{0x80093158, 6, 8};
inline constexpr GlobalArray<float> downshift_points_f32_8009315C{0x8009315C, 6, 8};
inline constexpr std::uint32_t model_indices_80093780 = 0x80093780;
// Speed and engine speed: the three factors from a speed to revolutions, and the two back.
inline constexpr GlobalF64 rpm_factor_1_f64_800AB960{0x800AB960};
inline constexpr GlobalF64 rpm_factor_2_f64_800AB968{0x800AB968};
inline constexpr GlobalF64 rpm_factor_3_f64_800AB970{0x800AB970};
inline constexpr GlobalF64 speed_factor_1_f64_800AB978{0x800AB978};
inline constexpr GlobalF64 speed_factor_2_f64_800AB980{0x800AB980};
// The torque curve's engine speed per entry and its interpolation step; the drive factor, its
// cut for an automatic gearbox and its divisor; engine braking's divisor and the factors of its
// sign test, of a negative and of a positive result.
inline constexpr GlobalF64 torque_entry_speed_f64_800AB8D0{0x800AB8D0};
inline constexpr GlobalF64 torque_step_f64_800AB8D8{0x800AB8D8};
inline constexpr GlobalF64 drive_factor_f64_800AB8E0{0x800AB8E0};
inline constexpr GlobalF64 automatic_drive_cut_f64_800AB8E8{0x800AB8E8};
inline constexpr GlobalF64 drive_divisor_f64_800AB8F0{0x800AB8F0};
inline constexpr GlobalF64 engine_braking_divisor_f64_800AB8F8{0x800AB8F8};
inline constexpr GlobalF64 engine_braking_test_f64_800AB900{0x800AB900};
inline constexpr GlobalF64 engine_braking_negative_f64_800AB908{0x800AB908};
inline constexpr GlobalF64 engine_braking_positive_f64_800AB910{0x800AB910};
// The brake product's factor and divisor; the factors and divisors of the two uncalled closed forms.
inline constexpr GlobalF64 brake_product_factor_f64_800AB950{0x800AB950};
inline constexpr GlobalF64 brake_product_divisor_f64_800AB958{0x800AB958};
inline constexpr GlobalF64 weighted_term_factor_f64_800AB988{0x800AB988};
inline constexpr GlobalF64 weighted_product_divisor_f64_800AB990{0x800AB990};
inline constexpr GlobalF64 weighted_scale_f64_800AB998{0x800AB998};
inline constexpr GlobalF64 product_divisor_f64_800AB9A0{0x800AB9A0};
// A speed's scales when it sets the engine state and when it sets the engine sound, the sound's
// ceiling, and the two engine speeds at which the shown engine speed flickers up or down.
inline constexpr GlobalF64 state_speed_scale_1_f64_800AB6E8{0x800AB6E8};
inline constexpr GlobalF64 state_speed_scale_2_f64_800AB6F0{0x800AB6F0};
inline constexpr GlobalF64 sound_speed_scale_1_f64_800AB6F8{0x800AB6F8};
inline constexpr GlobalF64 sound_speed_scale_2_f64_800AB700{0x800AB700};
inline constexpr GlobalF64 sound_rpm_ceiling_f64_800AB708{0x800AB708};
inline constexpr GlobalF64 rev_flicker_f64_800AB710{0x800AB710};
inline constexpr GlobalF64 rev_drop_flicker_f64_800AB718{0x800AB718};

// The gearbox's clutch steps into first gear, of the automatic gearbox and of an up-shift from
// neutral: the free engine speed's band (upper, lower) and what it loses inside, above and below
// it; an up-shift's loss of engine speed and its floor.
inline constexpr GlobalF64 auto_launch_upper_f64_800AB7B0{0x800AB7B0};
inline constexpr GlobalF64 auto_launch_lower_f64_800AB7B8{0x800AB7B8};
inline constexpr GlobalF64 auto_launch_band_loss_f64_800AB7C0{0x800AB7C0};
inline constexpr GlobalF64 auto_launch_high_loss_f64_800AB7C8{0x800AB7C8};
inline constexpr GlobalF64 auto_launch_low_loss_f64_800AB7D0{0x800AB7D0};
inline constexpr GlobalF64 launch_upper_f64_800AB7D8{0x800AB7D8};
inline constexpr GlobalF64 launch_lower_f64_800AB7E0{0x800AB7E0};
inline constexpr GlobalF64 launch_band_loss_f64_800AB7E8{0x800AB7E8};
inline constexpr GlobalF64 launch_high_loss_f64_800AB7F0{0x800AB7F0};
inline constexpr GlobalF64 launch_low_loss_f64_800AB7F8{0x800AB7F8};
inline constexpr GlobalF64 upshift_rpm_floor_f64_800AB800{0x800AB800};
inline constexpr GlobalF64 upshift_rpm_loss_f64_800AB808{0x800AB808};

// Pedals: the floor of the engine speeds, the throttle's rise and fall a frame, the engine speed
// at a release that arms the re-press timer; the brake force's scale, the brake curve's divisor
// and factor to radians, its rise, its decay a frame and its cut-off. By car number, the halfword
// that marks a car standing out of fuel (-2).
inline constexpr GlobalF64 rpm_floor_f64_800AB320{0x800AB320};
inline constexpr GlobalF64 throttle_rise_f64_800AB328{0x800AB328};
inline constexpr GlobalF64 throttle_fall_f64_800AB330{0x800AB330};
inline constexpr GlobalF64 repress_rpm_f64_800AB338{0x800AB338};
inline constexpr GlobalF64 brake_force_scale_f64_800AB340{0x800AB340};
inline constexpr GlobalF64 brake_curve_divisor_f64_800AB348{0x800AB348};
inline constexpr GlobalF64 brake_curve_radians_f64_800AB350{0x800AB350};
inline constexpr GlobalF64 brake_rise_f64_800AB358{0x800AB358};
inline constexpr GlobalF64 brake_decay_f64_800AB360{0x800AB360};
inline constexpr GlobalF64 brake_cutoff_f64_800AB368{0x800AB368};
inline constexpr GlobalArray<std::int16_t> stalled_car_mark_s16_8015FD16{0x8015FD16, 9};

// Axle loads, grip and drive forces. The aerodynamic tables (5 rows of 3: the front share and the
// load coefficient) and the brake torque factors by brake code.
inline constexpr GlobalArray<float> aero_front_share_f32_80092518{0x80092518, 15};
inline constexpr GlobalArray<float> aero_load_coefficient_f32_80092554{0x80092554, 15};
inline constexpr std::uint32_t aero_columns = 3;
inline constexpr GlobalArray<double> brake_torque_factors_f64_80092590{0x80092590, 6};
// The speed's scale, the distance per frame's scale and its extra factor.
inline constexpr GlobalF64 speed_scale_f64_800AB528{0x800AB528};
inline constexpr GlobalF64 distance_scale_f64_800AB530{0x800AB530};
inline constexpr GlobalF64 extra_distance_f64_800AB538{0x800AB538};
// Neutral's free revving (two gain factors and the ceiling); the longitudinal force's divisors.
inline constexpr GlobalF64 free_rev_gain_1_f64_800AB590{0x800AB590};
inline constexpr GlobalF64 free_rev_gain_2_f64_800AB598{0x800AB598};
inline constexpr GlobalF64 free_rev_ceiling_f64_800AB5A0{0x800AB5A0};
inline constexpr GlobalF64 force_divisor_1_f64_800AB5A8{0x800AB5A8};
inline constexpr GlobalF64 force_divisor_2_f64_800AB5B0{0x800AB5B0};
// The grip floors of the front axle and of the driven axle's friction circle; the excess drive's
// speed scale, the wheel acceleration's decay and cut-off; the engine speed limit of the sound
// copy; the tracker's steps (wheel spin, catching up by more than 1, the step then recorded, and
// the factor of falling back); the revolution cut.
inline constexpr GlobalF64 front_grip_floor_f64_800AB5E0{0x800AB5E0};
inline constexpr GlobalF64 drive_grip_floor_f64_800AB5E8{0x800AB5E8};
inline constexpr GlobalF64 excess_speed_scale_f64_800AB5F0{0x800AB5F0};
inline constexpr GlobalF64 wheel_acceleration_decay_f64_800AB5F8{0x800AB5F8};
inline constexpr GlobalF64 wheel_acceleration_cutoff_f64_800AB600{0x800AB600};
inline constexpr GlobalF64 rpm_limit_f64_800AB608{0x800AB608};
inline constexpr GlobalF64 spin_step_f64_800AB610{0x800AB610};
inline constexpr GlobalF64 catch_up_step_f64_800AB618{0x800AB618};
inline constexpr GlobalF64 catch_up_record_f64_800AB620{0x800AB620};
inline constexpr GlobalF64 fall_back_factor_f64_800AB628{0x800AB628};
inline constexpr GlobalF64 rev_cut_f64_800AB630{0x800AB630};
// The grade correction (angle cap, factor to radians, uphill and downhill factors) and the scrub
// of an angle (cap, excess offset and gain, factor to radians, two scales).
inline constexpr GlobalF64 grade_angle_cap_f64_800AB370{0x800AB370};
inline constexpr GlobalF64 grade_radians_f64_800AB378{0x800AB378};
inline constexpr GlobalF64 grade_positive_f64_800AB380{0x800AB380};
inline constexpr GlobalF64 grade_negative_f64_800AB388{0x800AB388};
inline constexpr GlobalF64 scrub_angle_cap_f64_800AB390{0x800AB390};
inline constexpr GlobalF64 scrub_excess_offset_f64_800AB398{0x800AB398};
inline constexpr GlobalF64 scrub_excess_gain_f64_800AB3A0{0x800AB3A0};
inline constexpr GlobalF64 scrub_radians_f64_800AB3A8{0x800AB3A8};
inline constexpr GlobalF64 scrub_scale_1_f64_800AB3B0{0x800AB3B0};
inline constexpr GlobalF64 scrub_scale_2_f64_800AB3B8{0x800AB3B8};

// The dynamics step. The front steer: its clamp, gains (always, and with state bit 0x200), the
// speed that ends its low-speed curve, the curve's speed scale, factor to radians and gain, the
// gain above that speed, and the counter-steer corrections of a negative and a positive steer
// (divisor and factor to radians each); the arc's wheelbase factor.
inline constexpr GlobalF64 front_steer_clamp_f64_800AB3C0{0x800AB3C0};
inline constexpr GlobalF64 steer_gain_f64_800AB3C8{0x800AB3C8};
inline constexpr GlobalF64 scaled_steer_gain_f64_800AB3D0{0x800AB3D0};
inline constexpr GlobalF64 steer_curve_end_speed_f64_800AB3D8{0x800AB3D8};
inline constexpr GlobalF64 steer_curve_speed_scale_f64_800AB3E0{0x800AB3E0};
inline constexpr GlobalF64 steer_curve_radians_f64_800AB3E8{0x800AB3E8};
inline constexpr GlobalF64 steer_curve_gain_f64_800AB3F0{0x800AB3F0};
inline constexpr GlobalF64 fast_steer_gain_f64_800AB3F8{0x800AB3F8};
inline constexpr GlobalF64 front_counter_negative_divisor_f64_800AB400{0x800AB400};
inline constexpr GlobalF64 front_counter_negative_radians_f64_800AB408{0x800AB408};
inline constexpr GlobalF64 front_counter_positive_divisor_f64_800AB410{0x800AB410};
inline constexpr GlobalF64 front_counter_positive_radians_f64_800AB418{0x800AB418};
inline constexpr GlobalF64 arc_wheelbase_factor_f64_800AB420{0x800AB420};
// The rear steer: its clamp and its counter-steer corrections.
inline constexpr GlobalF64 rear_steer_clamp_f64_800AB428{0x800AB428};
inline constexpr GlobalF64 rear_counter_negative_divisor_f64_800AB430{0x800AB430};
inline constexpr GlobalF64 rear_counter_negative_radians_f64_800AB438{0x800AB438};
inline constexpr GlobalF64 rear_counter_positive_divisor_f64_800AB440{0x800AB440};
inline constexpr GlobalF64 rear_counter_positive_radians_f64_800AB448{0x800AB448};
// The slide: while the rear slides more than the front (the rate's decay and cut-off, the angle's
// decay), otherwise (the same, and the rate below which the angle decays); the corrections of a
// negative and of a positive slide steered against (rate decay and cut-off, divisor, factor to
// radians, gain); the dead zone of the slide angle; the speed below which the slide resets.
inline constexpr GlobalF64 rear_slide_rate_decay_f64_800AB450{0x800AB450};
inline constexpr GlobalF64 rear_slide_rate_cutoff_f64_800AB458{0x800AB458};
inline constexpr GlobalF64 rear_slide_angle_decay_f64_800AB460{0x800AB460};
inline constexpr GlobalF64 slide_rate_decay_f64_800AB468{0x800AB468};
inline constexpr GlobalF64 slide_rate_cutoff_f64_800AB470{0x800AB470};
inline constexpr GlobalF64 slide_settle_rate_f64_800AB478{0x800AB478};
inline constexpr GlobalF64 slide_angle_decay_f64_800AB480{0x800AB480};
inline constexpr GlobalF64 negative_slide_rate_decay_f64_800AB488{0x800AB488};
inline constexpr GlobalF64 negative_slide_rate_cutoff_f64_800AB490{0x800AB490};
inline constexpr GlobalF64 negative_slide_divisor_f64_800AB498{0x800AB498};
inline constexpr GlobalF64 negative_slide_radians_f64_800AB4A0{0x800AB4A0};
inline constexpr GlobalF64 negative_slide_gain_f64_800AB4A8{0x800AB4A8};
inline constexpr GlobalF64 positive_slide_rate_decay_f64_800AB4B0{0x800AB4B0};
inline constexpr GlobalF64 positive_slide_rate_cutoff_f64_800AB4B8{0x800AB4B8};
inline constexpr GlobalF64 positive_slide_divisor_f64_800AB4C0{0x800AB4C0};
inline constexpr GlobalF64 positive_slide_radians_f64_800AB4C8{0x800AB4C8};
inline constexpr GlobalF64 positive_slide_gain_f64_800AB4D0{0x800AB4D0};
inline constexpr GlobalF64 slide_dead_zone_f64_800AB4D8{0x800AB4D8};
inline constexpr GlobalF64 slide_reset_speed_f64_800AB4E0{0x800AB4E0};
// The axles' pivot curve (factor to radians); the body's pitch (scale, divisor), roll (scale,
// divisor, factor to radians) and ride-height offset (two scales).
inline constexpr GlobalF64 pivot_radians_f64_800AB4E8{0x800AB4E8};
inline constexpr GlobalF64 pitch_scale_f64_800AB4F0{0x800AB4F0};
inline constexpr GlobalF64 pitch_divisor_f64_800AB4F8{0x800AB4F8};
inline constexpr GlobalF64 roll_scale_f64_800AB500{0x800AB500};
inline constexpr GlobalF64 roll_divisor_f64_800AB508{0x800AB508};
inline constexpr GlobalF64 roll_radians_f64_800AB510{0x800AB510};
inline constexpr GlobalF64 ride_offset_scale_1_f64_800AB518{0x800AB518};
inline constexpr GlobalF64 ride_offset_scale_2_f64_800AB520{0x800AB520};

// Fuel, tyre wear and surfaces. The tank's factors by the specification's fuel class: one for
// each class from 1 to 9 but 5 (which halves), the class 9 first, and one for every class from
// 10 on; the two scales of the fuel a frame's distance burns.
inline constexpr GlobalArray<double> fuel_class_factors_f64_800AB668{0x800AB668, 8};  // classes 9, 8, 7, 6, 4, 3, 2, 1
inline constexpr GlobalF64 fuel_class_factor_from_10_f64_800AB6A8{0x800AB6A8};
inline constexpr GlobalF64 fuel_burn_scale_1_f64_800AB6D8{0x800AB6D8};
inline constexpr GlobalF64 fuel_burn_scale_2_f64_800AB6E0{0x800AB6E0};
// The race's condition level: from 3 on it is wet (tyre set 1 matches, the condition sound plays).
inline constexpr GlobalS16 race_condition_s16_8015FD60{0x8015FD60};
inline constexpr std::int16_t wet_condition = 3;
// By the specification's tyre model: the base grip; per tyre set the tyres' life and their wear
// factor on a mismatched condition (12-byte entries, as many as fit before the next table); per
// tyre set (8 singles) and condition level, the grip factor.
inline constexpr GlobalArray<float> tyre_base_grip_f32_800934A0{0x800934A0, 10};
inline constexpr GlobalArray<float> tyre_life_set_0_f32_80093508{0x80093508, 5, 12};
inline constexpr GlobalArray<float> tyre_wear_set_0_f32_80093510{0x80093510, 5, 12};
inline constexpr GlobalArray<float> tyre_life_set_1_f32_80093548{0x80093548, 4, 12};
inline constexpr GlobalArray<float> tyre_wear_set_1_f32_8009354C{0x8009354C, 4, 12};
inline constexpr GlobalArray<float> condition_grip_f32_800934C8{0x800934C8, 16};
inline constexpr std::uint32_t conditions_per_tyre_set = 8;
// The tyres' life scales of the two sets, and the scale of the life that wear is measured against.
inline constexpr GlobalF64 tyre_life_scale_set_0_f64_800ABCA8{0x800ABCA8};
inline constexpr GlobalF64 tyre_life_scale_set_1_f64_800ABCB0{0x800ABCB0};
inline constexpr GlobalF64 tyre_wear_life_scale_f64_800ABC90{0x800ABC90};
// The rear axle's extra grip factor, and the start of the car's surface grip product (a single).
inline constexpr GlobalF64 rear_grip_factor_f64_800ABC98{0x800ABC98};
inline constexpr GlobalF32 surface_grip_base_f32_800ABCA0{0x800ABCA0};
// Surface factors: a row of three singles per surface, by use (surface_factor); kinds 4, 2, 1
// and 5 have rows of their own, every other kind shares the last row.
inline constexpr std::uint32_t surface_factor_rows_80093580 = 0x80093580;
namespace surface_factor {
inline constexpr std::uint32_t axle_grip = 0;
inline constexpr std::uint32_t surface_grip = 1;
inline constexpr std::uint32_t wear = 2;
inline constexpr std::uint32_t row_size = 12;
}  // namespace surface_factor
// The effect requests of a wheel on the two contact surfaces (kinds 4 and 2), by wheel.
inline constexpr GlobalArray<std::uint32_t> surface_4_requests_u32_800935BC{0x800935BC, 4};
inline constexpr GlobalArray<std::uint32_t> surface_2_requests_u32_800935CC{0x800935CC, 4};
// The wheels' jitter by surface kind (0, 1, 2, 4, 5): each draw's scale.
inline constexpr GlobalF64 jitter_scale_kind_4_f64_800ABC68{0x800ABC68};
inline constexpr GlobalF64 jitter_scale_kind_2_f64_800ABC70{0x800ABC70};
inline constexpr GlobalF64 jitter_scale_kind_1_f64_800ABC78{0x800ABC78};
inline constexpr GlobalF64 jitter_scale_kind_5_f64_800ABC80{0x800ABC80};
inline constexpr GlobalF64 jitter_scale_kind_0_f64_800ABC88{0x800ABC88};
// The jitter's decay a frame and the size below which it stops.
inline constexpr GlobalF64 jitter_decay_f64_800ABCB8{0x800ABCB8};
inline constexpr GlobalF64 jitter_cutoff_f64_800ABCC0{0x800ABCC0};
// The initial counts of the wheels' surfaces (five halfwords: kinds 4, 2, 1, 5 and the rest).
inline constexpr GlobalArray<std::uint16_t> surface_count_template_u16_8009360C{0x8009360C, 5};

// Push and spin impulses: the decay of the push and of the yaw push, the size below which they
// stop; the turn rate's cut-offs when it did not and did turn the car, the body yaw's follow
// factor, the slide's damping and the turn rate's decay.
inline constexpr GlobalF64 push_decay_f64_800ABB40{0x800ABB40};
inline constexpr GlobalF64 yaw_push_decay_f64_800ABB48{0x800ABB48};
inline constexpr GlobalF64 push_cutoff_f64_800ABB50{0x800ABB50};
inline constexpr GlobalF64 idle_turn_rate_cutoff_f64_800ABB58{0x800ABB58};
inline constexpr GlobalF64 turn_rate_cutoff_f64_800ABB60{0x800ABB60};
inline constexpr GlobalF64 yaw_follow_f64_800ABB68{0x800ABB68};
inline constexpr GlobalF64 turn_slide_damping_f64_800ABB70{0x800ABB70};
inline constexpr GlobalF64 turn_rate_decay_f64_800ABB78{0x800ABB78};

// Wall contact. The work area of the car whose wall answer runs (one car at a time): its axles
// and probes, where resolve_wall_collision placed the probes and where the car was drawn when
// the answer began, the bearings of the probes' walls and the car's axle distances.
class WallWorkArea : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 0xB4;

    Field<std::uint32_t> front_axle_address() const { return field<std::uint32_t>(0x00); }
    Field<std::uint32_t> rear_axle_address() const { return field<std::uint32_t>(0x04); }
    Field<std::uint32_t> probe_address(unsigned wheel) const { return field<std::uint32_t>(0x08 + 4 * wheel); }
    WheelStepState probe(unsigned wheel) const { return {rdram(), probe_address(wheel).get()}; }
    // The placed probes' world points, each coordinate in an array of its own followed by the
    // drawn position's.
    Field<double> placed_x(unsigned wheel) const { return field<double>(0x18 + 8 * wheel); }
    Field<double> drawn_x() const { return field<double>(0x38); }
    Field<double> placed_y(unsigned wheel) const { return field<double>(0x40 + 8 * wheel); }
    Field<double> drawn_y() const { return field<double>(0x60); }
    Field<double> placed_z(unsigned wheel) const { return field<double>(0x68 + 8 * wheel); }
    Field<double> drawn_z() const { return field<double>(0x88); }
    // The bearing of each probe's wall relative to the car, whole degrees.
    Field<std::int16_t> wall_bearing(unsigned wheel) const { return field<std::int16_t>(0x90 + 2 * wheel); }
    Field<double> front_axle_distance() const { return field<double>(0x98); }
    Field<double> rear_axle_distance() const { return field<double>(0xA0); }
    Field<double> axle_spacing() const { return field<double>(0xA8); }
    Field<std::uint32_t> car_address() const { return field<std::uint32_t>(0xB0); }
};
inline constexpr std::uint32_t wall_work_area_801652E0 = 0x801652E0;
// By contact pattern (bit i: wheel i in a wall): the effect requests of the contact and each
// wheel's share of the lift.
inline constexpr GlobalArray<std::uint32_t> wall_contact_requests_u32_80093240{0x80093240, 16};
inline constexpr GlobalArray<float> wall_lift_shares_f32_80093280{0x80093280, 64};
// The base of a wall's bearing and the lift's factor to radians.
inline constexpr GlobalF64 wall_bearing_base_f64_800ABA68{0x800ABA68};
inline constexpr GlobalF64 wall_lift_radians_f64_800AB9E0{0x800AB9E0};
// Pushing an axle back: the front's yaw offset, speed loss and turn offset; the rear's speed loss.
inline constexpr GlobalF64 front_push_yaw_offset_f64_800AB9E8{0x800AB9E8};
inline constexpr GlobalF64 front_push_speed_loss_f64_800AB9F0{0x800AB9F0};
inline constexpr GlobalF64 front_push_turn_offset_f64_800AB9F8{0x800AB9F8};
inline constexpr GlobalF64 rear_push_speed_loss_f64_800ABA00{0x800ABA00};
// Turning off a wall at the front: the lift's base, its angle's divisor and factor to radians,
// the speed loss and the turn rate's factor.
inline constexpr GlobalF64 front_turn_lift_base_f64_800ABA08{0x800ABA08};
inline constexpr GlobalF64 front_turn_lift_divisor_f64_800ABA10{0x800ABA10};
inline constexpr GlobalF64 front_turn_lift_radians_f64_800ABA18{0x800ABA18};
inline constexpr GlobalF64 front_turn_speed_loss_f64_800ABA20{0x800ABA20};
inline constexpr GlobalF64 front_turn_rate_factor_f64_800ABA28{0x800ABA28};
// At the rear: the lift's base, the yaw's offset, the lift angle's divisor and factor to radians,
// the speed loss, the push's yaw offset and the turn's aim offset.
inline constexpr GlobalF64 rear_turn_lift_base_f64_800ABA30{0x800ABA30};
inline constexpr GlobalF64 rear_turn_yaw_offset_f64_800ABA38{0x800ABA38};
inline constexpr GlobalF64 rear_turn_lift_divisor_f64_800ABA40{0x800ABA40};
inline constexpr GlobalF64 rear_turn_lift_radians_f64_800ABA48{0x800ABA48};
inline constexpr GlobalF64 rear_turn_speed_loss_f64_800ABA50{0x800ABA50};
inline constexpr GlobalF64 rear_turn_push_offset_f64_800ABA58{0x800ABA58};
inline constexpr GlobalF64 rear_turn_aim_offset_f64_800ABA60{0x800ABA60};
// The steps of the axle pushes (scales of the distance a frame) and of the turns, by pattern.
inline constexpr GlobalF64 front_push_step_f64_800ABAB0{0x800ABAB0};
inline constexpr GlobalF64 rear_push_step_f64_800ABAB8{0x800ABAB8};
inline constexpr GlobalF64 turn_step_pattern_11_f64_800ABAC0{0x800ABAC0};
inline constexpr GlobalF64 turn_step_pattern_1_f64_800ABAC8{0x800ABAC8};
inline constexpr GlobalF64 turn_step_pattern_9_f64_800ABAD0{0x800ABAD0};
inline constexpr GlobalF64 turn_step_pattern_13_f64_800ABAD8{0x800ABAD8};
inline constexpr GlobalF64 turn_step_pattern_8_f64_800ABAE0{0x800ABAE0};
inline constexpr GlobalF64 turn_step_pattern_7_f64_800ABAE8{0x800ABAE8};
inline constexpr GlobalF64 turn_step_pattern_2_f64_800ABAF0{0x800ABAF0};
inline constexpr GlobalF64 turn_step_pattern_6_f64_800ABAF8{0x800ABAF8};
inline constexpr GlobalF64 turn_step_pattern_14_f64_800ABB00{0x800ABB00};
inline constexpr GlobalF64 turn_step_pattern_4_f64_800ABB08{0x800ABB08};
// The body's push off a wall: the push direction's base, the yaw's aim offset and its gain.
inline constexpr GlobalF64 body_push_base_f64_800ABB10{0x800ABB10};
inline constexpr GlobalF64 body_yaw_aim_offset_f64_800ABB18{0x800ABB18};
inline constexpr GlobalF64 body_yaw_gain_f64_800ABB20{0x800ABB20};

// Car-to-car contact. The race cars' objects by slot are `race_car_objects_u32_801608E0`
// (game/race.h); the outline models' four local corners (three singles each).
inline constexpr std::uint32_t outline_models_80093380 = 0x80093380;
inline constexpr std::uint32_t outline_model_size = 48;
// The proximity thresholds (near, middle).
inline constexpr GlobalF64 near_distance_f64_800ABB30{0x800ABB30};
inline constexpr GlobalF64 middle_distance_f64_800ABB38{0x800ABB38};
// Pushing apart a car ahead: the other car's heading offset, the head-on term's divisor and
// factor to radians, the spin factors of a car at 60..90, 90..120, -90..-60 and -120..-90
// degrees, and this car's slow-down.
inline constexpr GlobalF64 ahead_heading_offset_f64_800ABB80{0x800ABB80};
inline constexpr GlobalF64 head_on_divisor_f64_800ABB88{0x800ABB88};
inline constexpr GlobalF64 head_on_radians_f64_800ABB90{0x800ABB90};
inline constexpr GlobalF64 ahead_spin_pos_f64_800ABB98{0x800ABB98};
inline constexpr GlobalF64 ahead_spin_pos_wide_f64_800ABBA0{0x800ABBA0};
inline constexpr GlobalF64 ahead_spin_neg_f64_800ABBA8{0x800ABBA8};
inline constexpr GlobalF64 ahead_spin_neg_wide_f64_800ABBB0{0x800ABBB0};
inline constexpr GlobalF64 ahead_slow_down_f64_800ABBB8{0x800ABBB8};
// Pushing apart a car at the side (positive, then negative turn): the heading offset, the upper
// and lower clamps of the doubled angle, its factor to radians, and the spin factors of a
// positive and a negative angle.
inline constexpr GlobalF64 side_pos_heading_offset_f64_800ABBC0{0x800ABBC0};
inline constexpr GlobalF64 side_pos_upper_f64_800ABBC8{0x800ABBC8};
inline constexpr GlobalF64 side_pos_lower_f64_800ABBD0{0x800ABBD0};
inline constexpr GlobalF64 side_pos_radians_f64_800ABBD8{0x800ABBD8};
inline constexpr GlobalF64 side_pos_spin_f64_800ABBE0{0x800ABBE0};
inline constexpr GlobalF64 side_pos_spin_negative_f64_800ABBE8{0x800ABBE8};
inline constexpr GlobalF64 side_neg_heading_offset_f64_800ABBF0{0x800ABBF0};
inline constexpr GlobalF64 side_neg_upper_f64_800ABBF8{0x800ABBF8};
inline constexpr GlobalF64 side_neg_lower_f64_800ABC00{0x800ABC00};
inline constexpr GlobalF64 side_neg_radians_f64_800ABC08{0x800ABC08};
inline constexpr GlobalF64 side_neg_spin_f64_800ABC10{0x800ABC10};
inline constexpr GlobalF64 side_neg_spin_negative_f64_800ABC18{0x800ABC18};

// The per-car frame step and the car pass. The road speed's two scales of the distance a frame;
// the engine speed from which the rev display shows a fixed value, and that value; the factor to
// radians of the camera's look angle.
inline constexpr GlobalF64 road_speed_scale_1_f64_800AB730{0x800AB730};
inline constexpr GlobalF64 road_speed_scale_2_f64_800AB738{0x800AB738};
inline constexpr GlobalF64 rev_display_limit_f64_800AB720{0x800AB720};
inline constexpr GlobalF32 rev_display_cap_f32_800AB728{0x800AB728};
inline constexpr GlobalF64 camera_look_radians_f64_800AB740{0x800AB740};
// A course's route of event points (game data, by route = course number - 1): the points' list
// and their count.
class RouteEntry : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 8;

    Field<std::uint32_t> points() const { return field<std::uint32_t>(0x00); }
    Field<std::uint16_t> count() const { return field<std::uint16_t>(0x06); }
};
// A route event point: while a car is on its track position at the threshold speed or faster,
// each frame's draw of 100 below the chance asks for a receding effect.
class RoutePoint : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 6;

    Field<std::uint16_t> track_position() const { return field<std::uint16_t>(0x00); }
    Field<std::uint16_t> speed_threshold() const { return field<std::uint16_t>(0x02); }
    Field<std::uint16_t> chance() const { return field<std::uint16_t>(0x04); }  // percent
};
inline constexpr std::uint32_t route_entries_80092B60 = 0x80092B60;

// Car spawning. The placed car object's name format; the two scales of a race car's speed when
// its record follows its object.
inline constexpr std::uint32_t car_name_format_800ABCD0 = 0x800ABCD0;
inline constexpr GlobalF64 record_speed_scale_1_f64_800ABCD8{0x800ABCD8};
inline constexpr GlobalF64 record_speed_scale_2_f64_800ABCE0{0x800ABCE0};
// The child objects of a car object: child n has the id base + n and the car as its parent.
namespace car_child {
inline constexpr std::uint32_t body = 1;
inline constexpr std::uint32_t front_wheel = 2;
inline constexpr std::uint32_t mirrored_front_wheel = 3;
inline constexpr std::uint32_t rear_wheel = 4;
inline constexpr std::uint32_t mirrored_rear_wheel = 5;
inline constexpr std::uint32_t extra_part = 6;
inline constexpr std::uint32_t ground_part = 7;
inline constexpr std::uint32_t effects = 8;
inline constexpr std::uint32_t controller_port = 9;
}  // namespace car_child

// Car parts. By model index, the front and then the rear wheel's offset from the car (two
// triples of singles); by model number, whether the model has an extra part; the spin rate's
// factor; the parts' name formats (the wheels' 8 bytes apart).
inline constexpr std::uint32_t wheel_offsets_80092DF0 = 0x80092DF0;
inline constexpr std::uint32_t wheel_offset_row_size = 24;
inline constexpr std::uint32_t extra_part_models_80093230 = 0x80093230;
inline constexpr GlobalF64 wheel_spin_factor_f64_800AB8C0{0x800AB8C0};
inline constexpr std::uint32_t wheel_name_formats_800AB8A0 = 0x800AB8A0;
inline constexpr std::uint32_t wheel_name_format_size = 8;
inline constexpr std::uint32_t ground_part_name_format_800AB9B0 = 0x800AB9B0;
inline constexpr std::uint32_t body_name_format_800AB9C0 = 0x800AB9C0;
inline constexpr std::uint32_t extra_part_name_format_800AB9D0 = 0x800AB9D0;
// `load_variant_u8_800E8839` (game/loader.h) holds this while the alternate model bank is loaded:
// the parts then show the alternate display indices.
inline constexpr std::uint8_t alternate_model_bank = 49;

// Car effects. By model index: four signed anchored codes, the receding code and the four wheel
// codes; by code row, the anchor offsets of the anchored and the receding kind (triples of
// singles). A code's low nibble is its row; bits 6, 5 and 4 negate x, y and z.
inline constexpr std::uint32_t anchored_codes_80094E18 = 0x80094E18;
inline constexpr std::uint32_t receding_codes_80094E30 = 0x80094E30;
inline constexpr std::uint32_t wheel_codes_80094E38 = 0x80094E38;
inline constexpr std::uint32_t anchored_offsets_80094D70 = 0x80094D70;
inline constexpr std::uint32_t receding_offsets_80094DD0 = 0x80094DD0;
// The corner-follow kind's engine thresholds (before and after one starts in a frame); the z
// shift of backward effects in slots 2 and 3; the scatter kinds' y shift, random spreads of x
// and z, and rise a frame.
inline constexpr GlobalF64 corner_follow_threshold_f64_800AD4D0{0x800AD4D0};
inline constexpr GlobalF64 corner_follow_next_threshold_f64_800AD4D8{0x800AD4D8};
inline constexpr GlobalF64 backward_rear_shift_f64_800AD4E0{0x800AD4E0};
inline constexpr GlobalF64 scatter_y_shift_f64_800AD4E8{0x800AD4E8};
inline constexpr GlobalF64 scatter_x_spread_f64_800AD4F0{0x800AD4F0};
inline constexpr GlobalF64 scatter_z_spread_f64_800AD4F8{0x800AD4F8};
inline constexpr GlobalF64 scatter_rise_f64_800AD500{0x800AD500};
// Non-zero while the effects draw with their car's own mask: one halfword for every car, written
// by each effect root every frame.
inline constexpr GlobalU16 effect_draw_mask_u16_801653C0{0x801653C0};
// The effects' model set, and the ids of the effect objects by kind.
inline constexpr std::int16_t effect_model_set = 15;
namespace effect_id {
inline constexpr std::uint32_t anchored = 0x1802;
inline constexpr std::uint32_t receding = 0x1803;
inline constexpr std::uint32_t corner = 0x1804;  // spot and follow
inline constexpr std::uint32_t wheel = 0x1805;   // fixed wheel and backward
inline constexpr std::uint32_t scatter_g = 0x1806;
inline constexpr std::uint32_t scatter_h = 0x1807;
}  // namespace effect_id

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

GAME_FUNCTION(throttle_pedal_step);
GAME_FUNCTION(shape_throttle_pedal);
GAME_FUNCTION(brake_pedal_step);
GAME_FUNCTION(brake_force_from_pedal);
GAME_FUNCTION(shape_brake_pedal);
GAME_FUNCTION(grade_adjust);
GAME_FUNCTION(slip_drag_factor);
GAME_FUNCTION(update_lateral_forces);
GAME_FUNCTION(car_dynamics_step);
GAME_FUNCTION(update_speed_terms);
GAME_FUNCTION(car_dynamics_frame);
GAME_FUNCTION(update_engine_revs);
GAME_FUNCTION(engine_curve_value);
GAME_FUNCTION(cornering_acceleration);
GAME_FUNCTION(aero_axle_share);
GAME_FUNCTION(update_front_axle_load);
GAME_FUNCTION(update_rear_axle_load);
GAME_FUNCTION(update_front_lateral_grip);
GAME_FUNCTION(drive_axle_forces);
GAME_FUNCTION(update_drive_and_brake);
GAME_FUNCTION(compute_car_engine_state);
GAME_FUNCTION(update_car_engine_and_sound);
GAME_FUNCTION(update_rev_display);
GAME_FUNCTION(read_car_controls);
GAME_FUNCTION(copy_pad_buttons);
GAME_FUNCTION(check_engine_shift_points);
GAME_FUNCTION(run_auto_gearbox);
GAME_FUNCTION(upshift_gear);
GAME_FUNCTION(shift_gear);
GAME_FUNCTION(run_gearbox);
GAME_FUNCTION(integrate_steer_angle);
GAME_FUNCTION(counter_steer_step);
GAME_FUNCTION(steer_rate_step);
GAME_FUNCTION(update_steering_state);
GAME_FUNCTION(torque_curve_lookup);
GAME_FUNCTION(compute_drive_torque);
GAME_FUNCTION(brake_product);
GAME_FUNCTION(speed_to_rpm);
GAME_FUNCTION(rpm_to_speed);
GAME_FUNCTION(divide_twice_guarded);
GAME_FUNCTION(times_sixty);
GAME_FUNCTION(weighted_sum_scaled);
GAME_FUNCTION(product_over_constant);

GAME_FUNCTION(scale_by_car_class);
GAME_FUNCTION(fuel_gauge_index);
GAME_FUNCTION(consume_fuel);
GAME_FUNCTION(set_car_curve_input);
GAME_FUNCTION(func_8003BEB0);
GAME_FUNCTION(func_8003BF7C);
GAME_FUNCTION(func_8003C048);
GAME_FUNCTION(wear_tyres);
GAME_FUNCTION(update_surface_state);
GAME_FUNCTION(init_tyre_set);
GAME_FUNCTION(refresh_tyre_set);
GAME_FUNCTION(tally_wheel_surfaces);
GAME_FUNCTION(update_surface_sound_state);
GAME_FUNCTION(update_body_attitude);

GAME_FUNCTION(add_push_impulse);
GAME_FUNCTION(apply_push_impulses);

GAME_FUNCTION(play_impact_sound);
GAME_FUNCTION(update_contact_sounds);
GAME_FUNCTION(set_wall_contact_bits);
GAME_FUNCTION(set_wheel_wall_lift);
GAME_FUNCTION(resolve_wall_collision);
GAME_FUNCTION(push_back_front_axle);
GAME_FUNCTION(push_back_rear_axle);
GAME_FUNCTION(turn_off_wall_front);
GAME_FUNCTION(turn_off_wall_rear);
GAME_FUNCTION(respond_to_wall_contacts);
GAME_FUNCTION(push_body_off_wall);

GAME_FUNCTION(planar_distance);
GAME_FUNCTION(proximity_class);
GAME_FUNCTION(segments_cross);
GAME_FUNCTION(outline_crossings);
GAME_FUNCTION(push_apart_ahead);
GAME_FUNCTION(push_apart_side_pos);
GAME_FUNCTION(push_apart_side_neg);
GAME_FUNCTION(empty_car_routine);
GAME_FUNCTION(resolve_car_contacts);
GAME_FUNCTION(update_car_outline);

GAME_FUNCTION(player_car_frame);
GAME_FUNCTION(set_object_dash_values);
GAME_FUNCTION(update_car_display_values);
GAME_FUNCTION(build_car_rotation_matrix);
GAME_FUNCTION(update_car_track_position);
GAME_FUNCTION(step_car);
GAME_FUNCTION(run_car_pass);
GAME_FUNCTION(reset_route_event_point);
GAME_FUNCTION(update_route_event_point);

GAME_FUNCTION(advance_wheel_spin);
GAME_FUNCTION(pass_through_angle);
GAME_FUNCTION(place_wheel_from_parent);
GAME_FUNCTION(store_wheel_position);
GAME_FUNCTION(init_wheel_part);
GAME_FUNCTION(start_wheel_part_0);
GAME_FUNCTION(start_wheel_part_1);
GAME_FUNCTION(start_wheel_part_2);
GAME_FUNCTION(start_wheel_part_3);
GAME_FUNCTION(step_front_wheel_part);
GAME_FUNCTION(step_rear_wheel_part);
GAME_FUNCTION(start_ground_part);
GAME_FUNCTION(step_ground_part);
GAME_FUNCTION(start_body_part);
GAME_FUNCTION(place_body_from_parent);
GAME_FUNCTION(init_car_part_object);
GAME_FUNCTION(step_body_part);
GAME_FUNCTION(place_extra_part_from_parent);
GAME_FUNCTION(start_extra_part);
GAME_FUNCTION(step_extra_part);

GAME_FUNCTION(clear_axle_record);
GAME_FUNCTION(reset_car_record);
GAME_FUNCTION(update_car_record_from_object);
GAME_FUNCTION(place_car_at_start_slot);
GAME_FUNCTION(spawn_car);
GAME_FUNCTION(spawn_race_car);

GAME_FUNCTION(start_car_effects);
GAME_FUNCTION(step_car_effects);
GAME_FUNCTION(start_anchored_effect);
GAME_FUNCTION(step_anchored_effect);
GAME_FUNCTION(start_receding_effect);
GAME_FUNCTION(step_receding_effect);
GAME_FUNCTION(start_corner_spot_effect);
GAME_FUNCTION(step_corner_spot_effect);
GAME_FUNCTION(start_corner_follow_effect);
GAME_FUNCTION(step_corner_follow_effect);
GAME_FUNCTION(start_fixed_wheel_effect);
GAME_FUNCTION(step_fixed_wheel_effect);
GAME_FUNCTION(start_backward_effect);
GAME_FUNCTION(step_backward_effect);
GAME_FUNCTION(start_scatter_effect_g);
GAME_FUNCTION(start_scatter_effect_h);
GAME_FUNCTION(start_scatter_effect);
GAME_FUNCTION(step_scatter_effect);
GAME_FUNCTION(place_at_local_offset);
GAME_FUNCTION(init_effect_sprite);
GAME_FUNCTION(lookup_effect_offset);
