// The replays of the position races, game modes 9 and 10: they wait the recorded start frames and
// follow the race with its laps, places and stop zone into the shared race-over step. Mode 9 gives
// each player three views (its race camera, its trackside view, and the shared trackside record
// watching it), agreed between the two players through the view and watch masks; mode 10 reads
// pad 1 only, offers the race and the trackside view, and every 16 frames picks the car the views
// follow: the player's own while it leads, else participant 1's.

#include "finish_steps.h"

#include "game/front_end_overlay.h"
#include "game/race.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint32_t lap_label = 110;
constexpr std::uint32_t first_place_label = 118;
constexpr std::uint32_t other_place_label = 119;
constexpr std::int16_t trackside_camera_mode = 3;
constexpr std::uint8_t keys_off_for_all = 0x80;
constexpr std::uint8_t any_player_relayed = 0x7F;
constexpr std::uint16_t player_1_or_2_racing = 3;
constexpr std::int16_t follow_choice_frames = 15;

namespace view_state {
inline constexpr std::uint8_t race = 0;
inline constexpr std::uint8_t trackside = 1;
inline constexpr std::uint8_t watched = 2;  // mode 9: the shared trackside record watches the player
}  // namespace view_state

bool all_laps_run(const RacePlayer& player) {
    return player.laps_done().get() >= race_rules_s16_8015FC34.get(player.rdram());
}

bool in_mask(std::uint8_t mask, const RacePlayer& player) { return (mask & player_bit(player)) != 0; }

// The lap counted and the player's place; the leader's laps while in first place.
void count_lap_and_place(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player,
                         const CarObject& car) {
    call(rdram, ctx, address::update_lap_count, 0u);
    call(rdram, ctx, address::update_race_position, player_index(player),
         static_cast<std::uint32_t>(car.track_position().get()));
    if (player.race_position().get() == 1) {
        leader_laps_s16_8016090E.set(rdram, player.laps_done().get());
    }
}

// Game mode 9's frame of lap and place, with the car's mark by the place when marks are on.
void count_mode9_lap_and_place(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player,
                               const CarObject& car) {
    count_lap_and_place(rdram, ctx, player, car);
    if (position_marks_s16_8015FD8E.get(rdram) != 0) {
        const std::uint32_t state = car.state().get();
        car.state().set(player.race_position().get() == 1 ? state & ~car_state::scaled_distance
                                                          : state | car_state::scaled_distance);
    }
}

// The leader's lap (never below 1) and the laps to run.
void draw_lap_texts(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player,
                    std::uint32_t lap_format, std::uint32_t laps_format, std::int32_t y) {
    print(rdram, ctx, player.text_buffer(), lap_format, std::max(leader_laps_s16_8016090E.get(rdram) + 1, 1));
    queue_text(rdram, ctx, player.text_buffer(), 32, y, 7, 3);
    print(rdram, ctx, player.text_buffer(), laps_format, static_cast<std::int32_t>(race_rules_s16_8015FC34.get(rdram)));
    queue_text(rdram, ctx, player.text_buffer(), 48, y, 7, 6);
}

void queue_caption(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t number, std::int32_t y,
                   std::uint32_t font, std::uint32_t palette) {
    const Caption label = caption(rdram, number);
    queue_text(rdram, ctx, label.text().get(), label.x().get(), y, font, palette);
}

bool player_1_or_2_races(const std::uint8_t* rdram) {
    return (pause_mask_u16_8015FC30.get(rdram) & player_1_or_2_racing) != 0;
}

// The start of a replay: a wait of the recorded start frames.
void wait_recorded_start(const RacePlayer& player, std::uint32_t wait_step) {
    player.finish_wait().set(recorded_start_frames_s16_8016090C.get(player.rdram()));
    player.set_callback(wait_step);
}

void mode9_frame_end(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, update_mode9_view);
    call(rdram, ctx, draw_mode9_hud);
}
void mode10_frame_end(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, update_mode10_view);
    call(rdram, ctx, draw_mode10_hud);
}

}  // namespace

// Game mode 9's HUD of the current player: the lap label and texts, the replay label and the
// place label; on the full-screen layout while the other player's view is relayed.
GAME_FUNCTION(draw_mode9_hud) {
    const RacePlayer player = self(rdram);
    const std::uint8_t relayed = relay_players_u8_80160850.get(rdram);
    if (in_mask(relayed, player)) {
        return;
    }
    std::int32_t x = 188;
    std::int32_t y = 16;
    std::int32_t top = 120;
    if ((relayed & any_player_relayed) == 0) {
        x = 84;
        y = top = rounded(player.hud_base().get() + 16.0);
    }
    const Caption label = caption(rdram, lap_label);
    queue_2d_element(rdram, ctx, label.text().get(), label.x().get(), top + 76, 8, 3);
    draw_lap_texts(rdram, ctx, player, mode9_lap_format_800AA9CC, mode9_laps_to_run_format_800AA9D0, top + 84);
    if ((retrace_count_u32_800F1318.get(rdram) & 0x20) != 0) {
        queue_caption(rdram, ctx, 117, x + y, 5, 9);
    }
    if (player_1_or_2_races(rdram)) {
        const bool first = player.race_position().get() == 1;
        queue_caption(rdram, ctx, first ? first_place_label : other_place_label, y + 8, 6, first ? 8 : 9);
    }
}

// Game mode 9's view of the frame by the player's view state, and the camera buttons of the
// player's own pad.
GAME_FUNCTION(update_mode9_view) {
    const RacePlayer player = self(rdram);
    const CarObject car{rdram, player.parent()};
    const RaceCamera own{rdram, player.own_camera().get()};
    const std::uint8_t relayed = relay_players_u8_80160850.get(rdram);
    // A relayed player keeps its race camera running and has no keys.
    if (in_mask(relayed, player)) {
        call(rdram, ctx, address::update_race_camera, own.address());
        own.view_section().set(player.race_view_section().get());
        const auto section = static_cast<std::int16_t>(call(rdram, ctx, address::follow_view_record_section, own.address()));
        call(rdram, ctx, address::request_resource, section, player.held_view_section().get());
        player.race_view_section().set(section);
        player.held_view_section().set(section);
        own.car_section().set(car.track_position().get());
        car.lights().set(call(rdram, ctx, address::get_player_viewport));
        return;
    }
    own.view_section().set(player.race_view_section().get());
    const std::uint8_t state = player.view_state().get();
    if (state == view_state::trackside || state == view_state::watched) {
        call(rdram, ctx, address::update_race_camera, own.address());
        player.race_view_section().set(
            static_cast<std::int16_t>(call(rdram, ctx, address::follow_view_record_section, own.address())));
        RaceCamera view = own;
        if (state == view_state::watched) {
            view = RaceCamera{rdram, relay_view_8008E8F0};
            watched_car_u16_8015FD54.set(rdram, static_cast<std::uint16_t>(player_index(player)));
        }
        view.mode().set(trackside_camera_mode);
        player.camera_address().set(view.address());
        call(rdram, ctx, address::update_trackside_view, car.address());
        hand_trackside_view_to(rdram, ctx, player, car);
    } else if (state == view_state::race) {
        player.camera_address().set(own.address());
        own.mode().set(static_cast<std::int16_t>(player.player().get()));
        call(rdram, ctx, address::update_player_view);
        player.race_view_section().set(own.view_section().get());
    }

    const std::uint8_t watched = relay_players_next_u8_80160851.get(rdram);
    if (in_mask(watched, player) || (relayed & keys_off_for_all) != 0) {
        return;
    }
    const std::uint16_t pressed = pad_pressed_u16_800F1410[player_index(player)].get(rdram);
    const auto own_bit = static_cast<std::uint8_t>(player_bit(player));
    if ((pressed & race_view_buttons) != 0) {
        player.view_state().set(view_state::race);
        relay_players_next_u8_80160851.set(rdram, watched & own_bit);
    } else if ((pressed & trackside_view_button) != 0) {
        if (state == view_state::race || state == view_state::watched) {
            player.view_state().set(view_state::trackside);
            relay_players_next_u8_80160851.set(rdram, watched & own_bit);
        } else if (state == view_state::trackside) {
            player.view_state().set(view_state::watched);
            relay_players_next_u8_80160851.set(rdram, watched | (own_bit ^ 3u));
        }
    }
}

// Game mode 9: the player's own race view, its camera kept; the recorded start frames.
GAME_FUNCTION(start_mode9_player) {
    (void)ctx;
    const RacePlayer player = self(rdram);
    player.view_state().set(view_state::race);
    player.own_camera().set(player.camera_address().get());
    player.race_view_section().set(player.held_view_section().get());
    player.trackside_view_section().set(player.held_view_section().get());
    wait_recorded_start(player, address::mode9_wait_step);
}

// Counts the recorded start frames down.
GAME_FUNCTION(mode9_wait_step) {
    count_recorded_start(rdram, ctx, address::mode9_ready_step);
    mode9_frame_end(rdram, ctx);
}

// Waits for the start delay to release the player.
GAME_FUNCTION(mode9_ready_step) {
    wait_for_racing(rdram, address::mode9_race_step);
    mode9_frame_end(rdram, ctx);
}

// The replayed race: laps, place, the race's end and the stop zone; a player who has run all laps
// stays here as a finisher.
GAME_FUNCTION(mode9_race_step) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    count_mode9_lap_and_place(rdram, ctx, player, car);
    if (scene_of(car).result().get() != 0) {
        clear_racing_bits(rdram, player_bit(player));
        player.set_callback(address::mode9_race_over_step);
    } else if (!all_laps_run(player)) {
        if (call(rdram, ctx, address::test_car_in_stop_zone) == 1) {
            silence_car(rdram, ctx, player);
            player.set_callback(address::mode9_stop_zone_entry_step);
        }
    } else {
        mark_finished(player, scene_of(car));
    }
    mode9_frame_end(rdram, ctx);
}

// The race is over: the player's own camera again, then the shared race-over step.
GAME_FUNCTION(mode9_race_over_step) {
    const RacePlayer player = self(rdram);
    player.camera_address().set(player.own_camera().get());
    call(rdram, ctx, race_over_step);
}

// The car has entered the stop zone.
GAME_FUNCTION(mode9_stop_zone_entry_step) {
    enter_stop_zone(rdram, ctx, mode9_stop_zone_step, address::mode9_stop_zone_step);
}

// The car in the stop zone: the race may end there; when the stop drive hands the car back, the
// race goes on.
GAME_FUNCTION(mode9_stop_zone_step) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    player.racing_section().set(static_cast<std::int16_t>(car.track_position().get()));
    count_mode9_lap_and_place(rdram, ctx, player, car);
    const RaceScene scene = scene_of(car);
    if (scene.result().get() != 0) {
        leave_stop_zone_at_race_end(car);
        player.set_callback(address::mode9_race_over_step);
    } else if (all_laps_run(player)) {
        scene.finished().set(static_cast<std::uint8_t>(scene.finished().get() | player_bit(player)));
    }
    if ((pause_mask_u16_8015FC30.get(rdram) & player_bit(player)) != 0) {
        player.set_callback(address::mode9_race_step);
    }
    mode9_frame_end(rdram, ctx);
}

// Game mode 10's HUD: the lap label and texts, the replay label and the place label (the followed
// car's colours while the trackside view follows another car).
GAME_FUNCTION(draw_mode10_hud) {
    const RacePlayer player = self(rdram);
    const Caption label = caption(rdram, lap_label);
    queue_2d_element(rdram, ctx, label.text().get(), label.x().get(), label.y().get(), 8, 3);
    draw_lap_texts(rdram, ctx, player, mode10_lap_format_800AA9D8, mode10_laps_to_run_format_800AA9DC, 204);
    draw_replay_label(rdram, ctx);
    if (!player_1_or_2_races(rdram)) {
        return;
    }
    const bool first = player.race_position().get() == 1;
    if (player.followed_car().get() != player.parent() && player.view_state().get() == view_state::trackside) {
        queue_caption(rdram, ctx, first_place_label, 24, 6, first ? 9 : 5);
    } else {
        queue_caption(rdram, ctx, first ? first_place_label : other_place_label, 24, 6, first ? 8 : 9);
    }
}

// Game mode 10's view of the frame: pad 1's camera buttons, the followed car chosen every 16
// frames, and both views kept up, the one shown and the other.
GAME_FUNCTION(update_mode10_view) {
    const RacePlayer player = self(rdram);
    const CarObject car{rdram, player.parent()};
    const std::uint16_t pressed = pad_pressed_u16_800F1410[0].get(rdram);
    if ((pressed & race_view_buttons) != 0) {
        player.view_state().set(view_state::race);
    } else if ((pressed & trackside_view_button) != 0) {
        player.view_state().set(view_state::trackside);
    }
    if (player.follow_countdown().get() > 0) {
        player.follow_countdown().set(static_cast<std::int16_t>(player.follow_countdown().get() - 1));
    } else {
        player.followed_car().set(player.race_position().get() < 2 ? car.address()
                                                                  : race_car_objects_u32_801608E0[1].get(rdram));
        player.follow_countdown().set(follow_choice_frames);
    }
    const CarObject followed{rdram, player.followed_car().get()};
    const RaceCamera race_view{rdram, view_parameters_8008E7D0};
    const RaceCamera trackside{rdram, relay_view_8008E8F0};
    if (player.view_state().get() == view_state::trackside) {
        player.camera_address().set(trackside.address());
        player.held_view_section().set(player.trackside_view_section().get());
        call(rdram, ctx, address::update_trackside_view, followed.address());
        hand_trackside_view_to(rdram, ctx, player, car);
        player.trackside_view_section().set(player.held_view_section().get());
        call(rdram, ctx, address::update_race_camera, race_view.address());
        const auto section =
            static_cast<std::int16_t>(call(rdram, ctx, address::follow_view_record_section, race_view.address()));
        call(rdram, ctx, address::request_resource, section, player.race_view_section().get());
        player.race_view_section().set(section);
        race_view.car_section().set(car.track_position().get());
    } else if (player.view_state().get() == view_state::race) {
        player.camera_address().set(race_view.address());
        player.held_view_section().set(player.race_view_section().get());
        call(rdram, ctx, address::update_player_view);
        player.race_view_section().set(player.held_view_section().get());
        trackside.car_section().set(static_cast<std::uint16_t>(
            call(rdram, ctx, address::place_trackside_camera, followed.address(), trackside.address())));
        trackside.set_target({followed.position().x().get(), followed.position().y().get(),
                              followed.position().z().get()});
        const auto section =
            static_cast<std::int16_t>(call(rdram, ctx, address::locate_view_record_section, trackside.address()));
        call(rdram, ctx, address::request_resource, section, player.trackside_view_section().get());
        player.trackside_view_section().set(section);
        trackside.view_section().set(section);
    }
}

// Game mode 10: the trackside view following the player's car, the race record's chase set-up,
// the recorded start frames.
GAME_FUNCTION(start_mode10_player) {
    (void)ctx;
    const RacePlayer player = self(rdram);
    player.view_state().set(view_state::trackside);
    player.followed_car().set(player.parent());
    player.follow_countdown().set(0);
    RaceCamera{rdram, view_parameters_8008E7D0}.set_view_parameters(10, 8, 2);
    player.trackside_view_section().set(player.held_view_section().get());
    player.race_view_section().set(player.held_view_section().get());
    wait_recorded_start(player, address::mode10_wait_step);
}

// Counts the recorded start frames down.
GAME_FUNCTION(mode10_wait_step) {
    count_recorded_start(rdram, ctx, address::mode10_ready_step);
    mode10_frame_end(rdram, ctx);
}

// Waits for the start delay to release the player.
GAME_FUNCTION(mode10_ready_step) {
    wait_for_racing(rdram, address::mode10_race_step);
    mode10_frame_end(rdram, ctx);
}

// The replayed race: laps, place, the race's end and the stop zone; after the last lap the car
// goes to the finish drive and the race is over for the player.
GAME_FUNCTION(mode10_race_step) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    count_lap_and_place(rdram, ctx, player, car);
    if (!all_laps_run(player)) {
        if (scene_of(car).result().get() != 0) {
            clear_racing_bits(rdram, player_bit(player));
            player.set_callback(address::mode10_race_over_step);
        } else if (call(rdram, ctx, address::test_car_in_stop_zone) == 1) {
            silence_car(rdram, ctx, player);
            player.set_callback(address::mode10_stop_zone_entry_step);
        }
    } else {
        mark_finished(player, scene_of(car));
        hand_car_to(car, address::auto_drive_start_step);
        player.set_callback(address::mode10_race_over_step);
    }
    mode10_frame_end(rdram, ctx);
}

// The race is over: the race record's view again, then the shared race-over step.
GAME_FUNCTION(mode10_race_over_step) {
    const RacePlayer player = self(rdram);
    player.camera_address().set(view_parameters_8008E7D0);
    player.held_view_section().set(player.race_view_section().get());
    RaceCamera{rdram, view_parameters_8008E7D0}.view_section().set(player.held_view_section().get());
    call(rdram, ctx, race_over_step);
}

// The car has entered the stop zone.
GAME_FUNCTION(mode10_stop_zone_entry_step) {
    enter_stop_zone(rdram, ctx, mode10_stop_zone_step, address::mode10_stop_zone_step);
}

// The car in the stop zone: the last lap or the race's end leave it under the race-end drive; when
// the stop drive hands the car back, the race goes on.
GAME_FUNCTION(mode10_stop_zone_step) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    player.racing_section().set(static_cast<std::int16_t>(car.track_position().get()));
    count_lap_and_place(rdram, ctx, player, car);
    const RaceScene scene = scene_of(car);
    const bool finished = all_laps_run(player);
    if (finished || scene.result().get() != 0) {
        leave_stop_zone_at_race_end(car);
        if (finished) {
            scene.finished().set(static_cast<std::uint8_t>(scene.finished().get() | player_bit(player)));
        }
        player.set_callback(address::mode10_race_over_step);
    }
    if ((pause_mask_u16_8015FC30.get(rdram) & player_bit(player)) != 0) {
        player.set_callback(address::mode10_race_step);
    }
    mode10_frame_end(rdram, ctx);
}
