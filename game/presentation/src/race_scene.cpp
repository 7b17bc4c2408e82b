// The race scene: resets the race state, loads the course scene and creates the objects of the game
// mode; reveals the race once its view is ready, decides who finished first, holds both players on
// the brake while the screen fades out, and hands the covered screen back to the flow.


#include <vector>

#include "presentation_steps.h"

#include "game/flow.h"
#include "game/front_end_overlay.h"
#include "game/graphics.h"
#include "game/car.h"
#include "game/input.h"
#include "game/race.h"
#include "game/sound.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint16_t reversed_course = 0x1234;
constexpr std::int16_t fade_covered = -4;
constexpr std::int8_t race_on_screen = 5;
constexpr std::int8_t race_over = static_cast<std::int8_t>(0xFB);
constexpr std::uint16_t brake_button = 0x4000;
constexpr std::uint16_t eight_car_race = 0x8000;
constexpr std::int32_t reveal_frames = 4;
constexpr std::uint32_t lighting_id = 0x1001;
constexpr std::uint32_t race_objects_first = 0x1000;
constexpr std::uint32_t race_objects_last = 0x1FFF;
constexpr std::uint32_t racers = 8;
constexpr std::uint32_t replay_buffer = 0x8035F800;
constexpr std::int32_t replay_buffer_size = 0xC000;
constexpr std::uint32_t replay_music = 6;
// Game mode 9: the view relay feeds both players from the start.
constexpr std::uint8_t relay_all_players = 0x80;

// An object of a game mode: `count` of them from `step` and `id`, each next one's step 0x54
// bytes on (the computer cars' set-up steps lie one after another).
struct SceneObject {
    std::uint32_t step;
    std::uint32_t id;
    std::uint32_t count = 1;
};

enum class Replay { none, always, if_it_fits };

struct SceneMode {
    bool lighting;
    std::vector<SceneObject> objects;
    std::uint8_t players;
    std::uint8_t racers;  // 0: the racer count stays
    Replay replay;
    bool replay_music;
    std::uint16_t racing_mask = 0;
};

const SceneObject player_car{address::init_player_car, 0x1010};
const SceneObject cars_step{address::run_car_pass, 0x101F};
const SceneObject rival_car{address::player2_participant_setup_step, 0x1011};

// The objects of each game mode, by mode (and game mode 1 by its sub-mode).
const SceneMode single_player_race{true, {player_car, cars_step}, 1, 0, Replay::none, false};
const SceneMode eight_car_race_mode{true,
                                    {player_car,
                                     {address::grid_participant_setup_step_2, 0x1011, 7},
                                     {address::car_contact_start_step, 0x101E},
                                     cars_step,
                                     {address::init_split_feed, 0x1100}},
                                    1,
                                    racers,
                                    Replay::none,
                                    false,
                                    eight_car_race};
const SceneMode nothing{false, {}, 0, 0, Replay::none, false};
const SceneMode modes[] = {
    // 2: the lap record run, recorded.
    {true, {player_car, cars_step}, 1, 0, Replay::always, false},
    // 3: the split record run.
    single_player_race,
    // 4: the split-screen race of two.
    {true,
     {{address::init_split_player_car_1, 0x1010},
      {address::init_split_player_car_2, 0x1011},
      {address::init_hud_sprite, 0x1FFF},
      cars_step},
     3,
     2,
     Replay::if_it_fits,
     false},
    // 5: the race against the rival.
    {true, {player_car, rival_car, cars_step}, 1, 2, Replay::if_it_fits, false},
    // 6, 7: no race of their own.
    nothing,
    nothing,
    // 8: the replay.
    {false, {{address::init_player_car_plain, 0x1010}, cars_step}, 1, 0, Replay::always, true},
    // 9: the replay of the split-screen race.
    {true,
     {{address::init_split_player_car_plain_1, 0x1010},
      {address::init_split_player_car_plain_2, 0x1011},
      cars_step,
      {address::init_view_relay, 0x1200}},
     3,
     2,
     Replay::always,
     true},
    // 10: the replay of the race against the rival.
    {true, {{address::init_player_car_plain, 0x1010}, rival_car, cars_step}, 1, 2, Replay::always, true},
};

const SceneMode& scene_mode(std::int16_t mode, std::int16_t sub_mode) {
    if (mode == 1) {
        return sub_mode == 1 || sub_mode == 2 || sub_mode == 4 ? single_player_race : eight_car_race_mode;
    }
    if (mode >= 2 && mode <= 10) {
        return modes[mode - 2];
    }
    return nothing;
}

void create_mode_objects(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SceneMode& mode, std::uint32_t scene_end) {
    if (mode.replay_music) {
        call(rdram, ctx, address::load_music, replay_music);
        call(rdram, ctx, address::start_music, 1u);
    }
    if (mode.lighting) {
        call(rdram, ctx, address::create_game_object, address::init_lighting_controller, lighting_id, 0u);
    }
    if (mode.racing_mask != 0) {
        pause_mask_u16_8015FC30.set(rdram, mode.racing_mask);
    }
    for (const SceneObject& object : mode.objects) {
        for (std::uint32_t n = 0; n < object.count; ++n) {
            create_child(rdram, ctx, object.step + computer_car_step_size * n, object.id + n);
        }
    }
    pause_players_u8_800E8838.set(rdram, mode.players);
    if (mode.racers != 0) {
        participant_count_u8_801608D8.set(rdram, mode.racers);
    }
    // The replay buffer lies in game memory: a scene that ends past its start leaves no room.
    if (mode.replay == Replay::always || (mode.replay == Replay::if_it_fits && scene_end <= replay_buffer)) {
        replay_cursor_u32_800E8844.set(rdram, replay_buffer);
        replay_frames_left_s32_800E8848.set(rdram, replay_buffer_size);
    } else if (mode.replay == Replay::if_it_fits) {
        replay_frames_left_s32_800E8848.set(rdram, 0);
    }
    if (mode.replay_music) {
        sound_mute_u8_800E8837.set(rdram, 1);
    }
}

void reset_race_tables(std::uint8_t* rdram) {
    const double rank_distance = rank_distance_start_f64_800AAB90.get(rdram);
    for (std::uint32_t k = 0; k < racers; ++k) {
        const RankRecord rank = RankRecord::of(rdram, k);
        rank.key().set(0);
        rank.distance().set(rank_distance);
        race_car_objects_u32_801608E0[k].set(rdram, 0);
        result_words_u32_8015FC48[k].set(rdram, 0);
        store<std::int16_t>(rdram, series_outcome_source_s16_8015FC68.address + 2 * k, -1);
    }
    race_end_code_s16_8015FD18.set(rdram, 0);
    store<std::int16_t>(rdram, race_end_code_s16_8015FD18.address + 2, 0);
}

// Both players' controls held on the brake.
void hold_brake(std::uint8_t* rdram) {
    for (std::uint32_t p = 0; p < 2; ++p) {
        race_pad(rdram, p).set_buttons(brake_button);
    }
}

}  // namespace

// Resets the race state, loads the course scene and creates the race of the game mode.
GAME_FUNCTION(init_race_scene) {
    const RaceScene scene = self<RaceScene>(rdram);
    const std::int16_t mode = game_mode_s16_800E884C.get(rdram);
    const auto course = static_cast<std::uint32_t>(track_number_s16_800E8868.get(rdram));
    const bool reversed = variant_marker_u16_800E886E.get(rdram) == reversed_course;

    print(rdram, ctx, scene.name_address(), race_scene_name_800AA714);
    pause_mask_u16_8015FC30.set(rdram, 0);
    scene.players().set(0);
    scene.finished().set(0);
    scene.finish_shown().set(0);
    scene.result().set(0);
    scene.finishers().set(0);
    race_input_mode_s16_800F1450[0].set(rdram, 0);
    race_input_mode_s16_800F1450[1].set(rdram, 0);
    someone_finished_s16_8015FC36.set(rdram, 0);
    wide_near_band_s16_8015FC3C.set(rdram, 0);
    best_lap_index_s16_8015FD1E.set(rdram, 0);
    best_lap_time_u32_8015FD24.set(rdram, no_best_lap);
    if (mode < 8) {
        for (std::uint32_t i = 0; i < 3; ++i) {
            best_lap_numbers_s16_8015FD48[i].set(rdram, -1);
        }
        record_flags_u16_8015FD1C.set(rdram, 0);
    }
    race_condition_s16_8015FD60.set(rdram, 0);
    speed_row_rule_s16_8015FD62.set(rdram, 0);
    call(rdram, ctx, address::select_track_lighting, (course - 1) / 2);

    const auto& lists = reversed ? reversed_checkpoint_lists_u32_8008EBEC : checkpoint_lists_u32_8008EBB4;
    checkpoint_list_u32_80160918.set(rdram, lists[course].get(rdram));
    for (std::uint32_t i = 0; i < checkpoint_crossings_u8_80160920.count; ++i) {
        checkpoint_crossings_u8_80160920[i].set(rdram, 0xFF);
    }
    reset_race_tables(rdram);

    call(rdram, ctx, address::begin_race_setup, course - 1);
    view_ready_s16_8015FC32.set(rdram, 0);
    const std::uint32_t scene_end = call(rdram, ctx, address::load_scene_resource);

    hidden_strips_u16_80160852.set(rdram, 0);
    for (std::uint32_t i = 0; i < split_count; ++i) {
        split_times_u32_801601F8[i].set(rdram, 0);
        reference_splits_u32_80160318[i].set(rdram, 0);
    }
    line_section_after_u16_80160912.set(rdram, reversed ? 1 : 2);
    line_section_before_u16_80160914.set(rdram, reversed ? 2 : 1);
    RaceCamera{rdram, view_parameters_8008E7D0}.mode().set(1);
    pause_players_u8_800E8838.set(rdram, 0);

    const SceneMode& objects = scene_mode(mode, game_sub_mode_s16_800E884E.get(rdram));
    if (mode == 9) {
        relay_players_u8_80160850.set(rdram, relay_all_players);
        relay_players_next_u8_80160851.set(rdram, 0);
    }
    if (mode == 9 || mode == 10) {
        const RaceCamera relay{rdram, relay_view_8008E8F0};
        relay.set_view_parameters(8, 8, 6);
    }
    create_mode_objects(rdram, ctx, objects, scene_end);
    scene.players().set(objects.players);
    scene.set_callback(address::race_scene_wait_view);
}

// Waits for the race's cameras to raise the view-ready flag.
GAME_FUNCTION(race_scene_wait_view) {
    (void)ctx;
    const RaceScene scene = self<RaceScene>(rdram);
    if (view_ready_s16_8015FC32.get(rdram) != 0) {
        scene.reveal_delay().set(reveal_frames);
        scene.set_callback(address::race_scene_reveal);
    }
}

// After a few frames, fades the race in from white or lifts the course picture off it.
GAME_FUNCTION(race_scene_reveal) {
    const RaceScene scene = self<RaceScene>(rdram);
    scene.reveal_delay().set(scene.reveal_delay().get() - 1);
    if (scene.reveal_delay().get() >= 0) {
        return;
    }
    if (fade_state_s16_8015FC0C.get(rdram) == fade_covered) {
        call(rdram, ctx, address::start_fade_in, 255u, 255u, 255u, 16u);
    } else {
        call(rdram, ctx, address::fade_out_picture, 16u);
    }
    awaited_fade_u32_8015FC08.set(rdram, fade_state_s16_8015FC0C.address);
    scene.set_callback(address::race_scene_wait_reveal);
}

// Waits for the reveal's fade to end.
GAME_FUNCTION(race_scene_wait_reveal) {
    (void)ctx;
    if (load<std::int16_t>(rdram, awaited_fade_u32_8015FC08.get(rdram)) == 0) {
        self<RaceScene>(rdram).set_callback(address::race_scene_signal_start);
    }
}

// Tells the flow that the race is on screen.
GAME_FUNCTION(race_scene_signal_start) {
    (void)ctx;
    screen_result_s8_800E8835.set(rdram, race_on_screen);
    self<RaceScene>(rdram).set_callback(address::race_scene_watch_finish);
}

// Waits for a player to finish; two in one frame are split by who is ahead along x.
GAME_FUNCTION(race_scene_watch_finish) {
    (void)ctx;
    const RaceScene scene = self<RaceScene>(rdram);
    if (game_mode_s16_800E884C.get(rdram) == 9) {
        relay_players_u8_80160850.set(rdram, relay_players_next_u8_80160851.get(rdram));
    }
    const std::uint8_t finished = scene.finished().get();
    if ((finished & 3) == 0) {
        return;
    }
    std::uint8_t result = finished;
    if (finished == 3) {
        const double x1 = CarObject{rdram, race_car_objects_u32_801608E0[0].get(rdram)}.position().x().get();
        const double x2 = CarObject{rdram, race_car_objects_u32_801608E0[1].get(rdram)}.position().x().get();
        const auto course = static_cast<std::uint32_t>(track_number_s16_800E8868.get(rdram));
        const bool smaller_x_ahead = finish_winner_table_u8_8008EE20[course - 1].get(rdram) != 0;
        const double first = smaller_x_ahead ? x1 : x2;
        const double second = smaller_x_ahead ? x2 : x1;
        result = first < second ? 1 : first > second ? 2 : RaceScene::dead_heat;
    }
    scene.result().set(result);
    race_outcome_s16_80160910.set(rdram, result);
    race_input_mode_s16_800F1450[0].set(rdram, 0);
    race_input_mode_s16_800F1450[1].set(rdram, 0);
    scene.set_callback(address::race_scene_end);
}

// Holds both players on the brake; once a finish display has ended, fades the screen out.
GAME_FUNCTION(race_scene_end) {
    const RaceScene scene = self<RaceScene>(rdram);
    relay_players_u8_80160850.set(rdram, 0);
    for (std::uint32_t p = 0; p < 2; ++p) {
        const PadRecord pad = race_pad(rdram, p);
        pad.set_buttons(brake_button);
        pad.set_stick_x(0);
        pad.set_stick_y(0);
        race_pad_pressed_u16_800F1438[p].set(rdram, 0);
        race_pad_repeat_u16_800F1440[p].set(rdram, 0);
    }
    if ((scene.finish_shown().get() & 3) != 0) {
        screen_result_s8_800E8835.set(rdram, race_over);
        call(rdram, ctx, address::start_fade_out, 255u, 255u, 255u, 16u);
        scene.set_callback(address::race_scene_wait_cover);
    }
}

// Keeps the brake held until the screen is covered.
GAME_FUNCTION(race_scene_wait_cover) {
    (void)ctx;
    hold_brake(rdram);
    if (fade_state_s16_8015FC0C.get(rdram) == fade_covered) {
        self<RaceScene>(rdram).set_callback(address::race_scene_finish);
    }
}

// Tells the flow that the race is over and removes the scene with every race object.
GAME_FUNCTION(race_scene_finish) {
    screen_result_s8_800E8835.set(rdram, race_over);
    call(rdram, ctx, address::queue_object_kill_range, race_objects_first, race_objects_last);
}
