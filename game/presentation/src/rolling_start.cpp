// Game mode 1's race against the field with a rolling start: the car rolls under the automatic
// drive while the start camera flies in, the race starts at the first start-line crossing, and the
// final place picks the finish sequence (podium, midfield or backfield).

#include "finish_steps.h"

#include "game/race.h"
#include "game/sound.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint32_t laps_left_banner_id = 0x1802;
constexpr std::uint32_t end_message_id = 0xFFF0;
constexpr std::uint32_t lap_label = 109;
constexpr std::uint32_t timer_frame_label = 110;
constexpr std::uint32_t finish_music = 7;
constexpr std::int32_t podium_wait = 200000;
constexpr std::int32_t finish_wait = 60000;
constexpr std::int16_t spiral_timer = 360;
constexpr float wobble_start = 40.0f;
constexpr float wobble_low = 38.0f;
constexpr float wobble_high = 42.0f;
constexpr std::uint16_t start_camera_hold = 0x2000;
constexpr std::uint16_t racer_bits = 0x0FFF;
constexpr std::uint32_t racers = 8;
constexpr std::int32_t time_x[] = {64, 69, 74};

constexpr std::uint32_t place_banners[] = {address::init_place_banner_1, address::init_place_banner_2,
                                           address::init_place_banner_3};
constexpr std::uint32_t place_banner_ids[] = {0x1A01, 0x1A02, 0x1A03};

Global<std::uint32_t> result_word(const RacePlayer& player) { return result_words_u32_8015FC48[player_index(player)]; }
Global<std::int16_t> final_place(std::uint32_t racer) {
    return Global<std::int16_t>{series_outcome_source_s16_8015FC68.address + 2 * racer};
}

void update_position(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player) {
    call(rdram, ctx, address::update_race_position, player_index(player),
         static_cast<std::uint32_t>(current_car(rdram).track_position().get()));
}

// Places 1 to 3 (0-based 0 to 2) get their banner; any other place none.
void show_place_banner(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int32_t place) {
    if (place >= 0 && place < 3) {
        create_child(rdram, ctx, place_banners[place], place_banner_ids[place]);
    }
}

void queue_caption(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t number, double base,
                   std::uint32_t font, std::uint32_t palette) {
    const Caption label = caption(rdram, number);
    queue_text(rdram, ctx, label.text().get(), label.x().get(), screen(label.y().get() + base), font, palette);
}

// The racing HUD of a frame that does not finish the player.
void draw_racing_hud(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player, std::int32_t split) {
    const double base = player.hud_base().get();
    queue_caption(rdram, ctx, lap_label, base + 32.0, 0, 0);
    const std::uint16_t language = language_u16_80093790.get(rdram);
    if (language < std::size(time_x)) {
        call(rdram, ctx, address::format_time_text, milliseconds(player.race_timer().get()), player.text_buffer());
        queue_text(rdram, ctx, player.text_buffer(), time_x[language], screen(base + 24.0), 7, 3);
    }
    const Caption frame = caption(rdram, timer_frame_label);
    queue_2d_element(rdram, ctx, frame.text().get(), frame.x().get(), frame.y().get(), 8, 3);
    const std::int16_t leader = leader_laps_s16_8016090E.get(rdram);
    print(rdram, ctx, player.text_buffer(), leader_lap_format_800AA948, leader < 0 ? 1 : leader + 1);
    queue_text(rdram, ctx, player.text_buffer(), 32, 204, 7, 3);
    print(rdram, ctx, player.text_buffer(), laps_to_run_format_800AA94C,
          static_cast<std::int32_t>(race_rules_s16_8015FC34.get(rdram)));
    queue_text(rdram, ctx, player.text_buffer(), 48, 204, 7, 6);
    if (split >= 0) {
        call(rdram, ctx, address::compare_split_time, split);
    }
}

// The finish sequences that follow a one-frame set-up share their frame: the position, the finish
// text of their camera and the lap rows.
void finish_frame(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t finish_text) {
    const RacePlayer player = self(rdram);
    make_parent_current(player);
    update_position(rdram, ctx, player);
    call(rdram, ctx, finish_text);
    call(rdram, ctx, address::draw_lap_time_rows, static_cast<std::int32_t>(player.laps_done().get()));
}

// The orbit finish of places 4 and below: `timer` set for the spiral of the backfield.
void orbit_finish(std::uint8_t* rdram, vantor::RegisterContext* ctx, bool spiral) {
    const RacePlayer player = self(rdram);
    make_parent_current(player);
    set_up_orbit_finish(rdram, ctx, player, finish_wait);
    play_effect(rdram, ctx, finish_effect);
    if (spiral) {
        player.camera_timer().set(spiral_timer);
    }
    call(rdram, ctx, finish_orbit_step);
    player.set_callback(spiral ? address::finish_spiral_step : address::finish_orbit_step);
}

}  // namespace

// One racing frame of the rolling-start race: timers, laps, position and HUD; v0 = 1 in the frame
// the player finishes.
GAME_FUNCTION(update_race_hud) {
    const RacePlayer player = self(rdram);
    const CarObject car = current_car(rdram);
    const RaceScene scene = scene_of(car);
    call(rdram, ctx, address::advance_race_timers, static_cast<std::int32_t>(player.laps_done().get()));

    std::int32_t split = -1;
    bool finishes_now = false;
    const auto checkpoint = static_cast<std::int32_t>(call(rdram, ctx, address::test_lap_checkpoint));
    if (checkpoint >= 0) {
        split = checkpoint + 3 * player.laps_done().get();
    } else if (const auto lap = static_cast<std::int32_t>(call(rdram, ctx, address::update_lap_count, 1u)); lap >= 0) {
        // The lap-time table holds 32 laps: a longer race reads its entries again from the first.
        const std::uint32_t time = player.lap_time(lap).get() / 10;
        if (time < best_lap_time_u32_8015FD24.get(rdram)) {
            best_lap_index_s16_8015FD1E.set(rdram, static_cast<std::int16_t>(lap));
            best_lap_time_u32_8015FD24.set(rdram, time);
            best_lap_model_s16_8015FD20.set(rdram, car.model_set().get());
        }
        if (someone_finished_s16_8015FC36.get(rdram) == 0) {
            create_child(rdram, ctx, address::init_laps_left_banner, laps_left_banner_id);
        } else {
            finishes_now = true;
        }
        create_child(rdram, ctx, address::init_lap_time_notice, lap_notice_id);
        const auto laps_left = static_cast<std::uint32_t>(race_rules_s16_8015FC34.get(rdram) - player.laps_done().get());
        result_word(player).set(rdram, (static_cast<std::uint32_t>(milliseconds(player.race_timer().get())) & 0xFFFFFF) |
                                           (laps_left << 24));
        split = 3 * lap + 2;
    }
    update_position(rdram, ctx, player);

    const std::int16_t position = player.race_position().get();
    if (position == 1) {
        leader_laps_s16_8016090E.set(rdram, player.laps_done().get());
    }
    print(rdram, ctx, player.text_buffer(), position_format_800AA93C, static_cast<std::int32_t>(position));
    queue_text(rdram, ctx, player.text_buffer(), 260, 36, 3, position == 1 ? 8 : 9);
    queue_2d_element(rdram, ctx, position_element_800AA940, 268, 36, 3, 9);
    queue_2d_element(rdram, ctx, position_frame_800AA944, 248, 28, 0, 0);

    bool finished = false;
    const std::int16_t laps = race_rules_s16_8015FC34.get(rdram);
    if (laps < 0 || player.laps_done().get() < laps) {
        if (!finishes_now) {
            draw_racing_hud(rdram, ctx, player, split);
        } else {
            scene.finished().set(static_cast<std::uint8_t>(scene.finished().get() | player_bit(player)));
            clear_racing_bits(rdram, player_bit(player));
            wide_near_band_s16_8015FC3C.set(rdram, -1);
            finished = true;
        }
    } else {
        scene.finished().set(static_cast<std::uint8_t>(scene.finished().get() | player_bit(player)));
        scene.finishers().set(static_cast<std::uint16_t>(scene.finishers().get() + 1));
        clear_racing_bits(rdram, player_bit(player));
        someone_finished_s16_8015FC36.set(rdram, -1);
        wide_near_band_s16_8015FC3C.set(rdram, -1);
        finished = true;
    }
    if (finished) {
        final_place(player_index(player)).set(rdram, static_cast<std::int16_t>(position - 1));
    }
    call(rdram, ctx, address::draw_lap_time_rows, player.laps_done().get() + 1);
    set_result(ctx, finished ? 1 : 0);
}

// The rolling start: the automatic drive takes the car while the start camera flies in.
GAME_FUNCTION(start_free_run_player) {
    const RacePlayer player = self(rdram);
    hand_object_to_step(make_parent_current(player), address::release_grid_hold_step);
    call(rdram, ctx, address::init_intro_camera_a);
    grid_speed_f32_801626F4.set(rdram, wobble_start);
    player.finish_wait().set(0);
    player.set_callback(address::free_run_player_step);
    call(rdram, ctx, address::update_intro_camera_a);
}

// Rolls to the start line with the blinking start text; the first crossing starts the race.
GAME_FUNCTION(free_run_player_step) {
    const RacePlayer player = self(rdram);
    make_parent_current(player);
    call(rdram, ctx, address::update_lap_count, 0u);
    if (player.laps_done().get() < 0) {
        player.finish_wait().set(player.finish_wait().get() + 1);
        const std::uint32_t which = (static_cast<std::uint32_t>(player.finish_wait().get()) >> 5) & 1;
        const Caption label = caption(rdram, rolling_start_labels_u8_8008EE34[which].get(rdram));
        queue_text(rdram, ctx, label.text().get(), label.x().get(), label.y().get(), 6, 1);
    } else {
        clear_racing_bits(rdram, start_camera_hold);
        end_start_camera(rdram);
        set_racing_bits(rdram, 1);
        result_word(player).set(rdram, static_cast<std::uint32_t>(race_rules_s16_8015FC34.get(rdram)) << 24);
        create_child(rdram, ctx, address::init_lap_start_caption, lap_notice_id);
        player.set_callback(address::lap_race_player_step);
    }
    if ((pause_mask_u16_8015FC30.get(rdram) & racer_bits) != 0) {
        call(rdram, ctx, address::advance_race_timers, static_cast<std::int32_t>(player.laps_done().get()));
    }
    update_position(rdram, ctx, player);
    call(rdram, ctx, address::update_intro_camera_a);
    if (player.finish_wait().get() % 8 == 0) {
        const std::uint32_t r = call(rdram, ctx, address::next_random) + random_salt_u32_800E8830.get(rdram);
        auto step = static_cast<std::int32_t>(r & 3);
        if ((r & 0x10) != 0) {
            step = -step;
        }
        float wobble = static_cast<float>(static_cast<double>(grid_speed_f32_801626F4.get(rdram)) + step / 10.0);
        if (wobble >= wobble_high) {
            wobble = wobble_high;
        } else if (wobble <= wobble_low) {
            wobble = wobble_low;
        }
        grid_speed_f32_801626F4.set(rdram, wobble);
    }
}

// Racing: the finish, a race ended by the rules, or the stop zone.
GAME_FUNCTION(lap_race_player_step) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    update_view_and_section(rdram, ctx, player, car);
    if (call(rdram, ctx, update_race_hud) == 1) {
        player.set_callback(address::final_place_step);
    } else if (race_end_code_s16_8015FD18.get(rdram) < 0) {
        if (create_child(rdram, ctx, address::show_race_end_message, end_message_id) != 0) {
            player.set_callback(address::backfield_finish_step);
        }
    } else if (call(rdram, ctx, address::test_car_in_stop_zone) == 1) {
        silence_car(rdram, ctx, player);
        player.set_callback(address::stop_zone_entry_step);
    }
    if (race_rules_s16_8015FC34.get(rdram) == level_readout_laps) {
        call(rdram, ctx, address::draw_car_level_readout, level_readout_line);
    }
}

// The frame after the finish: equal places split by the result words, then the finish sequence of
// the final place; the autopilot takes the car.
GAME_FUNCTION(final_place_step) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    update_position(rdram, ctx, player);
    const std::uint32_t index = player_index(player);
    const Global<std::int16_t> place = final_place(index);
    const std::uint32_t own = result_words_u32_8015FC48[index].get(rdram);
    for (std::uint32_t other = 1; other < racers; ++other) {
        const std::int16_t q = place.get(rdram);
        if (q != -1 && final_place(other).get(rdram) == q && result_words_u32_8015FC48[other].get(rdram) < own) {
            place.set(rdram, static_cast<std::int16_t>(q + 1));
        }
    }
    const std::int16_t q = place.get(rdram);
    if (q < 3) {
        show_place_banner(rdram, ctx, q);
        player.set_callback(address::podium_finish_step);
    } else if (q <= 5) {
        player.set_callback(address::midfield_finish_step);
    } else {
        player.set_callback(address::backfield_finish_step);
    }
    call(rdram, ctx, address::update_player_view);
    hand_car_to(car, address::auto_drive_start_step);
}

// Places 1 to 3: the finish music and the chase camera.
GAME_FUNCTION(podium_finish_step) {
    const RacePlayer player = self(rdram);
    make_parent_current(player);
    player.finish_wait().set(podium_wait);
    silence_car(rdram, ctx, player);
    call(rdram, ctx, address::select_finish_camera);
    const std::int16_t podium[] = {8, 5, 5};
    for (std::uint32_t i = 0; i < 3; ++i) {
        podium_values_s16_8008E828[i].set(rdram, podium[i]);
    }
    call(rdram, ctx, address::stop_all_sound_effects);
    call(rdram, ctx, address::stop_engine_voices);
    play_effect(rdram, ctx, finish_effect);
    call(rdram, ctx, address::load_music, finish_music);
    call(rdram, ctx, address::start_music, 1u);
    create_child(rdram, ctx, address::start_music_fade_in, 0x1F01);
    call(rdram, ctx, finish_chase_step);
    player.set_callback(address::finish_chase_step);
}

// Finished on the podium, filmed by the chase camera.
GAME_FUNCTION(finish_chase_step) { finish_frame(rdram, ctx, address::show_finish_text_chase); }

// Places 4 to 6: the orbit camera.
GAME_FUNCTION(midfield_finish_step) { orbit_finish(rdram, ctx, false); }

// Finished in the midfield, filmed by the orbit camera.
GAME_FUNCTION(finish_orbit_step) { finish_frame(rdram, ctx, address::show_finish_text_orbit); }

// Place 7 and below, or a race ended by the rules: the spiral camera.
GAME_FUNCTION(backfield_finish_step) { orbit_finish(rdram, ctx, true); }

// Finished at the back, filmed by the spiral camera.
GAME_FUNCTION(finish_spiral_step) { finish_frame(rdram, ctx, address::show_finish_text_spin); }

// Parks a position racer whose race the end message closes.
GAME_FUNCTION(empty_step_b) {
    (void)rdram;
    (void)ctx;
}

// The car has entered the stop zone.
GAME_FUNCTION(stop_zone_entry_step) { enter_stop_zone(rdram, ctx, stop_zone_step, address::stop_zone_step); }

// The car in the stop zone: the race may end there (the car then leaves it under the race-end
// drive); when the stop drive hands the car back, the race goes on.
GAME_FUNCTION(stop_zone_step) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    update_view_and_section(rdram, ctx, player, car);
    if (call(rdram, ctx, update_race_hud) == 1) {
        car.set_return_callback(address::race_end_auto_drive_step);
        set_racing_bits(rdram, race_ended_in_stop_zone);
        const std::int16_t position = player.race_position().get();
        if (position >= 4) {
            player.set_callback(address::midfield_finish_step);
        } else {
            show_place_banner(rdram, ctx, position - 1);
            player.set_callback(address::podium_finish_step);
        }
    } else if ((pause_mask_u16_8015FC30.get(rdram) & player_bit(player)) != 0) {
        player.set_callback(address::lap_race_player_step);
    }
}
