// The record runs of game modes 2 and 3 and the replay of mode 8 on scripted laps: the course's
// records loaded, the start wait counted in frames at the real frame rate, checkpoints and laps
// never handled in one frame, the split indexes and lap table of the endless run, the finish, and
// the replay's wait, view keys, blinking row and label.

#include "game/front_end_overlay.h"
#include "game/race_hud.h"
#include "scripted_race.h"

namespace {

using namespace presentation_test;
namespace address = game::address;

constexpr std::uint32_t record_block = 0x80620000;

// Builds on the scripted race and adds a record block in memory for the start steps to load. Tests
// put the player into a step and drive it with `frame`, whose first argument is the checkpoint
// passed (-1 for none) and whose second is whether the line is crossed to complete a lap. Counts
// of calls and children add up within a test, so later checks include what earlier frames did.
class RecordRuns : public ScriptedRace {
protected:
    RecordRuns() {
        game::record_text_buffer_u32_80162D80.set(rdram.base(), record_block);
        for (std::uint32_t place = 0; place < 3; ++place) {
            // Three places of 8 bytes each, laps from offset 0x04 and races from 0x34. The top
            // byte is filled on purpose: a loader that kept it would read 0x0700EE48 for place 0
            // instead of 61000.
            rdram.write_u32(record_block + 0x04 + 8 * place, 0x07000000u | (61000 + place));  // a car model on top
            rdram.write_u32(record_block + 0x34 + 8 * place, 0x03000000u | (190000 + place));
        }
        // The first two splits of the best lap. The third isn't stored here, because it is the
        // best lap time itself, 61000.
        rdram.write_u32(record_block + 0x60, 20000);
        rdram.write_u32(record_block + 0x64, 41000);
        // Eight race splits from 10000 to 80000; the ninth reference split comes from the best
        // race time, 190000.
        for (std::uint32_t split = 0; split < 8; ++split) {
            rdram.write_u32(record_block + 0x68 + 4 * split, 10000 * (split + 1));
        }
        write_caption(rdram, 109, 0x80610000, "TIME", 20, 10);
        write_caption(rdram, 117, 0x80610010, "REPLAY", 30, 50);
        game::lap_notices_only_s16_8015FD72.set(rdram.base(), 0);
    }
    // Gives each row its own text, so that the drawing checks can tell which row is where. Tests
    // that draw replay rows call this first.
    void write_rows() {
        for (std::int32_t row = 0; row < 3; ++row) {
            rdram.write_string(race.player.lap_row(row), ("ROW" + std::to_string(row)).c_str());
        }
    }
    std::uint32_t split(std::uint32_t index) { return game::split_times_u32_801601F8[index].get(rdram.base()); }
};

TEST_F(RecordRuns, the_lap_record_run_loads_the_records_and_counts_its_start_wait_in_frames_at_the_real_frame_rate) {
    game::game_mode_s16_800E884C.set(rdram.base(), 2);
    race.player.set_callback(address::start_lap_record_player);
    frame();
    EXPECT_EQ(game::reference_splits_u32_80160318[7].get(rdram.base()), 80000u);
    EXPECT_EQ(game::reference_splits_u32_80160318[8].get(rdram.base()), 190000u) << "the best race time, its low 24 bits";
    EXPECT_EQ(game::best_laps_u32_8015FD30[2].get(rdram.base()), 61002u);
    EXPECT_EQ(game::best_races_u32_8015FD3C[1].get(rdram.base()), 190001u);
    EXPECT_EQ(game::best_lap_splits_u32_80160444[2].get(rdram.base()), 61000u);
    for (std::uint32_t entry = 0; entry < 3; ++entry) {
        EXPECT_EQ(game::best_lap_numbers_s16_8015FD48[entry].get(rdram.base()), -1);
    }
    EXPECT_EQ(children_with_id(0x1901) + children_with_id(0x1902), 2u) << "both record labels";

    // The wait lasts 30000 units of frame time, rounded up to whole frames: 30000 / 500 = 60 and
    // 30000 / 1000 = 30, while 90 frames of 333 make just 29970, so a 91st is needed.
    for (const auto& [ticks, frames] : {std::pair{500, 60}, std::pair{333, 91}, std::pair{1000, 30}}) {
        SCOPED_TRACE(ticks);
        race.player.set_callback(address::start_lap_record_player);
        frame();
        // Changed after the start frame, so the wait has to follow the frame time it meets while
        // waiting.
        game::frame_time_s16_800DB24A.set(rdram.base(), static_cast<std::int16_t>(ticks));
        int counted = 0;
        while (step() == address::lap_record_wait_step && counted < 200) {
            frame();
            ++counted;
        }
        EXPECT_EQ(counted, frames);
        // The number of frames is kept for the replay, which waits by this count and not by time.
        EXPECT_EQ(game::recorded_start_frames_s16_8016090C.get(rdram.base()), frames);
        EXPECT_EQ(step(), address::lap_record_ready_step);
    }
    // One countdown for each wait that ended. The start at the top of the test was replaced while
    // still waiting and adds none.
    EXPECT_EQ(children_starting(address::init_start_countdown), 3u);
}

TEST_F(RecordRuns, a_checkpoint_frame_counts_no_lap_and_the_run_shows_split_or_lap_notices_by_its_setting) {
    race.player.set_callback(address::lap_record_race_step);
    race.player.race_timer().set(123450);
    race.player.lap_timer().set(56780);
    // Offers a checkpoint and a lap in the same frame; the checkpoint wins and the lap count isn't
    // even called. Times are stored at a tenth of the timer, so 123450 becomes 12345 and 56780
    // becomes 5678.
    frame(1, true);
    EXPECT_EQ(fakes.count("update_lap_count"), 0u) << "the lap count runs only without a checkpoint";
    EXPECT_EQ(split(1), 12345u);
    EXPECT_EQ(game::completed_lap_splits_u32_80160438[1].get(rdram.base()), 5678u);
    EXPECT_EQ(race.player.last_split().get(), 1);
    EXPECT_EQ(children_starting(address::init_split_notice), 1u);
    EXPECT_TRUE(frame_shows("TIME@20,32 0/0")) << "the label on the base line + 32";

    game::lap_notices_only_s16_8015FD72.set(rdram.base(), 1);
    // The lap's time is placed in the table by hand, and the step must read it from there: 400000
    // / 10 gives the 40000 checked below.
    rdram.write_u32(race.player.lap_time(0).address(), 400000);
    const auto race_ms = static_cast<std::uint32_t>(race.player.race_timer().get() / 10);
    frame(-1, true);
    // The line itself counts as the last split of the lap, index 2 after checkpoints 0 and 1. In
    // the race table it takes the race timer, in the lap table the lap's time.
    EXPECT_EQ(split(2), race_ms);
    EXPECT_EQ(game::completed_lap_splits_u32_80160438[2].get(rdram.base()), 40000u);
    ASSERT_EQ(fakes.count("rank_lap_time"), 1u);
    EXPECT_EQ(fakes.calls_to("rank_lap_time")[0].a[0], 0u);
    EXPECT_EQ(children_starting(address::init_lap_time_notice), 1u);
    EXPECT_EQ(children_starting(address::init_split_notice), 1u) << "no split notice with lap notices on";
}

TEST_F(RecordRuns, the_lap_record_run_finishes_after_its_laps_and_never_without_a_lap_limit) {
    // The unlimited run goes first because the calls aren't cleared between the passes: it must
    // add no finish, or the counts of exactly 1 in the second pass would fail.
    for (const std::int16_t laps : {std::int16_t{-1}, std::int16_t{2}}) {
        SCOPED_TRACE(laps);
        game::race_rules_s16_8015FC34.set(rdram.base(), laps);
        game::pause_mask_u16_8015FC30.set(rdram.base(), 1);
        race.player.laps_done().set(0);
        race.player.set_callback(address::lap_record_race_step);
        // Five laps are more than the limit of 2, so a finish that came late would show in the
        // number of laps done.
        for (std::int32_t lap = 0; lap < 5; ++lap) {
            rdram.write_u32(race.player.lap_time(lap).address(), 300000);
            frame(-1, true);
            if (step() != address::lap_record_race_step) {
                break;
            }
        }
        if (laps < 0) {
            EXPECT_EQ(step(), address::lap_record_race_step);
            EXPECT_EQ(race.player.laps_done().get(), 5);
            EXPECT_EQ(fakes.count("rank_race_time"), 0u);
            continue;
        }
        EXPECT_EQ(step(), address::lap_record_finish_step);
        EXPECT_EQ(race.player.laps_done().get(), 2);
        // The finish is reported to the scene in this byte, as the replay's finish does too.
        // Clearing the pause mask goes with it.
        EXPECT_EQ(scene_byte(0x121), 1);
        EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()), 0);
        EXPECT_EQ(race.player.finish_wait().get(), 60000);
        EXPECT_EQ(fakes.count("rank_race_time"), 1u);
        ASSERT_EQ(rig.fakes.calls_to("load_music").size(), 1u);
        EXPECT_EQ(rig.fakes.calls_to("load_music")[0].args[0], 8u);
        EXPECT_EQ(effects_played(), std::vector<std::uint32_t>{11});
        EXPECT_EQ(children_starting(address::start_music_fade_in), 1u);
    }
}

TEST_F(RecordRuns, the_endless_run_keeps_one_laps_splits_and_reads_its_lap_table_modulo_32) {
    race.player.set_callback(address::split_record_run_step);
    // Beyond 32, so that the table index wraps: 33 modulo 32 is 1. Using 33 itself would read past
    // the 32 entries.
    race.player.laps_done().set(33);
    race.player.lap_timer().set(77770);
    // This run stores its splits from the lap timer, 77770 / 10, and by checkpoint within the lap.
    // Each new lap therefore writes over indexes 0 to 2.
    frame(0);
    EXPECT_EQ(split(0), 7777u) << "a checkpoint split of the lap timer at index 0";
    frame(1);
    EXPECT_EQ(split(1), 7777u);
    rdram.write_u32(race.player.lap_time(1).address(), 654320);  // lap 33 is entry 1
    frame(-1, true);
    EXPECT_EQ(split(2), 65432u);
    EXPECT_EQ(game::completed_lap_splits_u32_80160438[2].get(rdram.base()), 65432u);
    const auto timer_hud = fakes.calls_to("draw_lap_timer_hud");
    // The lap just completed raises the laps done from 33 to 34, so the next one is the 35th.
    EXPECT_EQ(timer_hud.back().a[0], 35u) << "the lap counted next, one-based";
}

TEST_F(RecordRuns, the_replay_waits_its_recorded_frames_one_a_frame_and_a_count_of_0_ends_in_the_first) {
    write_rows();
    // The wait step runs once before it can end, so a stored count of 0 takes one frame, the same
    // as a count of 1.
    for (const auto& [stored, frames] : {std::pair{0, 1}, std::pair{1, 1}, std::pair{5, 5}}) {
        SCOPED_TRACE(stored);
        game::recorded_start_frames_s16_8016090C.set(rdram.base(), static_cast<std::int16_t>(stored));
        race.player.set_callback(address::start_replay_player);
        frame();
        EXPECT_EQ(race.player.view_state().get(), 1) << "the replay starts on the trackside view";
        int counted = 0;
        while (step() == address::replay_wait_step && counted < 50) {
            frame();
            ++counted;
        }
        EXPECT_EQ(counted, frames);
        EXPECT_EQ(step(), address::replay_ready_step);
        // The replay uses this field as the blink counter of its highlighted row, so it has to
        // start from 0. At the finish it takes on the finish wait instead.
        EXPECT_EQ(race.player.finish_wait().get(), 0);
    }
    EXPECT_EQ(children_starting(address::init_start_delay), 3u);
}

TEST_F(RecordRuns, the_replays_camera_buttons_test_c_up_c_down_and_c_right_before_c_left) {
    struct Case {
        std::uint16_t pressed;
        std::uint32_t result;
        std::uint8_t view;
        std::uint16_t shared_mode;
        std::array<std::uint16_t, 3> chase;
    };
    // With C-left and C-up down together, the result is that of C-up, equal to C-right alone.
    // C-left alone gives the trackside view with its own chase values. The A button is no view
    // key: the result is 0 and all the values set before the call stay.
    const Case cases[] = {
        {game::pad_button::c_left | game::pad_button::c_up, 1, 0, 1, {10, 8, 2}},
        {game::pad_button::c_left, 3, 1, 3, {10, 10, 6}},
        {game::pad_button::c_right, 1, 0, 1, {10, 8, 2}},
        {game::pad_button::a, 0, 7, 9, {1, 1, 1}},
    };
    // The shared camera has a mode of its own, while the three chase values are written to the
    // camera that the player points to, so both are checked.
    const game::RaceCamera shared{rdram.base(), game::view_parameters_8008E7D0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressed);
        race.player.view_state().set(7);
        shared.mode().set(9);
        race.player.camera().set_view_parameters(1, 1, 1);
        game::pad_pressed_u16_800F1410[0].set(rdram.base(), c.pressed);
        EXPECT_EQ(result_as(race.player.address(), read_replay_view_keys), c.result);
        EXPECT_EQ(race.player.view_state().get(), c.view);
        EXPECT_EQ(static_cast<std::uint16_t>(shared.mode().get()), c.shared_mode);
        const std::uint32_t camera = race.player.camera_address().get();
        EXPECT_EQ((std::array{rdram.read_u16(camera + 0x58), rdram.read_u16(camera + 0x5A), rdram.read_u16(camera + 0x5C)}),
                  c.chase);
    }
}

TEST_F(RecordRuns, the_highlighted_replay_row_blinks_with_a_period_of_32_and_the_label_shows_with_bit_0x20) {
    write_rows();
    race.player.finish_wait().set(0);
    std::string blink;
    for (int f = 0; f < 34; ++f) {
        // A new frame for each call, so that the check sees what this call drew and not the rows
        // of the one before.
        rig.fakes.begin_frame(++frame_number);
        run_as(race.player.address(), draw_replay_rows, {1});
        blink += frame_shows("ROW1@24,48 0/6") ? '6' : frame_shows("ROW1@24,48 0/0") ? '0' : '?';
        EXPECT_TRUE(frame_shows("ROW0@24,40 0/0") && frame_shows("ROW2@24,56 0/0"));
    }
    // The counter goes up before its bit 0x10 is tested. The first 15 calls reach 1 to 15 and draw
    // palette 0, the next 16 reach 16 to 31 and draw 6, and the call that reaches 32 starts the
    // next period.
    EXPECT_EQ(blink, std::string(15, '0') + std::string(16, '6') + std::string(3, '0'));
    run_as(race.player.address(), draw_replay_rows, {static_cast<std::uint32_t>(-1)});
    EXPECT_EQ(race.player.finish_wait().get(), 34) << "no row highlighted: the counter stays";

    race.player.view_state().set(0);
    // 0x1F has every lower bit set but not 0x20, so the label must follow that one bit of the
    // retrace count, not the row's own counter.
    for (const std::uint32_t retrace : {0x20u, 0x1Fu}) {
        game::retrace_count_u32_800F1318.set(rdram.base(), retrace);
        rig.fakes.begin_frame(++frame_number);
        run_as(race.player.address(), update_replay_view);
        EXPECT_EQ(frame_shows("REPLAY@30,48 5/9"), retrace == 0x20u);
    }
}

TEST_F(RecordRuns, the_replay_finishes_at_its_laps_to_run_under_the_orbit_camera) {
    write_rows();
    race.player.set_callback(address::replay_race_step);
    race.player.view_state().set(0);
    race.player.finish_wait().set(0);
    // Each lap adds one notice, including the third, which also ends the replay.
    for (std::int32_t lap = 0; lap < 3; ++lap) {
        frame(-1, true);
        EXPECT_EQ(children_starting(address::init_lap_time_notice), static_cast<std::size_t>(lap + 1));
    }
    EXPECT_EQ(step(), address::replay_finish_step);
    EXPECT_EQ(scene_byte(0x121), 1);
    EXPECT_EQ(game::pause_mask_u16_8015FC30.get(rdram.base()), 0);
    EXPECT_EQ(race.player.finish_wait().get(), 60000) << "the finish wait; row 3 is none of the three to blink";
    EXPECT_EQ(effects_played(), std::vector<std::uint32_t>{11});
    // The finish step draws for the first time in the frame after the last lap.
    frame();
    EXPECT_FALSE(frame_shows("ROW")) << "the finished replay draws its lap time rows, not the replay rows";
    EXPECT_EQ(fakes.calls_to("draw_lap_time_rows").back().a[0], 3u);
}

}  // namespace
