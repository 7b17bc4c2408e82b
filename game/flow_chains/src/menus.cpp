// The front-end menu phases and the set-up of the chosen game mode: the event's track of mode 1
// and the race conditions of modes 1, 4 and 5.

#include "flow_chain.h"
#include "game/flow_chains.h"

using namespace game::flow_chain;

namespace {

constexpr std::uint32_t fixed_condition_set = 13;

void start_menu_entry(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t entry) {
    start_object(rdram, ctx, entry, game::screen_object_id, Parent::none);
    go(rdram, game::address::menu_wait_step);
}

// The four condition bytes of set `set`.
void copy_condition_set(std::uint8_t* rdram, std::uint32_t set) {
    for (std::uint32_t i = 0; i < 4; ++i) {
        game::store(rdram, game::race_conditions_8015FD68 + i,
                    game::load<std::uint8_t>(rdram, game::condition_sets_80066810 + 4 * set + i));
    }
}

std::uint32_t random_condition_set(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    return game::set_index_u8_80066854[draw_random(rdram, ctx) & 0x3F].get(rdram);
}

}  // namespace

// Opens the main menus with sound effects on and no fade pending.
GAME_FUNCTION(menu_load_main_step) {
    using namespace game;
    sound_mute_u8_800E8837.set(rdram, 0);
    fade_state_s16_8015FC0C.set(rdram, 0);
    front_end_load(rdram, ctx, 0);
    go_after(rdram, ctx, 2, address::menu_start_main_step);
}

// Starts the main menus.
GAME_FUNCTION(menu_start_main_step) { start_menu_entry(rdram, ctx, game::address::start_front_end_menus); }

// Opens the menus again on the way back from the pre-race menu.
GAME_FUNCTION(menu_load_second_step) {
    front_end_load(rdram, ctx, 0);
    go_after(rdram, ctx, 2, game::address::menu_start_second_step);
}

// Starts the menus at the mode's page.
GAME_FUNCTION(menu_start_second_step) { start_menu_entry(rdram, ctx, game::address::return_to_front_end_menus); }

// Opens the menus again with the model banks that are loaded.
GAME_FUNCTION(menu_load_third_step) {
    using namespace game;
    screen_result_s8_800E8835.set(rdram, 0);
    read_front_end_overlay(rdram, ctx);
    load_data_segment_into_pointer(rdram, ctx, 0);
    model_task_microcode_u16_80114538.set(rdram, 0);
    go_after(rdram, ctx, 2, address::menu_start_third_step);
}

// Starts the menus where the player left them.
GAME_FUNCTION(menu_start_third_step) { start_menu_entry(rdram, ctx, game::address::resume_front_end_menus); }

// The menus have chosen a mode (mode 6 has a screen of its own) or leave for the attract sequence.
GAME_FUNCTION(menu_wait_step) {
    using namespace game;
    const std::int8_t result = screen_result_s8_800E8835.get(rdram);
    if (result == 2) {
        remove_screens(rdram, ctx);
        go(rdram, game_mode_s16_800E884C.get(rdram) == 6 ? address::mode6_screen_step : address::mode_setup_step);
    } else if (result == -2) {
        // The reset removes every object, the menus' among them.
        go(rdram, address::flow_full_reset_step);
    }
}

// Starts the screen of mode 6.
GAME_FUNCTION(mode6_screen_step) {
    using namespace game;
    screen_result_s8_800E8835.set(rdram, 0);
    start_object(rdram, ctx, address::start_mode6_end_screen, screen_object_id, Parent::flow);
    go(rdram, address::mode6_wait_step);
}

// Back to the menus once the mode-6 screen is done.
GAME_FUNCTION(mode6_wait_step) {
    using namespace game;
    if (take_result(rdram, -7)) {
        remove_screens(rdram, ctx);
        go_after(rdram, ctx, 8, address::menu_load_third_step);
    }
}

// Mode 1 races the event's track; modes 1, 4 and 5 choose their race conditions.
GAME_FUNCTION(mode_setup_step) {
    using namespace game;
    (void)ctx;
    switch (game_mode_s16_800E884C.get(rdram)) {
        case 1: {
            const auto event = static_cast<std::uint32_t>(event_number_s16_800E886A.get(rdram) - 1);
            track_number_s16_800E8868.set(rdram, event_tracks_s16_800667D0[event].get(rdram));
            go(rdram, address::pick_race_conditions_step);
            break;
        }
        case 4:
        case 5:
            go(rdram, address::pick_race_conditions_step);
            break;
        default:
            go(rdram, address::mode_setup_done_step);
            break;
    }
}

// Chooses the race conditions from the mode's option: a fixed set, a random set or, for a new
// event of mode 1, a random pair (first and last condition byte).
GAME_FUNCTION(pick_race_conditions_step) {
    using namespace game;
    const std::int16_t mode = game_mode_s16_800E884C.get(rdram);
    if (mode == 4 || mode == 5) {
        const std::uint16_t option =
            mode == 4 ? mode4_condition_option_u16_8015FD8A.get(rdram) : mode5_condition_option_u16_8015FD94.get(rdram);
        const std::uint32_t set = option == 0   ? 0
                                  : option == 2 ? random_condition_set(rdram, ctx)
                                                : fixed_condition_set;
        copy_condition_set(rdram, set);
    } else if (mode == 1 && game_sub_mode_s16_800E884E.get(rdram) == 0) {
        if (event_condition_option_u16_8015FD82.get(rdram) == 3) {
            copy_condition_set(rdram, random_condition_set(rdram, ctx));
        } else {
            const std::uint32_t pair = pair_index_u8_800667F0[draw_random(rdram, ctx) & 0x1F].get(rdram);
            const std::uint32_t entry = condition_pairs_800667DC + 2 * pair;
            store(rdram, race_conditions_8015FD68, load<std::uint8_t>(rdram, entry));
            store(rdram, race_conditions_8015FD68 + 3, load<std::uint8_t>(rdram, entry + 1));
        }
    }
    go(rdram, address::mode_setup_done_step);
}

// The mode is set up: the pre-race screens follow.
GAME_FUNCTION(mode_setup_done_step) {
    (void)ctx;
    go(rdram, game::address::prerace_load_step);
}
