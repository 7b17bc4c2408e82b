// The pre-race screens, the race load and start, the race watched for its end and for START,
// and the pause menu's choices with the tear-downs that lead to the post-race or a new start.

#include "flow_chain.h"
#include "game/flow_chains.h"

using namespace game::flow_chain;

namespace {

constexpr std::uint8_t paused_bits = 0x0C;
constexpr std::uint16_t race_group_bit = 0x0002;
constexpr std::int16_t race_ended_early = 64;

void stop_paused_groups(std::uint8_t* rdram) { game::paused_groups_u16_800E87E2.set(rdram, 0); }

// A screen with the flow as its parent, after its result was cleared.
void start_flow_screen(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t screen, std::uint32_t next) {
    game::screen_result_s8_800E8835.set(rdram, 0);
    start_object(rdram, ctx, screen, game::screen_object_id, Parent::flow);
    go(rdram, next);
}

}  // namespace

// Opens the front end for the pre-race menu; the engine voices stop.
GAME_FUNCTION(prerace_load_step) {
    front_end_load(rdram, ctx, 0);
    game::call(rdram, ctx, game::address::stop_engine_voices);
    go_after(rdram, ctx, 4, game::address::prerace_start_screen_step);
}

// Starts the pre-race menu.
GAME_FUNCTION(prerace_start_screen_step) {
    using namespace game;
    prerace_state_s16_800E8882.set(rdram, 0);
    start_object(rdram, ctx, address::start_mode_menu, screen_object_id, Parent::flow);
    go(rdram, address::prerace_wait_screen_step);
}

// Goes on to the race, or back to the menus at the mode's page or where the player left them.
GAME_FUNCTION(prerace_wait_screen_step) {
    using namespace game;
    const std::int8_t result = screen_result_s8_800E8835.get(rdram);
    if (result != -3 && result != 3 && result != 30) {
        return;
    }
    screen_result_s8_800E8835.set(rdram, 0);
    remove_screens(rdram, ctx);
    if (result == -3) {
        go_after(rdram, ctx, 8, address::prerace_start_second_screen);
    } else {
        go(rdram, result == 3 ? address::menu_load_second_step : address::menu_load_third_step);
    }
}

// Starts the second pre-race screen (the track picture).
GAME_FUNCTION(prerace_start_second_screen) {
    start_flow_screen(rdram, ctx, game::second_prerace_screen_800112D0, game::address::prerace_wait_second_screen);
}

// Goes on once the second pre-race screen is done.
GAME_FUNCTION(prerace_wait_second_screen) {
    if (take_result(rdram, -4)) {
        remove_screens(rdram, ctx);
        go(rdram, game::address::prerace_save_step);
    }
}

// Modes 2 and 3 load the track's records first.
GAME_FUNCTION(prerace_save_step) {
    using namespace game;
    const std::int16_t mode = game_mode_s16_800E884C.get(rdram);
    if (mode != 2 && mode != 3) {
        go_after(rdram, ctx, 8, address::race_load_step);
        return;
    }
    const auto track_index = static_cast<std::uint32_t>(track_number_s16_800E8868.get(rdram) - 1);
    const bool variant = variant_marker_u16_800E886E.get(rdram) == 0x1234;
    record_slot_s16_800E886C.set(
        rdram,
        static_cast<std::int16_t>(record_slot_by_track_s16_80066894[track_index].get(rdram) + (variant ? 6 : 0)));
    record_text_buffer_u32_80162D80.set(rdram, record_texts_80162D88);
    post_save_request(rdram, ctx, load_records_request);
    go(rdram, address::prerace_wait_save_step);
}

// Loads the race once the records are in.
GAME_FUNCTION(prerace_wait_save_step) {
    (void)ctx;
    if (save_request_done(rdram)) {
        go(rdram, game::address::race_load_step);
    }
}

// Loads the race block, the track and the mode's cars over the front end.
GAME_FUNCTION(race_load_step) {
    using namespace game;
    screen_result_s8_800E8835.set(rdram, 0);
    model_task_microcode_u16_80114538.set(rdram, 2);
    load_track(rdram, ctx);
    prepare_model_banks(rdram, ctx);
    load_pointer_u32_800E883C.set(rdram,
                                  call(rdram, ctx, address::load_race_banks, load_pointer_u32_800E883C.get(rdram)));
    call(rdram, ctx, address::seed_race_random, 0);
    call(rdram, ctx, address::clear_rumble_pattern, 0);
    call(rdram, ctx, address::clear_rumble_pattern, 1);
    go_after(rdram, ctx, 8, address::race_begin_step);
}

// The race is on: the front end's music stops.
GAME_FUNCTION(race_begin_step) {
    using namespace game;
    screen_result_s8_800E8835.set(rdram, 0);
    stop_music(rdram, ctx);
    race_active_s16_800DB244.set(rdram, 1);
    go(rdram, address::race_start_object_step);
}

// Starts the race object.
GAME_FUNCTION(race_start_object_step) {
    start_object(rdram, ctx, game::race_object_80012100, game::race_object_id, Parent::none);
    go(rdram, game::address::race_wait_ready_step);
}

// Waits for the race to be ready to run.
GAME_FUNCTION(race_wait_ready_step) {
    (void)ctx;
    if (take_result(rdram, 5)) {
        go(rdram, game::address::race_run_step);
    }
}

// Watches the race for its end and for START from a player allowed to pause.
GAME_FUNCTION(race_run_step) {
    using namespace game;
    if (take_result(rdram, -5)) {
        go(rdram, address::race_finished_step);
        return;
    }
    if (take_result(rdram, -50)) {
        go(rdram, address::race_abort_step);
        return;
    }
    if ((pause_state_u8_800DB24D.get(rdram) & paused_bits) == paused_bits) {
        return;
    }
    const auto pressing = static_cast<std::uint8_t>(call(rdram, ctx, address::pads_pressing_start));
    pause_state_u8_800DB24D.set(rdram, pressing);
    const auto pausing =
        static_cast<std::uint8_t>(pressing & pause_players_u8_800E8838.get(rdram) & pause_mask_u16_8015FC30.get(rdram));
    if (pausing == 0) {
        pause_state_u8_800DB24D.set(rdram, 0);
        return;
    }
    // Both at once: player 1 holds the pause.
    pause_state_u8_800DB24D.set(rdram, pausing == 3 ? 1 : pausing);
    call(rdram, ctx, open_pause_menu);
}

// Opens the pause menu (a system object, which runs while the race is held).
GAME_FUNCTION(open_pause_menu) {
    start_object(rdram, ctx, game::pause_menu_object_80024BD4, game::pause_menu_object_id, Parent::flow);
    go(rdram, game::address::race_paused_step);
}

// The race has finished: its objects go and the post-race follows.
GAME_FUNCTION(race_finished_step) {
    using namespace game;
    stop_sound(rdram, ctx);
    race_active_s16_800DB244.set(rdram, 0);
    call(rdram, ctx, address::clear_extra_draw_list);
    call(rdram, ctx, address::set_current_track, 0);
    remove(rdram, ctx, 0x1000, 0x1FFF);
    go_after(rdram, ctx, 8, address::post_race_load_step);
}

// The race was aborted: torn down and marked as ended early.
GAME_FUNCTION(race_abort_step) {
    using namespace game;
    tear_down_race(rdram, ctx);
    stop_sound(rdram, ctx);
    race_active_s16_800DB244.set(rdram, 0);
    race_end_code_s16_8015FD18.set(rdram, race_ended_early);
    go(rdram, address::race_abort_wait_step);
}

// The post-race follows the aborted race.
GAME_FUNCTION(race_abort_wait_step) {
    stop_paused_groups(rdram);
    go_after(rdram, ctx, 8, game::address::post_race_load_step);
}

// Holds the race while the pause menu is up and acts on its choice.
GAME_FUNCTION(race_paused_step) {
    using namespace game;
    pause_state_u8_800DB24D.set(rdram, static_cast<std::uint8_t>(pause_state_u8_800DB24D.get(rdram) | paused_bits));
    const std::uint8_t choice = pause_state_u8_800DB24D.get(rdram) & 0xF0;
    if (choice == 0) {
        return;
    }
    if (choice == pause_resume) {
        pause_state_u8_800DB24D.set(rdram, 0);
        go(rdram, address::race_run_step);
        return;
    }
    stop_sound(rdram, ctx);
    switch (choice) {
        case pause_retry:
            go(rdram, address::pause_retry_step);
            break;
        case pause_quit:
            go(rdram, address::pause_quit_step);
            break;
        case pause_restart:
            go(rdram, address::pause_restart_step);
            break;
        default:
            break;
    }
}

// Retry: the race goes.
GAME_FUNCTION(pause_retry_step) {
    tear_down_race(rdram, ctx);
    game::race_active_s16_800DB244.set(rdram, 0);
    go(rdram, game::address::pause_retry_route_step);
}

// Race-again modes and mode 3 with new records go through the post-race, the others to the
// pre-race menu.
GAME_FUNCTION(pause_retry_route_step) {
    using namespace game;
    stop_paused_groups(rdram);
    const std::int16_t mode = game_mode_s16_800E884C.get(rdram);
    const bool post_race = mode > 7 || (mode == 3 && record_flags_u16_8015FD1C.get(rdram) != 0);
    go_after(rdram, ctx, 16, post_race ? address::post_race_load_step : address::prerace_load_step);
}

// Restart: the race goes and is loaded again.
GAME_FUNCTION(pause_restart_step) {
    tear_down_race(rdram, ctx);
    game::race_active_s16_800DB244.set(rdram, 0);
    go(rdram, game::address::pause_restart_wait_step);
}

// Loads the same race again.
GAME_FUNCTION(pause_restart_wait_step) {
    stop_paused_groups(rdram);
    go_after(rdram, ctx, 4, game::address::race_load_step);
}

// Quit: sub-mode 1 asks first when its option says so, sub-mode 3 ends early, every other
// sub-mode goes to the results.
GAME_FUNCTION(pause_quit_step) {
    using namespace game;
    (void)ctx;
    race_active_s16_800DB244.set(rdram, 0);
    const std::int16_t sub_mode = game_sub_mode_s16_800E884E.get(rdram);
    if (sub_mode == 1 && quit_option_u16_8015FD84.get(rdram) == 2) {
        paused_groups_u16_800E87E2.set(rdram, paused_groups_u16_800E87E2.get(rdram) | race_group_bit);
        go(rdram, address::pause_quit_load_step);
    } else if (sub_mode == 3) {
        go(rdram, address::pause_quit_sub3_step);
    } else {
        // Sub-mode 1 without the question, and the sub-modes for which the quit had no way on.
        go(rdram, address::pause_quit_results_step);
    }
}

// Opens the front end for the quit screen beside the held race. The quit screen is overlay code,
// which the race block has overwritten: the overlay is read again, as every front-end phase reads
// it (without it the screen's start would end the program).
GAME_FUNCTION(pause_quit_load_step) {
    front_end_load(rdram, ctx, 0);
    game::pause_state_u8_800DB24D.set(rdram, 0);
    go_after(rdram, ctx, 4, game::address::pause_quit_screen_step);
}

// Starts the quit screen.
GAME_FUNCTION(pause_quit_screen_step) {
    game::screen_subresult_s8_800E8836.set(rdram, 0);
    start_flow_screen(rdram, ctx, game::address::start_break_menu, game::address::pause_quit_wait_step);
}

// Races again or goes to the results, as the quit screen answered.
GAME_FUNCTION(pause_quit_wait_step) {
    using namespace game;
    if (!take_result(rdram, -3)) {
        return;
    }
    remove_screens(rdram, ctx);
    if (screen_subresult_s8_800E8836.get(rdram) == -1) {
        go(rdram, address::pause_quit_restart_step);
    } else {
        go_after(rdram, ctx, 4, address::pause_quit_results_step);
    }
}

// The held race goes before it is loaded again.
GAME_FUNCTION(pause_quit_restart_step) {
    using namespace game;
    call(rdram, ctx, address::clear_extra_draw_list);
    call(rdram, ctx, address::set_current_track, 0);
    remove(rdram, ctx, 0x1000, 0x1FFF);
    go(rdram, address::pause_quit_restart_wait);
}

// Releases the race group and loads the race again.
GAME_FUNCTION(pause_quit_restart_wait) {
    using namespace game;
    paused_groups_u16_800E87E2.set(rdram,
                                   paused_groups_u16_800E87E2.get(rdram) & static_cast<std::uint16_t>(~race_group_bit));
    go_after(rdram, ctx, 8, address::race_load_step);
}

// The race goes before the results.
GAME_FUNCTION(pause_quit_results_step) {
    tear_down_race(rdram, ctx);
    go(rdram, game::address::pause_quit_results_wait);
}

// The post-race follows the quit.
GAME_FUNCTION(pause_quit_results_wait) {
    stop_paused_groups(rdram);
    go_after(rdram, ctx, 8, game::address::post_race_load_step);
}

// A sub-mode 3 race that was quit counts as ended early.
GAME_FUNCTION(pause_quit_sub3_step) {
    tear_down_race(rdram, ctx);
    game::race_end_code_s16_8015FD18.set(rdram, race_ended_early);
    go(rdram, game::address::pause_quit_sub3_wait);
}

// The post-race follows the quit sub-mode 3 race.
GAME_FUNCTION(pause_quit_sub3_wait) {
    stop_paused_groups(rdram);
    go_after(rdram, ctx, 8, game::address::post_race_load_step);
}
