#pragma once

// Race control: the race state and its set-up from the course tables, the set-up objects of the
// participants' cars, the participants' ratings and tyre wear, the computer drivers (racing
// lines, traffic and passing, speed), the per-car race update, the car starts and automatic
// driving, the AI and player pit stops with the pit-stop sequence, the car contacts, the track
// sections with the probes that follow points across them, and the scene objects between the
// races and the screens around them (scene requests, selection sprites, the scene banner). The
// tables and constants below are the game's data, read from RDRAM at each use.

#include <cstdint>

#include "game/function.h"
#include "game/globals.h"
#include "game/objects.h"
#include "game/race_records.h"
#include "game/resources.h"

namespace game {

// The race state, rebuilt at each race start. The course record pointer (0x80162754) is
// `course_line_u32_80162754` (game/resources.h); `course_record` gives its record.
// One byte per point of the pit lane line; bit i set while car index i holds that point on its
// way in to its bay, or out of it.
inline constexpr GlobalArray<std::uint8_t> pit_lane_masks_in_u8_80162670{0x80162670, 32};
inline constexpr GlobalArray<std::uint8_t> pit_lane_masks_out_u8_801626B0{0x801626B0, 32};
inline constexpr GlobalU16 auto_pit_drive_u16_801626F0{0x801626F0};  // 1 while the player's pit drive runs
// Bit 0: the grid step of car 1 leaves the camera alone and the car ignores the view buttons.
inline constexpr GlobalU8 race_start_flags_u8_801626F2{0x801626F2};
inline constexpr GlobalF32 grid_speed_f32_801626F4{0x801626F4};      // the front end's speed for grid cars
// A base rating rises only while it does not exceed the upper bound, falls only while it is not
// below the lower one.
inline constexpr GlobalF32 rating_upper_bound_f32_801626F8{0x801626F8};
inline constexpr GlobalF32 rating_lower_bound_f32_801626FC{0x801626FC};
inline constexpr GlobalF32 course_speed_factor_f32_80162700{0x80162700};  // of the AI corner speeds
inline constexpr GlobalF32 rating_scale_f32_80162704{0x80162704};         // of every participant's speeds
inline constexpr GlobalF32 wear_scale_f32_80162708{0x80162708};           // of the tyre wear and the pit cut-off
// The rating drift drawn for lap k (k = 0 before the first lap), replayed in game modes 8 and up.
inline constexpr GlobalArray<std::uint8_t> lap_traits_u8_80162710{0x80162710, 64};
inline constexpr GlobalU32 grid_line_set_u32_80162750{0x80162750};
GAME_HELPER GridLineSet grid_line_set(std::uint8_t* rdram) { return {rdram, grid_line_set_u32_80162750.get(rdram)}; }
inline constexpr std::uint32_t race_participants_80162758 = 0x80162758;
inline constexpr std::uint32_t race_participant_count = 8;

inline RaceParticipant race_participant(std::uint8_t* rdram, std::uint32_t index) {
    return {rdram, race_participants_80162758 + RaceParticipant::size * index};
}
inline CourseRecord course_record(std::uint8_t* rdram) { return {rdram, course_line_u32_80162754.get(rdram)}; }

// What the front end chose for the race.
inline constexpr GlobalS16 race_class_s16_8015FC38{0x8015FC38};  // -1 none; 24 rates with tyre wear
inline constexpr GlobalS16 race_level_s16_8015FC3A{0x8015FC3A};  // 0..2
// 24 keeps the drawn drifts from being stored for a replay.
inline constexpr GlobalS16 race_rules_s16_8015FC34{0x8015FC34};
// Game mode 1: each participant's order, which gives its base rating and, in sub-mode 3, its slot.
inline constexpr GlobalArray<std::int16_t> participant_order_s16_8015FC78{0x8015FC78, 8};
// The grid slot that participant `index`'s order gives, counted from the first participant's.
GAME_HELPER std::int32_t ordered_grid_slot(const std::uint8_t* rdram, std::uint32_t index) {
    const std::int32_t first = participant_order_s16_8015FC78[0].get(rdram);
    return participant_order_s16_8015FC78[index].get(rdram) - first + (first & 1) + 6;
}
// The race's condition level (`race_condition_s16_8015FD60`, game/car.h) is also the column of the
// speed-row factor table.
// `flow_cleared_u16_8015FD64` (game/flow_chains.h) selects speed row 1 when it holds 7.
inline constexpr std::int16_t fast_speed_row_mode = 7;
inline constexpr std::int16_t tyre_wear_class = 24;

// Set-up tables by course index (course number - 1), level or car model.
inline constexpr GlobalArray<float> level_rating_scales_f32_80091A48{0x80091A48, 3};
inline constexpr GlobalArray<float> level_wear_scales_f32_80091A54{0x80091A54, 3};
inline constexpr GlobalArray<std::uint32_t> grid_line_sets_u32_80091AA0{0x80091AA0, 4};  // by course pair
inline constexpr GlobalArray<float> course_speed_factors_f32_80091AB0{0x80091AB0, 8};
inline constexpr GlobalArray<std::uint32_t> course_records_u32_80091AD0{0x80091AD0, 8};
inline constexpr GlobalArray<std::uint32_t> simple_course_records_u32_80091AF0{0x80091AF0, 8};
// Upper and lower rating bounds: the first pair in races with tyre wear.
inline constexpr GlobalArray<float> wear_rating_bounds_f32_800AAEA0{0x800AAEA0, 2};
inline constexpr GlobalArray<float> rating_bounds_f32_800AAEA8{0x800AAEA8, 2};

// Start positions: each set holds a pointer per pair of courses to an array of StartRecords by
// start slot.
inline constexpr std::uint32_t start_tables_80091C68 = 0x80091C68;
inline constexpr std::uint32_t alternate_start_tables_80091CD8 = 0x80091CD8;  // with the marker below
inline constexpr std::uint32_t paired_start_tables_80091DA8 = 0x80091DA8;     // game modes 4, 5, 9, 10
inline constexpr std::uint32_t ordered_start_tables_800922F8 = 0x800922F8;    // game mode 1, sub-mode 3
// `variant_marker_u16_800E886E` (game/loader.h) holds this to choose the alternate tables.
inline constexpr std::uint16_t alternate_start_marker = 0x1234;

// Rating tables: by car model, its class (top speed and acceleration), by class and level.
inline constexpr GlobalArray<std::uint16_t> car_model_class_u16_8008EC10{0x8008EC10, 6};
inline constexpr GlobalArray<float> top_speeds_f32_800919C0{0x800919C0, 5};
inline constexpr GlobalArray<float> cruise_factors_f32_800919D4{0x800919D4, 6};
inline constexpr GlobalArray<float> accelerations_f32_80091A10{0x80091A10, 5};
inline constexpr GlobalArray<float> ordered_base_ratings_f32_80091A28{0x80091A28, 8};
// Two rows (RaceParticipant::speed_row) of eight columns.
inline constexpr GlobalArray<float> speed_row_factors_f32_80091A60{0x80091A60, 16};
inline constexpr std::uint32_t speed_row_columns = 8;
GAME_HELPER float speed_row_factor(const std::uint8_t* rdram, std::uint32_t row, std::uint32_t column) {
    return speed_row_factors_f32_80091A60[speed_row_columns * row + column].get(rdram);
}
// Tyre wear: the rate per course and two rows (RaceParticipant::grip_row) of 16 grip factors by
// wear index; the grip row drawn per level and course.
inline constexpr GlobalArray<float> course_wear_rates_f32_80091B10{0x80091B10, 8};
inline constexpr GlobalArray<float> grip_factors_f32_80091B30{0x80091B30, 32};
inline constexpr std::uint32_t wear_indices = 16;
inline constexpr GlobalArray<std::uint8_t> grip_row_choices_u8_80092300{0x80092300, 192};
inline constexpr GlobalF64 rating_step_down_f64_800AB190{0x800AB190};
inline constexpr GlobalF64 rating_step_up_f64_800AB198{0x800AB198};
// Grip at or below which a stop is considered, and at or below which it is taken.
inline constexpr GlobalF64 pit_consider_grip_f64_800AB1A0{0x800AB1A0};
inline constexpr GlobalF64 pit_force_grip_f64_800AB1A8{0x800AB1A8};
inline constexpr GlobalF64 high_speed_numerator_f64_800AB2D0{0x800AB2D0};
inline constexpr GlobalF64 initial_rating_step_f64_800AB2D8{0x800AB2D8};

// The computer drivers. Each car object of the race, by car index (0: none).
inline constexpr GlobalArray<std::uint32_t> race_car_objects_u32_801608E0{0x801608E0, race_participant_count};
// The course's direction at each progress index is `section_directions_f32_80162268`
// (game/graphics.h).
// The progress index of the car that the race view follows: cars are detailed by their distance.
inline constexpr GlobalS16 view_progress_index_s16_8008E826{0x8008E826};
// Non-zero: the speed-row factors apply each frame, and so does the pit rule of the speed column.
inline constexpr GlobalS16 speed_row_rule_s16_8015FD62{0x8015FD62};
// Non-zero: cars up to 7 progress indices from the followed one get the full detail.
inline constexpr GlobalS16 wide_near_band_s16_8015FC3C{0x8015FC3C};

// The detail of a race car's dynamics step: every car's position is set by the race code, and a
// car near the followed one also runs the further collision and track stages.
namespace car_step_detail {
inline constexpr std::uint32_t far = 0x20000000;
inline constexpr std::uint32_t near = 0x20000004;
inline constexpr std::uint32_t full = 0x20000005;
inline constexpr std::uint32_t automatic = 0x20000006;  // a car of the automatic driving steps
// The player's car on its automatic pit drive.
inline constexpr std::uint32_t pit_drive = 0x10000004;
}  // namespace car_step_detail

// The race code's bits of a car object's CarObject::surface_and_hide_bits.
namespace race_car_bits {
// Set by the car's collisions: a count of light contacts, and a heavy contact.
inline constexpr std::uint8_t light_contacts = 0x07;
inline constexpr std::uint8_t heavy_contact = 0x08;
// A car far from the followed one: the wheels and extra part, or every part, are not drawn.
inline constexpr std::uint8_t hide_wheels = 0x10;
inline constexpr std::uint8_t hide_parts = 0x20;
inline constexpr std::uint8_t near = 0x40;
inline constexpr std::uint8_t automatic = 0x80;  // driven by the automatic driving steps
inline constexpr std::uint8_t distance = hide_wheels | hide_parts | near;
}  // namespace race_car_bits

// The line following: the heading error against the course's direction (realign mode: a
// negative error gains 0x800AAFF8, one above 0x800AB000 loses 0x800AB008, and the mode ends
// strictly between 0x800AB018 and 0x800AB010; other modes: below 0x800AB020 gain 0x800AB028,
// above 0x800AB030 lose 0x800AB038, and realign starts above 0x800AB048 or below 0x800AB050).
inline constexpr GlobalF64 realign_negative_wrap_f64_800AAFF8{0x800AAFF8};
inline constexpr GlobalF64 realign_wrap_above_f64_800AB000{0x800AB000};
inline constexpr GlobalF64 realign_wrap_f64_800AB008{0x800AB008};
inline constexpr GlobalF64 realigned_below_f64_800AB010{0x800AB010};
inline constexpr GlobalF64 realigned_above_f64_800AB018{0x800AB018};
inline constexpr GlobalF64 course_error_low_f64_800AB020{0x800AB020};
inline constexpr GlobalF64 course_error_low_wrap_f64_800AB028{0x800AB028};
inline constexpr GlobalF64 course_error_high_f64_800AB030{0x800AB030};
inline constexpr GlobalF64 course_error_high_wrap_f64_800AB038{0x800AB038};
inline constexpr GlobalF64 realign_above_f64_800AB048{0x800AB048};
inline constexpr GlobalF64 realign_below_f64_800AB050{0x800AB050};
inline constexpr GlobalF32 realign_speed_f32_800AB058{0x800AB058};
inline constexpr GlobalF32 realign_deceleration_f32_800AB05C{0x800AB05C};
// The steering angle: above 0x800AB068 it loses the wrap, then below 0x800AB070 it gains it.
inline constexpr GlobalF64 steering_wrap_f64_800AB060{0x800AB060};
inline constexpr GlobalF64 steering_high_f64_800AB068{0x800AB068};
inline constexpr GlobalF64 steering_low_f64_800AB070{0x800AB070};
// The turn limit for the scaled speed v: n1 n2 / (v^2 d1 2 d2), from 60 on.
inline constexpr GlobalF64 turn_speed_scale_f64_800AB078{0x800AB078};
inline constexpr GlobalF64 turn_denominator_1_f64_800AB080{0x800AB080};
inline constexpr GlobalF64 turn_denominator_2_f64_800AB088{0x800AB088};
inline constexpr GlobalF64 turn_numerator_1_f64_800AB090{0x800AB090};
inline constexpr GlobalF64 turn_numerator_2_f64_800AB098{0x800AB098};
// The turn at the target: at or above 0x800AB0B8 it loses the wrap, then unless above
// 0x800AB0C0 it gains it.
inline constexpr GlobalF64 corner_turn_wrap_f64_800AB0B0{0x800AB0B0};
inline constexpr GlobalF64 corner_turn_high_f64_800AB0B8{0x800AB0B8};
inline constexpr GlobalF64 corner_turn_low_f64_800AB0C0{0x800AB0C0};
// The corner speed: sqrt(numerator / (turn / length)) times the factor.
inline constexpr GlobalF64 corner_speed_numerator_f64_800AB0C8{0x800AB0C8};
inline constexpr GlobalF64 corner_speed_factor_f64_800AB0D0{0x800AB0D0};
// A deceleration above it lights the brake lights.
inline constexpr GlobalF64 brake_light_deceleration_f64_800AB0D8{0x800AB0D8};
// The heading after a turn: a negative one gains 0x800AB0E8, one above 0x800AB0F0 loses it.
inline constexpr GlobalF64 heading_negative_wrap_f64_800AB0E8{0x800AB0E8};
inline constexpr GlobalF64 heading_wrap_f64_800AB0F0{0x800AB0F0};
// Degrees / 180 times these are the radians of the move's sine and cosine.
inline constexpr GlobalF64 move_sine_radians_f64_800AB0F8{0x800AB0F8};
inline constexpr GlobalF64 move_cosine_radians_f64_800AB100{0x800AB100};
inline constexpr GlobalF64 snap_radius_squared_f64_800AB108{0x800AB108};
inline constexpr GlobalF64 object_speed_factor_f64_800AB128{0x800AB128};

// The traffic logic. An angle wrap of four doubles: above [0] an angle loses [1], otherwise
// below [2] it gains [3].
inline constexpr GlobalF64 ahead_distance_margin_f64_800AAEB0{0x800AAEB0};
inline constexpr GlobalF64 closing_time_limit_f64_800AAEB8{0x800AAEB8};
inline constexpr GlobalArray<double> ahead_steering_wrap_f64_800AAEC0{0x800AAEC0, 4};
inline constexpr GlobalArray<double> ahead_bearing_wrap_f64_800AAEE0{0x800AAEE0, 4};
inline constexpr GlobalF64 ahead_bearing_max_f64_800AAF00{0x800AAF00};
inline constexpr GlobalF64 ahead_bearing_min_f64_800AAF08{0x800AAF08};
inline constexpr GlobalF64 ahead_sine_radians_f64_800AAF10{0x800AAF10};
// A car straight ahead blocks inside this squared lateral band.
inline constexpr GlobalF64 straight_ahead_band_f64_800AAF28{0x800AAF28};
inline constexpr GlobalF64 follow_distance_margin_f64_800AAF30{0x800AAF30};
inline constexpr GlobalArray<double> follow_steering_wrap_f64_800AAF38{0x800AAF38, 4};
inline constexpr GlobalArray<double> follow_bearing_wrap_f64_800AAF58{0x800AAF58, 4};
inline constexpr GlobalF64 follow_bearing_max_f64_800AAF78{0x800AAF78};
inline constexpr GlobalF64 follow_bearing_min_f64_800AAF80{0x800AAF80};
inline constexpr GlobalF64 follow_sine_radians_f64_800AAF88{0x800AAF88};
// A car is followed inside these squared lateral bands: steering towards larger headings (the
// inner band, or the outer one when the car lies on that side too), towards smaller ones, or
// straight on.
inline constexpr GlobalF64 follow_band_up_inner_f64_800AAF90{0x800AAF90};
inline constexpr GlobalF64 follow_band_up_outer_f64_800AAF98{0x800AAF98};
inline constexpr GlobalF64 follow_band_down_inner_f64_800AAFA0{0x800AAFA0};
inline constexpr GlobalF64 follow_band_down_outer_f64_800AAFA8{0x800AAFA8};
inline constexpr GlobalF64 follow_band_straight_f64_800AAFB0{0x800AAFB0};
inline constexpr GlobalF64 follow_brake_factor_f64_800AB0E0{0x800AB0E0};
// The passes: their boosts, the wide pass's angle per unit of hint, the straight-ahead detour's
// angle factor and distance per unit of speed, and the angle factors of the detour points.
inline constexpr GlobalF32 close_pass_boost_f32_800AAFB8{0x800AAFB8};
inline constexpr GlobalF64 wide_pass_angle_f64_800AAFC0{0x800AAFC0};
inline constexpr GlobalF32 wide_pass_boost_f32_800AAFC8{0x800AAFC8};
inline constexpr GlobalF64 straight_detour_radians_f64_800AAFD0{0x800AAFD0};
inline constexpr GlobalF64 straight_detour_distance_f64_800AAFD8{0x800AAFD8};
inline constexpr GlobalF32 straight_detour_boost_f32_800AAFE0{0x800AAFE0};
inline constexpr GlobalF64 passing_point_radians_f64_800AAFE8{0x800AAFE8};
inline constexpr GlobalF64 second_detour_radians_f64_800AAFF0{0x800AAFF0};

// The speed control: the acceleration's factor per band of 50 and the band cosine's radians, the
// fixed deceleration above the target speed, the losses of contacts and the stun time.
inline constexpr GlobalF64 band_acceleration_factor_f64_800AB130{0x800AB130};
inline constexpr GlobalF64 band_cosine_radians_f64_800AB138{0x800AB138};
inline constexpr GlobalF64 overspeed_deceleration_f64_800AB140{0x800AB140};
inline constexpr GlobalF64 light_contact_loss_f64_800AB148{0x800AB148};
// A heavy contact adds stun time while the timer is below the limit, multiplies the speed by the
// factor, and clears the timer at or below the speed.
inline constexpr GlobalF64 stun_limit_f64_800AB150{0x800AB150};
inline constexpr GlobalF64 heavy_contact_stun_f64_800AB158{0x800AB158};
inline constexpr GlobalF64 heavy_contact_speed_factor_f64_800AB160{0x800AB160};
inline constexpr GlobalF64 stun_clear_speed_f64_800AB168{0x800AB168};
inline constexpr GlobalF64 display_speed_factor_f64_800AB170{0x800AB170};

// The race's start: bit 15 holds the grid, bit 14 marks the race-end drive, and bit n - 1
// releases car number n (the player-slot cars start once the low byte is not 0). The flow's
// `pause_mask_u16_8015FC30` (game/flow_chains.h) is this halfword.
namespace race_start {
inline constexpr std::uint16_t hold = 0x8000;
inline constexpr std::uint16_t race_end = 0x4000;
inline constexpr std::uint16_t player_cars = 0x00FF;
}  // namespace race_start
// The automatic driving's band factor numerator, and the factors from the car object's speed
// value to its entry speed.
inline constexpr GlobalF64 automatic_high_speed_numerator_f64_800AB178{0x800AB178};
inline constexpr GlobalF64 automatic_entry_speed_factor_1_f64_800AB180{0x800AB180};
inline constexpr GlobalF64 automatic_entry_speed_factor_2_f64_800AB188{0x800AB188};

// Car contacts: the number of race_car_objects scanned, each car class's circles, and the
// factors from degrees / 180 to the radians of the two cars' circles and of the push.
inline constexpr GlobalU8 participant_count_u8_801608D8{0x801608D8};
class ContactShape : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 12;

    Field<float> radius() const { return field<float>(0x00); }
    // How far the car's front and back lie from its position; each circle touches its end.
    Field<float> front() const { return field<float>(0x04); }
    Field<float> back() const { return field<float>(0x08); }
};
inline constexpr std::uint32_t contact_shapes_80091BB0 = 0x80091BB0;  // by model class
inline constexpr GlobalF64 contact_radians_first_car_f64_800AB1B0{0x800AB1B0};
inline constexpr GlobalF64 contact_radians_second_car_f64_800AB1B8{0x800AB1B8};
inline constexpr GlobalF64 contact_radians_push_f64_800AB1C0{0x800AB1C0};

// The AI pit stop: the speed braked to from the pit lane's braking point; the bay entry's
// speed above which it slows by a step a frame, and the bay exit's and the lane's below which
// they speed up by a step; the speed back on the lane; the service time's base by level and its
// step per unit of the draw.
inline constexpr GlobalF32 pit_braking_speed_f32_800AB1C8{0x800AB1C8};
inline constexpr GlobalF64 bay_in_speed_limit_f64_800AB1D0{0x800AB1D0};
inline constexpr GlobalF64 bay_in_slowing_f64_800AB1D8{0x800AB1D8};
inline constexpr GlobalF64 bay_out_speed_limit_f64_800AB1E0{0x800AB1E0};
inline constexpr GlobalF64 bay_out_acceleration_f64_800AB1E8{0x800AB1E8};
inline constexpr GlobalF32 lane_return_speed_f32_800AB1F0{0x800AB1F0};
inline constexpr GlobalF64 service_time_step_f64_800AB1F8{0x800AB1F8};
inline constexpr GlobalF64 lane_out_speed_limit_f64_800AB200{0x800AB200};
inline constexpr GlobalF64 lane_out_acceleration_f64_800AB208{0x800AB208};
inline constexpr GlobalArray<std::uint32_t> service_times_u32_80091BF8{0x80091BF8, 3};

// The player's pit stop. The entry speed's two factors from the car object's speed value and
// the speed braked to, with service and for the drive-through; the lane drives' speed ramp
// (below the limit it gains the step) and, above it, the bounds of the random changes (below the
// low limit the low speed, above the high limit the high speed).
inline constexpr GlobalF64 pit_entry_speed_factor_1_f64_800AB210{0x800AB210};
inline constexpr GlobalF64 pit_entry_speed_factor_2_f64_800AB218{0x800AB218};
inline constexpr GlobalF32 pit_entry_braking_speed_f32_800AB220{0x800AB220};
inline constexpr GlobalF64 lane_out_ramp_limit_f64_800AB228{0x800AB228};
inline constexpr GlobalF64 lane_out_ramp_step_f64_800AB230{0x800AB230};
inline constexpr GlobalF64 lane_out_low_limit_f64_800AB238{0x800AB238};
inline constexpr GlobalF32 lane_out_low_speed_f32_800AB240{0x800AB240};
inline constexpr GlobalF64 lane_out_high_limit_f64_800AB248{0x800AB248};
inline constexpr GlobalF32 lane_out_high_speed_f32_800AB250{0x800AB250};
inline constexpr GlobalF64 drive_through_speed_factor_1_f64_800AB258{0x800AB258};
inline constexpr GlobalF64 drive_through_speed_factor_2_f64_800AB260{0x800AB260};
inline constexpr GlobalF32 drive_through_braking_speed_f32_800AB268{0x800AB268};
inline constexpr GlobalF64 drive_through_ramp_limit_f64_800AB270{0x800AB270};
inline constexpr GlobalF64 drive_through_ramp_step_f64_800AB278{0x800AB278};
inline constexpr GlobalF64 drive_through_low_limit_f64_800AB280{0x800AB280};
inline constexpr GlobalF32 drive_through_low_speed_f32_800AB288{0x800AB288};
inline constexpr GlobalF64 drive_through_high_limit_f64_800AB290{0x800AB290};
inline constexpr GlobalF32 drive_through_high_speed_f32_800AB298{0x800AB298};
inline constexpr GlobalF64 race_end_high_speed_numerator_f64_800AB2A0{0x800AB2A0};
// The front end's pit menu: the player's service request by participant index (0 none yet,
// 0x8000 no service; pit_service below), and each car's set-up record (a CarSpecification) after
// its stop, whose fuel halfword is the car's current amount.
inline constexpr GlobalArray<std::int16_t> pit_requests_s16_8015FD50{0x8015FD50, race_participant_count};
inline constexpr std::uint32_t pit_setups_8015FDC8 = 0x8015FDC8;
namespace pit_service {
inline constexpr std::uint16_t requested = 0x7FFF;
inline constexpr std::uint16_t refuel_units = 0x00FF;
// Wheel jobs of the two crews: the first and the second job of each.
inline constexpr std::uint16_t first_jobs = 0x0300;
inline constexpr std::uint16_t second_jobs = 0x0C00;
}  // namespace pit_service

// The pit-stop display: the clock's running and final formats, the refuel amount's format by
// language, and the status icons (PitIcon entries: three per block, by language).
inline constexpr std::uint32_t pit_clock_format_800AAE20 = 0x800AAE20;
inline constexpr std::uint32_t pit_final_clock_format_800AAE2C = 0x800AAE2C;
inline constexpr std::uint32_t refuel_formats_800AAE38[] = {0x800AAE38, 0x800AAE48, 0x800AAE54};
inline constexpr std::uint32_t pit_icons_80093850 = 0x80093850;
class PitIcon : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 8;
    static constexpr std::uint32_t languages = 3;

    Field<std::uint32_t> sprite() const { return field<std::uint32_t>(0x00); }
    Field<std::int16_t> x() const { return field<std::int16_t>(0x04); }
};

// The set-up objects: their name formats (a participant's with its index and car model, the
// fixed cars' without arguments), and the fixed cars' ratings.
inline constexpr std::uint32_t participant_name_format_800AAE68 = 0x800AAE68;
inline constexpr std::uint32_t fixed_car_name_formats_800AAE78[] = {0x800AAE78, 0x800AAE84, 0x800AAE90};
inline constexpr GlobalF32 fixed_car_1_rating_f32_800AB2E0{0x800AB2E0};
inline constexpr GlobalF32 fixed_car_1_acceleration_f32_800AB2E4{0x800AB2E4};
inline constexpr GlobalF32 fixed_car_1_speed_f32_800AB2E8{0x800AB2E8};
inline constexpr GlobalF32 fixed_car_1_top_speed_f32_800AB2EC{0x800AB2EC};
inline constexpr GlobalF64 fixed_car_1_high_speed_numerator_f64_800AB2F0{0x800AB2F0};
inline constexpr GlobalF32 fixed_car_2_rating_f32_800AB2F8{0x800AB2F8};
inline constexpr GlobalF32 fixed_car_2_top_speed_f32_800AB2FC{0x800AB2FC};
inline constexpr GlobalF32 fixed_car_2_acceleration_f32_800AB300{0x800AB300};
inline constexpr GlobalF32 fixed_car_2_speed_f32_800AB304{0x800AB304};
inline constexpr GlobalF64 fixed_car_2_high_speed_numerator_f64_800AB308{0x800AB308};
inline constexpr GlobalF32 fixed_car_3_acceleration_f32_800AB310{0x800AB310};
inline constexpr GlobalF32 fixed_car_3_top_speed_f32_800AB314{0x800AB314};
inline constexpr GlobalF64 fixed_car_3_high_speed_numerator_f64_800AB318{0x800AB318};

// Track sections (course data) and the probes' shared state.
inline constexpr GlobalArray<double> vertex_offsets_f64_80094990{0x80094990, 4};
// Two rows of candidate offsets from the current section: forward, then backward.
inline constexpr GlobalArray<std::int16_t> section_search_order_s16_800949B0{0x800949B0, 2 * 139};
inline constexpr std::uint32_t section_search_candidates = 139;
inline constexpr std::uint32_t zone_records_80094C58 = 0x80094C58;  // 8 bytes each, from zone 1
inline constexpr std::uint32_t zone_record_size = 8;
// 8 bytes per course number, the first word the course's surface bytes (one per progress index).
inline constexpr std::uint32_t track_surface_records_80094C78 = 0x80094C78;
inline constexpr std::uint32_t track_surface_record_size = 8;
inline constexpr GlobalArray<std::uint32_t> track_section_tables_u32_80094CBC{0x80094CBC, 9};  // by course number
// The zone under the section last accepted for a probe of each slot (car number); 0 none.
inline constexpr GlobalArray<std::int16_t> slot_zones_s16_80094CE0{0x80094CE0, 16};
inline constexpr GlobalU32 current_surface_record_u32_801653B0{0x801653B0};
// The road-height constants of a wall crossing and of a point inside a section.
inline constexpr GlobalF64 crossing_height_offset_f64_800AD4B0{0x800AD4B0};
inline constexpr GlobalF64 crossing_height_base_f64_800AD4B8{0x800AD4B8};
inline constexpr GlobalF64 inside_height_offset_f64_800AD4C0{0x800AD4C0};
inline constexpr GlobalF64 inside_height_base_f64_800AD4C8{0x800AD4C8};

// The results of `find_track_section`.
namespace track_test {
inline constexpr std::uint32_t inside = 0;
inline constexpr std::uint32_t outside = 1;
inline constexpr std::uint32_t wall = 2;
}  // namespace track_test

// Scenes. The scene requests clear `language_u16_80093790` (game/loader.h), which the selection
// sprites compare with their entries.
inline constexpr GlobalU32 next_scene_step_u32_801653A4{0x801653A4};
// Sprite descriptors (20 bytes each) and animation tables; `extra_race_choice_s16_800E8872` and
// `series_outcome_s16_800E8874` (game/flow.h) choose the banner's and the third caption's animation.
inline constexpr std::uint32_t sprite_descriptor_size = 20;
inline constexpr std::uint32_t selection_sprite_descriptors_800937A0 = 0x800937A0;
inline constexpr std::uint32_t banner_descriptor_80094D14 = 0x80094D14;
inline constexpr std::uint32_t caption_descriptors_80094D28 = 0x80094D28;
inline constexpr GlobalArray<std::uint32_t> banner_animations_u32_80094D00{0x80094D00, 2};
inline constexpr GlobalArray<std::uint32_t> caption_animations_u32_80094D08{0x80094D08, 2};

// A game object seen as a 2D sprite of the sprite layer.
class SceneSprite : public GameObject {
public:
    using GameObject::GameObject;
    static constexpr std::uint8_t restart_animation = 0x80;

    Field<std::uint16_t> animation() const { return field<std::uint16_t>(0x76); }
    Field<std::uint8_t> alpha() const { return field<std::uint8_t>(0x84); }
    Field<std::uint8_t> brightness() const { return field<std::uint8_t>(0x85); }  // grey level of its colour
    Field<std::uint8_t> sprite_flags() const { return field<std::uint8_t>(0x118); }
    // Of a selection sprite: the entry it stands for.
    Field<std::uint16_t> entry() const { return field<std::uint16_t>(0x120); }
};

}  // namespace game

GAME_FUNCTION(init_race_globals);
GAME_FUNCTION(begin_race_setup);
GAME_FUNCTION(begin_race_setup_simple);
GAME_FUNCTION(next_line_point_index);
GAME_FUNCTION(classify_car_ahead);
GAME_FUNCTION(car_ahead_follow_speed);
GAME_FUNCTION(find_blocking_car);
GAME_FUNCTION(plan_passing_manoeuvre);
GAME_FUNCTION(update_ai_line_target);
GAME_FUNCTION(update_ai_traffic);
GAME_FUNCTION(move_ai_car_along_line);
GAME_FUNCTION(update_ai_speed);
GAME_FUNCTION(set_ai_car_display_values);
GAME_FUNCTION(ai_car_first_step);
GAME_FUNCTION(ai_car_wait_step);
GAME_FUNCTION(ai_car_step);
GAME_FUNCTION(update_race_car);
GAME_FUNCTION(join_grid_line_step);
GAME_FUNCTION(release_grid_hold_step);
GAME_FUNCTION(follow_grid_line_step);
GAME_FUNCTION(auto_drive_start_step);
GAME_FUNCTION(auto_drive_step);
GAME_FUNCTION(randomize_participant);
GAME_FUNCTION(update_participant_lap);
GAME_FUNCTION(car_contact_start_step);
GAME_FUNCTION(car_contact_step);
GAME_FUNCTION(circle_overlap);
GAME_FUNCTION(push_cars_apart);
GAME_FUNCTION(drive_pit_lane_in);
GAME_FUNCTION(drive_pit_bay_in);
GAME_FUNCTION(drive_pit_bay_out);
GAME_FUNCTION(ai_pit_entry_step);
GAME_FUNCTION(ai_pit_lane_in_step);
GAME_FUNCTION(ai_pit_bay_in_step);
GAME_FUNCTION(ai_pit_service_step);
GAME_FUNCTION(ai_pit_wait_clear_step);
GAME_FUNCTION(ai_pit_bay_out_step);
GAME_FUNCTION(ai_pit_lane_out_step);
GAME_FUNCTION(ai_pit_rejoin_step);
GAME_FUNCTION(step_auto_driven_car);
GAME_FUNCTION(player_pit_entry_step);
GAME_FUNCTION(player_pit_lane_in_step);
GAME_FUNCTION(player_pit_bay_in_step);
GAME_FUNCTION(player_pit_request_wait_step);
GAME_FUNCTION(player_pit_service_wait_step);
GAME_FUNCTION(player_pit_bay_out_step);
GAME_FUNCTION(player_pit_lane_out_step);
GAME_FUNCTION(player_pit_drive_through_entry_step);
GAME_FUNCTION(player_pit_drive_through_step);
GAME_FUNCTION(race_end_auto_drive_step);
GAME_FUNCTION(draw_pit_timer);
GAME_FUNCTION(pit_stop_start_step);
GAME_FUNCTION(pit_stop_arrive_step);
GAME_FUNCTION(draw_pit_status_icons);
GAME_FUNCTION(pit_stop_work_step);
GAME_FUNCTION(pit_stop_leave_step);
GAME_FUNCTION(pit_stop_result_step);
GAME_FUNCTION(init_pit_crew);
GAME_FUNCTION(pit_crew_phase1_step);
GAME_FUNCTION(pit_crew_phase1_work_step);
GAME_FUNCTION(pit_crew_phase2_wait_step);
GAME_FUNCTION(pit_crew_phase2_step);
GAME_FUNCTION(pit_crew_phase3_wait_step);
GAME_FUNCTION(pit_crew_phase3_step);
GAME_FUNCTION(pit_crew_phase3_work_step);
GAME_FUNCTION(pit_crew_phase4_wait_step);
GAME_FUNCTION(pit_crew_phase4_step);
GAME_FUNCTION(pit_crew_a_step);
GAME_FUNCTION(pit_crew_b_step);
GAME_FUNCTION(refuel_start_step);
GAME_FUNCTION(refuel_step);
GAME_FUNCTION(select_race_config);
GAME_FUNCTION(init_car_part2_step);
GAME_FUNCTION(init_car_part0_step);
GAME_FUNCTION(init_race_participant);
GAME_FUNCTION(spawn_race_participant);
GAME_FUNCTION(player1_participant_setup_step);
GAME_FUNCTION(player2_participant_setup_step);
GAME_FUNCTION(grid_participant_setup_step_2);
GAME_FUNCTION(grid_participant_setup_step_3);
GAME_FUNCTION(grid_participant_setup_step_4);
GAME_FUNCTION(grid_participant_setup_step_5);
GAME_FUNCTION(grid_participant_setup_step_6);
GAME_FUNCTION(grid_participant_setup_step_7);
GAME_FUNCTION(grid_participant_setup_step_8);
GAME_FUNCTION(fixed_car_setup_step_1);
GAME_FUNCTION(fixed_car_setup_step_2);
GAME_FUNCTION(fixed_car_setup_step_3);
GAME_FUNCTION(fixed_car_first_step);
GAME_FUNCTION(fixed_car_wait_step);
GAME_FUNCTION(scene_idle_step_a);
GAME_FUNCTION(request_scene_step_a);
GAME_FUNCTION(request_scene_step_b);
GAME_FUNCTION(scene_idle_step_b);
GAME_FUNCTION(spawn_selection_sprite);
GAME_FUNCTION(selection_sprite_setup_step_0);
GAME_FUNCTION(selection_sprite_setup_step_1);
GAME_FUNCTION(selection_sprite_setup_step_2);
GAME_FUNCTION(selection_sprite_setup_step_3);
GAME_FUNCTION(selection_sprite_setup_step_4);
GAME_FUNCTION(selection_sprite_setup_step_5);
GAME_FUNCTION(selection_sprite_step);
GAME_FUNCTION(find_track_section);
GAME_FUNCTION(update_car_track_section);
GAME_FUNCTION(locate_track_section);
GAME_FUNCTION(lookup_track_table);
GAME_FUNCTION(get_track_surface_type);
GAME_FUNCTION(scene_banner_start_step);
GAME_FUNCTION(scene_banner_wait_step);
GAME_FUNCTION(scene_banner_fade_in_step);
GAME_FUNCTION(scene_banner_hold_step);
GAME_FUNCTION(scene_banner_show_step);
GAME_FUNCTION(scene_banner_fade_out_step);
GAME_FUNCTION(scene_banner_idle_step);
GAME_FUNCTION(scene_caption_setup_step_1);
GAME_FUNCTION(scene_caption_fade_in_step_1);
GAME_FUNCTION(scene_caption_hold_step_1);
GAME_FUNCTION(scene_caption_follow_step_1);
GAME_FUNCTION(scene_caption_setup_step_2);
GAME_FUNCTION(scene_caption_fade_in_step_2);
GAME_FUNCTION(scene_caption_hold_step_2);
GAME_FUNCTION(scene_caption_follow_step_2);
GAME_FUNCTION(scene_caption_setup_step_3);
GAME_FUNCTION(scene_caption_fade_in_step_3);
GAME_FUNCTION(scene_caption_hold_step_3);
GAME_FUNCTION(scene_caption_follow_step_3);
