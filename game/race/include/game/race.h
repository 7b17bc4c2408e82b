#pragma once

// Race control: the race state and its set-up from the course tables, the participants' ratings
// and tyre wear, the track sections with the probes that follow points across them, and the
// scene objects between the races and the screens around them (scene requests, selection
// sprites, the scene banner). The tables below are the game's data, read from RDRAM at each use.

#include <cstdint>

#include "game/function.h"
#include "game/globals.h"
#include "game/objects.h"
#include "game/race_records.h"

namespace game {

// The race state, rebuilt at each race start. The course record pointer (0x80162754) is
// `course_line_u32_80162754` (game/resources.h).
// One byte per point of the pit lane line; bit i set while car index i holds that point on its
// way in to its bay, or out of it.
inline constexpr GlobalArray<std::uint8_t> pit_lane_masks_in_u8_80162670{0x80162670, 32};
inline constexpr GlobalArray<std::uint8_t> pit_lane_masks_out_u8_801626B0{0x801626B0, 32};
inline constexpr GlobalU16 auto_pit_drive_u16_801626F0{0x801626F0};  // 1 while the player's pit drive runs
inline constexpr GlobalU8 grid_flags_u8_801626F2{0x801626F2};        // the front end's; bit 0 for the grid line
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
inline constexpr std::uint32_t race_participants_80162758 = 0x80162758;
inline constexpr std::uint32_t race_participant_count = 8;

inline RaceParticipant race_participant(std::uint8_t* rdram, std::uint32_t index) {
    return {rdram, race_participants_80162758 + RaceParticipant::size * index};
}

// What the front end chose for the race.
inline constexpr GlobalS16 race_class_s16_8015FC38{0x8015FC38};  // -1 none; 24 rates with tyre wear
inline constexpr GlobalS16 race_level_s16_8015FC3A{0x8015FC3A};  // 0..2
// 24 keeps the drawn drifts from being stored for a replay.
inline constexpr GlobalS16 race_rules_s16_8015FC34{0x8015FC34};
// Game mode 1: each participant's order, which gives its base rating and, in sub-mode 3, its slot.
inline constexpr GlobalArray<std::int16_t> participant_order_s16_8015FC78{0x8015FC78, 8};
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
GAME_FUNCTION(randomize_participant);
GAME_FUNCTION(update_participant_lap);
GAME_FUNCTION(select_race_config);
GAME_FUNCTION(init_race_participant);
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
