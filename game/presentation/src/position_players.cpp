// The position races of game modes 4 and 5, lap races against other cars whose HUD shows the
// player's place, lap and lap time: mode 4 on the player's HUD base line, counting its start wait
// at 333 a frame, keeping a finished player in its race step until the scene declares the race
// over; mode 5 at fixed places, counting its start wait by the real frame time, handing a finished
// car to the finish drive. Both end in the race-over step, which the replays of modes 9 and 10
// share: one of three caption lines by the scene's result byte.

#include "finish_steps.h"

#include "game/race.h"
#include "game/sound.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::int32_t start_wait_ticks = 30000;
constexpr std::int32_t race_over_wait_ticks = 30000;
constexpr std::int32_t race_over_view_frames = 120;
constexpr std::uint32_t end_message_id = 0xFFF0;
constexpr std::uint8_t dead_heat_bit = 0x40;
constexpr std::int32_t laps_to_run_x[] = {64, 70, 76};

// Where a position HUD puts its texts: the place with the two texts beside it, the lap texts
// (the laps to run at the language's x) and the lap time.
struct PositionHud {
    std::uint32_t position_format;
    std::uint32_t suffix;
    std::uint32_t label;
    std::array<std::uint32_t, 3> lap_formats;
    std::array<std::uint32_t, 3> laps_to_run_formats;
    std::int32_t position_x, position_y, suffix_x, label_x, label_y;
    std::int32_t laps_y, time_x, time_y;
    std::uint32_t time_font, time_palette;
};

// The place, the lap texts and the lap time; every y adds `base`.
void draw_position_hud(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player,
                       const PositionHud& hud, double base, bool mark_car) {
    const CarObject car = current_car(rdram);
    call(rdram, ctx, address::update_race_position, player_index(player),
         static_cast<std::uint32_t>(car.track_position().get()));
    const bool first = player.race_position().get() == 1;
    if (first) {
        leader_laps_s16_8016090E.set(rdram, player.laps_done().get());
    }
    StackFrame frame{ctx, 0x30};
    const std::uint32_t text = frame.address(0x10);
    const auto y = [base](std::int32_t offset) { return rounded(base + offset); };
    print(rdram, ctx, text, hud.position_format, static_cast<std::int32_t>(player.race_position().get()));
    queue_text(rdram, ctx, text, hud.position_x, y(hud.position_y), 3, first ? 8 : 9);
    if (mark_car && position_marks_s16_8015FD8E.get(rdram) != 0) {
        const std::uint32_t state = car.state().get();
        car.state().set(first ? state & ~car_state::scaled_distance : state | car_state::scaled_distance);
    }
    queue_2d_element(rdram, ctx, hud.suffix, hud.suffix_x, y(hud.position_y), 3, 9);
    queue_2d_element(rdram, ctx, hud.label, hud.label_x, y(hud.label_y), 0, 0);
    call(rdram, ctx, address::advance_race_timers, -1);
    const std::uint16_t language = language_u16_80093790.get(rdram);
    if (language < std::size(laps_to_run_x)) {
        print(rdram, ctx, text, hud.lap_formats[language], std::max<std::int32_t>(player.laps_done().get(), 0) + 1);
        queue_text(rdram, ctx, text, 24, y(hud.laps_y), 0, 3);
        print(rdram, ctx, text, hud.laps_to_run_formats[language],
              static_cast<std::int32_t>(race_rules_s16_8015FC34.get(rdram)));
        queue_text(rdram, ctx, text, laps_to_run_x[language], y(hud.laps_y), 0, 6);
    }
    call(rdram, ctx, address::format_time_text, milliseconds(player.lap_timer().get()), text);
    queue_text(rdram, ctx, text, hud.time_x, y(hud.time_y), hud.time_font, hud.time_palette);
}

constexpr PositionHud mode4_hud{mode4_position_format_800AA954,
                                mode4_position_suffix_800AA958,
                                mode4_position_label_800AA95C,
                                mode4_lap_formats_800AA960,
                                mode4_laps_to_run_formats_800AA968,
                                272, 18, 280, 258, 24, 96, 32, 104, 0, 0};
constexpr PositionHud mode5_hud{mode5_position_format_800AA990,
                                mode5_position_suffix_800AA994,
                                mode5_position_label_800AA998,
                                mode5_lap_formats_800AA99C,
                                mode5_laps_to_run_formats_800AA9A4,
                                248, 32, 256, 242, 24, 24, 24, 32, 7, 3};

// The race ended while the car stood in the stop zone: the player's pit request keeps it.
void note_race_ended_while_stopped(const RacePlayer& player) {
    const Global<std::int16_t> request = pit_requests_s16_8015FD50[player_index(player)];
    request.set(player.rdram(), static_cast<std::int16_t>(request.get(player.rdram()) | race_ended_while_stopped));
}

bool all_laps_run(const RacePlayer& player) {
    return player.laps_done().get() >= race_rules_s16_8015FC34.get(player.rdram());
}

// The start of both modes: the start camera flies in while the wait runs.
void start_position_player(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t wait_step) {
    const RacePlayer player = self(rdram);
    player.finish_wait().set(start_wait_ticks);
    player.start_frames().set(0);
    call(rdram, ctx, address::init_intro_camera_b);
    player.set_callback(wait_step);
}

// Counts the start wait down by `ticks` and its frames, then starts the countdown.
void count_start_wait(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int32_t ticks, std::uint32_t ready_step) {
    const RacePlayer player = self(rdram);
    player.finish_wait().set(player.finish_wait().get() - ticks);
    player.start_frames().set(static_cast<std::int16_t>(player.start_frames().get() + 1));
    if (player.finish_wait().get() <= 0) {
        recorded_start_frames_s16_8016090C.set(rdram, player.start_frames().get());
        create_child(rdram, ctx, address::init_start_countdown, lap_notice_id);
        player.set_callback(ready_step);
    }
    call(rdram, ctx, address::update_intro_camera_b);
}

void wait_for_release(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t race_step) {
    if (pause_mask_u16_8015FC30.get(rdram) != 0) {
        end_start_camera(rdram);
        self(rdram).set_callback(race_step);
    }
    call(rdram, ctx, address::update_intro_camera_b);
}

// A race-end code parks the player under the end message; else the stop zone may take the car.
void end_or_stop(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player, std::int16_t end_code,
                 std::uint32_t stop_entry_step) {
    if (end_code < 0) {
        if (create_child(rdram, ctx, address::show_race_end_message, end_message_id) != 0) {
            player.set_callback(address::empty_step_b);
        }
    } else if (call(rdram, ctx, address::test_car_in_stop_zone) == 1) {
        silence_car(rdram, ctx, player);
        player.set_callback(stop_entry_step);
    }
}

}  // namespace

// Game mode 4: the start camera and a start wait of 30000 ticks.
GAME_FUNCTION(start_mode4_player) { start_position_player(rdram, ctx, address::mode4_wait_step); }

// Counts the start wait down at 333 a frame.
GAME_FUNCTION(mode4_wait_step) { count_start_wait(rdram, ctx, frame_ticks, address::mode4_ready_step); }

// Waits for the countdown to release the racers.
GAME_FUNCTION(mode4_ready_step) { wait_for_release(rdram, ctx, address::mode4_race_step); }

// The checkpoints and laps and, while laps remain, the place, lap and time HUD on the player's
// base line; v0 = 1 once all laps are run (nothing drawn), else 0.
GAME_FUNCTION(draw_mode4_race_hud) {
    const RacePlayer player = self(rdram);
    call(rdram, ctx, address::update_checkpoints_and_laps);
    if (all_laps_run(player)) {
        set_result(ctx, 1);
        return;
    }
    draw_position_hud(rdram, ctx, player, mode4_hud, player.hud_base().get(), true);
    set_result(ctx, 0);
}

// Racing until the scene declares the race over; a player who has run all laps races on without
// a HUD.
GAME_FUNCTION(mode4_race_step) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    update_view_and_section(rdram, ctx, player, car);
    if (scene_of(car).result().get() != 0) {
        clear_racing_bits(rdram, player_bit(player));
        player.set_callback(address::race_over_step);
    } else if (call(rdram, ctx, draw_mode4_race_hud) == 1) {
        mark_finished(player, scene_of(car));
    } else {
        end_or_stop(rdram, ctx, player, race_end_code(player).get(rdram), address::mode4_stop_zone_entry_step);
    }
    if (race_rules_s16_8015FC34.get(rdram) == level_readout_laps) {
        call(rdram, ctx, address::draw_car_level_readout, rounded(player.hud_base().get() + 96.0));
    }
}

// The race is over for the player: caption line 128 for a dead heat, 126 when the player won,
// each under the orbit camera; else line 127 with the race view.
GAME_FUNCTION(race_over_step) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    player.racing_section().set(static_cast<std::int16_t>(car.track_position().get()));
    const std::uint8_t result = scene_of(car).result().get();
    if ((result & dead_heat_bit) != 0 || (result & player_bit(player)) != 0) {
        create_child(rdram, ctx,
                     (result & dead_heat_bit) != 0 ? address::show_caption_line_128 : address::show_caption_line_126,
                     lap_notice_id);
        set_up_orbit_finish(rdram, ctx, player, race_over_wait_ticks);
        play_effect(rdram, ctx, finish_effect);
        call(rdram, ctx, address::update_orbit_finish_camera);
        player.set_callback(address::race_over_orbit_step);
    } else {
        create_child(rdram, ctx, address::show_caption_line_127, lap_notice_id);
        player.finish_wait().set(race_over_view_frames);
        call(rdram, ctx, address::update_player_view);
        player.set_callback(address::race_over_view_step);
    }
}

// The race is over: the orbit camera circles the car.
GAME_FUNCTION(race_over_orbit_step) { call(rdram, ctx, address::update_orbit_finish_camera); }

// The race is over: the race view.
GAME_FUNCTION(race_over_view_step) { call(rdram, ctx, address::update_player_view); }

// The car has entered the stop zone.
GAME_FUNCTION(mode4_stop_zone_entry_step) {
    enter_stop_zone(rdram, ctx, mode4_stop_zone_step, address::mode4_stop_zone_step);
}

// The car in the stop zone: the race may be declared over there (the car then leaves under the
// race-end drive); when the stop drive hands the car back, the race goes on.
GAME_FUNCTION(mode4_stop_zone_step) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    update_view_and_section(rdram, ctx, player, car);
    if (scene_of(car).result().get() != 0) {
        note_race_ended_while_stopped(player);
        leave_stop_zone_at_race_end(car);
        player.set_callback(address::race_over_step);
    } else if (call(rdram, ctx, draw_mode4_race_hud) == 1) {
        mark_finished(player, scene_of(car));
    }
    if ((pause_mask_u16_8015FC30.get(rdram) & player_bit(player)) != 0) {
        player.set_callback(address::mode4_race_step);
    }
}

// The race view, the checkpoints and laps and, while laps remain, the HUD at fixed places; the
// last lap marks the player finished; v0 = 1 once all laps are run, else 0.
GAME_FUNCTION(draw_mode5_race_hud) {
    const RacePlayer player = self(rdram);
    update_view_and_section(rdram, ctx, player, current_car(rdram));
    call(rdram, ctx, address::update_checkpoints_and_laps);
    if (all_laps_run(player)) {
        mark_finished(player, scene_of(current_car(rdram)));
        set_result(ctx, 1);
        return;
    }
    draw_position_hud(rdram, ctx, player, mode5_hud, 0.0, false);
    set_result(ctx, 0);
}

// Game mode 5: the start camera and a start wait of 30000 ticks.
GAME_FUNCTION(start_mode5_player) { start_position_player(rdram, ctx, address::mode5_wait_step); }

// Counts the start wait down by the real frame time.
GAME_FUNCTION(mode5_wait_step) { count_start_wait(rdram, ctx, frame_time(rdram), address::mode5_ready_step); }

// Waits for the countdown to release the racers.
GAME_FUNCTION(mode5_ready_step) { wait_for_release(rdram, ctx, address::mode5_race_step); }

// Racing: a finished car goes to the finish drive before the race-over test.
GAME_FUNCTION(mode5_race_step) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    if (call(rdram, ctx, draw_mode5_race_hud) == 1) {
        hand_car_to(car, address::auto_drive_start_step);
        player.set_callback(address::race_over_step);
    } else if (scene_of(car).result().get() != 0) {
        player.set_callback(address::race_over_step);
    } else {
        end_or_stop(rdram, ctx, player, race_end_code_s16_8015FD18.get(rdram), address::mode5_stop_zone_entry_step);
    }
    if (race_rules_s16_8015FC34.get(rdram) == level_readout_laps) {
        call(rdram, ctx, address::draw_car_level_readout, level_readout_line);
    }
}

// The car has entered the stop zone.
GAME_FUNCTION(mode5_stop_zone_entry_step) {
    enter_stop_zone(rdram, ctx, mode5_stop_zone_step, address::mode5_stop_zone_step);
}

// The car in the stop zone: the finish or the race's end leave it under the race-end drive; when
// the stop drive hands the car back, the race goes on.
GAME_FUNCTION(mode5_stop_zone_step) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    update_view_and_section(rdram, ctx, player, car);
    const bool finished = call(rdram, ctx, draw_mode5_race_hud) == 1;
    if (finished || scene_of(car).result().get() != 0) {
        if (!finished) {
            note_race_ended_while_stopped(player);
        }
        leave_stop_zone_at_race_end(car);
        player.set_callback(address::race_over_step);
    }
    if ((pause_mask_u16_8015FC30.get(rdram) & player_bit(player)) != 0) {
        player.set_callback(address::mode5_race_step);
    }
}
