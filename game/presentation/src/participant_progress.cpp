// The race progress of every participant car, human or computer-driven: a child of the car that
// counts its laps and splits, keeps its race position and enters its result, as the player objects
// do for the players. In game mode 1's race against computer cars it runs the lap logic with the
// race's best lap, the finish after the first finisher and the estimated result of a participant
// still on the course when a player's finish display has run out; in game modes 5 and 10 it counts
// laps (mode 5 also splits), notices the end of the participant's race and reports the finish to
// the race object; in any other game mode it stays idle. The progress object has the layout of a
// race player object.

#include "finish_steps.h"

#include "game/race.h"
#include "game/scheduler.h"
#include "vantor/console_math.h"

namespace {

using namespace game;
using namespace game::presentation;

using RaceProgress = RacePlayer;

constexpr std::uint32_t split_notice_id = 0x1801;
constexpr std::uint16_t participant_bits = 0x0FFF;
constexpr std::uint8_t participant_finished = 0x80;
constexpr std::int32_t finish_report_frames = 120;
constexpr std::uint32_t estimate_spread = 10000;
constexpr std::int16_t lap_race_sub_mode = 3;

// The participant's number n (1 = the first participant), its index n - 1 and its record.
std::uint16_t number(const RaceProgress& progress) { return progress.player().get(); }
std::uint32_t index_of(const RaceProgress& progress) { return number(progress) - 1u; }
RaceParticipant participant_of(const RaceProgress& progress) {
    return race_participant(progress.rdram(), index_of(progress));
}

std::uint32_t car_section(const CarObject& car) { return car.track_position().get(); }

void update_position(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RaceProgress& progress,
                     const CarObject& car) {
    call(rdram, ctx, address::update_race_position, index_of(progress), car_section(car));
}

void keep_viewport(std::uint8_t* rdram, vantor::RegisterContext* ctx, const CarObject& car) {
    car.lights().set(call(rdram, ctx, address::get_player_viewport));
}

void mark_participant_finished(const RaceProgress& progress) {
    const RaceParticipant participant = participant_of(progress);
    participant.flags().set(static_cast<std::uint8_t>(participant.flags().get() | participant_finished));
}

Global<std::int16_t> final_place(const RaceProgress& progress) {
    return Global<std::int16_t>{series_outcome_source_s16_8015FC68.address + 2 * index_of(progress)};
}

void set_result_word(const RaceProgress& progress, std::uint32_t time, std::int32_t laps_left) {
    result_words_u32_8015FC48[index_of(progress)].set(progress.rdram(),
                                                      time | (static_cast<std::uint32_t>(laps_left) << 24));
}

// A participant still on the course when a player's finish display has run out: its elapsed time,
// a random share of a second and the part of its previous lap time that its remaining sections
// stand for.
void estimate_result(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RaceProgress& progress,
                     const CarObject& car) {
    const std::uint32_t sections = course_record(rdram).lap_progress_indices().get();
    const std::int16_t laps = progress.laps_done().get();
    // No lap done yet: no previous lap to read (the game would read the word before the table).
    const std::uint32_t previous_lap = laps > 0 ? progress.lap_time(laps - 1).get() : 0;
    // The console's division by a count of 0 traps nothing: it gives its own result.
    const std::uint32_t remaining = vantor::div_u32(previous_lap, sections) * (sections - car_section(car) + 1);
    const auto random = static_cast<std::int32_t>(call(rdram, ctx, address::next_random) +
                                                  random_salt_u32_800E8830.get(rdram));
    const auto spread = static_cast<std::uint32_t>(vantor::rem_s32(random, static_cast<std::int32_t>(estimate_spread)));
    const std::uint32_t total = static_cast<std::uint32_t>(progress.race_timer().get()) + spread + remaining;
    set_result_word(progress, total / 10, race_rules_s16_8015FC34.get(rdram) - laps - 1);
    final_place(progress).set(rdram, -1);
}

// The participant has run all laps: its finish in the race scene and the race.
void finish_participant(const RaceProgress& progress, const RaceScene& scene) {
    mark_participant_finished(progress);
    // The finisher's bit is 1 shifted right by n - 1: bit 0 for participant 1, none for the others.
    const auto bit = static_cast<std::uint16_t>(1u >> index_of(progress));
    scene.finished().set(static_cast<std::uint8_t>(scene.finished().get() | bit));
    clear_racing_bits(progress.rdram(), bit);
    someone_finished_s16_8015FC36.set(progress.rdram(), -1);
    scene.finishers().set(static_cast<std::uint16_t>(scene.finishers().get() + 1));
    final_place(progress).set(progress.rdram(), static_cast<std::int16_t>(progress.race_position().get() - 1));
}

void add_ticks(const RaceProgress& progress) {
    progress.lap_timer().set(progress.lap_timer().get() + frame_ticks);
    progress.race_timer().set(progress.race_timer().get() + frame_ticks);
}

// Modes 5 and 10: a split's time moves the previous one into the current table and shows the
// split notice; its first time is only stored as the reference.
void record_latest_split(std::uint8_t* rdram, vantor::RegisterContext* ctx, const RaceProgress& progress,
                         std::int32_t split) {
    if (static_cast<std::uint32_t>(split) >= split_count) {
        return;
    }
    const auto index = static_cast<std::uint32_t>(split);
    const auto time = static_cast<std::uint32_t>(milliseconds(progress.race_timer().get()));
    const std::uint32_t previous = reference_splits_u32_80160318[index].get(rdram);
    reference_splits_u32_80160318[index].set(rdram, time);
    if (previous == 0) {
        return;
    }
    split_times_u32_801601F8[index].set(rdram, previous);
    progress.last_split().set(static_cast<std::int16_t>(split));
    create_child(rdram, ctx, address::init_split_notice, split_notice_id);
}

// Modes 5 and 10: the participant's bit is its number itself.
void report_all_laps_run(const RaceProgress& progress, const RaceScene& scene, std::uint32_t finish_step) {
    const std::uint16_t bit = number(progress);
    scene.finished().set(static_cast<std::uint8_t>(scene.finished().get() | bit));
    clear_racing_bits(progress.rdram(), bit);
    progress.set_callback(finish_step);
}

bool all_laps_run(const RaceProgress& progress) {
    return progress.laps_done().get() >= race_rules_s16_8015FC34.get(progress.rdram());
}

void wait_for_racing(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t progress_step) {
    const RaceProgress progress = self(rdram);
    const CarObject car = make_parent_current(progress);
    if (pause_mask_u16_8015FC30.get(rdram) != 0) {
        progress.set_callback(progress_step);
    }
    keep_viewport(rdram, ctx, car);
}

// The finish: with the participant in the race object's stop mask, a countdown to its report.
void choose_finish(std::uint8_t* rdram, std::uint32_t countdown_step, std::uint32_t idle_step) {
    const RaceProgress progress = self(rdram);
    const auto scene = make_parent_current<RaceScene>(GameObject{rdram, progress.parent()});
    progress.finish_wait().set(finish_report_frames);
    progress.set_callback((scene.result().get() & number(progress)) != 0 ? countdown_step : idle_step);
}

void count_down_report(std::uint8_t* rdram, std::uint32_t idle_step) {
    const RaceProgress progress = self(rdram);
    progress.finish_wait().set(progress.finish_wait().get() - 1);
    if (progress.finish_wait().get() < 0) {
        const RaceScene scene = scene_of(CarObject{rdram, progress.parent()});
        scene.finish_shown().set(static_cast<std::uint8_t>(scene.finish_shown().get() | number(progress)));
        progress.set_callback(idle_step);
    }
}

}  // namespace

// The participant's number and name from its car, and lap counters that wait for the start.
GAME_FUNCTION(start_race_progress) {
    const RaceProgress progress = self(rdram);
    const CarObject car = make_parent_current(progress);
    progress.player().set(car.car_number().get());
    print(rdram, ctx, progress.name_address(), progress_name_format_800AA9E4, static_cast<std::uint32_t>(number(progress)));
    progress.last_section().set(static_cast<std::int16_t>(car.track_position().get()));
    progress.laps_done().set(-1);
    progress.lap_crossing().set(0);
    progress.line_crossings().set(-1);
    progress.set_callback(address::race_progress_setup_step);
}

// Clears the timers and chooses the game mode's steps; any other game mode keeps this step.
GAME_FUNCTION(race_progress_setup_step) {
    const RaceProgress progress = self(rdram);
    const CarObject car = make_parent_current(progress);
    progress.player().set(car.car_number().get());
    progress.lap_timer().set(0);
    progress.race_timer().set(0);
    progress.view_left().set(0.0f);
    progress.hud_base().set(0.0f);
    progress.view_scale().set(1.0f);
    switch (game_mode_s16_800E884C.get(rdram)) {
        case 1:
            progress.lap_times().set(participant_lap_times_8015FDF8 +
                                     RacePlayer::lap_table_entries * 4 * index_of(progress));
            if (game_sub_mode_s16_800E884E.get(rdram) == lap_race_sub_mode) {
                progress.set_callback(address::race_progress_start_step);
            }
            break;
        case 5:
            progress.lap_times().set(second_lap_times_8015FE78);
            progress.lap_rows().set(second_lap_rows_80160650);
            call(rdram, ctx, address::init_lap_rows);
            progress.set_callback(address::mode5_wait_start);
            break;
        case 10:
            progress.set_callback(address::mode10_wait_start);
            break;
        default:
            break;
    }
}

// Stores split a0 with the participant's position in the top byte; a split already taken by a
// negative entry turns its reference into the time since the reference, tagged with -position.
GAME_FUNCTION(record_position_split) {
    const auto [split] = arguments<std::int32_t>(rdram, ctx);
    // The tables hold 72 splits; the game would write past them for a later one.
    if (static_cast<std::uint32_t>(split) >= split_count) {
        return;
    }
    const RaceProgress progress = self(rdram);
    const auto index = static_cast<std::uint32_t>(split);
    const auto time = static_cast<std::uint32_t>(milliseconds(progress.race_timer().get()));
    const auto position = static_cast<std::uint8_t>(progress.race_position().get());
    const Global<std::uint32_t> entry = split_times_u32_801601F8[index];
    if (static_cast<std::int32_t>(entry.get(rdram)) >= 0) {
        entry.set(rdram, (time & 0xFFFFFF) | (static_cast<std::uint32_t>(position) << 24));
        return;
    }
    const Global<std::uint32_t> reference = reference_splits_u32_80160318[index];
    const std::uint32_t held = reference.get(rdram);
    if (static_cast<std::int32_t>(held) <= 0) {
        return;
    }
    const auto tag = static_cast<std::uint8_t>(-position);
    reference.set(rdram, ((time - (held & 0xFFFFFF)) & 0xFFFFFF) | (static_cast<std::uint32_t>(tag) << 24));
}

// Game mode 1's lap race: waits for the participant's start-line crossing, the timers running
// while anyone races.
GAME_FUNCTION(race_progress_start_step) {
    const RaceProgress progress = self(rdram);
    const CarObject car = make_parent_current(progress);
    call(rdram, ctx, address::update_lap_count, 0u);
    if (progress.laps_done().get() >= 0) {
        set_racing_bits(rdram, static_cast<std::uint16_t>(1u << index_of(progress)));
        progress.set_callback(address::race_progress_step);
    }
    if ((pause_mask_u16_8015FC30.get(rdram) & participant_bits) != 0) {
        add_ticks(progress);
    }
    update_position(rdram, ctx, progress, car);
    keep_viewport(rdram, ctx, car);
}

// Game mode 1's lap race: checkpoints and laps with their splits, the race's best lap, the result
// word, the position; the finish at the last lap or at the first lap after someone finished, or
// an estimated result once a player's finish display has run out.
GAME_FUNCTION(race_progress_step) {
    const RaceProgress progress = self(rdram);
    const CarObject car = make_parent_current(progress);
    const RaceScene scene = scene_of(car);
    progress.racing_section().set(static_cast<std::int16_t>(car.track_position().get()));
    add_ticks(progress);
    bool finishes = false;
    std::int32_t split = -1;
    if (const auto checkpoint = static_cast<std::int32_t>(call(rdram, ctx, address::test_lap_checkpoint));
        checkpoint == 0 || checkpoint == 1) {
        split = 3 * progress.laps_done().get() + checkpoint;
    } else {
        const auto lap = static_cast<std::int32_t>(call(rdram, ctx, address::update_lap_count, 0u));
        split = lap;
        if (lap >= 0) {
            const auto ticks = static_cast<std::uint32_t>(progress.lap_timer().get());
            progress.lap_time(lap).set(ticks);
            const std::uint32_t time = ticks / 10;
            progress.lap_timer().set(static_cast<std::int32_t>(ticks % 10));
            if (time < best_lap_time_u32_8015FD24.get(rdram)) {
                best_lap_index_s16_8015FD1E.set(rdram, static_cast<std::int16_t>(lap));
                best_lap_time_u32_8015FD24.set(rdram, time);
                best_lap_model_s16_8015FD20.set(rdram, car.model_set().get());
            }
            finishes = someone_finished_s16_8015FC36.get(rdram) != 0;
            call(rdram, ctx, address::update_participant_lap, lap, participant_of(progress).address());
            set_result_word(progress, static_cast<std::uint32_t>(milliseconds(progress.race_timer().get())) & 0xFFFFFF,
                            race_rules_s16_8015FC34.get(rdram) - progress.laps_done().get());
            split = 3 * lap + 2;
        }
    }
    if (!all_laps_run(progress)) {
        update_position(rdram, ctx, progress, car);
        if (progress.race_position().get() == 1) {
            leader_laps_s16_8016090E.set(rdram, progress.laps_done().get());
        }
        if (split >= 0) {
            call(rdram, ctx, record_position_split, split);
        }
        if (finishes) {
            mark_participant_finished(progress);
            progress.set_callback(address::finished_progress_step);
        } else if (scene.finish_shown().get() != 0) {
            estimate_result(rdram, ctx, progress, car);
            progress.set_callback(address::finished_progress_step);
        }
    } else {
        finish_participant(progress, scene);
        progress.set_callback(address::finished_progress_step);
    }
    keep_viewport(rdram, ctx, car);
}

// Game mode 1's lap race after the participant's finish: its laps and position still counted.
GAME_FUNCTION(finished_progress_step) {
    const RaceProgress progress = self(rdram);
    const CarObject car = make_parent_current(progress);
    call(rdram, ctx, address::update_lap_count, 0u);
    update_position(rdram, ctx, progress, car);
    keep_viewport(rdram, ctx, car);
}

// Game mode 5: waits for the race to start.
GAME_FUNCTION(mode5_wait_start) { wait_for_racing(rdram, ctx, address::mode5_progress_step); }

// Game mode 5: timers, checkpoints and laps with their splits, the position while laps remain,
// the end of the participant's race.
GAME_FUNCTION(mode5_progress_step) {
    const RaceProgress progress = self(rdram);
    const CarObject car = make_parent_current(progress);
    progress.racing_section().set(static_cast<std::int16_t>(car.track_position().get()));
    call(rdram, ctx, address::advance_race_timers, -1);
    const auto checkpoint = static_cast<std::int32_t>(call(rdram, ctx, address::test_lap_checkpoint));
    if (checkpoint == -1) {
        if (const auto lap = static_cast<std::int32_t>(call(rdram, ctx, address::update_lap_count, 1u)); lap >= 0) {
            call(rdram, ctx, address::update_participant_lap, lap + 1, participant_of(progress).address());
            record_latest_split(rdram, ctx, progress, 3 * lap + 2);
        }
    } else if (checkpoint == 0 || checkpoint == 1) {
        record_latest_split(rdram, ctx, progress, 3 * progress.laps_done().get() + checkpoint);
    }
    const RaceScene scene = scene_of(car);
    if (!all_laps_run(progress)) {
        update_position(rdram, ctx, progress, car);
    } else {
        report_all_laps_run(progress, scene, address::mode5_finish_step);
    }
    if (scene.result().get() != 0) {
        progress.set_callback(address::mode5_finish_step);
    }
    keep_viewport(rdram, ctx, car);
}

// Game mode 5: the finish, reported after a countdown when the race object stops the participant.
GAME_FUNCTION(mode5_finish_step) {
    (void)ctx;
    choose_finish(rdram, address::mode5_finish_countdown, address::mode5_idle);
}

// Game mode 5: reports the participant done 121 frames after its finish.
GAME_FUNCTION(mode5_finish_countdown) {
    (void)ctx;
    count_down_report(rdram, address::mode5_idle);
}

// Game mode 5: the participant's race is over.
GAME_FUNCTION(mode5_idle) {
    (void)rdram;
    (void)ctx;
}

// Game mode 10: waits for the race to start.
GAME_FUNCTION(mode10_wait_start) { wait_for_racing(rdram, ctx, address::mode10_progress_step); }

// Game mode 10: the position before the laps, the end of the participant's race.
GAME_FUNCTION(mode10_progress_step) {
    const RaceProgress progress = self(rdram);
    const CarObject car = make_parent_current(progress);
    progress.racing_section().set(static_cast<std::int16_t>(car.track_position().get()));
    update_position(rdram, ctx, progress, car);
    if (progress.race_position().get() == 1) {
        leader_laps_s16_8016090E.set(rdram, progress.laps_done().get());
    }
    if (const auto lap = static_cast<std::int32_t>(call(rdram, ctx, address::update_lap_count, 0u)); lap >= 0) {
        call(rdram, ctx, address::update_participant_lap, lap + 1, participant_of(progress).address());
    }
    const RaceScene scene = scene_of(car);
    if (all_laps_run(progress)) {
        report_all_laps_run(progress, scene, address::mode10_finish_step);
    }
    if (scene.result().get() != 0) {
        progress.set_callback(address::mode10_finish_step);
    }
    keep_viewport(rdram, ctx, car);
}

// Game mode 10: the finish, reported after a countdown when the race object stops the participant.
GAME_FUNCTION(mode10_finish_step) {
    (void)ctx;
    choose_finish(rdram, address::mode10_finish_countdown, address::mode10_idle);
}

// Game mode 10: reports the participant done 121 frames after its finish.
GAME_FUNCTION(mode10_finish_countdown) {
    (void)ctx;
    count_down_report(rdram, address::mode10_idle);
}

// Game mode 10: the participant's race is over.
GAME_FUNCTION(mode10_idle) {
    (void)rdram;
    (void)ctx;
}
