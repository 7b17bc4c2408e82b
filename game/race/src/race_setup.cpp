// The race set-up, in address order: the race state filled from the course and level tables, and
// the start positions of the participants' cars.

#include <cstdint>
#include <cstdio>

#include "game/call.h"
#include "game/flow.h"
#include "game/loader.h"
#include "game/race.h"
#include "game/resources.h"

using namespace game;

namespace {

// The placement that a start record gives an object besides its position.
class StartPlacement : public GameObject {
public:
    using GameObject::GameObject;
    Field<float> scale() const { return field<float>(0x58); }  // 1.0 once placed
};

// The start table set of the game mode, with the slot its records are indexed by; no set for the
// modes without start positions.
struct StartChoice {
    std::uint32_t tables;
    std::int32_t slot;
};
bool choose_start_tables(const std::uint8_t* rdram, std::int32_t slot, StartChoice& choice) {
    const auto alternate_or_first = [&] {
        return variant_marker_u16_800E886E.get(rdram) == alternate_start_marker ? alternate_start_tables_80091CD8
                                                                                : start_tables_80091C68;
    };
    switch (game_mode_s16_800E884C.get(rdram)) {
        case 1:
            switch (static_cast<std::uint16_t>(game_sub_mode_s16_800E884E.get(rdram))) {
                case 1:
                case 2:
                case 4:
                    choice = {start_tables_80091C68, slot};
                    return true;
                case 3:
                    choice = {ordered_start_tables_800922F8, ordered_grid_slot(rdram, static_cast<std::uint32_t>(slot))};
                    return true;
                default:
                    return false;
            }
        case 2:
        case 3:
        case 8:
            choice = {alternate_or_first(), slot};
            return true;
        case 4:
        case 5:
        case 9:
        case 10:
            choice = {paired_start_tables_80091DA8, slot};
            return true;
        default:
            return false;
    }
}

}  // namespace

// Fills the race state for a course: its grid lines, cleared pit-lane occupancy, the rating
// bounds of the race class and the course's corner-speed factor.
GAME_FUNCTION(init_race_globals) {
    const auto course = argument(rdram, ctx, 0);
    grid_line_set_u32_80162750.set(rdram, grid_line_sets_u32_80091AA0[course >> 1].get(rdram));
    for (std::uint32_t point = 0; point < pit_lane_masks_in_u8_80162670.count; ++point) {
        pit_lane_masks_in_u8_80162670[point].set(rdram, 0);
        pit_lane_masks_out_u8_801626B0[point].set(rdram, 0);
    }
    auto_pit_drive_u16_801626F0.set(rdram, 0);
    race_start_flags_u8_801626F2.set(rdram, 1);
    const GlobalArray<float> bounds = race_class_s16_8015FC38.get(rdram) == tyre_wear_class
                                          ? wear_rating_bounds_f32_800AAEA0
                                          : rating_bounds_f32_800AAEA8;
    rating_upper_bound_f32_801626F8.set(rdram, bounds[0].get(rdram));
    rating_lower_bound_f32_801626FC.set(rdram, bounds[1].get(rdram));
    course_speed_factor_f32_80162700.set(rdram, course_speed_factors_f32_80091AB0[course].get(rdram));
}

// Sets a full race up on a course, with the chosen level's rating and wear scales.
GAME_FUNCTION(begin_race_setup) {
    const auto course = argument(rdram, ctx, 0);
    course_line_u32_80162754.set(rdram, course_records_u32_80091AD0[course].get(rdram));
    call(rdram, ctx, init_race_globals, course);
    const auto level = static_cast<std::uint32_t>(race_level_s16_8015FC3A.get(rdram));
    rating_scale_f32_80162704.set(rdram, level_rating_scales_f32_80091A48[level].get(rdram));
    wear_scale_f32_80162708.set(rdram, level_wear_scales_f32_80091A54[level].get(rdram));
}

// Sets a race of the simpler modes up on a course, with plain speeds; the wear scale stays.
GAME_FUNCTION(begin_race_setup_simple) {
    const auto course = argument(rdram, ctx, 0);
    course_line_u32_80162754.set(rdram, simple_course_records_u32_80091AF0[course].get(rdram));
    call(rdram, ctx, init_race_globals, course);
    rating_scale_f32_80162704.set(rdram, 1.0f);
    course_speed_factor_f32_80162700.set(rdram, 1.0f);
}

// Puts the current object on the start position of a slot, from the game mode's start tables.
GAME_FUNCTION(select_race_config) {
    const auto slot = static_cast<std::int32_t>(argument(rdram, ctx, 0));
    StartChoice choice{};
    if (!choose_start_tables(rdram, slot, choice)) {
        // The game has no start position for these modes and would place the car from an
        // undefined table; the car stays where it is.
        static bool reported = false;
        if (!reported) {
            reported = true;
            std::fprintf(stderr, "[race] no start position in game mode %d, sub-mode %d: the car stays where it is\n",
                         game_mode_s16_800E884C.get(rdram), game_sub_mode_s16_800E884E.get(rdram));
        }
        return;
    }
    // Courses 1 and 2 share an entry, as do 3 and 4, and so on.
    const std::uint32_t course = static_cast<std::uint16_t>(track_number_s16_800E8868.get(rdram));
    const std::uint32_t records = load<std::uint32_t>(rdram, choice.tables + ((course - 1) & 0xFFFE) * 2);
    const StartRecord start{rdram, records + StartRecord::size * static_cast<std::uint32_t>(choice.slot)};
    const StartPlacement object{rdram, current_object_u32_800DB5D0.get(rdram)};
    object.position().x().set(start.x().get());
    object.position().z().set(start.z().get());
    object.yaw().set(start.heading().get());
    object.roll().set(0.0f);
    object.pitch().set(0.0f);
    object.scale().set(1.0f);
}
