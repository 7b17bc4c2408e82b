// Race progress: laps counted from the car's start-line crossings, the checkpoints, the timers and
// their texts, the lap rows shown, the race position, the split times and the stop zone.

#include <gtest/gtest.h>

#include "game/flow_chains.h"
#include "game/loader.h"
#include "game/race.h"
#include "game/scheduler.h"
#include "presentation_fixture.h"

namespace {

using namespace presentation_test;
using game::RacePlayer;

// Calls the race progress functions directly as steps of a race player object and checks the
// fields, tables and texts they leave. A test places the car on a section or sets a timer by hand,
// then runs the function; the last section, crossing counts and splits persist on the player and
// in the game's tables, so the order of calls within a test matters. The stop zone tests build on
// the same fixture with a track that has a zone and with player 2 at the wheel.
constexpr std::uint32_t checkpoint_list = 0x80300000;
constexpr std::uint16_t first_checkpoint = 10;
constexpr std::uint16_t second_checkpoint = 20;

class RaceProgress : public PresentationTest {
protected:
    RaceProgress() {
        game::race_rules_s16_8015FC34.set(rdram.base(), 3);
        // Going from section 1 to section 2 counts as a forward crossing, and from 2 to 1 as a
        // backward one.
        game::line_section_after_u16_80160912.set(rdram.base(), 2);
        game::line_section_before_u16_80160914.set(rdram.base(), 1);
        rdram.write_u16(checkpoint_list, first_checkpoint);
        rdram.write_u16(checkpoint_list + 2, second_checkpoint);
        game::checkpoint_list_u32_80160918.set(rdram.base(), checkpoint_list);
        // A checkpoint's entry holds the crossing count at which it was last passed. 0xFF stands
        // for not passed yet; a 0 here would make the checkpoints of the first lap look passed
        // already.
        for (std::uint32_t i = 0; i < 16; ++i) {
            game::checkpoint_crossings_u8_80160920[i].set(rdram.base(), 0xFF);
        }
    }

    // The car drives onto `section`; the player's steps count from there.
    std::int32_t drive_to(std::uint16_t section) {
        car(race).track_position().set(section);
        // The result is the number of the lap just completed, or -1, which arrives as 0xFFFFFFFF
        // and needs the signed cast.
        return static_cast<std::int32_t>(result_as(race.player.address(), update_lap_count, {1}));
    }
    std::int32_t checkpoint_at(std::uint16_t section) {
        car(race).track_position().set(section);
        // The checkpoint test has to come first: it compares the car's section with the last one,
        // and update_lap_count then overwrites the last section with the current one.
        const auto checkpoint = static_cast<std::int32_t>(result_as(race.player.address(), test_lap_checkpoint));
        result_as(race.player.address(), update_lap_count, {1});
        return checkpoint;
    }
    // Functions are called without running frames, so texts queue up in frame 0 for the whole
    // test; later checks look at the end of the list or at its size.
    std::vector<std::string> texts() const { return texts_of_frame(0); }

    Race race = start_race();
};

TEST_F(RaceProgress, laps_complete_at_each_new_highest_crossing_and_rolling_back_counts_nothing) {
    struct Drive {
        std::uint16_t section;
        std::int32_t completed;
        std::int16_t laps_done;
    };
    // The crossing count starts at -1 and goes 0, -1, 0 over the first crossing, the roll back and
    // the return. Moving from 5 to 1 is not a crossing, so the last 1 to 2 raises it to 1, a new
    // highest, and completes lap 0.
    const Drive drives[] = {
        {1, -1, -1},
        {2, -1, 0},  // the first crossing starts lap 0
        {2, -1, 0},  // standing still
        {1, -1, 0},  // back over the line
        {2, -1, 0},  // and forward again: the count is only back at its highest
        {5, -1, 0},  {1, -1, 0},
        {2, 0, 1},  // lap 0 completed
        {3, -1, 1},
    };
    for (const Drive& drive : drives) {
        SCOPED_TRACE(drive.section);
        EXPECT_EQ(drive_to(drive.section), drive.completed);
        EXPECT_EQ(race.player.laps_done().get(), drive.laps_done);
        EXPECT_EQ(race.player.last_section().get(), drive.section);
    }
    EXPECT_EQ(race.player.line_crossings().get(), 1);
    // This is the crossing count that will complete the next lap, one above the highest reached so
    // far.
    EXPECT_EQ(race.player.lap_crossing().get(), 2);
    EXPECT_EQ(rdram.read_string(lap_rows).substr(0, 4), "L1: ") << "the completed lap went through its handler";
}

TEST_F(RaceProgress, a_reversed_course_crosses_the_line_from_2_to_1_and_reaches_checkpoints_from_above) {
    // A nonzero marker selects the reversed course. The line sections are swapped to match, and
    // the last section is set to 2 so that driving to 1 is a forward crossing.
    game::variant_marker_u16_800E886E.set(rdram.base(), 0x1234);
    game::line_section_after_u16_80160912.set(rdram.base(), 1);
    game::line_section_before_u16_80160914.set(rdram.base(), 2);
    race.player.last_section().set(2);
    EXPECT_EQ(drive_to(1), -1);
    EXPECT_EQ(race.player.laps_done().get(), 0);

    EXPECT_EQ(checkpoint_at(first_checkpoint - 1), -1);
    EXPECT_EQ(checkpoint_at(first_checkpoint), -1) << "reached from below";
    EXPECT_EQ(checkpoint_at(first_checkpoint + 1), -1);
    EXPECT_EQ(checkpoint_at(first_checkpoint), 0);
}

TEST_F(RaceProgress, each_checkpoint_counts_once_a_lap) {
    drive_to(1);
    drive_to(2);  // crossing count 0
    EXPECT_EQ(checkpoint_at(first_checkpoint - 1), -1);
    EXPECT_EQ(checkpoint_at(first_checkpoint), 0);
    EXPECT_EQ(checkpoint_at(first_checkpoint - 1), -1);
    EXPECT_EQ(checkpoint_at(first_checkpoint), -1) << "passed already at this crossing count";
    EXPECT_EQ(checkpoint_at(second_checkpoint - 1), -1);
    EXPECT_EQ(checkpoint_at(second_checkpoint), 1);
    EXPECT_EQ(game::checkpoint_crossings_u8_80160920[0].get(rdram.base()), 0);
    EXPECT_EQ(game::checkpoint_crossings_u8_80160920[1].get(rdram.base()), 0);

    // The entry for this checkpoint holds 0, which differs from -1, so it is the negative count
    // that keeps it from being reported.
    race.player.line_crossings().set(-1);
    race.player.last_section().set(first_checkpoint - 1);
    EXPECT_EQ(checkpoint_at(first_checkpoint), -1) << "not before the start";
}

TEST_F(RaceProgress, the_race_timers_stop_at_59_59_999_except_the_lap_timer_under_a_time_limit) {
    // Times count tenths of a millisecond and a step adds the frame time, 333. Both timers would
    // pass the limit, by 233 and 133, and are cut back to it; the text drops the last digit.
    race.player.lap_timer().set(game::longest_race_time - 100);
    race.player.race_timer().set(game::longest_race_time - 200);
    run_as(race.player.address(), advance_race_timers, {-1});
    EXPECT_EQ(race.player.lap_timer().get(), game::longest_race_time);
    EXPECT_EQ(race.player.race_timer().get(), game::longest_race_time);
    EXPECT_EQ(rdram.read_string(race.player.text_buffer()), time_text(3599999));

    race.player.lap_timer().set(game::longest_race_time - 1);
    run_as(race.player.address(), draw_lap_timer_hud, {-1});
    EXPECT_EQ(race.player.lap_timer().get(), game::longest_race_time);
    EXPECT_EQ(race.player.race_timer().get(), game::longest_race_time) << "the race timer follows the lap timer";
    EXPECT_TRUE(texts().empty()) << "a negative lap shows nothing";

    // With a time limit running, the lap timer is not cut back and goes 333 past the longest time.
    game::time_limit_left_s32_8015FC40.set(rdram.base(), 50000);
    run_as(race.player.address(), draw_countdown_hud, {0});
    EXPECT_EQ(race.player.lap_timer().get(), game::longest_race_time + 333);
}

TEST_F(RaceProgress, the_running_lap_writes_its_row_and_the_hud_shows_label_and_time_by_language) {
    race.player.lap_timer().set(12000);
    // Argument 1 is the lap counted from 0: it selects the second 16-byte row and prints as 2. The
    // row shows (12000 + 333) / 10 = 1233 ms, while the text buffer gets the race time, 333 / 10 =
    // 33.
    run_as(race.player.address(), advance_race_timers, {1});
    EXPECT_EQ(rdram.read_string(lap_rows + 16), "R2 " + time_text(1233));
    EXPECT_EQ(rdram.read_string(race.player.text_buffer()), time_text(33)) << "the race time";

    // The time is drawn 24 below this base and the label 32 below it, giving y 128 and 136.
    race.player.hud_base().set(104.0f);
    for (const auto& [language, label, x] :
         {std::tuple{0, "LAP2", 64}, std::tuple{1, "LAP2/1", 69}, std::tuple{2, "LAP2/2", 74}}) {
        game::language_u16_80093790.set(rdram.base(), static_cast<std::uint16_t>(language));
        // Drawing also advances the timer, so it is set back to 20000 for each language to print
        // 2033.
        race.player.lap_timer().set(20000);
        run_as(race.player.address(), draw_lap_timer_hud, {2});
        const auto queued = texts();
        ASSERT_GE(queued.size(), 2u);
        EXPECT_EQ(queued[queued.size() - 2], std::string(label) + "@24,136 0/0");
        EXPECT_EQ(queued.back(), time_text(2033) + "@" + std::to_string(x) + ",128 7/3");
    }
    const std::size_t before = texts().size();
    // Language 3 has no label, and then the time is left out as well.
    game::language_u16_80093790.set(rdram.base(), 3);
    run_as(race.player.address(), draw_lap_timer_hud, {2});
    EXPECT_EQ(texts().size(), before);
}

TEST_F(RaceProgress, a_time_limit_reaching_zero_is_up_at_once_and_shows_a_zero_time) {
    // The limit equals one frame time, so a single step brings it to exactly 0, which already
    // counts as up.
    game::time_limit_left_s32_8015FC40.set(rdram.base(), 333);
    run_as(race.player.address(), draw_countdown_hud, {0});
    EXPECT_EQ(game::time_limit_left_s32_8015FC40.get(rdram.base()), 0);
    EXPECT_EQ(race.player.time_up().get(), 1);
    EXPECT_EQ(texts().back(), "0:00.000@64,24 7/3");
    EXPECT_EQ(rdram.read_string(lap_rows), "Q1 " + time_text(33));

    game::time_limit_left_s32_8015FC40.set(rdram.base(), 1000);
    run_as(race.player.address(), draw_countdown_hud, {0});
    EXPECT_EQ(game::time_limit_left_s32_8015FC40.get(rdram.base()), 1000) << "no longer counted once up";
}

TEST_F(RaceProgress, the_hud_shows_the_last_four_lap_rows) {
    for (std::uint32_t r = 0; r < 6; ++r) {
        rdram.write_string(lap_rows + 16 * r, "row" + std::to_string(r));
    }
    const std::pair<std::int32_t, std::vector<std::string>> cases[] = {
        {0, {}},
        {3, {"row0@24,40 0/0", "row1@24,48 0/0", "row2@24,56 0/0"}},
        {5, {"row1@24,40 0/0", "row2@24,48 0/0", "row3@24,56 0/0", "row4@24,64 0/0"}},
    };
    for (const auto& [rows, expected] : cases) {
        SCOPED_TRACE(rows);
        // A frame number of its own per case keeps the rows of earlier cases out of
        // last_frame_texts.
        rig.fakes.begin_frame(100 + rows);
        run_as(race.player.address(), draw_lap_time_rows, {rows});
        EXPECT_EQ(last_frame_texts(), expected);
    }
}

TEST_F(RaceProgress, the_level_readout_shows_levels_0_to_2_while_it_is_switched_on) {
    game::retrace_count_u32_800F1318.set(rdram.base(), 0x20);
    car(race).fuel_gauge_step().set(2);
    run_as(race.player.address(), draw_car_level_readout, {200});
    EXPECT_EQ(texts(), (std::vector<std::string>{"LEVEL@40,200 0/1", "LV20@112,208 0/0"}));
    EXPECT_FALSE(rig.fakes.frame().elements[0].copied) << "the label stays where it is";

    // Each pair breaks one condition: level 3 is out of range while bit 0x20 of the retrace count
    // is set, and level 1 is in range while that bit is clear.
    for (const auto& [level, flags] : {std::pair{3, 0x20u}, std::pair{1, 0x1Fu}}) {
        car(race).fuel_gauge_step().set(static_cast<std::uint8_t>(level));
        game::retrace_count_u32_800F1318.set(rdram.base(), flags);
        run_as(race.player.address(), draw_car_level_readout, {200});
    }
    EXPECT_EQ(texts().size(), 2u);
}

TEST_F(RaceProgress, racers_rank_by_crossings_and_section_then_by_distance_to_the_next_point) {
    testsupport::SyntheticTrack track;
    track.section_points = {{100.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
    rig.fakes.write_track(track);
    game::participant_count_u8_801608D8.set(rdram.base(), 2);
    place_car(race, 40.0, 0.0, 4);
    race.player.line_crossings().set(32);
    run_as(race.player.address(), update_race_position, {0u, 4u});
    const auto mine = game::RankRecord::of(rdram.base(), 0);
    // The crossing count sits above bit 10 of a signed 16-bit key. 31 << 10 is 31744 and still
    // fits, but 32 << 10 is 32768, which would turn negative and rank the leader last.
    EXPECT_EQ(mine.key().get(), static_cast<std::int16_t>(2 | (31 << 10))) << "a count of 32 ranks as 31";
    // Distances stay squared: from x 40 to point 0 at x 100 is 60, and 60 x 60 = 3600.
    EXPECT_EQ(mine.distance().get(), 3600.0) << "the last section aims at point 0";

    const auto rival = game::RankRecord::of(rdram.base(), 1);
    struct Case {
        std::int16_t key;
        double distance;
        std::int16_t position;
    };
    // The position is 1 plus the rivals strictly ahead. A higher key wins whatever the distance,
    // as with 9000 against 3600; with equal keys the smaller distance is ahead.
    const Case cases[] = {
        {static_cast<std::int16_t>(2 | (30 << 10)), 0.0, 1},
        {static_cast<std::int16_t>(3 | (31 << 10)), 9000.0, 2},
        {mine.key().get(), 3600.0, 1},  // a tie counts for both
        {mine.key().get(), 3599.0, 2},
    };
    for (const Case& c : cases) {
        rival.key().set(c.key);
        rival.distance().set(c.distance);
        run_as(race.player.address(), update_race_position, {0u, 4u});
        EXPECT_EQ(race.player.race_position().get(), c.position) << c.key << " " << c.distance;
    }
}

TEST_F(RaceProgress, a_split_becomes_the_reference_first_and_later_brings_a_notice) {
    // Splits are stored in whole milliseconds, 123456 / 10 = 12345. An empty reference entry takes
    // the first time, and later times go to the run's table and create the notice under the race
    // player.
    race.player.race_timer().set(123456);
    run_as(race.player.address(), record_split_time, {4});
    EXPECT_EQ(game::reference_splits_u32_80160318[4].get(rdram.base()), 12345u);
    EXPECT_EQ(game::split_times_u32_801601F8[4].get(rdram.base()), 0u);
    EXPECT_EQ(rig.object_with_id(notice_id), 0u);
    EXPECT_EQ(race.player.last_split().get(), 4);

    race.player.race_timer().set(111110);
    run_as(race.player.address(), record_split_time, {4});
    EXPECT_EQ(game::split_times_u32_801601F8[4].get(rdram.base()), 11111u);
    const std::uint32_t notice = rig.object_with_id(notice_id);
    ASSERT_NE(notice, 0u);
    EXPECT_EQ(rdram.read_u32(notice), game::address::init_split_notice);
    EXPECT_EQ(rdram.read_u32(notice + 0x0C), race.player.address());
}

TEST_F(RaceProgress, a_split_past_the_72_entry_tables_is_not_recorded) {
    // The word after the run's table is the first reference split.
    game::reference_splits_u32_80160318[0].set(rdram.base(), 0x5EA1ED);
    race.player.race_timer().set(10000);
    // Each function runs twice because record_split_time fills the reference entry on its first
    // pass and the run's entry on its second. The run's table ends where the reference table
    // begins, so a stray entry 72 would overwrite the marker.
    for (vantor::GameFunction* record : {record_split_time, record_split_time, compare_split_time, compare_split_time}) {
        run_as(race.player.address(), record, {72});
    }
    EXPECT_EQ(game::reference_splits_u32_80160318[0].get(rdram.base()), 0x5EA1EDu);
    EXPECT_EQ(rdram.read_u32(game::reference_splits_u32_80160318.end()), 0u);
    EXPECT_EQ(race.player.last_split().get(), 0);
    EXPECT_EQ(rig.object_with_id(notice_id), 0u);
}

TEST_F(RaceProgress, a_completed_lap_records_the_line_split_and_raises_the_laps_left_banner) {
    // Lap 0 runs.
    race.player.laps_done().set(0);
    // Lap 0 is under way and the next crossing, count 1, completes it.
    race.player.lap_crossing().set(1);
    race.player.line_crossings().set(0);
    race.player.race_timer().set(50000);
    // Filling the reference for split 2 sends the line's time to the run's table. A lap has three
    // splits, two checkpoints and the line, hence 3 x lap + 2.
    game::reference_splits_u32_80160318[2].set(rdram.base(), 4000);
    car(race).track_position().set(1);
    // This call crosses nothing; it records section 1 as the last section so that the next one
    // sees the step onto 2.
    run_as(race.player.address(), update_checkpoints_and_laps);
    car(race).track_position().set(2);
    run_as(race.player.address(), update_checkpoints_and_laps);
    EXPECT_EQ(game::split_times_u32_801601F8[2].get(rdram.base()), 5000u) << "split 3 x 0 + 2";
    EXPECT_NE(rig.object_with_id(0x1802), 0u);
    EXPECT_EQ(rdram.read_u32(rig.object_with_id(0x1802)), game::address::init_laps_left_banner);

    race.player.last_section().set(first_checkpoint - 1);
    car(race).track_position().set(first_checkpoint);
    run_as(race.player.address(), update_checkpoints_and_laps);
    EXPECT_EQ(game::reference_splits_u32_80160318[3].get(rdram.base()), 5000u) << "checkpoint 0 of lap 1: split 3";
}

TEST_F(RaceProgress, the_feed_splits_keep_the_gain_and_tags_of_each_pass) {
    // The top byte holds a signed tag and the low 24 bits a time. With no reference yet, the gain
    // is the whole 2000 (0x7D0) under tag -8 (0xF8), and the reference is stored without a tag.
    race.player.race_timer().set(20000);
    run_as(race.player.address(), compare_split_time, {5});
    EXPECT_EQ(game::split_times_u32_801601F8[5].get(rdram.base()), 0xF80007D0u);
    EXPECT_EQ(game::reference_splits_u32_80160318[5].get(rdram.base()), 2000u);
    race.player.race_timer().set(50000);
    run_as(race.player.address(), compare_split_time, {5});
    EXPECT_EQ(game::split_times_u32_801601F8[5].get(rdram.base()), 0x08000BB8u) << "5000 - 2000, tag 8";
    EXPECT_EQ(game::reference_splits_u32_80160318[5].get(rdram.base()), 0xF9001388u) << "tag -7";
}

class StopZone : public RaceProgress {
protected:
    StopZone() {
        testsupport::SyntheticTrack track;
        track.stop_zone_section = 30;
        track.stop_zone_radius = 10.0f;
        track.stop_zone = {100.0, 200.0};
        rig.fakes.write_track(track);
        // The race of the base fixture is replaced by one for player 2, so per-player tables are
        // read at index 1 and the pause mask loses bit 2, going from 3 to 1.
        race = start_race(2);
        game::pause_mask_u16_8015FC30.set(rdram.base(), 3);
    }
};

TEST_F(StopZone, a_car_in_the_zone_goes_to_the_pit_drive_and_opens_the_option_grid_in_a_24_lap_race) {
    // Nine units from the centre is within the radius of 10, so the section alone rules this out.
    place_car(race, 100.0, 209.0, 29);
    EXPECT_EQ(result_as(race.player.address(), test_car_in_stop_zone), 0u) << "another section";
    place_car(race, 100.0, 210.5, 30);
    EXPECT_EQ(result_as(race.player.address(), test_car_in_stop_zone), 0u) << "outside the radius";
    EXPECT_TRUE(rig.fakes.calls_to("release_held_effects").empty());

    game::race_rules_s16_8015FC34.set(rdram.base(), 24);
    game::pit_requests_s16_8015FD50[1].set(rdram.base(), 7);
    // 7 and 7 off the centre give a squared distance of 98, just under 100.
    place_car(race, 107.0, 207.0, 30);
    const game::CarObject c = car(race);
    // Read before the call, because the zone test must save this step as the one to return to
    // after the pit.
    const std::uint32_t driving = c.callback();
    EXPECT_EQ(result_as(race.player.address(), test_car_in_stop_zone), 1u);
    EXPECT_EQ(c.pending_callback(), game::address::player_pit_entry_step);
    EXPECT_EQ(c.return_callback(), driving);
    EXPECT_NE(c.flags() & 0x8000, 0);
    EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()), 1) << "player 2's bit";
    EXPECT_EQ(rig.fakes.calls_to("release_held_effects").back().args, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(game::pit_requests_s16_8015FD50[1].get(rdram.base()), 0);
    const std::uint32_t grid = rig.object_with_id(0x1400);
    ASSERT_NE(grid, 0u);
    EXPECT_EQ(rdram.read_u32(grid), game::address::init_player_option_grid);
}

TEST_F(StopZone, outside_a_24_lap_race_the_car_drives_through) {
    // The race rules still hold the 3 set by the base fixture, so the car gets the drive-through
    // step and no option grid is created.
    place_car(race, 100.0, 200.0, 30);
    EXPECT_EQ(result_as(race.player.address(), test_car_in_stop_zone), 1u);
    EXPECT_EQ(car(race).pending_callback(), game::address::player_pit_drive_through_entry_step);
    EXPECT_EQ(rig.object_with_id(0x1400), 0u);
}

}  // namespace
