#pragma once

// The race presentation, second share of the race HUD: the course's best lap and race times with
// their record block, the race-end music fade and end message, the player option grid of the stop
// zone, the record time labels, the race map with its car markers, the place banners and caption
// lines, the course guide with its wrong-way warning, the backdrop strips behind the 3D views, and
// the dial gauge of a race player. All are sprite or text objects that step once a frame.

#include <cstdint>

#include "game/globals.h"
#include "game/objects.h"
#include "game/sprite_objects.h"

namespace game {

// ---- Best lap and race times

// The course's three best lap times and race times (milliseconds, ascending; 0 is an empty
// place), and the lap of this run in which each lap entry was set (-1: from the record block).
inline constexpr GlobalArray<std::uint32_t> best_laps_u32_8015FD30{0x8015FD30, 3};
inline constexpr GlobalArray<std::uint32_t> best_races_u32_8015FD3C{0x8015FD3C, 3};
inline constexpr GlobalArray<std::int16_t> best_lap_numbers_s16_8015FD48{0x8015FD48, 3};
// The lap just completed: its two checkpoint splits and its time; and the same of the best lap.
inline constexpr GlobalArray<std::uint32_t> completed_lap_splits_u32_80160438{0x80160438, 3};
inline constexpr GlobalArray<std::uint32_t> best_lap_splits_u32_80160444{0x80160444, 3};
// The run's split that ends the race (after the third lap).
inline constexpr std::uint32_t race_split = 8;

// Record flags (`record_flags_u16_8015FD1C`, game/flow.h): which entries are new.
namespace record_flag {
inline constexpr std::uint16_t best_lap = 0x40;
inline constexpr std::uint16_t best_race = 0x80;
}  // namespace record_flag

// The course's record block (its address is `record_text_buffer_u32_80162D80`, game/flow_chains.h),
// kept with the save data: three lap and three race entries of a name and a time word (the
// milliseconds in the low 24 bits, the car model in the top byte), and the best runs' splits.
class CourseBests : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t entry_size = 8;
    static constexpr std::uint32_t laps = 0x00;
    static constexpr std::uint32_t races = 0x30;
    std::uint32_t name(std::uint32_t table, std::uint32_t place) const { return address() + table + entry_size * place; }
    Field<std::uint32_t> name_word(std::uint32_t table, std::uint32_t place) const {
        return field<std::uint32_t>(table + entry_size * place);
    }
    Field<std::uint32_t> time(std::uint32_t table, std::uint32_t place) const {
        return field<std::uint32_t>(table + entry_size * place + 4);
    }
    // The best lap's two checkpoint splits, and the best race's splits 0 to 7.
    Field<std::uint32_t> best_lap_split(std::uint32_t checkpoint) const { return field<std::uint32_t>(0x60 + 4 * checkpoint); }
    Field<std::uint32_t> best_race_split(std::uint32_t split) const { return field<std::uint32_t>(0x68 + 4 * split); }
};

// The names of the three lap places and of the three race places (formats of the game data, four
// bytes each).
inline constexpr GlobalArray<std::uint8_t> lap_place_names_800AA8CC{0x800AA8CC, 3, 4};
inline constexpr GlobalArray<std::uint8_t> race_place_names_800AA8D8{0x800AA8D8, 3, 4};

// ---- Race end

// The text-table labels of the end message by player index: the first line, and the second line
// by the race result (-1 the first, -2 the second).
inline constexpr GlobalArray<std::uint8_t> end_message_labels_u8_8008EE2C{0x8008EE2C, 2};
inline constexpr GlobalArray<std::uint8_t> end_message_results_u8_8008EE30{0x8008EE30, 2};
// The outcome of a two-player race: 1 or 2 the winning player (the other player's number when one
// player's race is ended by the rules), 3 neither.
inline constexpr GlobalS16 race_outcome_s16_80160910{0x80160910};

// ---- Player option grid

// Its texts: the ten list entries, the five columns (the same for rows 0 to 2), the four rows'
// caption numbers.
inline constexpr GlobalArray<std::uint32_t> option_list_texts_u32_8008F1D0{0x8008F1D0, 10};
inline constexpr GlobalArray<std::uint32_t> option_column_texts_u32_8008F1F8{0x8008F1F8, 5};
inline constexpr GlobalArray<std::uint8_t> option_row_captions_u8_8008F20C{0x8008F20C, 4};

// The grid: three rows of five columns and a row that picks an entry of the list.
class OptionGrid : public GameObject {
public:
    using GameObject::GameObject;
    static constexpr std::uint16_t column_rows = 3;
    static constexpr std::uint16_t list_row = 3;
    static constexpr std::uint16_t last_column = 4;
    // Added to the list choice when it is stored (1 for a car of level 0).
    Field<std::int32_t> list_base() const { return field<std::int32_t>(0x1C); }
    Field<std::uint16_t> player() const { return field<std::uint16_t>(0x22); }
    Field<double> top() const { return field<double>(0x48); }
    Field<std::int16_t> cursor_row() const { return field<std::int16_t>(0x120); }
    // The chosen column of rows 0 to 2 and the chosen list entry (row 3).
    Field<std::int16_t> choice(std::int16_t row) const { return field<std::int16_t>(0x122 + 2 * static_cast<std::uint32_t>(row)); }
    Field<std::int16_t> car_level() const { return field<std::int16_t>(0x12A); }
    Field<std::int16_t> first_list_entry() const { return field<std::int16_t>(0x12C); }
    // 0 makes the list row unchangeable.
    Field<std::int16_t> list_last() const { return field<std::int16_t>(0x12E); }
};

// Bits of a player's setting state (`pit_requests_s16_8015FD50`, game/race.h) above the stored
// list choice; a negative state cancels the grid from outside.
namespace setting_state {
inline constexpr std::int16_t row_1_changed = 0x300;
inline constexpr std::int16_t row_2_changed = 0xC00;
inline constexpr std::int16_t confirmed = 0x4000;
}  // namespace setting_state

// ---- Record labels

// The flash of a record label: its time left, and the formatted time it shows.
class RecordLabel : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::int32_t> flash_left() const { return field<std::int32_t>(0x1C); }
    std::uint32_t time_text() const { return address() + 0x120; }
};

// ---- Race map, place banners, HUD sprite

// Non-zero: no track map (the map, its frame and the markers end at once).
inline constexpr GlobalS16 map_off_s16_8015FD74{0x8015FD74};
// Published by the map every frame for the markers: the player's place on it and its turn.
inline constexpr GlobalS16 map_reference_x_s16_80160900{0x80160900};
inline constexpr GlobalS16 map_reference_z_s16_80160902{0x80160902};
inline constexpr GlobalF32 map_rotation_f32_80160904{0x80160904};
// World units per marker pixel and per map pixel, and the turn added to the player's heading.
inline constexpr GlobalF64 marker_scale_f64_800AADC8{0x800AADC8};
inline constexpr GlobalF64 map_scale_f64_800AADD0{0x800AADD0};
inline constexpr GlobalF64 map_rotation_offset_f64_800AADD8{0x800AADD8};
inline constexpr std::uint32_t map_marker_sprite_8008F224 = 0x8008F224;
inline constexpr std::uint32_t track_map_sprite_8008F238 = 0x8008F238;
// The marker's frame by car model, the map's frame by track number, its screen place by pair of
// tracks.
inline constexpr GlobalArray<std::uint16_t> marker_frames_u16_8008F24C{0x8008F24C, 15};
inline constexpr GlobalArray<std::uint16_t> track_map_frames_u16_8008F26A{0x8008F26A, 9};
inline constexpr GlobalArray<std::int16_t> map_screen_x_s16_8008F27C{0x8008F27C, 4};
inline constexpr GlobalArray<std::int16_t> map_screen_y_s16_8008F284{0x8008F284, 4};
// The place banners 1st to 3rd (one descriptor each) and their backing.
inline constexpr GlobalArray<std::uint8_t> place_banner_sprites_8008F28C{0x8008F28C, 3, SpriteObjectDesc::size};
inline constexpr std::uint32_t banner_backing_sprite_8008F2C8 = 0x8008F2C8;
inline constexpr std::uint32_t hud_sprite_8008F74C = 0x8008F74C;
// Object names.
inline constexpr std::uint32_t car_marker_name_800AAACC = 0x800AAACC;
inline constexpr std::uint32_t map_frame_name_800AAAD8 = 0x800AAAD8;
inline constexpr std::uint32_t track_map_name_800AAAE4 = 0x800AAAE4;

// The track map keeps its screen place.
class TrackMap : public SpriteObject {
public:
    using SpriteObject::SpriteObject;
    Field<std::int16_t> screen_x() const { return field<std::int16_t>(0x120); }
    Field<std::int16_t> screen_y() const { return field<std::int16_t>(0x122); }
};

// ---- Course guide

// The sections of each track where the guide shows a sign, forward and reversed: {section,
// sign frame} entries and their counts, by track number.
inline constexpr GlobalArray<std::uint32_t> guide_lists_u32_8008F6D4{0x8008F6D4, 8};
inline constexpr GlobalArray<std::uint32_t> reverse_guide_lists_u32_8008F6F4{0x8008F6F4, 8};
inline constexpr GlobalArray<std::int16_t> guide_counts_s16_8008F716{0x8008F716, 8};
inline constexpr GlobalArray<std::int16_t> reverse_guide_counts_s16_8008F726{0x8008F726, 8};
// The direction test: the heading offset, the reversed course's offset, the wrap below 0 and its
// limit above, the largest difference that still heads along the course.
inline constexpr GlobalF64 guide_heading_offset_f64_800AADE8{0x800AADE8};
inline constexpr GlobalF64 guide_reverse_offset_f64_800AADF0{0x800AADF0};
inline constexpr GlobalF64 guide_wrap_f64_800AADF8{0x800AADF8};
inline constexpr GlobalF64 guide_wrap_limit_f64_800AAE00{0x800AAE00};
inline constexpr GlobalF64 guide_on_course_limit_f64_800AAE08{0x800AAE08};
inline constexpr std::uint32_t course_sign_sprite_8008F738 = 0x8008F738;
inline constexpr std::uint32_t course_guide_name_800AAB58 = 0x800AAB58;
inline constexpr std::uint32_t course_sign_name_800AAB64 = 0x800AAB64;
// `variant_marker_u16_800E886E` (game/loader.h) holds this for a course driven in reverse.
inline constexpr std::uint16_t course_reversed_marker = 0x1234;

// An entry of a guide list.
class GuideEntry : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 4;
    Field<std::int16_t> section() const { return field<std::int16_t>(0x00); }
    Field<std::uint16_t> sign() const { return field<std::uint16_t>(0x02); }
};

class CourseGuide : public GameObject {
public:
    using GameObject::GameObject;
    static constexpr std::uint16_t new_sign = 0x8000;
    Field<std::int32_t> beep_timer() const { return field<std::int32_t>(0x1C); }
    Field<std::uint16_t> player() const { return field<std::uint16_t>(0x22); }
    Field<double> warning_y() const { return field<double>(0x48); }
    Field<std::uint32_t> list() const { return field<std::uint32_t>(0x120); }
    GuideEntry entry(std::int16_t index) const {
        return {rdram(), list().get() + GuideEntry::size * static_cast<std::uint32_t>(index)};
    }
    Field<std::int16_t> next_entry() const { return field<std::int16_t>(0x124); }
    Field<std::int16_t> matched_entry() const { return field<std::int16_t>(0x126); }
    Field<std::int16_t> last_entry() const { return field<std::int16_t>(0x128); }
    Field<std::int16_t> seen_section() const { return field<std::int16_t>(0x12A); }
    // The matched entry's sign with `new_sign`, which the sign sprite clears.
    Field<std::uint16_t> sign_request() const { return field<std::uint16_t>(0x12C); }
};

// The sign sprite counts its blinks down; it shows on the odd counts.
class CourseSign : public SpriteObject {
public:
    using SpriteObject::SpriteObject;
    Field<std::int32_t> blink_timer() const { return field<std::int32_t>(0x1C); }
    Field<std::uint16_t> player() const { return field<std::uint16_t>(0x22); }
    Field<std::int16_t> blinks_left() const { return field<std::int16_t>(0x120); }
};

// ---- Backdrop strips

// The backdrop sprite of each pair of tracks; the players (a bit per number) whose strip is hidden;
// the factor that turns degrees / 180 into the sine's argument. The band to show is
// `flow_cleared_u16_8015FD64` (game/flow_chains.h).
inline constexpr GlobalArray<std::uint32_t> backdrop_sprites_u32_8008F760{0x8008F760, 4};
inline constexpr GlobalU16 hidden_strips_u16_80160852{0x80160852};
inline constexpr GlobalF64 backdrop_pitch_radians_f64_800AAE10{0x800AAE10};
inline constexpr std::uint32_t player_strip_name_800AAB70 = 0x800AAB70;
inline constexpr std::uint32_t scene_strip_name_800AAB7C = 0x800AAB7C;

// A backdrop strip: a window of the backdrop image that scrolls with its view.
class BackdropStrip : public SpriteObject {
public:
    using SpriteObject::SpriteObject;
    static constexpr std::uint8_t shown = 0x01;
    Field<std::uint16_t> player() const { return field<std::uint16_t>(0x22); }
    Field<double> origin() const { return field<double>(0x50); }
    Field<float> heading() const { return field<float>(0x64); }
    Field<std::uint8_t> band() const { return field<std::uint8_t>(0x83); }
    // The view's camera record's word +0x50.
    Field<std::uint32_t> camera_word() const { return field<std::uint32_t>(0x84); }
    // The bitmap record that windows the band (24 bytes).
    std::uint32_t bitmap() const { return address() + 0x90; }
    Field<float> bitmap_tail() const { return field<float>(0xA4); }
};

// ---- HUD gauge

// Descriptors of the face and needle, the indicator, the readout and its digits; the needle's
// angle factors (angle = value x first / second); the digits' x.
inline constexpr std::uint32_t gauge_sprite_8008F194 = 0x8008F194;
inline constexpr std::uint32_t gauge_indicator_sprite_8008F1A8 = 0x8008F1A8;
inline constexpr std::uint32_t gauge_readout_sprite_8008F1BC = 0x8008F1BC;
inline constexpr GlobalF64 needle_angle_factor_f64_800AAD98{0x800AAD98};
inline constexpr GlobalF64 needle_angle_divisor_f64_800AADA0{0x800AADA0};
inline constexpr GlobalArray<double> readout_digit_x_f64_800AADA8{0x800AADA8, 3};
// Object names.
inline constexpr std::uint32_t gauge_face_name_800AAA24 = 0x800AAA24;
inline constexpr std::uint32_t gauge_needle_name_800AAA2C = 0x800AAA2C;
inline constexpr std::uint32_t gauge_indicator_name_800AAA38 = 0x800AAA38;
inline constexpr std::uint32_t gauge_readout_name_800AAA44 = 0x800AAA44;
inline constexpr GlobalArray<std::uint8_t> readout_digit_names_800AAA50{0x800AAA50, 3, 12};

// A piece of the gauge: its view origin (shared by the whole gauge) and the state of its step.
class GaugePiece : public SpriteObject {
public:
    using SpriteObject::SpriteObject;
    Field<double> origin() const { return field<double>(0x50); }
    // The needle: its value and the step it took this frame.
    Field<float> needle_value() const { return field<float>(0x120); }
    Field<float> needle_step() const { return field<float>(0x124); }
    // The indicator: the value it shows.
    Field<std::uint8_t> indicator_value() const { return field<std::uint8_t>(0x120); }
    // The readout: its working value and its three digits (hundreds, tens, ones: digit 1 to 3).
    Field<std::int16_t> readout_scratch() const { return field<std::int16_t>(0x120); }
    Field<std::int16_t> readout_digit(std::uint32_t digit) const { return field<std::int16_t>(0x120 + 2 * digit); }
    // A digit: which one it shows (1 to 3) and the value it shows.
    Field<std::int16_t> digit_number() const { return field<std::int16_t>(0x120); }
    Field<std::int16_t> digit_value() const { return field<std::int16_t>(0x122); }
};

}  // namespace game

// Best lap and race times.
GAME_FUNCTION(copy_reference_splits);
GAME_FUNCTION(rank_lap_time);
GAME_FUNCTION(rank_race_time);

// Race-end music fade and end message.
GAME_FUNCTION(start_music_fade_in);
GAME_FUNCTION(fade_music_in);
GAME_FUNCTION(fade_music_out);
GAME_FUNCTION(show_race_end_message);
GAME_FUNCTION(wait_then_fade_out);
GAME_FUNCTION(finish_after_fade);

// HUD gauge.
GAME_FUNCTION(init_hud_gauge);
GAME_FUNCTION(draw_gauge_part);
GAME_FUNCTION(init_gauge_needle);
GAME_FUNCTION(update_gauge_needle);
GAME_FUNCTION(init_gauge_indicator);
GAME_FUNCTION(update_gauge_indicator);
GAME_FUNCTION(init_gauge_readout);
GAME_FUNCTION(update_gauge_readout);
GAME_FUNCTION(init_readout_digit_1);
GAME_FUNCTION(init_readout_digit_2);
GAME_FUNCTION(init_readout_digit_3);
GAME_FUNCTION(update_readout_digit);

// Player option grid.
GAME_FUNCTION(init_player_option_grid);
GAME_FUNCTION(step_player_option_grid);

// Record time labels.
GAME_FUNCTION(init_record_label_a);
GAME_FUNCTION(show_record_label_a);
GAME_FUNCTION(flash_record_label_a);
GAME_FUNCTION(init_record_label_b);
GAME_FUNCTION(show_record_label_b);
GAME_FUNCTION(flash_record_label_b);

// Race map, place banners, HUD sprite and caption lines.
GAME_FUNCTION(show_car_marker);
GAME_FUNCTION(init_car_marker);
GAME_FUNCTION(show_static_sprite);
GAME_FUNCTION(init_map_frame);
GAME_FUNCTION(init_track_map);
GAME_FUNCTION(show_track_map);
GAME_FUNCTION(fade_in_sprite);
GAME_FUNCTION(show_faded_sprite);
GAME_FUNCTION(init_banner_backing);
GAME_FUNCTION(init_place_banner_1);
GAME_FUNCTION(init_place_banner_2);
GAME_FUNCTION(init_place_banner_3);
GAME_FUNCTION(show_caption_line_126);
GAME_FUNCTION(show_caption_line_127);
GAME_FUNCTION(show_caption_line_128);
GAME_FUNCTION(init_hud_sprite);
GAME_FUNCTION(show_hud_sprite);

// Course guide and wrong-way warning.
GAME_FUNCTION(init_course_guide);
GAME_FUNCTION(run_course_guide);
GAME_FUNCTION(init_course_sign);
GAME_FUNCTION(show_course_sign);

// Backdrop strips.
GAME_FUNCTION(select_backdrop_band);
GAME_FUNCTION(compute_backdrop_pitch);
GAME_FUNCTION(run_player_strip);
GAME_FUNCTION(init_player_strip);
GAME_FUNCTION(run_scene_strip);
GAME_FUNCTION(init_scene_strip);
