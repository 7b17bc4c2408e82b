// Game mode 1's timed races: the timed laps with a standing start and the best lap kept, the single
// flying lap, and the time-limit races that end at the first lap completed once the limit is spent,
// with the stop zone's hand-over of the car on the way.

#include "finish_steps.h"

#include "game/car.h"
#include "game/input.h"
#include "game/race.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::int32_t start_camera_ticks = 30000;
constexpr std::int32_t finish_wait_ticks = 60000;
constexpr std::uint32_t no_lap_time = 0xFFFFFFFF;
constexpr std::uint32_t time_up_caption = 116;
constexpr std::uint32_t end_message_id = 0xFFF0;

// The laps' time word: the best lap in the timed laps, the lap just run in the single lap.
constexpr GlobalU32 lap_result{result_words_u32_8015FC48.address};

std::uint32_t lap_milliseconds(const RacePlayer& player, std::int32_t lap) {
    return player.lap_time(lap).get() / 10;
}

// The frame a timed race ends: the player leaves the race and the orbit finish camera takes over.
void finish_timed_race(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player,
                       const CarObject& car, std::uint32_t finish_step) {
    mark_finished(player, scene_of(car));
    set_up_orbit_finish(rdram, ctx, player, finish_wait_ticks);
    play_effect(rdram, ctx, finish_effect);
    player.set_callback(finish_step);
}

void draw_time_limit_hud(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player) {
    call(rdram, ctx, address::draw_countdown_hud, static_cast<std::int32_t>(player.laps_done().get()));
    call(rdram, ctx, address::draw_lap_time_rows, player.laps_done().get() + 1);
}

}  // namespace

// The timed laps: the best lap is unset, the start camera flies in for 30000 ticks.
GAME_FUNCTION(start_timed_laps_player) {
    const RacePlayer player = self(rdram);
    lap_result.set(rdram, no_lap_time);
    player.finish_wait().set(start_camera_ticks);
    call(rdram, ctx, address::init_intro_camera_b);
    player.set_callback(address::timed_laps_wait_step);
}

// Flies the start camera, then starts the countdown.
GAME_FUNCTION(timed_laps_wait_step) {
    const RacePlayer player = self(rdram);
    player.finish_wait().set(player.finish_wait().get() - frame_ticks);
    if (player.finish_wait().get() < 0) {
        create_child(rdram, ctx, address::init_start_countdown, lap_notice_id);
        player.set_callback(address::timed_laps_ready_step);
    }
    call(rdram, ctx, address::update_intro_camera_b);
}

// Waits for the countdown to release the racers.
GAME_FUNCTION(timed_laps_ready_step) {
    const RacePlayer player = self(rdram);
    if (pause_mask_u16_8015FC30.get(rdram) != 0) {
        end_start_camera(rdram);
        player.set_callback(address::timed_laps_step);
    }
    call(rdram, ctx, address::update_intro_camera_b);
}

// Counts the timed laps and keeps the best one; after the last, the orbit finish.
GAME_FUNCTION(timed_laps_step) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    const auto lap = static_cast<std::int32_t>(call(rdram, ctx, address::update_lap_count, 1u));
    if (lap >= 0) {
        const std::uint32_t time = lap_milliseconds(player, lap);
        if (time < lap_result.get(rdram)) {
            lap_result.set(rdram, time);
        }
        create_child(rdram, ctx, address::init_lap_time_notice, lap_notice_id);
    }
    if (laps_remain(player)) {
        call(rdram, ctx, address::draw_lap_timer_hud, player.laps_done().get() + 1);
    } else {
        finish_timed_race(rdram, ctx, player, car, address::timed_laps_finish_step);
    }
    call(rdram, ctx, address::draw_lap_time_rows, static_cast<std::int32_t>(race_rules_s16_8015FC34.get(rdram)));
    call(rdram, ctx, address::update_player_view);
}

// The timed laps are over: the orbit camera with the finish text and the lap rows.
GAME_FUNCTION(timed_laps_finish_step) {
    call(rdram, ctx, address::show_finish_text_orbit);
    call(rdram, ctx, address::draw_lap_time_rows, static_cast<std::int32_t>(race_rules_s16_8015FC34.get(rdram)));
}

// The single lap: no lap time yet, the start prompt until the flying start.
GAME_FUNCTION(start_single_lap_player) {
    const RacePlayer player = self(rdram);
    lap_result.set(rdram, no_lap_time);
    create_child(rdram, ctx, address::init_start_prompt, lap_notice_id);
    player.set_callback(address::single_lap_wait_step);
}

// Waits for the first start-line crossing.
GAME_FUNCTION(single_lap_wait_step) {
    const RacePlayer player = self(rdram);
    make_parent_current(player);
    call(rdram, ctx, address::update_lap_count, 0u);
    if (player.laps_done().get() >= 0) {
        create_child(rdram, ctx, address::init_lap_start_caption, lap_notice_id);
        player.set_callback(address::single_lap_step);
    }
    call(rdram, ctx, address::update_player_view);
}

// Times the lap, showing the lap timer; once it is done, the orbit finish.
GAME_FUNCTION(single_lap_step) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    const auto lap = static_cast<std::int32_t>(call(rdram, ctx, address::update_lap_count, 1u));
    if (lap >= 0) {
        lap_result.set(rdram, lap_milliseconds(player, lap));
        create_child(rdram, ctx, address::init_lap_time_notice, lap_notice_id);
    }
    if (player.laps_done().get() <= 0) {
        call(rdram, ctx, address::draw_lap_timer_hud, static_cast<std::uint32_t>(-1));
        StackFrame frame{ctx, 0x20};
        call(rdram, ctx, address::format_time_text, milliseconds(player.lap_timer().get()), frame.address(0x10));
        queue_text(rdram, ctx, frame.address(0x10), 32, 192, 7, 3);
    } else {
        finish_timed_race(rdram, ctx, player, car, address::single_lap_finish_step);
    }
    call(rdram, ctx, address::update_player_view);
}

// The single lap is over: the orbit camera with its finish text.
GAME_FUNCTION(single_lap_finish_step) { call(rdram, ctx, address::show_finish_text_orbit); }

// One frame of lap counting; v0 = 1 at a lap completed once the time limit is spent.
GAME_FUNCTION(count_laps_against_time_limit) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    update_view_and_section(rdram, ctx, player, car);
    const auto lap = static_cast<std::int32_t>(call(rdram, ctx, address::update_lap_count, 1u));
    if (lap < 0) {
        set_result(ctx, 0);
        return;
    }
    create_child(rdram, ctx, address::init_lap_time_notice, lap_notice_id);
    set_result(ctx, time_limit_left_s32_8015FC40.get(rdram) <= 0 ? 1 : 0);
}

// The time-limit race starts with the limit not yet spent.
GAME_FUNCTION(start_time_limit_player) {
    (void)ctx;
    const RacePlayer player = self(rdram);
    player.time_up().set(0);
    player.set_callback(address::time_limit_wait_step);
}

// Shows the alternating start message until the first start-line crossing.
GAME_FUNCTION(time_limit_wait_step) {
    const RacePlayer player = self(rdram);
    make_parent_current(player);
    call(rdram, ctx, address::update_lap_count, 0u);
    if (player.laps_done().get() < 0) {
        const auto which = static_cast<std::uint32_t>((pass_counter_s16_800DB246.get(rdram) >> 6) & 1);
        const Caption message = caption(rdram, time_limit_start_labels_u8_8008EE28[which].get(rdram));
        queue_text(rdram, ctx, message.text().get(), message.x().get(), message.y().get(), 4, 6);
    } else {
        create_child(rdram, ctx, address::init_lap_start_caption, lap_notice_id);
        player.set_callback(address::time_limit_race_step);
    }
    call(rdram, ctx, address::update_player_view);
}

// Races against the limit: the finish, the race ended by the rules, or the stop zone.
GAME_FUNCTION(time_limit_race_step) {
    const RacePlayer player = self(rdram);
    if (call(rdram, ctx, count_laps_against_time_limit) == 1) {
        hand_car_to(current_car(rdram), address::auto_drive_start_step);
        player.set_callback(address::time_limit_finish_setup_step);
    } else if (race_end_code_s16_8015FD18.get(rdram) < 0) {
        if (create_child(rdram, ctx, address::show_race_end_message, end_message_id) != 0) {
            player.set_callback(address::empty_step_c);
        }
    } else if (call(rdram, ctx, address::test_car_in_stop_zone) == 1) {
        silence_car(rdram, ctx, player);
        player.set_callback(address::time_limit_stop_zone_entry_step);
    }
    if (race_rules_s16_8015FC34.get(rdram) == level_readout_laps) {
        call(rdram, ctx, address::draw_car_level_readout, level_readout_line);
    }
    draw_time_limit_hud(rdram, ctx, player);
}

// The frame the race ends: the player leaves the race and the orbit finish camera takes over.
GAME_FUNCTION(time_limit_finish_setup_step) {
    const RacePlayer player = self(rdram);
    mark_finished(player, scene_of(make_parent_current(player)));
    set_up_orbit_finish(rdram, ctx, player, finish_wait_ticks);
    call(rdram, ctx, time_limit_finish_step);
    player.set_callback(address::time_limit_finish_step);
}

// The finished player: the time-up message, the orbit camera and the lap rows.
GAME_FUNCTION(time_limit_finish_step) {
    const RacePlayer player = self(rdram);
    const Caption message = caption(rdram, time_up_caption);
    queue_text(rdram, ctx, message.text().get(), message.x().get(), message.y().get(), 6, 3);
    call(rdram, ctx, address::update_orbit_finish_camera);
    call(rdram, ctx, address::draw_lap_time_rows, static_cast<std::int32_t>(player.laps_done().get()));
}

// Parks a player whose race the end message closes.
GAME_FUNCTION(empty_step_c) {
    (void)rdram;
    (void)ctx;
}

// Puts back the player's car set-up as it was when the car was spawned.
GAME_FUNCTION(restore_car_setup_record) {
    (void)ctx;
    for (std::uint32_t i = 0; i < 22; ++i) {
        store<std::uint8_t>(rdram, car_specifications_8015FD98 + i, load<std::uint8_t>(rdram, pit_setups_8015FDC8 + i));
    }
}

// The car has entered the stop zone.
GAME_FUNCTION(time_limit_stop_zone_entry_step) {
    enter_stop_zone(rdram, ctx, time_limit_stop_zone_step, address::time_limit_stop_zone_step);
}

// The car in the stop zone: the race may end there; when the stop drive hands the car back, the
// race goes on.
GAME_FUNCTION(time_limit_stop_zone_step) {
    const RacePlayer player = self(rdram);
    if (call(rdram, ctx, count_laps_against_time_limit) == 1) {
        current_car(rdram).set_return_callback(address::race_end_auto_drive_step);
        set_racing_bits(rdram, race_ended_in_stop_zone);
        call(rdram, ctx, restore_car_setup_record);
        player.set_callback(address::time_limit_finish_setup_step);
    } else if ((pause_mask_u16_8015FC30.get(rdram) & player_bit(player)) != 0) {
        call(rdram, ctx, restore_car_setup_record);
        player.set_callback(address::time_limit_race_step);
    }
    draw_time_limit_hud(rdram, ctx, player);
}
