// The participants' race progress on scripted laps: the lap race of game mode 1 (the finish after
// the first finisher, the finisher's bit, the estimated result, the race's best lap, the splits
// with the position), and game modes 5 and 10 (the splits' reference and current tables, the
// finish report after 121 frames).

#include "game/race_records.h"
#include "game/race_setup.h"
#include "scripted_race.h"
#include "vantor/console_math.h"

namespace {

using namespace presentation_test;
namespace address = game::address;

constexpr std::uint32_t track_record = 0x80630000;
// The estimate adds a spread taken from this number, 2345 for 12345.
constexpr std::uint32_t random_value = 12345;

// Builds participants as a car with a progress object under it and runs that object frame by
// frame, with the checkpoint and the lap crossing given per frame.
class ParticipantProgress : public ScriptedRace {
protected:
    ParticipantProgress() {
        rdram.write_string(game::progress_name_format_800AA9E4, "CAR%d");
        game::course_line_u32_80162754.set(rdram.base(), track_record);
        // The course has 100 sections. With the car at position 40, the estimate counts 100 - 40 +
        // 1 = 61 of them as still to be driven.
        rdram.write_u16(track_record + 0x16, 100);
        game::random_salt_u32_800E8830.set(rdram.base(), 0);
        // The fake reads the member at each call, so a case can change the random number after the
        // fixture is built.
        fakes.bind(address::next_random, "next_random", [this](std::uint8_t*, vantor::RegisterContext* c) { c->r2 = random; });
        fakes.bind(address::get_player_viewport, "get_player_viewport",
                   [](std::uint8_t*, vantor::RegisterContext* c) { c->r2 = 0x8011A618; });
        game::game_mode_s16_800E884C.set(rdram.base(), 1);
        game::game_sub_mode_s16_800E884E.set(rdram.base(), 3);
        game::pause_mask_u16_8015FC30.set(rdram.base(), 0);
    }

    // A participant car with its progress object, run to its racing step (its start crossing
    // done, laps completed 0).
    game::RacePlayer participant(std::uint16_t number) {
        // The car hangs under the scene and the progress object under the car, which is why tests
        // reach the car through the progress object's parent.
        const std::uint32_t car_object = rig.create(address::empty_step, 0x1020 + number, race.scene);
        game::CarObject{rdram.base(), car_object}.car_number().set(number);
        game::CarObject{rdram.base(), car_object}.track_position().set(40);
        game::race_participant(rdram.base(), number - 1u).flags().set(0);
        const game::RacePlayer progress{rdram.base(), rig.create(address::start_race_progress, 0x10E0 | number, car_object)};
        // Two plain frames take the object through its start, and the third crosses the line. In
        // these calls -1 means no checkpoint and true a completed lap.
        frame_of(progress.address());
        frame_of(progress.address());
        frame_of(progress.address(), -1, true);
        return progress;
    }
    bool finished_flag(std::uint16_t number) {
        return (game::race_participant(rdram.base(), number - 1u).flags().get() & 0x80) != 0;
    }

    std::uint32_t random = random_value;
};

TEST_F(ParticipantProgress, after_the_first_finisher_a_participant_ends_at_its_next_lap_and_not_at_a_checkpoint) {
    const game::RacePlayer progress = participant(2);
    EXPECT_EQ(step_at(progress.address()), address::race_progress_step);
    EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()), 2) << "bit n - 1 at the start";
    EXPECT_EQ(rdram.read_string(progress.name_address()), "CAR2");

    // With a finisher known, a checkpoint must not end the race; only the following lap does.
    game::someone_finished_s16_8015FC36.set(rdram.base(), -1);
    frame_of(progress.address(), 0);
    EXPECT_EQ(step_at(progress.address()), address::race_progress_step);
    frame_of(progress.address(), -1, true);
    EXPECT_EQ(step_at(progress.address()), address::finished_progress_step);
    EXPECT_TRUE(finished_flag(2));
    EXPECT_EQ(rdram.read_u16(race.scene + 0x124), 0) << "not counted as a finisher of the last lap";
}

TEST_F(ParticipantProgress, the_last_lap_marks_the_finisher_with_1_shifted_right_by_n_minus_1) {
    game::race_rules_s16_8015FC34.set(rdram.base(), 1);
    // The value is 1 shifted right, not left: participant 1 gives 1 and participant 2 gives 0.
    for (const auto& [number, bit] : {std::pair{std::uint16_t{1}, 1}, std::pair{std::uint16_t{2}, 0}}) {
        SCOPED_TRACE(number);
        // The byte and the finisher count are shared by the whole scene, so they are cleared for
        // each participant.
        rdram.write_u8(race.scene + 0x121, 0);
        rdram.write_u16(race.scene + 0x124, 0);
        const game::RacePlayer progress = participant(number);
        // The position set here counts from 1, so 3 is expected back as place 2.
        progress.race_position().set(3);  // the last lap updates no position
        frame_of(progress.address(), -1, true);
        EXPECT_EQ(step_at(progress.address()), address::finished_progress_step);
        EXPECT_EQ(scene_byte(0x121), bit);
        EXPECT_EQ(rdram.read_u16(race.scene + 0x124), 1);
        EXPECT_EQ(game::someone_finished_s16_8015FC36.get(rdram.base()), -1);
        EXPECT_EQ(rdram.read_s16(0x8015FC68 + 2 * (number - 1u)), 2) << "the place, 0-based";
        EXPECT_TRUE(finished_flag(number));
        // Without this reset the next participant would end because somebody had finished, and not
        // through its own last lap.
        game::someone_finished_s16_8015FC36.set(rdram.base(), 0);
    }
}

TEST_F(ParticipantProgress, once_a_finish_display_has_ended_a_participant_on_the_course_gets_an_estimated_result) {
    struct Case {
        std::uint16_t sections;
        std::int16_t laps_done;
        std::uint32_t random;
        std::uint32_t remaining;
        std::int32_t spread;
    };
    // The remaining time is the previous lap time per section times the sections left: 500000 /
    // 100 = 5000, times 61. With 0 sections both the division by zero and the unsigned wrap of 0 -
    // 40 + 1 must match the console's arithmetic. The last random number, taken as signed, gives a
    // spread of -16.
    const Case cases[] = {
        {100, 2, random_value, 5000u * 61u, 2345},
        {100, 0, random_value, 0, 2345},  // no lap done: no previous lap time
        {0, 2, random_value, vantor::div_u32(500000, 0) * (0u - 40u + 1u), 2345},
        {100, 2, 0xFFFFFFF0u, 5000u * 61u, -16},
    };
    game::race_rules_s16_8015FC34.set(rdram.base(), 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sections << "/" << c.laps_done);
        const game::RacePlayer progress = participant(2);
        rdram.write_u16(track_record + 0x16, c.sections);
        random = c.random;
        progress.laps_done().set(c.laps_done);
        // With two laps done the previous lap has index 1, so its time goes into that entry.
        rdram.write_u32(progress.lap_time(1).address(), 500000);
        // The frame itself adds 333 to the timer, so the step works with exactly 1000000.
        progress.race_timer().set(1000000 - 333);
        // This scene byte is what ends the participant's race here; it is cleared afterwards so
        // that the next case can start normally.
        rdram.write_u8(race.scene + 0x122, 1);
        frame_of(progress.address());
        rdram.write_u8(race.scene + 0x122, 0);
        EXPECT_EQ(step_at(progress.address()), address::finished_progress_step);
        // For the first case this is 1000000 + 2345 + 305000 = 1307345, stored as 130734 with 5 -
        // 2 - 1 = 2 laps to run in the top byte.
        const std::uint32_t total = 1000000u + static_cast<std::uint32_t>(c.spread) + c.remaining;
        EXPECT_EQ(game::result_words_u32_8015FC48[1].get(rdram.base()),
                  total / 10 | static_cast<std::uint32_t>(5 - c.laps_done - 1) << 24);
        // An estimated result has no place, so -1 is stored and the finished flag stays clear.
        EXPECT_EQ(rdram.read_s16(0x8015FC6A), -1);
        EXPECT_FALSE(finished_flag(2));
    }
}

TEST_F(ParticipantProgress, the_races_best_lap_moves_only_to_a_strictly_smaller_time) {
    const game::RacePlayer progress = participant(1);
    game::CarObject{rdram.base(), progress.parent()}.model_set().set(6);
    game::best_lap_time_u32_8015FD24.set(rdram.base(), 40000);
    game::best_lap_index_s16_8015FD1E.set(rdram.base(), 9);
    // 400000 / 10 only equals the standing best of 40000, so lap 9 keeps it. 399995 / 10 rounds
    // down to 39999 and takes over as lap 1, with a remainder of 5 left in the lap timer.
    for (const auto& [ticks, best, lap] : {std::tuple{400000, 40000u, 9}, std::tuple{399995, 39999u, 1}}) {
        progress.lap_timer().set(ticks - 333);
        frame_of(progress.address(), -1, true);
        EXPECT_EQ(game::best_lap_time_u32_8015FD24.get(rdram.base()), best);
        EXPECT_EQ(game::best_lap_index_s16_8015FD1E.get(rdram.base()), lap);
        EXPECT_EQ(progress.lap_timer().get(), ticks % 10) << "the lap timer keeps the remainder";
    }
    EXPECT_EQ(game::best_lap_model_s16_8015FD20.get(rdram.base()), 6);
    EXPECT_EQ(rdram.read_u32(progress.lap_time(1).address()), 399995u);
}

TEST_F(ParticipantProgress, a_split_is_stored_with_the_position_on_top_and_a_negative_entry_turns_the_reference) {
    struct Case {
        std::int16_t position;
        std::uint32_t entry, reference;
        std::uint32_t entry_after, reference_after;
    };
    // The timer of 43210 gives a split of 4321, stored with the position in the top byte. A
    // negative entry is left alone; the reference then becomes 4321 - 1000 = 3321 with the
    // position negated, -3 being 0xFD. A reference of 0 stays 0.
    const Case cases[] = {
        {1, 0, 0, 0x01000000u | 4321, 0},
        {127, 0, 0, 0x7F000000u | 4321, 0},
        {3, 0x80000000u, 0x05000000u | 1000, 0x80000000u, 0xFD000000u | 3321},
        {3, 0x80000000u, 0, 0x80000000u, 0},
    };
    const game::RacePlayer progress = participant(1);
    progress.race_timer().set(43210);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        progress.race_position().set(c.position);
        game::split_times_u32_801601F8[4].set(rdram.base(), c.entry);
        game::reference_splits_u32_80160318[4].set(rdram.base(), c.reference);
        // The argument is the split's index, the same 4 that selects both table entries above.
        run_as(progress.address(), record_position_split, {4});
        EXPECT_EQ(game::split_times_u32_801601F8[4].get(rdram.base()), c.entry_after);
        EXPECT_EQ(game::reference_splits_u32_80160318[4].get(rdram.base()), c.reference_after);
    }
}

TEST_F(ParticipantProgress, in_mode_5_a_splits_first_pass_sets_the_reference_and_later_ones_show_the_notice) {
    game::game_mode_s16_800E884C.set(rdram.base(), 5);
    // Zero means that no reference exists yet, so the first pass has nothing to compare with.
    game::reference_splits_u32_80160318[0].set(rdram.base(), 0);
    const game::RacePlayer progress = participant(2);
    EXPECT_EQ(step_at(progress.address()), address::mode5_wait_start);
    // The participant waits until its own bit, n - 1, is set in the mask; for participant 2 that
    // is the value 2.
    game::pause_mask_u16_8015FC30.set(rdram.base(), 2);
    frame_of(progress.address());
    EXPECT_EQ(step_at(progress.address()), address::mode5_progress_step);
    progress.laps_done().set(0);
    const auto notices = [&] {
        const auto objects = rig.objects();
        return std::count_if(objects.begin(), objects.end(), [&](const auto& o) {
            return o.step == address::init_split_notice && o.parent == progress.address();
        });
    };
    std::vector<std::uint32_t> times;
    for (int pass = 0; pass < 3; ++pass) {
        // The frame advances the timer before the split is taken, so the expected time is read
        // back afterwards and not computed from this value.
        progress.race_timer().set(10000 * (pass + 1));
        frame_of(progress.address(), 0);
        times.push_back(static_cast<std::uint32_t>(progress.race_timer().get() / 10));
        // Notices stay alive between passes, so the count grows from 0 over 1 to 2.
        EXPECT_EQ(notices(), pass);
        EXPECT_EQ(game::reference_splits_u32_80160318[0].get(rdram.base()), times.back());
        if (pass > 0) {
            // The reference always takes the newest time, and the one it held before moves to the
            // split table.
            EXPECT_EQ(game::split_times_u32_801601F8[0].get(rdram.base()), times[pass - 1]);
        }
    }
}

TEST_F(ParticipantProgress, a_participant_in_the_stop_mask_reports_done_121_frames_after_its_finish_step) {
    for (const auto& [mode, finish_step, idle_step] :
         {std::tuple{5, address::mode5_finish_step, address::mode5_idle},
          std::tuple{10, address::mode10_finish_step, address::mode10_idle}}) {
        // Mask 2 holds participant 2's own bit and mask 1 does not. Either one ends the progress,
        // but only the own bit leads to the countdown and the report in the scene byte.
        for (const std::uint8_t stop : {std::uint8_t{2}, std::uint8_t{1}}) {
            SCOPED_TRACE(testing::Message() << mode << "/" << int{stop});
            game::game_mode_s16_800E884C.set(rdram.base(), static_cast<std::int16_t>(mode));
            rdram.write_u8(race.scene + 0x122, 0);
            const game::RacePlayer progress = participant(2);
            game::pause_mask_u16_8015FC30.set(rdram.base(), 2);
            frame_of(progress.address());
            rdram.write_u8(race.scene + 0x123, stop);
            frame_of(progress.address());
            EXPECT_EQ(step_at(progress.address()), finish_step) << "the stop mask ends the progress";
            rdram.write_u8(race.scene + 0x123, stop);
            int frames = 0;
            // The cap of 300 frames turns a step that never becomes idle into a failed count and
            // not an endless loop.
            while (step_at(progress.address()) != idle_step && frames < 300) {
                frame_of(progress.address());
                ++frames;
            }
            EXPECT_EQ(frames, stop == 2 ? 122 : 1) << "the finish step, then 121 frames of countdown";
            EXPECT_EQ(scene_byte(0x122), stop == 2 ? 2 : 0);
            // Left set, the mask would also act on the participant created for the next round.
            rdram.write_u8(race.scene + 0x123, 0);
        }
    }
}

}  // namespace
