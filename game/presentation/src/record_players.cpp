// The record runs, where the player's car runs alone against the course's best times: game mode 2
// runs its laps against the splits of the best race and ends with the finish music, game mode 3
// times lap after lap against the best lap and never ends by itself; and game mode 8, the replay
// of a recorded run, whose start wait lasts the frames that the recorded one took and whose viewer
// switches between the trackside and the race view with the camera buttons.

#include "finish_steps.h"

#include "game/car.h"
#include "game/front_end_overlay.h"
#include "game/input.h"
#include "game/scheduler.h"
#include "game/sound.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::int32_t lap_record_wait_ticks = 30000;
constexpr std::int32_t split_record_wait_ticks = 20000;
constexpr std::int32_t finish_wait_ticks = 60000;
constexpr std::uint32_t record_label_a_id = 0x1901;
constexpr std::uint32_t record_label_b_id = 0x1902;
constexpr std::uint32_t music_fade_id = 0x1F01;
constexpr std::uint32_t finish_music = 8;
constexpr std::uint32_t running_time_label = 109;
constexpr std::int32_t time_x[] = {64, 69, 74};
constexpr std::uint32_t low_24_bits = 0xFFFFFF;

CourseBests course_bests(std::uint8_t* rdram) { return {rdram, record_text_buffer_u32_80162D80.get(rdram)}; }

std::int32_t laps_to_run(const std::uint8_t* rdram) { return race_rules_s16_8015FC34.get(rdram); }

// Milliseconds of a lap-time table entry (the table holds unsigned ticks).
std::uint32_t lap_milliseconds(const RacePlayer& player, std::int32_t lap) { return player.lap_time(lap).get() / 10; }

// The running-time label and the race time that `advance_race_timers` left in the text buffer.
void draw_running_time(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player) {
    const double base = player.hud_base().get();
    const Caption label = caption(rdram, running_time_label);
    queue_text(rdram, ctx, label.text().get(), label.x().get(), rounded(base + 32.0), 0, 0);
    const std::uint16_t language = language_u16_80093790.get(rdram);
    if (language < std::size(time_x)) {
        queue_text(rdram, ctx, player.text_buffer(), time_x[language], rounded(base + 24.0), 7, 3);
    }
}

// A completed lap of a record run: its line split, the lap's notice when the run shows lap notices,
// and the lap's entry into the best-lap table.
void complete_record_lap(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player, std::int32_t lap,
                         std::uint32_t split, std::uint32_t split_time) {
    call(rdram, ctx, set_split_time, split, split_time);
    if (lap_notices_only_s16_8015FD72.get(rdram) != 0) {
        create_child(rdram, ctx, address::init_lap_time_notice, lap_notice_id);
    }
    completed_lap_splits_u32_80160438[2].set(rdram, lap_milliseconds(player, lap));
    call(rdram, ctx, address::rank_lap_time, lap);
}

// A checkpoint of the lap: its lap-timer split and its split `split` at `time` milliseconds.
void pass_record_checkpoint(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RacePlayer& player,
                            std::int32_t checkpoint, std::int32_t split, std::int32_t time) {
    completed_lap_splits_u32_80160438[static_cast<std::uint32_t>(checkpoint)].set(
        rdram, static_cast<std::uint32_t>(milliseconds(player.lap_timer().get())));
    call(rdram, ctx, set_split_time, split, time);
}

bool is_checkpoint(std::int32_t result) { return result == 0 || result == 1; }

// The best lap's record from the course record block: its two checkpoint splits and its time.
void load_best_lap(std::uint8_t* rdram, const CourseBests& bests) {
    best_lap_splits_u32_80160444[0].set(rdram, bests.best_lap_split(0).get());
    best_lap_splits_u32_80160444[1].set(rdram, bests.best_lap_split(1).get());
    best_lap_splits_u32_80160444[2].set(rdram, bests.time(CourseBests::laps, 0).get() & low_24_bits);
}

void load_best_times(std::uint8_t* rdram, const CourseBests& bests, GlobalArray<std::uint32_t> table,
                     std::uint32_t block_table, std::uint32_t first) {
    for (std::uint32_t place = first; place < 3; ++place) {
        table[place].set(rdram, bests.time(block_table, place).get() & low_24_bits);
    }
}

// The replay's three calls of every frame before the race.
void replay_waiting_frame(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    call(rdram, ctx, read_replay_view_keys);
    call(rdram, ctx, draw_replay_rows, -1);
    call(rdram, ctx, update_replay_view);
}

}  // namespace

// Stores split a0 (a1 milliseconds) and, unless the run shows lap notices, its split notice.
GAME_FUNCTION(set_split_time) {
    const auto [split, time] = arguments<std::int32_t, std::uint32_t>(rdram, ctx);
    // The tables hold 72 splits; the game would write past them for a later one.
    if (static_cast<std::uint32_t>(split) >= split_count) {
        return;
    }
    split_times_u32_801601F8[static_cast<std::uint32_t>(split)].set(rdram, time);
    self(rdram).last_split().set(static_cast<std::int16_t>(split));
    if (lap_notices_only_s16_8015FD72.get(rdram) == 0) {
        create_child(rdram, ctx, address::init_split_notice, lap_notice_id);
    }
}

// Game mode 2: the course's best race splits, lap and race times become the run's references;
// the record labels show; the start camera flies in for 30000 ticks of real time.
GAME_FUNCTION(start_lap_record_player) {
    const RacePlayer player = self(rdram);
    const CourseBests bests = course_bests(rdram);
    for (std::uint32_t split = 0; split < race_split; ++split) {
        reference_splits_u32_80160318[split].set(rdram, bests.best_race_split(split).get());
    }
    reference_splits_u32_80160318[race_split].set(rdram, bests.time(CourseBests::races, 0).get() & low_24_bits);
    load_best_times(rdram, bests, best_races_u32_8015FD3C, CourseBests::races, 0);
    load_best_lap(rdram, bests);
    load_best_times(rdram, bests, best_laps_u32_8015FD30, CourseBests::laps, 0);
    for (std::uint32_t entry = 3; entry-- > 0;) {
        best_lap_numbers_s16_8015FD48[entry].set(rdram, -1);
    }
    create_child(rdram, ctx, address::init_record_label_a, record_label_a_id);
    create_child(rdram, ctx, address::init_record_label_b, record_label_b_id);
    player.finish_wait().set(lap_record_wait_ticks);
    player.start_frames().set(0);
    call(rdram, ctx, address::init_intro_camera_b);
    player.set_callback(address::lap_record_wait_step);
}

// Counts the start wait down by the real frame time and its frames (the replay waits as many),
// then starts the countdown.
GAME_FUNCTION(lap_record_wait_step) {
    const RacePlayer player = self(rdram);
    make_parent_current(player);
    player.finish_wait().set(player.finish_wait().get() - frame_time(rdram));
    player.start_frames().set(static_cast<std::int16_t>(player.start_frames().get() + 1));
    if (player.finish_wait().get() <= 0) {
        recorded_start_frames_s16_8016090C.set(rdram, player.start_frames().get());
        create_child(rdram, ctx, address::init_start_countdown, lap_notice_id);
        player.set_callback(address::lap_record_ready_step);
    }
    call(rdram, ctx, address::draw_lap_time_rows, laps_to_run(rdram));
    call(rdram, ctx, address::update_intro_camera_b);
}

// Waits for the countdown to release the racers.
GAME_FUNCTION(lap_record_ready_step) {
    const RacePlayer player = self(rdram);
    make_parent_current(player);
    if (pause_mask_u16_8015FC30.get(rdram) != 0) {
        end_start_camera(rdram);
        player.set_callback(address::lap_record_race_step);
    }
    call(rdram, ctx, address::draw_lap_time_rows, laps_to_run(rdram));
    call(rdram, ctx, address::update_intro_camera_b);
}

// Times the laps with their splits; after the last, the race time is ranked and the finish music
// plays under the orbit camera.
GAME_FUNCTION(lap_record_race_step) {
    const RacePlayer player = self(rdram);
    const CarObject car = make_parent_current(player);
    const std::int32_t race_time = milliseconds(player.race_timer().get());
    // A checkpoint and a lap are never counted in the same frame.
    if (const auto checkpoint = static_cast<std::int32_t>(call(rdram, ctx, address::test_lap_checkpoint));
        is_checkpoint(checkpoint)) {
        pass_record_checkpoint(rdram, ctx, player, checkpoint, 3 * player.laps_done().get() + checkpoint, race_time);
    } else if (const auto lap = static_cast<std::int32_t>(call(rdram, ctx, address::update_lap_count, 1u)); lap >= 0) {
        complete_record_lap(rdram, ctx, player, lap, static_cast<std::uint32_t>(3 * lap + 2),
                            static_cast<std::uint32_t>(race_time));
    }
    if (laps_remain(player)) {
        call(rdram, ctx, address::advance_race_timers, static_cast<std::int32_t>(player.laps_done().get()));
        draw_running_time(rdram, ctx, player);
    } else {
        call(rdram, ctx, address::rank_race_time);
        mark_finished(player, scene_of(car));
        set_up_orbit_finish(rdram, ctx, player, finish_wait_ticks);
        call(rdram, ctx, address::stop_all_sound_effects);
        call(rdram, ctx, address::stop_engine_voices);
        play_effect(rdram, ctx, finish_effect);
        call(rdram, ctx, address::load_music, finish_music);
        call(rdram, ctx, address::start_music, 1u);
        create_child(rdram, ctx, address::start_music_fade_in, music_fade_id);
        player.set_callback(address::lap_record_finish_step);
    }
    call(rdram, ctx, address::draw_lap_time_rows, laps_to_run(rdram));
    call(rdram, ctx, address::update_player_view);
}

// The run is over: the orbit camera with its finish text, the final time and the lap rows.
GAME_FUNCTION(lap_record_finish_step) {
    call(rdram, ctx, address::show_finish_text_orbit);
    draw_running_time(rdram, ctx, self(rdram));
    call(rdram, ctx, address::draw_lap_time_rows, laps_to_run(rdram));
}

// Game mode 3: the course's best lap becomes the reference of every lap; its label shows; the
// start waits 20000 ticks.
GAME_FUNCTION(start_split_record_player) {
    const RacePlayer player = self(rdram);
    const CourseBests bests = course_bests(rdram);
    load_best_lap(rdram, bests);
    best_laps_u32_8015FD30[0].set(rdram, bests.time(CourseBests::laps, 0).get() & low_24_bits);
    for (std::uint32_t point = 0; point < 3; ++point) {
        reference_splits_u32_80160318[point].set(rdram, best_lap_splits_u32_80160444[point].get(rdram));
    }
    load_best_times(rdram, bests, best_laps_u32_8015FD30, CourseBests::laps, 1);
    create_child(rdram, ctx, address::init_record_label_a, record_label_a_id);
    player.finish_wait().set(split_record_wait_ticks);
    player.set_callback(address::split_record_wait_step);
}

// Waits 20000 ticks at 333 a frame, then the start caption opens the run.
GAME_FUNCTION(split_record_wait_step) {
    const RacePlayer player = self(rdram);
    player.finish_wait().set(player.finish_wait().get() - frame_ticks);
    if (player.finish_wait().get() <= 0) {
        create_child(rdram, ctx, address::init_start_caption, lap_notice_id);
        player.set_callback(address::split_record_ready_step);
    }
    call(rdram, ctx, address::update_player_view);
}

// Waits for the first start-line crossing.
GAME_FUNCTION(split_record_ready_step) {
    const RacePlayer player = self(rdram);
    make_parent_current(player);
    call(rdram, ctx, address::update_lap_count, 0u);
    if (player.laps_done().get() >= 0) {
        create_child(rdram, ctx, address::init_lap_start_caption, lap_notice_id);
        player.set_callback(address::split_record_run_step);
    }
    call(rdram, ctx, address::update_player_view);
}

// Times lap after lap, each on its own: the splits of one lap only, at indexes 0 to 2.
GAME_FUNCTION(split_record_run_step) {
    const RacePlayer player = self(rdram);
    make_parent_current(player);
    if (const auto checkpoint = static_cast<std::int32_t>(call(rdram, ctx, address::test_lap_checkpoint));
        is_checkpoint(checkpoint)) {
        pass_record_checkpoint(rdram, ctx, player, checkpoint, checkpoint, milliseconds(player.lap_timer().get()));
    } else if (const auto lap = static_cast<std::int32_t>(call(rdram, ctx, address::update_lap_count, 1u)); lap >= 0) {
        complete_record_lap(rdram, ctx, player, lap, 2, lap_milliseconds(player, lap));
    }
    call(rdram, ctx, address::draw_lap_timer_hud, player.laps_done().get() + 1);
    call(rdram, ctx, address::draw_lap_time_rows, static_cast<std::int32_t>(player.laps_done().get()));
    call(rdram, ctx, address::update_player_view);
}

// Shows the first three lap rows; row a0 (0 to 2) blinks with a period of 32 frames.
GAME_FUNCTION(draw_replay_rows) {
    const auto [highlighted] = arguments<std::int32_t>(rdram, ctx);
    const RacePlayer player = self(rdram);
    for (std::int32_t row = 0; row < 3; ++row) {
        std::uint32_t palette = 0;
        if (row == highlighted) {
            player.finish_wait().set(player.finish_wait().get() + 1);
            palette = (player.finish_wait().get() & 0x10) != 0 ? 6 : 0;
        }
        queue_text(rdram, ctx, player.lap_row(row), 24, 40 + 8 * row, 0, palette);
    }
}

// The replay's view of the frame: the trackside view or the race view, and the replay label.
GAME_FUNCTION(update_replay_view) {
    const RacePlayer player = self(rdram);
    if (player.view_state().get() != 0) {
        const CarObject car{rdram, player.parent()};
        call(rdram, ctx, address::update_trackside_view, car.address());
        hand_trackside_view_to(rdram, ctx, player, car);
    } else {
        call(rdram, ctx, address::update_player_view);
    }
    draw_replay_label(rdram, ctx);
}

// Pad 1's camera buttons pick the view: C-up, C-down or C-right the race view (camera mode 1),
// C-left the trackside view (3); v0 = the mode picked, or 0.
GAME_FUNCTION(read_replay_view_keys) {
    const RacePlayer player = self(rdram);
    const std::uint16_t pressed = pad_pressed_u16_800F1410[0].get(rdram);
    const RaceCamera shared{rdram, view_parameters_8008E7D0};
    std::int16_t mode = 0;
    if ((pressed & race_view_buttons) != 0) {
        player.camera().set_view_parameters(10, 8, 2);
        player.view_state().set(0);
        mode = 1;
    } else if ((pressed & trackside_view_button) != 0) {
        player.camera().set_view_parameters(10, 10, 6);
        player.view_state().set(1);
        mode = 3;
    }
    if (mode != 0) {
        shared.mode().set(mode);
    }
    set_result(ctx, static_cast<std::uint32_t>(mode));
}

// Game mode 8: the trackside view, and a start wait of the recorded run's frames.
GAME_FUNCTION(start_replay_player) {
    (void)ctx;
    const RacePlayer player = self(rdram);
    player.view_state().set(1);
    player.finish_wait().set(recorded_start_frames_s16_8016090C.get(rdram));
    player.set_callback(address::replay_wait_step);
}

// Counts the recorded start frames down, one a frame; then the player's start delay.
GAME_FUNCTION(replay_wait_step) {
    count_recorded_start(rdram, ctx, address::replay_ready_step);
    replay_waiting_frame(rdram, ctx);
}

// Waits for the start delay to release the player.
GAME_FUNCTION(replay_ready_step) {
    wait_for_racing(rdram, address::replay_race_step);
    replay_waiting_frame(rdram, ctx);
}

// Counts the replay's laps with their notices and finishes it after the last; the lap rows with
// the current one blinking.
GAME_FUNCTION(run_replay_laps) {
    const RacePlayer player = self(rdram);
    if (static_cast<std::int32_t>(call(rdram, ctx, address::update_lap_count, 0u)) >= 0) {
        create_child(rdram, ctx, address::init_lap_time_notice, lap_notice_id);
    }
    const std::int32_t laps = laps_to_run(rdram);
    if (laps >= 0 && player.laps_done().get() >= laps) {
        mark_finished(player, scene_of(CarObject{rdram, player.parent()}));
        set_up_orbit_finish(rdram, ctx, player, finish_wait_ticks);
        play_effect(rdram, ctx, finish_effect);
        player.set_callback(address::replay_finish_step);
    }
    call(rdram, ctx, draw_replay_rows, std::max<std::int32_t>(player.laps_done().get(), 0));
}

// The replay's race.
GAME_FUNCTION(replay_race_step) {
    make_parent_current(self(rdram));
    call(rdram, ctx, read_replay_view_keys);
    call(rdram, ctx, run_replay_laps);
    call(rdram, ctx, update_replay_view);
}

// The replay is over: the orbit camera with its finish text and the lap rows.
GAME_FUNCTION(replay_finish_step) {
    call(rdram, ctx, address::show_finish_text_orbit);
    call(rdram, ctx, address::draw_lap_time_rows, laps_to_run(rdram));
}
