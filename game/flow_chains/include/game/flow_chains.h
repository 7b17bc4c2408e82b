#pragma once

// The game flow's step chains: the reset and front-end load with the boot controller-pak checks,
// the attract sequence and title screen, the menu phases and game-mode set-up, the pre-race
// screens with the race, its pause and its tear-downs, and the post-race, events, ending and full
// reset. Every step is a game function bound at its game address (the port's hooks compare the
// flow's step word with those addresses); screens and races are objects reached by theirs.

#include "game/function.h"
#include "game/globals.h"

namespace game {

// Object steps that the flow starts. Resident front end:
inline constexpr std::uint32_t attract_stage1_object_80010BBC = 0x80010BBC;
inline constexpr std::uint32_t attract_stage2_object_80010F34 = 0x80010F34;
inline constexpr std::uint32_t attract_stage3_object_8000F420 = 0x8000F420;
inline constexpr std::uint32_t title_object_80011110 = 0x80011110;
inline constexpr std::uint32_t second_prerace_screen_800112D0 = 0x800112D0;
inline constexpr std::uint32_t race_object_80012100 = 0x80012100;
inline constexpr std::uint32_t pause_menu_object_80024BD4 = 0x80024BD4;
inline constexpr std::uint32_t extra_race_object_80010614 = 0x80010614;
// The front-end overlay's screens are named by `address::` (the overlay's section list).

// The ROM blocks that the flow loads over the overlay area.
inline constexpr std::uint32_t overlay_area_801A2520 = 0x801A2520;
inline constexpr std::uint32_t front_end_overlay_rom = 0xC7920;
inline constexpr std::uint32_t front_end_overlay_size = 0x28BE0;
inline constexpr std::uint32_t race_block_rom = 0xF0500;
inline constexpr std::uint32_t race_block_size = 0x39200;

// Globals of other systems that the flow sets or reads.
inline constexpr GlobalArray<std::uint16_t> series_points_u16_8015FD08{0x8015FD08, 8};
inline constexpr GlobalU16 flow_cleared_u16_8015FD64{0x8015FD64};
inline constexpr GlobalU16 pause_mask_u16_8015FC30{0x8015FC30};
inline constexpr GlobalU16 quit_option_u16_8015FD84{0x8015FD84};
inline constexpr GlobalS16 series_outcome_source_s16_8015FC68{0x8015FC68};
inline constexpr GlobalU32 record_text_buffer_u32_80162D80{0x80162D80};
inline constexpr std::uint32_t record_texts_80162D88 = 0x80162D88;
// The four race-condition bytes 0x8015FD68..0x8015FD6B and the menu options that choose them.
inline constexpr std::uint32_t race_conditions_8015FD68 = 0x8015FD68;
inline constexpr GlobalU16 event_condition_option_u16_8015FD82{0x8015FD82};
inline constexpr GlobalU16 mode4_condition_option_u16_8015FD8A{0x8015FD8A};
inline constexpr GlobalU16 mode5_condition_option_u16_8015FD94{0x8015FD94};
// The players' option records set up for the attract race (22 bytes each, nine halfwords set).
inline constexpr std::uint32_t player_options_8015FD9A = 0x8015FD9A;
inline constexpr std::uint32_t player_options_8015FDB0 = 0x8015FDB0;

// Game data tables.
inline constexpr GlobalArray<std::uint32_t> track_rom_range_u32_800665B4{0x800665B4, 8};
inline constexpr GlobalArray<std::uint32_t> track_data_address_u32_800665D4{0x800665D4, 4};
inline constexpr std::uint32_t pak_extension_80066510 = 0x80066510;  // 4 bytes
inline constexpr std::uint32_t pak_file_name_80066500 = 0x80066500;  // 16 bytes
inline constexpr GlobalArray<std::int16_t> event_tracks_s16_800667D0{0x800667D0, 6};
inline constexpr std::uint32_t condition_pairs_800667DC = 0x800667DC;  // 9 × 2 bytes
inline constexpr GlobalArray<std::uint8_t> pair_index_u8_800667F0{0x800667F0, 32};
inline constexpr std::uint32_t condition_sets_80066810 = 0x80066810;  // 17 × 4 bytes
inline constexpr GlobalArray<std::uint8_t> set_index_u8_80066854{0x80066854, 64};
inline constexpr GlobalArray<std::int16_t> record_slot_by_track_s16_80066894{0x80066894, 16};
// Formats of the record texts, in the order of the record bits they print.
inline constexpr std::uint32_t record_formats_800AA3C0 = 0x800AA3C0;

// Codes of the pak and save requests the flow posts.
inline constexpr std::int16_t pak_mount_request = 10;
inline constexpr std::int16_t pak_find_file_request = 13;
inline constexpr std::int16_t pak_repair_request = 17;
inline constexpr std::int16_t rumble_init_request = 18;
inline constexpr std::int16_t check_save_header_request = 1;
inline constexpr std::int16_t load_records_request = 3;
inline constexpr std::int16_t save_records_request = 4;
inline constexpr std::int16_t write_save_header_request = 5;

// Pause menu choices in the high nibble of `pause_state`.
inline constexpr std::uint8_t pause_resume = 0x10;
inline constexpr std::uint8_t pause_retry = 0x20;
inline constexpr std::uint8_t pause_quit = 0x40;
inline constexpr std::uint8_t pause_restart = 0x80;

}  // namespace game

// Flow reset, front-end load and boot controller-pak checks.
GAME_FUNCTION(flow_reset_step);
GAME_FUNCTION(flow_load_front_end_step);
GAME_FUNCTION(boot_start_pak_probe);
GAME_FUNCTION(boot_wait_pak_probe);
GAME_FUNCTION(boot_request_pak_setup);
GAME_FUNCTION(boot_wait_pak_setup);
GAME_FUNCTION(boot_begin_pak_check);
GAME_FUNCTION(boot_request_pak_check);
GAME_FUNCTION(boot_wait_pak_check);
GAME_FUNCTION(boot_show_pak_problem);
GAME_FUNCTION(boot_wait_pak_problem);
GAME_FUNCTION(boot_wait_pak_retry);
GAME_FUNCTION(boot_request_rumble_check);
GAME_FUNCTION(boot_wait_rumble_check);
GAME_FUNCTION(boot_show_pak_repair);
GAME_FUNCTION(boot_wait_pak_repair);
GAME_FUNCTION(boot_request_pak_repair);
GAME_FUNCTION(boot_wait_pak_repair_done);
GAME_FUNCTION(boot_wait_repair_close);
GAME_FUNCTION(boot_show_pak_notice);
GAME_FUNCTION(boot_wait_pak_notice);
GAME_FUNCTION(boot_request_pak_file);
GAME_FUNCTION(boot_wait_pak_file);
GAME_FUNCTION(boot_show_pak_space);
GAME_FUNCTION(boot_wait_pak_space);
GAME_FUNCTION(boot_start_pak_probe_again);
GAME_FUNCTION(boot_wait_pak_probe_again);
GAME_FUNCTION(boot_done_step);

// Attract sequence and title screen.
GAME_FUNCTION(attract_setup_step);
GAME_FUNCTION(attract_start_stage1);
GAME_FUNCTION(attract_wait_stage1);
GAME_FUNCTION(attract_watch_stage1);
GAME_FUNCTION(attract_start_stage2);
GAME_FUNCTION(attract_watch_stage2);
GAME_FUNCTION(attract_start_stage3);
GAME_FUNCTION(attract_watch_stage3);
GAME_FUNCTION(flow_restart_step);
GAME_FUNCTION(attract_leave_step);
GAME_FUNCTION(attract_stop_step);
GAME_FUNCTION(title_start_step);
GAME_FUNCTION(title_wait_step);
GAME_FUNCTION(title_leave_step);
GAME_FUNCTION(title_stop_step);
GAME_FUNCTION(title_clear_step);

// Menu phases and game-mode set-up.
GAME_FUNCTION(menu_load_main_step);
GAME_FUNCTION(menu_start_main_step);
GAME_FUNCTION(menu_load_second_step);
GAME_FUNCTION(menu_start_second_step);
GAME_FUNCTION(menu_load_third_step);
GAME_FUNCTION(menu_start_third_step);
GAME_FUNCTION(menu_wait_step);
GAME_FUNCTION(mode6_screen_step);
GAME_FUNCTION(mode6_wait_step);
GAME_FUNCTION(mode_setup_step);
GAME_FUNCTION(pick_race_conditions_step);
GAME_FUNCTION(mode_setup_done_step);

// Pre-race screens, race start, race run and pause.
GAME_FUNCTION(prerace_load_step);
GAME_FUNCTION(prerace_start_screen_step);
GAME_FUNCTION(prerace_wait_screen_step);
GAME_FUNCTION(prerace_start_second_screen);
GAME_FUNCTION(prerace_wait_second_screen);
GAME_FUNCTION(prerace_save_step);
GAME_FUNCTION(prerace_wait_save_step);
GAME_FUNCTION(race_load_step);
GAME_FUNCTION(race_begin_step);
GAME_FUNCTION(race_start_object_step);
GAME_FUNCTION(race_wait_ready_step);
GAME_FUNCTION(race_run_step);
GAME_FUNCTION(open_pause_menu);
GAME_FUNCTION(race_finished_step);
GAME_FUNCTION(race_abort_step);
GAME_FUNCTION(race_abort_wait_step);
GAME_FUNCTION(race_paused_step);
GAME_FUNCTION(pause_retry_step);
GAME_FUNCTION(pause_retry_route_step);
GAME_FUNCTION(pause_restart_step);
GAME_FUNCTION(pause_restart_wait_step);
GAME_FUNCTION(pause_quit_step);
GAME_FUNCTION(pause_quit_load_step);
GAME_FUNCTION(pause_quit_screen_step);
GAME_FUNCTION(pause_quit_wait_step);
GAME_FUNCTION(pause_quit_restart_step);
GAME_FUNCTION(pause_quit_restart_wait);
GAME_FUNCTION(pause_quit_results_step);
GAME_FUNCTION(pause_quit_results_wait);
GAME_FUNCTION(pause_quit_sub3_step);
GAME_FUNCTION(pause_quit_sub3_wait);

// Post-race, events, ending and full reset.
GAME_FUNCTION(post_race_load_step);
GAME_FUNCTION(post_race_records_step);
GAME_FUNCTION(post_race_record_texts_step);
GAME_FUNCTION(post_race_wait_save_step);
GAME_FUNCTION(post_race_mode_screen_step);
GAME_FUNCTION(post_race_wait_mode_screen);
GAME_FUNCTION(events_complete_step);
GAME_FUNCTION(events_complete_save_step);
GAME_FUNCTION(events_complete_wait_save);
GAME_FUNCTION(events_complete_load_step);
GAME_FUNCTION(events_complete_screen_step);
GAME_FUNCTION(events_complete_wait_screen);
GAME_FUNCTION(extra_race_setup_step);
GAME_FUNCTION(extra_race_start_step);
GAME_FUNCTION(extra_race_wait_step);
GAME_FUNCTION(final_load_step);
GAME_FUNCTION(final_screen_step);
GAME_FUNCTION(final_wait_step);
GAME_FUNCTION(final_clear_step);
GAME_FUNCTION(flow_full_reset_step);
GAME_FUNCTION(flow_full_reset_wait);
