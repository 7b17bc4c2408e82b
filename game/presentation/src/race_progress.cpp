// A race player's progress: checkpoints and laps counted from the car's section, the lap and race
// timers with their texts, the split times, the race position and the stop zone. Each runs on the
// current object (the player object) and reads the car through the current parent.

#include <algorithm>

#include "presentation_steps.h"

#include "game/race.h"
#include "game/scheduler.h"

namespace {

using namespace game;
using namespace game::presentation;

constexpr std::uint32_t split_notice_id = 0x1801;
constexpr std::uint32_t laps_left_banner_id = 0x1802;
constexpr std::uint32_t option_grid_id = 0x1400;
constexpr std::uint16_t reversed_course = 0x1234;
constexpr std::int16_t pit_stop_laps = 24;
constexpr std::int32_t shown_rows = 4;
constexpr std::uint32_t level_readout_on = 0x20;
constexpr std::uint32_t level_buffer_size = 0x20;

// The x of the time texts by language.
constexpr std::int32_t time_x[] = {64, 69, 74};

// A player's two checkpoint bytes.
std::uint32_t checkpoint_bytes(const RacePlayer& player) {
    return checkpoint_crossings_u8_80160920.address + 2u * (player.player().get() - 1u);
}

std::int32_t advanced(std::int32_t ticks) { return std::min(ticks + frame_ticks, longest_race_time); }

// Split i of the 72-entry tables; the game would index past them for a later one.
bool split_in_tables(std::int32_t split) { return static_cast<std::uint32_t>(split) < split_count; }

}  // namespace

// Tests whether the car has just reached one of the lap's two checkpoints; v0 = 0 or 1, or -1.
GAME_FUNCTION(test_lap_checkpoint) {
    const RacePlayer player = self(rdram);
    const std::int16_t crossings = player.line_crossings().get();
    if (crossings < 0) {
        set_result(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    const auto crossing_byte = static_cast<std::uint8_t>(crossings);
    const bool reversed = variant_marker_u16_800E886E.get(rdram) == reversed_course;
    const std::uint32_t checkpoints = checkpoint_list_u32_80160918.get(rdram);
    const std::int32_t section = current_car(rdram).track_position().get();
    for (std::uint32_t checkpoint = 0; checkpoint < 2; ++checkpoint) {
        const std::uint32_t passed = checkpoint_bytes(player) + checkpoint;
        if (load<std::uint8_t>(rdram, passed) == crossing_byte) {
            continue;
        }
        const std::int32_t at = load<std::uint16_t>(rdram, checkpoints + 2 * checkpoint);
        const std::int32_t before = reversed ? at + 1 : at - 1;
        if (player.last_section().get() == before && section == at) {
            store<std::uint8_t>(rdram, passed, crossing_byte);
            set_result(ctx, checkpoint);
            return;
        }
    }
    set_result(ctx, static_cast<std::uint32_t>(-1));
}

// Counts the car's start-line crossings and completes a lap at a new highest count (a0 non-zero:
// through `complete_player_lap`); v0 = the index of the lap completed, or -1.
GAME_FUNCTION(update_lap_count) {
    const auto [run_handler] = arguments<std::uint32_t>(rdram, ctx);
    const RacePlayer player = self(rdram);
    const std::uint16_t section = current_car(rdram).track_position().get();
    const auto last = static_cast<std::uint16_t>(player.last_section().get());
    if (section == last) {
        set_result(ctx, static_cast<std::uint32_t>(-1));
        return;
    }
    const std::uint16_t after = line_section_after_u16_80160912.get(rdram);
    const std::uint16_t before = line_section_before_u16_80160914.get(rdram);
    std::int32_t completed = -1;
    if (section == after && last == before) {
        player.line_crossings().set(static_cast<std::int16_t>(player.line_crossings().get() + 1));
        // Rolling back over the line and forward again only brings the count back to its highest.
        if (player.lap_crossing().get() == player.line_crossings().get()) {
            if (run_handler != 0) {
                call(rdram, ctx, complete_player_lap, static_cast<std::int32_t>(player.laps_done().get()));
            }
            completed = player.laps_done().get();
            player.laps_done().set(player.lap_crossing().get());
            player.lap_crossing().set(static_cast<std::int16_t>(player.lap_crossing().get() + 1));
        }
    } else if (last == after && section == before) {
        player.line_crossings().set(static_cast<std::int16_t>(player.line_crossings().get() - 1));
    }
    player.last_section().set(static_cast<std::int16_t>(section));
    set_result(ctx, static_cast<std::uint32_t>(completed));
}

// Advances the lap and race timers, writes the running lap's row (a0, none when negative) and
// the race time into the player's text buffer.
GAME_FUNCTION(advance_race_timers) {
    const auto [lap] = arguments<std::int32_t>(rdram, ctx);
    const RacePlayer player = self(rdram);
    player.race_timer().set(advanced(player.race_timer().get()));
    player.lap_timer().set(advanced(player.lap_timer().get()));
    if (lap >= 0) {
        call(rdram, ctx, format_time_text, milliseconds(player.lap_timer().get()), player.text_buffer());
        if (const auto row = for_language(rdram, running_lap_rows_800AA86C)) {
            print(rdram, ctx, player.lap_row(lap), *row, lap + 1, player.text_buffer());
        }
    }
    call(rdram, ctx, format_time_text, milliseconds(player.race_timer().get()), player.text_buffer());
}

// Advances the lap timer (the race timer follows it) and shows the lap label (a0, the lap number;
// negative: nothing shown) and the lap time.
GAME_FUNCTION(draw_lap_timer_hud) {
    const auto [lap] = arguments<std::int32_t>(rdram, ctx);
    const RacePlayer player = self(rdram);
    player.lap_timer().set(advanced(player.lap_timer().get()));
    player.race_timer().set(player.lap_timer().get());
    const auto label = for_language(rdram, lap_labels_800AA890);
    if (lap < 0 || !label) {
        return;
    }
    const double base = player.hud_base().get();
    print(rdram, ctx, player.text_buffer(), *label, lap);
    queue_text(rdram, ctx, player.text_buffer(), 24, screen(base + 32.0), 0, 0);
    call(rdram, ctx, format_time_text, milliseconds(player.lap_timer().get()), player.text_buffer());
    queue_text(rdram, ctx, player.text_buffer(), time_x[language_u16_80093790.get(rdram)], screen(base + 24.0), 7, 3);
}

// Counts the time limit down and shows it, and keeps the lap timer with the row of lap a0.
GAME_FUNCTION(draw_countdown_hud) {
    const auto [lap] = arguments<std::int32_t>(rdram, ctx);
    const RacePlayer player = self(rdram);
    if (player.time_up().get() == 0) {
        const std::int32_t left = time_limit_left_s32_8015FC40.get(rdram) - frame_ticks;
        time_limit_left_s32_8015FC40.set(rdram, std::max(left, 0));
        if (left <= 0) {
            player.time_up().set(1);
        }
    }
    // A spent limit shows as a time of zero, not as the zero-time text.
    call(rdram, ctx, format_minutes_seconds_thousandths, milliseconds(time_limit_left_s32_8015FC40.get(rdram)),
         player.text_buffer());
    const std::uint16_t language = language_u16_80093790.get(rdram);
    if (language < std::size(time_x)) {
        queue_text(rdram, ctx, player.text_buffer(), time_x[language], screen(player.hud_base().get() + 24.0), 7, 3);
    }
    player.lap_timer().set(player.lap_timer().get() + frame_ticks);
    call(rdram, ctx, format_time_text, milliseconds(player.lap_timer().get()), player.text_buffer());
    if (const auto row = for_language(rdram, time_limit_lap_rows_800AA8A8)) {
        print(rdram, ctx, player.lap_row(lap), *row, lap + 1, player.text_buffer());
    }
}

// Shows the last four of the a0 lap rows that exist.
GAME_FUNCTION(draw_lap_time_rows) {
    const auto [rows] = arguments<std::int32_t>(rdram, ctx);
    const RacePlayer player = self(rdram);
    const std::int32_t first = rows > shown_rows ? rows - shown_rows : 0;
    const double base = player.hud_base().get();
    for (std::int32_t i = 0; i < std::min(rows, shown_rows); ++i) {
        queue_text(rdram, ctx, player.lap_row(first + i), 24, screen(base + 40.0 + 8.0 * i), 0, 0);
    }
}

// Shows the label and value of the car's level at y a0, when the readout is switched on.
GAME_FUNCTION(draw_car_level_readout) {
    const auto [y] = arguments<std::int32_t>(rdram, ctx);
    const std::uint8_t level = current_car(rdram).fuel_gauge_step().get();
    if (level > 2 || (retrace_count_u32_800F1318.get(rdram) & level_readout_on) == 0) {
        return;
    }
    const Caption label = caption(rdram, level_caption);
    queue_2d_element(rdram, ctx, label.text().get(), label.x().get(), y, 0, 1);
    if (const auto format = for_language(rdram, level_values_800AA8E4)) {
        StackFrame frame{ctx, 0x10 + level_buffer_size};
        const std::uint32_t text = frame.address(0x10);
        print(rdram, ctx, text, *format, 10 * level);
        queue_text(rdram, ctx, text, 112, y + 8, 0, 0);
    }
}

// Stores the race time as split a0: as the reference when there is none yet, else as the run's
// split with a split notice.
GAME_FUNCTION(record_split_time) {
    const auto [split] = arguments<std::int32_t>(rdram, ctx);
    if (!split_in_tables(split)) {
        return;
    }
    const RacePlayer player = self(rdram);
    const auto time = static_cast<std::uint32_t>(milliseconds(player.race_timer().get()));
    const auto index = static_cast<std::uint32_t>(split);
    if (reference_splits_u32_80160318[index].get(rdram) == 0) {
        reference_splits_u32_80160318[index].set(rdram, time);
    } else {
        split_times_u32_801601F8[index].set(rdram, time);
        create_child(rdram, ctx, address::init_split_notice, split_notice_id);
    }
    player.last_split().set(static_cast<std::int16_t>(split));
}

// Counts a checkpoint, else a lap, with its split time and, for a lap, the laps-left banner.
GAME_FUNCTION(update_checkpoints_and_laps) {
    const RacePlayer player = self(rdram);
    const auto checkpoint = static_cast<std::int32_t>(call(rdram, ctx, test_lap_checkpoint));
    if (checkpoint >= 0) {
        call(rdram, ctx, record_split_time, checkpoint + 3 * player.laps_done().get());
        return;
    }
    const auto lap = static_cast<std::int32_t>(call(rdram, ctx, update_lap_count, 1u));
    if (lap >= 0) {
        call(rdram, ctx, record_split_time, 3 * lap + 2);
        create_child(rdram, ctx, address::init_laps_left_banner, laps_left_banner_id);
    }
}

// Ranks racer a0 at section a1 against the others: its key and distance to the next section
// point, and the player's race position.
GAME_FUNCTION(update_race_position) {
    const auto [racer, given_section] = arguments<std::uint32_t, std::uint32_t>(rdram, ctx);
    const RacePlayer player = self(rdram);
    const CarObject car = current_car(rdram);
    const RankRecord record = RankRecord::of(rdram, racer);
    const std::int32_t crossings = std::min<std::int32_t>(player.line_crossings().get(), 31);
    record.key().set(static_cast<std::int16_t>(((given_section - 2) & 0x1FF) | static_cast<std::uint32_t>(crossings << 10)));

    const CourseRecord course = course_record(rdram);
    std::uint32_t section = given_section;
    if (section == course.lap_progress_indices().get()) {
        section = 0;
    }
    const std::uint32_t point = course.progress_points().get() + 8 * section;
    const double dx = 2.0 * static_cast<double>(load<float>(rdram, point)) - car.position().x().get();
    const double dz = 2.0 * static_cast<double>(load<float>(rdram, point + 4)) - car.position().z().get();
    record.distance().set(dx * dx + dz * dz);

    const std::uint8_t racers = participant_count_u8_801608D8.get(rdram);
    std::int32_t position = racers;
    for (std::uint32_t other = 0; other < racers; ++other) {
        if (other == racer) {
            continue;
        }
        const RankRecord rival = RankRecord::of(rdram, other);
        // Equal keys and distances count in favour of both racers.
        if (rival.key().get() < record.key().get() ||
            (rival.key().get() == record.key().get() && rival.distance().get() >= record.distance().get())) {
            --position;
        }
    }
    player.race_position().set(static_cast<std::int16_t>(position));
}

// Tests whether the car has reached the stop zone and, when it has, hands it to the pit drive
// (opening the player option grid in a 24-lap race) or the drive-through; v0 = 1 when it has.
GAME_FUNCTION(test_car_in_stop_zone) {
    const RacePlayer player = self(rdram);
    const CarObject car = current_car(rdram);
    const CourseRecord course = course_record(rdram);
    const double dx = car.position().x().get() - course.player_pit_position().x().get();
    const double dz = car.position().z().get() - course.player_pit_position().z().get();
    const auto radius = static_cast<double>(course.player_pit_radius().get());
    if (car.track_position().get() != course.player_pit_progress_index().get() || dx * dx + dz * dz > radius * radius) {
        set_result(ctx, 0);
        return;
    }
    const std::uint32_t index = player.player().get() - 1u;
    call(rdram, ctx, address::release_held_effects, index);
    std::uint32_t drive = address::player_pit_drive_through_entry_step;
    if (race_rules_s16_8015FC34.get(rdram) == pit_stop_laps) {
        pit_requests_s16_8015FD50[index].set(rdram, 0);
        create_child(rdram, ctx, address::init_player_option_grid, option_grid_id);
        drive = address::player_pit_entry_step;
    }
    hand_object_to_step(car, drive);
    clear_racing_bits(rdram, static_cast<std::uint16_t>(1u << index));
    set_result(ctx, 1);
}

// Records split a0 for the split feed: the run's entry takes the time since the one stored there
// and the reference the race time, each with its feed tag.
GAME_FUNCTION(compare_split_time) {
    const auto [split] = arguments<std::int32_t>(rdram, ctx);
    if (!split_in_tables(split)) {
        return;
    }
    const auto index = static_cast<std::uint32_t>(split);
    const auto time = static_cast<std::uint32_t>(milliseconds(self(rdram).race_timer().get()));
    const std::uint32_t entry = split_times_u32_801601F8[index].get(rdram);
    if (entry == 0) {
        split_times_u32_801601F8[index].set(rdram, (time & 0xFFFFFF) | 0xF8000000u);
        reference_splits_u32_80160318[index].set(rdram, time);
        return;
    }
    const auto tag = static_cast<std::int8_t>(entry >> 24);
    const auto tag_byte = [](std::int32_t value) { return (static_cast<std::uint32_t>(value) & 0xFF) << 24; };
    split_times_u32_801601F8[index].set(rdram, ((time - (entry & 0xFFFFFF)) & 0xFFFFFF) | tag_byte(-tag));
    reference_splits_u32_80160318[index].set(rdram, (time & 0xFFFFFF) | tag_byte(tag + 1));
}
