// The attract sequence (a race of two random cars shown in three stages) and the title screen;
// START on either of the first two pads leaves them for the menus.

#include <array>

#include "flow_chain.h"
#include "game/flow_chains.h"

using namespace game::flow_chain;

namespace {

constexpr std::int32_t title_frames = 600;
constexpr std::uint32_t model_count = 14;
constexpr std::array<std::uint16_t, 9> attract_player_options{2, 4, 0, 3, 1, 0, 2, 2, 0};

// A car model 1..14 (draws of 14 and 15 fold onto 1 and 2).
std::uint16_t draw_model(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const std::uint32_t r = draw_random(rdram, ctx) & 0xF;
    return static_cast<std::uint16_t>((r >= model_count ? r - model_count : r) + 1);
}

bool start_pressed(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    return game::call(rdram, ctx, game::address::pads_pressing_start) != 0;
}

void remove_attract_objects(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    remove(rdram, ctx, 0x1000, 0x1FFF);
    remove(rdram, ctx, 0x4000, 0x4FFF);
}

void start_stage(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t stage, std::uint32_t next) {
    game::attract_stage_done_u8_800EAB18.set(rdram, 0);
    start_object(rdram, ctx, stage, game::screen_object_id, Parent::none);
    go(rdram, next);
}

// A stage that has ended starts the next one; START in the same frame wins.
void watch_stage(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t next_stage) {
    if (game::attract_stage_done_u8_800EAB18.get(rdram) != 0) {
        go(rdram, next_stage);
    }
    if (start_pressed(rdram, ctx)) {
        go(rdram, game::address::attract_leave_step);
    }
}

// Everything of the attract race goes and the flow starts over (new cars, the same stages).
void restart_attract(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    stop_music(rdram, ctx);
    game::call(rdram, ctx, game::address::init_resource_cache);
    game::screen_result_s8_800E8835.set(rdram, 0);
    game::call(rdram, ctx, game::address::clear_extra_draw_list);
    remove_attract_objects(rdram, ctx);
    go_after(rdram, ctx, 4, game::address::flow_restart_step);
}

void fade_out_and_remove(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t next) {
    game::call(rdram, ctx, game::address::start_fade_out, 255, 255, 255, 255);
    remove_attract_objects(rdram, ctx);
    go_after(rdram, ctx, 2, next);
}

void stop_attract_sound(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t next) {
    game::sound_mute_u8_800E8837.set(rdram, 0);
    stop_music(rdram, ctx);
    game::call(rdram, ctx, game::address::init_resource_cache);
    game::call(rdram, ctx, game::address::clear_extra_draw_list);
    go_after(rdram, ctx, 2, next);
}

}  // namespace

// Loads the attract race on the first track with two different random cars, without sound effects.
GAME_FUNCTION(attract_setup_step) {
    using namespace game;
    screen_result_s8_800E8835.set(rdram, 0);
    game_mode_s16_800E884C.set(rdram, 4);
    track_number_s16_800E8868.set(rdram, 1);
    read_race_block(rdram, ctx);
    load_data_segment_into_pointer(rdram, ctx, 2);
    load_pointer_u32_800E883C.set(rdram, call(rdram, ctx, address::load_track_blocks, 0));
    load_pointer_u32_800E883C.set(rdram, read_track_data(rdram, ctx));

    const std::uint16_t first = draw_model(rdram, ctx);
    std::uint16_t second = draw_model(rdram, ctx);
    while (second == first) {
        second = draw_model(rdram, ctx);
    }
    player_model_u16_800E8850[0].set(rdram, first);
    entrant_model_u16_800E8858[0].set(rdram, first);
    player_model_u16_800E8850[1].set(rdram, second);
    entrant_model_u16_800E8858[1].set(rdram, second);

    for (const std::uint32_t record : {player_options_8015FD9A, player_options_8015FDB0}) {
        for (std::uint32_t i = 0; i < attract_player_options.size(); ++i) {
            store<std::uint16_t>(rdram, record + 2 * i, attract_player_options[i]);
        }
    }

    set_up_flow_race(rdram, ctx, 2);
    go_after(rdram, ctx, 16, address::attract_start_stage1);
}

// Starts the first attract stage.
GAME_FUNCTION(attract_start_stage1) {
    start_stage(rdram, ctx, game::attract_stage1_object_80010BBC, game::address::attract_wait_stage1);
}

// Waits for the first stage's first end signal.
GAME_FUNCTION(attract_wait_stage1) {
    (void)ctx;
    if (game::attract_stage_done_u8_800EAB18.get(rdram) != 0) {
        game::attract_stage_done_u8_800EAB18.set(rdram, 0);
        go(rdram, game::address::attract_watch_stage1);
    }
}

// Watches the first stage for its end and for START.
GAME_FUNCTION(attract_watch_stage1) { watch_stage(rdram, ctx, game::address::attract_start_stage2); }

// Starts the second attract stage.
GAME_FUNCTION(attract_start_stage2) {
    start_stage(rdram, ctx, game::attract_stage2_object_80010F34, game::address::attract_watch_stage2);
}

// Watches the second stage for its end and for START.
GAME_FUNCTION(attract_watch_stage2) { watch_stage(rdram, ctx, game::address::attract_start_stage3); }

// Starts the third attract stage.
GAME_FUNCTION(attract_start_stage3) {
    start_stage(rdram, ctx, game::attract_stage3_object_8000F420, game::address::attract_watch_stage3);
}

// START leaves (past the title once the stage has signalled); the stage's end restarts the flow.
GAME_FUNCTION(attract_watch_stage3) {
    using namespace game;
    if (start_pressed(rdram, ctx)) {
        go(rdram,
           attract_stage_done_u8_800EAB18.get(rdram) != 0 ? address::title_leave_step : address::attract_leave_step);
    } else if (screen_result_s8_800E8835.get(rdram) == -1) {
        restart_attract(rdram, ctx);
    }
}

// Starts the flow over from its reset.
GAME_FUNCTION(flow_restart_step) {
    game::call(rdram, ctx, game::address::set_current_track, 0);
    go(rdram, game::address::flow_reset_step);
}

// Fades the attract race out.
GAME_FUNCTION(attract_leave_step) { fade_out_and_remove(rdram, ctx, game::address::attract_stop_step); }

// Stops the attract race's sound before the title.
GAME_FUNCTION(attract_stop_step) { stop_attract_sound(rdram, ctx, game::address::title_start_step); }

// Fades the title screen in and gives it its time.
GAME_FUNCTION(title_start_step) {
    using namespace game;
    call(rdram, ctx, address::start_fade_in, 255, 255, 255, 255);
    start_object(rdram, ctx, title_object_80011110, screen_object_id, Parent::none);
    title_timer_s32_800EAB1C.set(rdram, title_frames);
    go(rdram, address::title_wait_step);
}

// START goes to the menus; without it the attract sequence plays again when the time is up.
GAME_FUNCTION(title_wait_step) {
    using namespace game;
    if (start_pressed(rdram, ctx)) {
        go(rdram, address::title_leave_step);
        return;
    }
    const std::int32_t left = title_timer_s32_800EAB1C.get(rdram) - 1;
    title_timer_s32_800EAB1C.set(rdram, left);
    if (left <= 0) {
        restart_attract(rdram, ctx);
    }
}

// Fades the title screen out.
GAME_FUNCTION(title_leave_step) { fade_out_and_remove(rdram, ctx, game::address::title_stop_step); }

// Stops the sound before the menus.
GAME_FUNCTION(title_stop_step) { stop_attract_sound(rdram, ctx, game::address::title_clear_step); }

// The attract race is over for good: the menus follow.
GAME_FUNCTION(title_clear_step) {
    using namespace game;
    race_active_s16_800DB244.set(rdram, 0);
    call(rdram, ctx, address::set_current_track, 0);
    go_after(rdram, ctx, 8, address::menu_load_main_step);
}
