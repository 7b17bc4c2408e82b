#pragma once

// The race presentation, its share that starts and ends a race: the race scene that resets the race
// state and creates the objects of the game mode, reveals the race, decides the finish and hands
// the covered screen back to the flow; the player car objects, one per person, each with its race
// player object; the race player set-ups with their common start step; the race players of game
// mode 1 (the rolling-start race against the field, the timed laps and the time-limit races), of
// the record runs (modes 2 and 3), of the position races (modes 4 and 5) and of the replays (modes
// 8, 9 and 10); and the race progress object of every participant car.

#include <array>
#include <cstdint>

#include "game/globals.h"
#include "game/objects.h"

namespace game {

// ---- Race state that the scene resets and the players keep

// Non-zero once a racer has finished (every racer then finishes at its next completed lap).
// A player's finish in the frame is `wide_near_band_s16_8015FC3C` (game/race.h).
inline constexpr GlobalS16 someone_finished_s16_8015FC36{0x8015FC36};
// Each racer's result word: the time in milliseconds (low 24 bits) and the laps still to run (top
// byte, signed). The final places (0-based, a halfword per racer) start at
// `series_outcome_source_s16_8015FC68` (game/flow_chains.h).
inline constexpr GlobalArray<std::uint32_t> result_words_u32_8015FC48{0x8015FC48, 8};
// The race's best lap: its lap index, the car model, its time in milliseconds (no lap yet:
// `no_best_lap`).
inline constexpr GlobalS16 best_lap_index_s16_8015FD1E{0x8015FD1E};
inline constexpr GlobalS16 best_lap_model_s16_8015FD20{0x8015FD20};
inline constexpr GlobalU32 best_lap_time_u32_8015FD24{0x8015FD24};
inline constexpr std::uint32_t no_best_lap = 0x07FFFFFF;
// Game mode 9's view relay: the players to feed come from this byte every frame.
inline constexpr GlobalU8 relay_players_next_u8_80160851{0x80160851};
// The fade state that the reveal waits on (the address of a halfword).
inline constexpr GlobalU32 awaited_fade_u32_8015FC08{0x8015FC08};
// Where the eight-car race's computer cars begin: one set-up step of 0x54 bytes each.
inline constexpr std::uint32_t computer_car_step_size = 0x54;
// The lap-time and lap-row tables of a split-screen player 2 with gauges.
inline constexpr std::uint32_t second_lap_times_8015FE78 = 0x8015FE78;
inline constexpr std::uint32_t second_lap_rows_80160650 = 0x80160650;

// Non-zero: a completed lap shows the lap-time notice instead of a notice at every split (the
// record runs).
inline constexpr GlobalS16 lap_notices_only_s16_8015FD72{0x8015FD72};
// The frames that the start wait of the recorded race took; its replay waits as many.
inline constexpr GlobalS16 recorded_start_frames_s16_8016090C{0x8016090C};
// Non-zero: the position races mark the car's state word by the player's place (`car_state`).
inline constexpr GlobalS16 position_marks_s16_8015FD8E{0x8015FD8E};
// The lap-time table of each participant of game mode 1, 32 words by participant index.
inline constexpr std::uint32_t participant_lap_times_8015FDF8 = 0x8015FDF8;
// A player's pit request (`pit_requests_s16_8015FD50`, game/race.h) gets this bit when the race
// ends while the car stands in the stop zone.
inline constexpr std::uint16_t race_ended_while_stopped = 0x8000;

// ---- Game data of the race set-up

// The scene's name; the checkpoint lists by course number (normal and reversed); the double that
// starts every rank record's distance; the finish table: byte N - 1 non-zero when a smaller x is
// ahead at the finish of course N.
inline constexpr std::uint32_t race_scene_name_800AA714 = 0x800AA714;
inline constexpr GlobalArray<std::uint32_t> checkpoint_lists_u32_8008EBB4{0x8008EBB4, 9};
inline constexpr GlobalArray<std::uint32_t> reversed_checkpoint_lists_u32_8008EBEC{0x8008EBEC, 9};
inline constexpr GlobalF64 rank_distance_start_f64_800AAB90{0x800AAB90};
inline constexpr GlobalArray<std::uint8_t> finish_winner_table_u8_8008EE20{0x8008EE20, 8};
// The text-table labels of the start texts: the rolling start's (they alternate every 32 frames)
// and the time-limit race's (every 64).
inline constexpr GlobalArray<std::uint8_t> rolling_start_labels_u8_8008EE34{0x8008EE34, 2};
inline constexpr GlobalArray<std::uint8_t> time_limit_start_labels_u8_8008EE28{0x8008EE28, 2};
// Set by the podium finish.
inline constexpr GlobalArray<std::int16_t> podium_values_s16_8008E828{0x8008E828, 3};
// The rolling start race's HUD formats: position, its two elements, leader's lap, laps to run.
inline constexpr std::uint32_t position_format_800AA93C = 0x800AA93C;
inline constexpr std::uint32_t position_element_800AA940 = 0x800AA940;
inline constexpr std::uint32_t position_frame_800AA944 = 0x800AA944;
inline constexpr std::uint32_t leader_lap_format_800AA948 = 0x800AA948;
inline constexpr std::uint32_t laps_to_run_format_800AA94C = 0x800AA94C;
// The position races' HUD formats: the position with its two texts beside it, and the lap and
// laps-to-run formats by language (mode 4, then mode 5).
inline constexpr std::uint32_t mode4_position_format_800AA954 = 0x800AA954;
inline constexpr std::uint32_t mode4_position_suffix_800AA958 = 0x800AA958;
inline constexpr std::uint32_t mode4_position_label_800AA95C = 0x800AA95C;
inline constexpr std::array<std::uint32_t, 3> mode4_lap_formats_800AA960{0x800AA960, 0x800AA970, 0x800AA980};
inline constexpr std::array<std::uint32_t, 3> mode4_laps_to_run_formats_800AA968{0x800AA968, 0x800AA978, 0x800AA988};
inline constexpr std::uint32_t mode5_position_format_800AA990 = 0x800AA990;
inline constexpr std::uint32_t mode5_position_suffix_800AA994 = 0x800AA994;
inline constexpr std::uint32_t mode5_position_label_800AA998 = 0x800AA998;
inline constexpr std::array<std::uint32_t, 3> mode5_lap_formats_800AA99C{0x800AA99C, 0x800AA9AC, 0x800AA9BC};
inline constexpr std::array<std::uint32_t, 3> mode5_laps_to_run_formats_800AA9A4{0x800AA9A4, 0x800AA9B4, 0x800AA9C4};
// The replays' lap and laps-to-run formats (mode 9, then mode 10).
inline constexpr std::uint32_t mode9_lap_format_800AA9CC = 0x800AA9CC;
inline constexpr std::uint32_t mode9_laps_to_run_format_800AA9D0 = 0x800AA9D0;
inline constexpr std::uint32_t mode10_lap_format_800AA9D8 = 0x800AA9D8;
inline constexpr std::uint32_t mode10_laps_to_run_format_800AA9DC = 0x800AA9DC;
// The name of a participant's race progress object.
inline constexpr std::uint32_t progress_name_format_800AA9E4 = 0x800AA9E4;

}  // namespace game

// Race scene set-up and race end.
GAME_FUNCTION(init_race_scene);
GAME_FUNCTION(race_scene_wait_view);
GAME_FUNCTION(race_scene_reveal);
GAME_FUNCTION(race_scene_wait_reveal);
GAME_FUNCTION(race_scene_signal_start);
GAME_FUNCTION(race_scene_watch_finish);
GAME_FUNCTION(race_scene_end);
GAME_FUNCTION(race_scene_wait_cover);
GAME_FUNCTION(race_scene_finish);

// Player car objects.
GAME_FUNCTION(init_player_car);
GAME_FUNCTION(init_split_player_car_1);
GAME_FUNCTION(init_split_player_car_2);
GAME_FUNCTION(init_player_car_plain);
GAME_FUNCTION(init_split_player_car_plain_1);
GAME_FUNCTION(init_split_player_car_plain_2);

// Race player set-ups and their start.
GAME_FUNCTION(init_race_player);
GAME_FUNCTION(init_split_race_player_1);
GAME_FUNCTION(init_split_race_player_2);
GAME_FUNCTION(init_race_player_plain);
GAME_FUNCTION(init_split_race_player_plain_1);
GAME_FUNCTION(init_split_race_player_plain_2);
GAME_FUNCTION(start_race_player);

// Game mode 1: the race with a rolling start.
GAME_FUNCTION(update_race_hud);
GAME_FUNCTION(start_free_run_player);
GAME_FUNCTION(free_run_player_step);
GAME_FUNCTION(lap_race_player_step);
GAME_FUNCTION(final_place_step);
GAME_FUNCTION(podium_finish_step);
GAME_FUNCTION(finish_chase_step);
GAME_FUNCTION(midfield_finish_step);
GAME_FUNCTION(finish_orbit_step);
GAME_FUNCTION(backfield_finish_step);
GAME_FUNCTION(finish_spiral_step);
GAME_FUNCTION(empty_step_b);
GAME_FUNCTION(stop_zone_entry_step);
GAME_FUNCTION(stop_zone_step);

// Game mode 1: the timed laps and the single lap.
GAME_FUNCTION(start_timed_laps_player);
GAME_FUNCTION(timed_laps_wait_step);
GAME_FUNCTION(timed_laps_ready_step);
GAME_FUNCTION(timed_laps_step);
GAME_FUNCTION(timed_laps_finish_step);
GAME_FUNCTION(start_single_lap_player);
GAME_FUNCTION(single_lap_wait_step);
GAME_FUNCTION(single_lap_step);

// Game mode 1: the time-limit races.
GAME_FUNCTION(single_lap_finish_step);
GAME_FUNCTION(count_laps_against_time_limit);
GAME_FUNCTION(start_time_limit_player);
GAME_FUNCTION(time_limit_wait_step);
GAME_FUNCTION(time_limit_race_step);
GAME_FUNCTION(time_limit_finish_setup_step);
GAME_FUNCTION(time_limit_finish_step);
GAME_FUNCTION(empty_step_c);
GAME_FUNCTION(restore_car_setup_record);
GAME_FUNCTION(time_limit_stop_zone_entry_step);
GAME_FUNCTION(time_limit_stop_zone_step);

// Game modes 2 and 3: the record runs.
GAME_FUNCTION(set_split_time);
GAME_FUNCTION(start_lap_record_player);
GAME_FUNCTION(lap_record_wait_step);
GAME_FUNCTION(lap_record_ready_step);
GAME_FUNCTION(lap_record_race_step);
GAME_FUNCTION(lap_record_finish_step);
GAME_FUNCTION(start_split_record_player);
GAME_FUNCTION(split_record_wait_step);
GAME_FUNCTION(split_record_ready_step);
GAME_FUNCTION(split_record_run_step);

// Game mode 8: the replay of a record run.
GAME_FUNCTION(draw_replay_rows);
GAME_FUNCTION(update_replay_view);
GAME_FUNCTION(read_replay_view_keys);
GAME_FUNCTION(start_replay_player);
GAME_FUNCTION(replay_wait_step);
GAME_FUNCTION(replay_ready_step);
GAME_FUNCTION(run_replay_laps);
GAME_FUNCTION(replay_race_step);
GAME_FUNCTION(replay_finish_step);

// Game modes 4 and 5: the position races, and the race-over step.
GAME_FUNCTION(start_mode4_player);
GAME_FUNCTION(mode4_wait_step);
GAME_FUNCTION(mode4_ready_step);
GAME_FUNCTION(draw_mode4_race_hud);
GAME_FUNCTION(mode4_race_step);
GAME_FUNCTION(race_over_step);
GAME_FUNCTION(race_over_orbit_step);
GAME_FUNCTION(race_over_view_step);
GAME_FUNCTION(mode4_stop_zone_entry_step);
GAME_FUNCTION(mode4_stop_zone_step);
GAME_FUNCTION(draw_mode5_race_hud);
GAME_FUNCTION(start_mode5_player);
GAME_FUNCTION(mode5_wait_step);
GAME_FUNCTION(mode5_ready_step);
GAME_FUNCTION(mode5_race_step);
GAME_FUNCTION(mode5_stop_zone_entry_step);
GAME_FUNCTION(mode5_stop_zone_step);

// Game modes 9 and 10: the replays of the position races.
GAME_FUNCTION(draw_mode9_hud);
GAME_FUNCTION(update_mode9_view);
GAME_FUNCTION(start_mode9_player);
GAME_FUNCTION(mode9_wait_step);
GAME_FUNCTION(mode9_ready_step);
GAME_FUNCTION(mode9_race_step);
GAME_FUNCTION(mode9_race_over_step);
GAME_FUNCTION(mode9_stop_zone_entry_step);
GAME_FUNCTION(mode9_stop_zone_step);
GAME_FUNCTION(draw_mode10_hud);
GAME_FUNCTION(update_mode10_view);
GAME_FUNCTION(start_mode10_player);
GAME_FUNCTION(mode10_wait_step);
GAME_FUNCTION(mode10_ready_step);
GAME_FUNCTION(mode10_race_step);
GAME_FUNCTION(mode10_race_over_step);
GAME_FUNCTION(mode10_stop_zone_entry_step);
GAME_FUNCTION(mode10_stop_zone_step);

// The participants' race progress.
GAME_FUNCTION(start_race_progress);
GAME_FUNCTION(race_progress_setup_step);
GAME_FUNCTION(record_position_split);
GAME_FUNCTION(race_progress_start_step);
GAME_FUNCTION(race_progress_step);
GAME_FUNCTION(finished_progress_step);
GAME_FUNCTION(mode5_wait_start);
GAME_FUNCTION(mode5_progress_step);
GAME_FUNCTION(mode5_finish_step);
GAME_FUNCTION(mode5_finish_countdown);
GAME_FUNCTION(mode5_idle);
GAME_FUNCTION(mode10_wait_start);
GAME_FUNCTION(mode10_progress_step);
GAME_FUNCTION(mode10_finish_step);
GAME_FUNCTION(mode10_finish_countdown);
GAME_FUNCTION(mode10_idle);
