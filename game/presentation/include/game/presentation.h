#pragma once

// The race presentation: what shows a race to its players. Each human player has a race player
// object (a child of the player's car object, itself a child of the race scene) whose steps count
// checkpoints and laps, keep the lap and race timers, the split times and the race position, draw
// the lap and time texts of the player's view and place the view through the race camera, the
// start cameras, the finish cameras or a trackside camera. Short-lived children of the player
// object show the notices (lap time, split, laps left), the start countdown and the captions.
// Every camera keeps the index of the view section nearest its eye, from which the track is drawn.
//
// Times count in ten-thousandths of a second (333 a frame); divided by 10 they are the
// milliseconds that the time texts show. Texts, formats and constants are game data in RDRAM.

#include <array>
#include <cstdint>

#include "game/globals.h"
#include "game/graphics.h"
#include "game/objects.h"
#include "game/race_hud.h"

namespace game {

// ---- Race state of the players

// The racing mask is `pause_mask_u16_8015FC30` (game/flow_chains.h): a player's number is its bit
// while the player races; bit 0x2000 is held while a start camera flies in. The laps to run are
// `race_rules_s16_8015FC34` (game/race.h; negative: no lap limit). Bit 0 of
// `race_start_flags_u8_801626F2` (game/race.h) is held while a start camera runs.
inline constexpr GlobalS32 time_limit_left_s32_8015FC40{0x8015FC40};
// A player's state of the player option grid, by player index (P - 1), is its pit request,
// `pit_requests_s16_8015FD50` (game/race.h).
// Game mode 4: the start handicap level; 9 gives none.
inline constexpr GlobalS16 start_handicap_s16_8015FD8C{0x8015FD8C};
inline constexpr std::int16_t no_handicap = 9;
// Frames each player's start countdown ran, by player number (1 or 2).
inline constexpr GlobalArray<std::uint16_t> countdown_frames_u16_80160906{0x80160906, 3};
// The sections just after and just before the start line for a forward crossing.
inline constexpr GlobalU16 line_section_after_u16_80160912{0x80160912};
inline constexpr GlobalU16 line_section_before_u16_80160914{0x80160914};
// The course's two checkpoints: a halfword section each.
inline constexpr GlobalU32 checkpoint_list_u32_80160918{0x80160918};
// Per player (two bytes from 2 (P - 1)): the low byte of the start-line crossing count at which
// each checkpoint was passed last; 0xFF none yet.
inline constexpr GlobalArray<std::uint8_t> checkpoint_crossings_u8_80160920{0x80160920, 16};
// Split times in milliseconds, split i = 3 x lap + (0 or 1 for the checkpoints, 2 for the line):
// the run's and the reference. The split feed reads the top byte as a tag.
inline constexpr std::uint32_t split_count = 72;
inline constexpr GlobalArray<std::uint32_t> split_times_u32_801601F8{0x801601F8, split_count};
inline constexpr GlobalArray<std::uint32_t> reference_splits_u32_80160318{0x80160318, split_count};
// The racers' rank records; how many there are is `participant_count_u8_801608D8` (game/race.h).
inline constexpr std::uint32_t rank_records_80160858 = 0x80160858;
// The viewport record of a player without a viewport number (`menu_preview_second_u32_8011A618`,
// game/graphics.h, is its first word).
inline constexpr std::uint32_t default_viewport_8011A618 = 0x8011A618;

// Captions: caption n of language l is the entry 3n + l of the text table.
inline constexpr std::uint32_t caption_table_80093850 = 0x80093850;

// A race timer stops at 59:59.999.
inline constexpr std::int32_t longest_race_time = 35999990;
// Time a race timer gains each frame.
inline constexpr std::int32_t frame_ticks = 333;

// ---- Records

// An entry of the text table: the text and where it is shown.
class Caption : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 8;
    Field<std::uint32_t> text() const { return field<std::uint32_t>(0x00); }
    Field<std::int16_t> x() const { return field<std::int16_t>(0x04); }
    Field<std::int16_t> y() const { return field<std::int16_t>(0x06); }
};

// A camera record as the race cameras keep it (a `ViewCamera` with the race's fields).
class RaceCamera : public ViewCamera {
public:
    using ViewCamera::ViewCamera;
    // The race camera's mode 0..4 (in the halfword that the view takes as its mask).
    Field<std::int16_t> mode() const { return field<std::int16_t>(0x00); }
    Field<double> eye_x() const { return field<double>(0x08); }
    Field<double> eye_z() const { return field<double>(0x18); }
    // The view section nearest the eye, and the car's section (a trackside camera's view parameter).
    Field<std::int16_t> view_section() const { return field<std::int16_t>(0x54); }
    Field<std::uint16_t> car_section() const { return field<std::uint16_t>(0x56); }
};

// An object that owns a view: its camera record, and the view section whose track resources it
// holds. Its float fields +0x64 and +0x5C (`GameObject::yaw`, `pitch`) carry the view's heading
// and elevation values to the car.
class ViewOwner : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::uint32_t> camera_address() const { return field<std::uint32_t>(0x120); }
    RaceCamera camera() const { return {rdram(), camera_address().get()}; }
    Field<std::int16_t> held_view_section() const { return field<std::int16_t>(0x15C); }
    Field<float> view_heading() const { return yaw(); }
    Field<float> view_elevation() const { return pitch(); }
};

// A race player object.
class RacePlayer : public ViewOwner {
public:
    using ViewOwner::ViewOwner;
    static constexpr std::uint32_t lap_table_entries = 32;
    static constexpr std::uint32_t lap_row_size = 16;

    // 1 or 2; the index P - 1 selects the per-player tables.
    Field<std::uint16_t> player() const { return field<std::uint16_t>(0x22); }
    // The finish sequences count their wait down in the wait word.
    Field<std::int32_t> finish_wait() const { return field<std::int32_t>(0x1C); }
    // The 2D layer of the view's HUD: 0 for one view, 0x1000 and 0x2000 for the split screen's.
    Field<std::uint16_t> layer() const { return field<std::uint16_t>(0x80); }
    // 1.0 for a full-screen view; the left edge and the HUD base line of the view.
    Field<float> view_scale() const { return field<float>(0x124); }
    Field<float> view_left() const { return field<float>(0x128); }
    Field<float> hud_base() const { return field<float>(0x12C); }
    bool full_screen() const { return view_scale().get() == 1.0f; }
    Field<std::int32_t> lap_timer() const { return field<std::int32_t>(0x130); }
    Field<std::int32_t> race_timer() const { return field<std::int32_t>(0x134); }
    std::uint32_t text_buffer() const { return address() + 0x138; }
    // The lap-time table (a word per lap) and the lap-row table (16-byte texts), 32 entries each.
    Field<std::uint32_t> lap_times() const { return field<std::uint32_t>(0x148); }
    Field<std::uint32_t> lap_rows() const { return field<std::uint32_t>(0x14C); }
    Field<std::uint32_t> lap_time(std::int32_t lap) const {
        return {rdram(), lap_times().get() + 4 * (static_cast<std::uint32_t>(lap) % lap_table_entries)};
    }
    std::uint32_t lap_row(std::int32_t lap) const {
        return lap_rows().get() + lap_row_size * (static_cast<std::uint32_t>(lap) % lap_table_entries);
    }
    // Negative before the start.
    Field<std::int16_t> laps_done() const { return field<std::int16_t>(0x150); }
    // The start-line crossing count that completes the next lap, and the count itself (up when
    // crossing forwards, down when crossing backwards).
    Field<std::int16_t> lap_crossing() const { return field<std::int16_t>(0x152); }
    Field<std::int16_t> line_crossings() const { return field<std::int16_t>(0x154); }
    Field<std::int16_t> last_split() const { return field<std::int16_t>(0x156); }
    // The car's section when the laps were counted last.
    Field<std::int16_t> last_section() const { return field<std::int16_t>(0x158); }
    Field<std::int16_t> race_position() const { return field<std::int16_t>(0x162); }  // 1 = leading
    // The circling cameras: angle around the car (degrees, 0 behind), height, distance, timer
    // and the start camera's state (negative once it is done).
    Field<float> camera_angle() const { return field<float>(0x164); }
    Field<float> camera_height() const { return field<float>(0x168); }
    Field<std::int16_t> camera_distance() const { return field<std::int16_t>(0x16C); }
    Field<std::int16_t> camera_timer() const { return field<std::int16_t>(0x16E); }
    Field<std::int16_t> start_camera_state() const { return field<std::int16_t>(0x170); }
    Field<std::uint8_t> time_up() const { return field<std::uint8_t>(0x172); }
};

// The race scene object, the parent of the player cars.
class RaceScene : public GameObject {
public:
    using GameObject::GameObject;
    // A bit per player (its number) whose finish sequence has ended.
    Field<std::uint8_t> finish_shown() const { return field<std::uint8_t>(0x122); }
};

// A racer's rank record.
class RankRecord : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 16;
    static RankRecord of(std::uint8_t* rdram, std::uint32_t racer) {
        return {rdram, rank_records_80160858 + size * racer};
    }
    // Crossing count (at most 31) above the section.
    Field<std::int16_t> key() const { return field<std::int16_t>(0x00); }
    // Squared distance to the next section point.
    Field<double> distance() const { return field<double>(0x08); }
};

// A trackside camera range of the course (20 bytes; the table has no end marker).
class CameraRange : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 20;
    // The camera point, halved, and its height.
    Field<float> half_x() const { return field<float>(0x00); }
    Field<float> half_z() const { return field<float>(0x04); }
    Field<float> height() const { return field<float>(0x08); }
    // 0 fixed point, 1..32767 point toward the car, negative: camera definition ~rule.
    Field<std::int16_t> rule() const { return field<std::int16_t>(0x0C); }
    Field<std::uint16_t> view_parameter() const { return field<std::uint16_t>(0x0E); }
    Field<std::uint16_t> first_section() const { return field<std::uint16_t>(0x10); }
    Field<std::uint16_t> last_section() const { return field<std::uint16_t>(0x12); }
};

// A trackside camera definition (16 bytes): a fixed aim (kind 1), a rail (kind 2) or an arc
// about the camera point (kind 3).
class CameraDefinition : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 16;
    static constexpr std::int16_t fixed_aim = 1;
    static constexpr std::int16_t rail = 2;
    static constexpr std::int16_t arc = 3;
    // Kinds 1 and 2: the aim point or the rail's far end, halved.
    Field<float> half_x() const { return field<float>(0x00); }
    Field<float> half_z() const { return field<float>(0x04); }
    // Kind 3: the arc's radius and the angle added to the car's bearing.
    Field<float> radius() const { return field<float>(0x00); }
    Field<float> bearing_offset() const { return field<float>(0x04); }
    // Absolute for kind 1, above the car for kinds 2 and 3.
    Field<std::int16_t> aim_height() const { return field<std::int16_t>(0x08); }
    Field<std::int16_t> kind() const { return field<std::int16_t>(0x0A); }
    Field<std::int16_t> rail_lead() const { return field<std::int16_t>(0x0C); }
    Field<std::int16_t> arc_start() const { return field<std::int16_t>(0x0C); }
    Field<std::int16_t> arc_span() const { return field<std::int16_t>(0x0E); }  // its sign: the direction
};

// A notice of the player's view: its frame counter, its texts and palette, its place.
class RaceNotice : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::int32_t> counter() const { return field<std::int32_t>(0x1C); }
    std::uint32_t text() const { return address() + 0x120; }
    std::uint32_t second_text() const { return address() + 0x130; }
    std::uint32_t time_text() const { return address() + 0x140; }
    Field<std::int16_t> palette() const { return field<std::int16_t>(0x160); }
};

// One row of the split feed: the next split index it reads, its display timer and its texts.
class SplitFeedRow : public RecordView {
public:
    using RecordView::RecordView;
    Field<std::int16_t> index() const { return field<std::int16_t>(0x00); }
    Field<std::int32_t> timer() const { return field<std::int32_t>(0x04); }
    std::uint32_t time_text() const { return address() + 0x08; }
    std::uint32_t label() const { return address() + 0x18; }
};

// The split feed: a row for the run's splits and one for the reference splits.
class SplitFeed : public GameObject {
public:
    using GameObject::GameObject;
    SplitFeedRow run_row() const { return record<SplitFeedRow>(0x120); }
    SplitFeedRow reference_row() const { return record<SplitFeedRow>(0x140); }
};

// The start countdown, a sprite object: its offset slides toward 0 at its speed, then it counts.
class StartCountdown : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::int32_t> wait_ticks() const { return field<std::int32_t>(0x1C); }
    Field<std::uint16_t> player() const { return field<std::uint16_t>(0x22); }
    Field<double> offset() const { return field<double>(0x48); }
    Field<double> origin() const { return field<double>(0x50); }
    Field<float> scale() const { return field<float>(0x58); }
    Field<float> speed() const { return field<float>(0x6C); }
    Field<std::uint16_t> sprite_frame() const { return field<std::uint16_t>(0x76); }
    Field<std::uint16_t> layer() const { return field<std::uint16_t>(0x80); }
    Field<std::uint8_t> animation_control() const { return field<std::uint8_t>(0x118); }
    Field<std::int16_t> number_shown() const { return field<std::int16_t>(0x120); }
    Field<std::int16_t> frame_count() const { return field<std::int16_t>(0x122); }
};

// The start delay: it releases its player after as many frames as the player's countdown ran.
class StartDelay : public GameObject {
public:
    using GameObject::GameObject;
    Field<std::int32_t> frames_left() const { return field<std::int32_t>(0x1C); }
    Field<std::uint16_t> player() const { return field<std::uint16_t>(0x22); }
};

// Hands `object` to `step` as the object runner does on the next frame; the step can hand it
// back through the return step.
GAME_HELPER void hand_object_to_step(const GameObject& object, std::uint32_t step) {
    object.set_return_callback(object.callback());
    object.set_pending_callback(step);
    object.set_flags(static_cast<std::uint16_t>(object.flags() | 0x8000));
}

// ---- Game data

// Texts of the lap rows by language: the lap labels, the total label, a completed lap and the
// total of the race; while a lap runs, the lap label of the timer HUD, a lap under a time limit
// and the car level's value.
inline constexpr std::array<std::uint32_t, 3> lap_row_labels_800AA770{0x800AA770, 0x800AA784, 0x800AA798};
inline constexpr std::array<std::uint32_t, 3> total_row_labels_800AA7AC{0x800AA7AC, 0x800AA7BC, 0x800AA7CC};
inline constexpr std::array<std::uint32_t, 3> completed_lap_rows_800AA830{0x800AA830, 0x800AA83C, 0x800AA848};
inline constexpr std::array<std::uint32_t, 3> race_total_rows_800AA854{0x800AA854, 0x800AA85C, 0x800AA864};
inline constexpr std::array<std::uint32_t, 3> running_lap_rows_800AA86C{0x800AA86C, 0x800AA878, 0x800AA884};
inline constexpr std::array<std::uint32_t, 3> lap_labels_800AA890{0x800AA890, 0x800AA898, 0x800AA8A0};
inline constexpr std::array<std::uint32_t, 3> time_limit_lap_rows_800AA8A8{0x800AA8A8, 0x800AA8B4, 0x800AA8C0};
inline constexpr std::array<std::uint32_t, 3> level_values_800AA8E4{0x800AA8E4, 0x800AA8F8, 0x800AA908};
inline constexpr std::uint32_t level_caption = 113;
// The finish texts of the orbit, chase and spiral cameras.
inline constexpr std::uint32_t orbit_finish_text_800AA918 = 0x800AA918;
inline constexpr std::uint32_t chase_finish_text_800AA924 = 0x800AA924;
inline constexpr std::uint32_t spiral_finish_text_800AA930 = 0x800AA930;

// Time texts: minutes, seconds and thousandths, and the text of a zero time.
inline constexpr std::uint32_t time_format_800AAAB0 = 0x800AAAB0;
inline constexpr std::uint32_t zero_time_text_800AAAC0 = 0x800AAAC0;
inline constexpr GlobalF64 minute_milliseconds_f64_800AADC0{0x800AADC0};

// The notices: an equal split, a split with its sign, the split in the two halves of game mode
// 4, the banner's name, laps left and the final lap, and the split feed's texts.
inline constexpr std::uint32_t split_equal_text_800AAAE8 = 0x800AAAE8;
inline constexpr std::uint32_t signed_split_format_800AAAF4 = 0x800AAAF4;
inline constexpr std::uint32_t upper_half_split_format_800AAAFC = 0x800AAAFC;
inline constexpr std::uint32_t lower_half_split_format_800AAB00 = 0x800AAB00;
inline constexpr std::uint32_t laps_left_banner_name_800AAB04 = 0x800AAB04;
inline constexpr std::uint32_t laps_left_format_800AAB14 = 0x800AAB14;
inline constexpr std::uint32_t final_lap_format_800AAB24 = 0x800AAB24;
inline constexpr std::uint32_t feed_empty_time_800AAB30 = 0x800AAB30;
inline constexpr std::uint32_t feed_label_format_800AAB3C = 0x800AAB3C;
inline constexpr std::uint32_t feed_reference_empty_time_800AAB44 = 0x800AAB44;
inline constexpr std::uint32_t feed_reference_label_format_800AAB50 = 0x800AAB50;

// The start countdown: its sprite, the handicap delays (ticks, by how far the level lies from 9),
// the frames of the numbers one to three, and the speed at which it leaves a split view.
inline constexpr std::uint32_t countdown_sprite_8008F2E0 = 0x8008F2E0;
inline constexpr GlobalArray<std::int32_t> handicap_delays_s32_8008F2F4{0x8008F2F4, 9};
inline constexpr GlobalArray<std::uint16_t> countdown_number_frames_u16_8008F318{0x8008F318, 3};
inline constexpr GlobalF32 countdown_split_leave_speed_f32_800AADE0{0x800AADE0};
// The two captions that the start prompt and the lap start caption alternate between.
inline constexpr GlobalArray<std::uint8_t> start_prompt_captions_u8_8008F2DC{0x8008F2DC, 2};
inline constexpr GlobalArray<std::uint8_t> lap_start_captions_u8_8008F320{0x8008F320, 2};
inline constexpr std::uint32_t start_caption = 133;

// The player view's offsets of the heading and elevation values.
inline constexpr GlobalF64 view_heading_offset_f64_800AABE8{0x800AABE8};
inline constexpr GlobalF64 car_view_heading_offset_f64_800AABF0{0x800AABF0};
inline constexpr GlobalF64 car_view_elevation_base_f64_800AABF8{0x800AABF8};
// The circling finish cameras (orbit and spiral): the angle wrap, the factor that turns
// angle / 180 into radians and the offset of the view's heading value.
inline constexpr GlobalF64 orbit_angle_wrap_f64_800AAC00{0x800AAC00};
inline constexpr GlobalF64 orbit_radians_f64_800AAC08{0x800AAC08};
inline constexpr GlobalF64 orbit_heading_offset_f64_800AAC10{0x800AAC10};
inline constexpr GlobalF64 spiral_angle_wrap_f64_800AAC18{0x800AAC18};
inline constexpr GlobalF64 spiral_radians_f64_800AAC20{0x800AAC20};
inline constexpr GlobalF64 spiral_heading_offset_f64_800AAC28{0x800AAC28};
// Start camera A: its first height, the height lost each frame of the descent, the swing behind
// the car (divisor and radian factor of its sine, the height lost each frame, the angle that ends
// it) and the circle (angle wrap, radian factor, eye height, heading offset).
inline constexpr GlobalF32 start_camera_a_height_f32_800AAC30{0x800AAC30};
inline constexpr GlobalF64 start_camera_a_descent_f64_800AAC38{0x800AAC38};
inline constexpr GlobalF64 start_camera_a_swing_divisor_f64_800AAC40{0x800AAC40};
inline constexpr GlobalF64 start_camera_a_swing_radians_f64_800AAC48{0x800AAC48};
inline constexpr GlobalF64 start_camera_a_swing_descent_f64_800AAC50{0x800AAC50};
inline constexpr GlobalF64 start_camera_a_swing_end_f64_800AAC58{0x800AAC58};
inline constexpr GlobalF64 start_camera_a_angle_wrap_f64_800AAC60{0x800AAC60};
inline constexpr GlobalF64 start_camera_a_radians_f64_800AAC68{0x800AAC68};
inline constexpr GlobalF64 start_camera_a_eye_height_f64_800AAC70{0x800AAC70};
inline constexpr GlobalF64 start_camera_a_heading_offset_f64_800AAC78{0x800AAC78};
// Start camera B likewise, with a fast swing (state 2), a slow one (state 3), and the angle from
// which player 2's mirrored angle is taken.
inline constexpr GlobalF32 start_camera_b_height_f32_800AAC80{0x800AAC80};
inline constexpr GlobalF64 start_camera_b_descent_f64_800AAC88{0x800AAC88};
inline constexpr GlobalF64 start_camera_b_swing_divisor_f64_800AAC90{0x800AAC90};
inline constexpr GlobalF64 start_camera_b_swing_radians_f64_800AAC98{0x800AAC98};
inline constexpr GlobalF64 start_camera_b_swing_descent_f64_800AACA0{0x800AACA0};
inline constexpr GlobalF64 start_camera_b_swing_end_f64_800AACA8{0x800AACA8};
inline constexpr GlobalF64 start_camera_b_slow_swing_divisor_f64_800AACB0{0x800AACB0};
inline constexpr GlobalF64 start_camera_b_slow_swing_radians_f64_800AACB8{0x800AACB8};
inline constexpr GlobalF64 start_camera_b_slow_swing_descent_f64_800AACC0{0x800AACC0};
inline constexpr GlobalF64 start_camera_b_slow_swing_end_f64_800AACC8{0x800AACC8};
inline constexpr GlobalF64 start_camera_b_mirror_f64_800AACD0{0x800AACD0};
inline constexpr GlobalF64 start_camera_b_angle_wrap_f64_800AACD8{0x800AACD8};
inline constexpr GlobalF64 start_camera_b_radians_f64_800AACE0{0x800AACE0};
inline constexpr GlobalF64 start_camera_b_eye_height_f64_800AACE8{0x800AACE8};
inline constexpr GlobalF64 start_camera_b_heading_offset_f64_800AACF0{0x800AACF0};

// The trackside camera: degrees / 180 times these are radians (the rail's lead, the arc's ends
// and its eye), and the offsets of the view's heading and elevation values.
inline constexpr GlobalF64 rail_radians_f64_800AACF8{0x800AACF8};
inline constexpr GlobalF64 arc_start_radians_f64_800AAD00{0x800AAD00};
inline constexpr GlobalF64 arc_end_radians_f64_800AAD08{0x800AAD08};
inline constexpr GlobalF64 arc_eye_sine_radians_f64_800AAD10{0x800AAD10};
inline constexpr GlobalF64 arc_eye_cosine_radians_f64_800AAD18{0x800AAD18};
inline constexpr GlobalF64 trackside_heading_offset_f64_800AAD20{0x800AAD20};
inline constexpr GlobalF64 trackside_elevation_base_f64_800AAD28{0x800AAD28};

}  // namespace game

// Lap rows.
GAME_FUNCTION(init_lap_rows);
GAME_FUNCTION(complete_player_lap);

// Race progress and lap timing.
GAME_FUNCTION(test_lap_checkpoint);
GAME_FUNCTION(update_lap_count);
GAME_FUNCTION(advance_race_timers);
GAME_FUNCTION(draw_lap_timer_hud);
GAME_FUNCTION(draw_countdown_hud);
GAME_FUNCTION(draw_lap_time_rows);
GAME_FUNCTION(draw_car_level_readout);
GAME_FUNCTION(record_split_time);
GAME_FUNCTION(update_checkpoints_and_laps);
GAME_FUNCTION(update_race_position);
GAME_FUNCTION(test_car_in_stop_zone);
GAME_FUNCTION(compare_split_time);

// Player view and race cameras.
GAME_FUNCTION(get_player_viewport);
GAME_FUNCTION(update_player_view);
GAME_FUNCTION(select_finish_camera);
GAME_FUNCTION(update_orbit_finish_camera);
GAME_FUNCTION(show_finish_text_orbit);
GAME_FUNCTION(show_finish_text_chase);
GAME_FUNCTION(show_finish_text_spin);
GAME_FUNCTION(init_intro_camera_a);
GAME_FUNCTION(update_intro_camera_a);
GAME_FUNCTION(init_intro_camera_b);
GAME_FUNCTION(update_intro_camera_b);

// Trackside camera.
GAME_FUNCTION(place_trackside_camera);
GAME_FUNCTION(update_trackside_view);

// View section tracking.
GAME_FUNCTION(locate_view_section);
GAME_FUNCTION(follow_view_section);
GAME_FUNCTION(locate_view_record_section);
GAME_FUNCTION(follow_view_record_section);

// Time texts.
GAME_FUNCTION(format_minutes_seconds_thousandths);
GAME_FUNCTION(format_time_text);

// Lap and split notices.
GAME_FUNCTION(init_lap_time_notice);
GAME_FUNCTION(show_lap_time_notice);
GAME_FUNCTION(init_split_notice);
GAME_FUNCTION(show_split_notice);
GAME_FUNCTION(show_split_notice_shared);
GAME_FUNCTION(init_laps_left_banner);
GAME_FUNCTION(show_laps_left_banner);
GAME_FUNCTION(init_split_feed);
GAME_FUNCTION(show_split_feed);

// Start countdown, start captions and start delay.
GAME_FUNCTION(init_start_prompt);
GAME_FUNCTION(show_start_prompt);
GAME_FUNCTION(init_start_countdown);
GAME_FUNCTION(slide_start_countdown);
GAME_FUNCTION(run_start_countdown);
GAME_FUNCTION(hold_start_picture);
GAME_FUNCTION(leave_start_picture);
GAME_FUNCTION(init_lap_start_caption);
GAME_FUNCTION(show_lap_start_caption);
GAME_FUNCTION(init_start_delay);
GAME_FUNCTION(run_start_delay);
GAME_FUNCTION(init_start_caption);
GAME_FUNCTION(show_start_caption);
