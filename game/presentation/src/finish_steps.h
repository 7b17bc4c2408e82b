#pragma once

// What the race players of every game mode share around the race and its finish: the step that
// copies the car's section, the hand-over of the car, the set-up of the orbit finish camera, the
// laps still to run and the player's race-end code.

#include "presentation_steps.h"

#include "game/car.h"
#include "game/flow.h"
#include "game/race.h"

namespace game::presentation {

inline constexpr std::uint32_t lap_notice_id = 0x1801;
inline constexpr std::int16_t level_readout_laps = 24;
inline constexpr std::int32_t level_readout_line = 200;
inline constexpr std::uint32_t finish_effect = 11;
inline constexpr std::uint16_t race_ended_in_stop_zone = 0x4000;

GAME_HELPER std::uint32_t player_index(const RacePlayer& player) { return player.player().get() - 1u; }
GAME_HELPER std::uint16_t player_bit(const RacePlayer& player) { return player.player().get(); }

// The player's race scene: the parent of its car.
GAME_HELPER RaceScene scene_of(const CarObject& car) { return {car.rdram(), car.parent()}; }

// Hands the car to `step` from the next frame (its own step stays as it is).
GAME_HELPER void hand_car_to(const CarObject& car, std::uint32_t step) {
    car.set_pending_callback(step);
    car.set_flags(static_cast<std::uint16_t>(car.flags() | 0x8000));
}

// The player's view for the frame, with the car's section kept beside it.
GAME_HELPER void update_view_and_section(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player,
                                         const CarObject& car) {
    call(rdram, ctx, address::update_player_view);
    player.racing_section().set(static_cast<std::int16_t>(car.track_position().get()));
}

// The car takes the view that the trackside camera left in the player object.
GAME_HELPER void hand_trackside_view_to(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player,
                                        const CarObject& car) {
    car.lights().set(call(rdram, ctx, address::get_player_viewport));
    car.effect_yaw().set(player.view_heading().get());
    car.effect_pitch().set(player.view_elevation().get());
}

// The player's car falls silent and its rumble ends.
GAME_HELPER void silence_car(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player) {
    call(rdram, ctx, address::release_held_effects, player_index(player), player_index(player));
    call(rdram, ctx, address::stop_rumble, 1u, player_index(player));
}

// The orbit finish camera from behind the car, at height 64 and distance 64.
GAME_HELPER void set_up_orbit_finish(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player,
                                     std::int32_t wait) {
    player.finish_wait().set(wait);
    player.camera_angle().set(180.0f);
    player.camera_distance().set(64);
    player.camera_height().set(64.0f);
    silence_car(rdram, ctx, player);
    call(rdram, ctx, address::select_finish_camera);
}

// The frame the car enters the stop zone: its rumble ends and the stop-zone step takes over at once.
GAME_HELPER void enter_stop_zone(std::uint8_t* rdram, vantor::RegisterContext* ctx, vantor::GameFunction* stop_step,
                                 std::uint32_t stop_step_address) {
    const RacePlayer player = self(rdram);
    call(rdram, ctx, address::stop_rumble, 0u, player_index(player));
    call(rdram, ctx, stop_step);
    player.set_callback(stop_step_address);
}

// The race starts for the player: the start camera's flag goes.
GAME_HELPER void end_start_camera(std::uint8_t* rdram) {
    race_start_flags_u8_801626F2.set(rdram, static_cast<std::uint8_t>(race_start_flags_u8_801626F2.get(rdram) & ~1u));
}

// A player who finishes leaves the racing mask and joins the scene's finishers.
GAME_HELPER void mark_finished(const RacePlayer& player, const RaceScene& scene) {
    scene.finished().set(static_cast<std::uint8_t>(scene.finished().get() | player_bit(player)));
    clear_racing_bits(player.rdram(), player_bit(player));
}

// The camera buttons that switch a replay's view: to the race view, to the trackside view.
inline constexpr std::uint16_t race_view_buttons = pad_button::c_up | pad_button::c_down | pad_button::c_right;
inline constexpr std::uint16_t trackside_view_button = pad_button::c_left;

// The replay label, shown while bit 0x20 of the retrace count is set, two lines above its place.
GAME_HELPER void draw_replay_label(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    constexpr std::uint32_t replay_label = 117;
    if ((retrace_count_u32_800F1318.get(rdram) & 0x20) != 0) {
        const Caption label = caption(rdram, replay_label);
        queue_text(rdram, ctx, label.text().get(), label.x().get(), label.y().get() - 2, 5, 9);
    }
}

// True while the player has laps to run (always with no lap limit).
GAME_HELPER bool laps_remain(const RacePlayer& player) {
    const std::int16_t laps = race_rules_s16_8015FC34.get(player.rdram());
    return laps < 0 || player.laps_done().get() < laps;
}

// The player's race-end code; negative: the rules end the player's race now.
GAME_HELPER Global<std::int16_t> race_end_code(const RacePlayer& player) {
    return Global<std::int16_t>{race_end_code_s16_8015FD18.address + 2 * player_index(player)};
}

// The race ends while the car stands in the stop zone: it leaves under the race-end drive.
GAME_HELPER void leave_stop_zone_at_race_end(const CarObject& car) {
    car.set_return_callback(address::race_end_auto_drive_step);
    set_racing_bits(car.rdram(), race_ended_in_stop_zone);
}

// A replay's start: it counts the recorded start frames down, one a frame, then starts the
// player's start delay.
GAME_HELPER void count_recorded_start(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t ready_step) {
    const RacePlayer player = self(rdram);
    make_parent_current(player);
    player.finish_wait().set(player.finish_wait().get() - 1);
    if (player.finish_wait().get() <= 0) {
        create_child(rdram, ctx, address::init_start_delay, lap_notice_id);
        player.finish_wait().set(0);
        player.set_callback(ready_step);
    }
}

// A replay waits for its start delay to release the player.
GAME_HELPER void wait_for_racing(std::uint8_t* rdram, std::uint32_t race_step) {
    const RacePlayer player = self(rdram);
    make_parent_current(player);
    if (pause_mask_u16_8015FC30.get(rdram) != 0) {
        player.set_callback(race_step);
    }
}

// A HUD line placed on a float base line: rounded to the nearest integer.
GAME_HELPER std::int32_t rounded(double value) { return vantor::round_to_s32(value); }

}  // namespace game::presentation
