// The pre-race screens, the race start and run, and the pause menu's choices.

#include <gtest/gtest.h>

#include "flow_world.h"
#include "game/addresses.h"
#include "game/scheduler.h"

namespace {

using namespace flow_test;
namespace address = game::address;

// Takes the flow through the pre-race, the race load, the running race and each way out of the
// pause menu. The fixture scripts a race object that reports ready, and the tests then press START
// or write the pause byte directly. That byte is shared by the flow and the pause menu: its low
// bits name the player who paused, 0x0C is added while the pause stands, and the menu's choice is
// ORed in. A choice is acted on in the frames after it is written, so tests write first, then run,
// then check the step, the objects left and the recorded calls.
constexpr std::uint32_t pause_state = 0x800DB24D;

class Race : public FlowChainTest {
protected:
    // A race that is running, with the race object in the list.
    void race_running(std::uint8_t pause_players, std::vector<Report> later = {}) {
        // The ready report, 5 on the first run, is what takes the flow on to the run step; the
        // caller's reports should therefore start at frame 2.
        later.insert(later.begin(), report(1, 5));
        world().screens[game::race_object_80012100] = later;
        set_step(address::race_start_object_step);
        // A failed assertion here leaves this helper, not the calling test, which would go on with
        // a race that is not running.
        ASSERT_GE(run_until(address::race_run_step, 5), 0);
        rdram.write_u8(0x800E8838, pause_players);
        // Forgets the calls of the start, so that tests count from the running race.
        world().calls.clear();
    }
    // ORs the choice in, because the player bits and the 0x0C of the standing pause must stay set.
    void choose_in_pause_menu(std::uint8_t choice) {
        rdram.write_u8(pause_state, static_cast<std::uint8_t>(rdram.read_u8(pause_state) | choice));
    }
};

TEST_F(Race, start_pauses_only_for_players_allowed_to_pause) {
    struct Case {
        std::uint8_t allowed;
        std::uint32_t pressing;
        std::uint16_t mask;
        std::uint8_t pause_state;  // 0: no pause
    };
    // With both players allowed and pressing, player 0 gets the pause (state 1); if player 1 alone
    // is allowed, the same press gives state 2. In the last two cases an allowed player does
    // press, and the mask word alone prevents the pause.
    const Case cases[] = {
        {1, 2, 0xFFFF, 0}, {3, 3, 0xFFFF, 1}, {3, 2, 0xFFFF, 2},
        {2, 3, 0xFFFF, 2}, {3, 3, 0x0000, 0}, {3, 1, 0x0002, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.allowed} << " " << c.pressing << " " << c.mask);
        // Removes the race object and pause menu of the case before, which would otherwise upset
        // the object check.
        call(address::init_object_pool);
        race_running(c.allowed);
        rdram.write_u16(0x8015FC30, c.mask);
        press_start(c.pressing);
        run_frame();
        EXPECT_EQ(rdram.read_u8(pause_state), c.pause_state);
        EXPECT_EQ(step(), c.pause_state ? address::race_paused_step : address::race_run_step);
        EXPECT_EQ(has_object(game::pause_menu_object_80024BD4), c.pause_state != 0);
    }
}

TEST_F(Race, a_paused_race_runs_only_the_system_objects_and_resumes_without_stopping_sound) {
    // Static, so the effects can count without capturing it; it keeps its value when the test is
    // repeated in one process, hence the explicit zero.
    static int race_runs;
    race_runs = 0;
    std::vector<Report> counting;
    // A report acts on one frame, so counting every run takes one per frame, from 2 to 39; frame 1
    // belongs to the ready report.
    for (int frame = 2; frame < 40; ++frame) {
        counting.push_back(effect(frame, [](std::uint8_t*) { ++race_runs; }));
    }
    race_running(1, counting);
    press_start(1);
    run_frame();  // the race still runs in the frame START opens the pause menu
    const int runs_before = race_runs;
    run_frames(4);
    EXPECT_EQ(step(), address::race_paused_step);
    EXPECT_EQ(rdram.read_u8(pause_state) & 0x0C, 0x0C);
    EXPECT_EQ(race_runs, runs_before) << "held";
    choose_in_pause_menu(game::pause_resume);
    // The flow step runs before the objects, so the race already runs in the first of these two
    // frames, which gives the 2 expected below.
    run_frames(2);
    EXPECT_EQ(step(), address::race_run_step);
    EXPECT_EQ(rdram.read_u8(pause_state), 0);
    EXPECT_EQ(race_runs, runs_before + 2) << "from the frame of the resume on";
    EXPECT_EQ(world().count("stop_music") + world().count("stop_all_sound_effects"), 0u);
}

TEST_F(Race, the_race_objects_late_ready_report_is_ignored_and_its_end_reports_wait_for_the_run) {
    race_running(1);
    // The same value as the ready report, this time arriving when the race is already running.
    rdram.write_u8(0x800E8835, 5);
    run_frame();
    EXPECT_EQ(step(), address::race_run_step);
    // The end report -50 has to stay unhandled for as long as the flow is in the paused step.
    set_step(address::race_paused_step);
    rdram.write_u8(0x800E8835, static_cast<std::uint8_t>(-50));
    run_frames(3);
    EXPECT_EQ(step(), address::race_paused_step);
    set_step(address::race_run_step);
    // No pause may be left over when the run step looks at the report.
    rdram.write_u8(pause_state, 0);
    run_frame();
    EXPECT_EQ(step(), address::race_abort_step);
    EXPECT_EQ(rdram.read_s8(0x800E8835), 0);
    // The frame before only changed the step; the abort step does its own work in this one.
    run_frame();
    EXPECT_EQ(rdram.read_s16(0x8015FD18), 64);
    EXPECT_EQ(rdram.read_u16(0x800E87E2), 0x0FFFu);
    EXPECT_EQ(run_until(address::post_race_load_step), 10);
    EXPECT_EQ(rdram.read_u16(0x800E87E2), 0u);
}

TEST_F(Race, restart_reloads_the_same_race_after_a_wait_of_4) {
    race_running(1);
    press_start(1);
    // The first frame opens the pause menu, the second runs the paused step, after which a choice
    // can be made.
    run_frames(2);
    choose_in_pause_menu(game::pause_restart);
    run_frame();
    EXPECT_EQ(step(), address::pause_restart_step);
    EXPECT_EQ(world().count("stop_music"), 1u);
    EXPECT_EQ(world().count("stop_engine_voices"), 1u);
    // After these two frames the wait has been set to its full 4 and not yet counted down.
    run_frames(2);
    EXPECT_EQ(rdram.read_s32(0x800E882C), 4);
    EXPECT_EQ(run_until(address::race_load_step), 5);
    EXPECT_FALSE(has_object(game::race_object_80012100));
    EXPECT_EQ(rdram.read_u8(pause_state), 0);
}

TEST_F(Race, retry_goes_to_the_post_race_in_the_race_again_modes_and_to_the_pre_race_menu_otherwise) {
    struct Case {
        std::int16_t mode;
        std::uint16_t record_flags;
        std::uint32_t next;
    };
    // Mode 3 appears twice because the record flag 0x100 alone decides its way: with it to the
    // post-race, without it to the pre-race.
    const Case cases[] = {
        {9, 0, address::post_race_load_step},
        {2, 0, address::prerace_load_step},
        {3, 0x100, address::post_race_load_step},
        {3, 0, address::prerace_load_step},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        rdram.write_u16(0x800E884C, static_cast<std::uint16_t>(c.mode));
        rdram.write_u16(0x8015FD1C, c.record_flags);
        set_step(address::race_paused_step);
        // Player 0's pause with the choice already made, so neither a START press nor a menu
        // object is needed.
        rdram.write_u8(pause_state, 0x01 | game::pause_retry);
        trace.clear();
        // Both ways take the same 20 frames, whichever step comes next.
        EXPECT_EQ(run_until(c.next, 40), 2 + 16 + 2);
    }
}

// The race block overwrites the front-end overlay, whose code the quit screen is: the quit reads
// the overlay again before it starts the screen.
TEST_F(Race, quit_asks_in_sub_mode_1_when_its_option_says_so_and_races_again_on_the_answer) {
    follow_overlay_rule();
    world().screens[game::address::start_break_menu] = {report(3, -3, -1)};
    world().screens[game::race_object_80012100] = {report(1, 5)};
    // Sub-mode 1 with option 2 brings up the question; the next test uses option 0 and reaches the
    // results without an answer.
    rdram.write_u16(0x800E884E, 1);
    rdram.write_u16(0x8015FD84, 2);
    read_front_end_overlay();  // as the pre-race screens leave it
    set_step(address::race_load_step);
    ASSERT_GE(run_until(address::race_run_step, 20), 0);
    EXPECT_FALSE(overlay_loaded());
    // From here on a single ROM read is expected, the overlay's return; those of the race load
    // must not count.
    world().calls.clear();
    // 0x0D is player 0's bit 0x01 plus the 0x0C of a standing pause.
    rdram.write_u8(pause_state, 0x0D | game::pause_quit);
    set_step(address::race_paused_step);
    run_frames(2);
    EXPECT_EQ(step(), address::pause_quit_load_step);
    EXPECT_EQ(rdram.read_u16(0x800E87E2) & 2, 2) << "the race is held";
    ASSERT_GE(run_until(address::pause_quit_wait_step, 20), 0);
    const std::vector<Call> reads = world().calls_to("read_rom_data");
    ASSERT_EQ(reads.size(), 1u);
    // The arguments are ROM offset, destination and size, so the overlay fills memory from
    // 0x801A2520 up to 0x801CB100.
    EXPECT_EQ(reads[0].args[0], 0xC7920u);
    EXPECT_EQ(reads[0].args[1], 0x801A2520u);
    EXPECT_EQ(reads[0].args[2], 0x28BE0u);
    EXPECT_TRUE(overlay_loaded());
    EXPECT_TRUE(has_object(game::address::start_break_menu));
    ASSERT_GE(run_until(address::pause_quit_restart_step, 20), 0);
    EXPECT_EQ(rdram.read_u8(pause_state), 0);
    ASSERT_GE(run_until(address::race_load_step, 20), 0);
    EXPECT_EQ(rdram.read_u16(0x800E87E2) & 2, 0);
    EXPECT_FALSE(has_object(game::race_object_80012100));
    // The repeated race load overwrites the overlay once more, so it must again count as unloaded.
    ASSERT_GE(run_until(address::race_run_step, 20), 0);
    EXPECT_FALSE(overlay_loaded());
}

TEST_F(Race, quit_ends_in_the_post_race_in_every_sub_mode) {
    struct Case {
        std::int16_t sub_mode;
        std::int16_t end_code;  // race_end_code afterwards
    };
    // Sub-modes other than 1 and 3 had no way on; they take sub-mode 1's way to the results.
    for (const Case c : {Case{1, 0}, Case{3, 64}, Case{0, 0}, Case{2, 0}}) {
        SCOPED_TRACE(c.sub_mode);
        // Sub-mode 3 leaves 64 here, which the next case, expecting 0, would otherwise inherit.
        rdram.write_u16(0x8015FD18, 0);
        rdram.write_u16(0x800E884E, static_cast<std::uint16_t>(c.sub_mode));
        rdram.write_u16(0x8015FD84, 0);
        rdram.write_u8(pause_state, 0x0D | game::pause_quit);
        set_step(address::race_paused_step);
        EXPECT_GE(run_until(address::post_race_load_step, 30), 0);
        EXPECT_EQ(rdram.read_s16(0x8015FD18), c.end_code);
        EXPECT_EQ(rdram.read_s16(0x800DB244), 0);
    }
}

TEST_F(Race, the_race_load_reads_the_race_block_the_track_and_the_modes_cars) {
    rdram.write_u16(0x800E8868, 4);  // tracks 3 and 4 share the data of entry 2
    // Two neighbouring offsets bound the track's data: 0x00304000 - 0x00300000 gives the size
    // 0x4000. Loaded at 0x80260000, it ends at 0x80264000, where the race banks must begin.
    rdram.write_u32(0x800665B4 + 8, 0x00300000);
    rdram.write_u32(0x800665B4 + 12, 0x00304000);
    rdram.write_u32(0x800665D4 + 4, 0x80260000);
    set_step(address::race_load_step);
    run_frame();
    const std::vector<std::string> load = {"read_rom_data",        "load_track_blocks",   "read_rom_data",
                                           "reset_segment_table",  "load_race_banks",     "seed_race_random",
                                           "clear_rumble_pattern", "clear_rumble_pattern"};
    EXPECT_EQ(world().names(), load);
    // Track numbers start at 1 and this argument at 0, so track 4 is passed as 3.
    EXPECT_EQ(world().calls_to("load_track_blocks")[0].args[0], 3u);
    const Call track = world().calls_to("read_rom_data")[1];
    EXPECT_EQ(track.args[0], 0x00300000u);
    EXPECT_EQ(track.args[1], 0x80260000u);
    EXPECT_EQ(track.args[2], 0x4000u);
    EXPECT_EQ(world().calls_to("load_race_banks")[0].args[0], 0x80264000u);
    EXPECT_EQ(rdram.read_u32(0x800E883C), 0x80267000u);
    EXPECT_EQ(rdram.read_u16(0x80114538), 2u);
    EXPECT_EQ(run_until(address::race_begin_step), 9);
    run_frame();
    EXPECT_EQ(rdram.read_s16(0x800DB244), 1);
}

TEST_F(Race, modes_2_and_3_load_the_tracks_records_before_the_race) {
    struct Case {
        std::int16_t mode;
        std::uint16_t variant;
        std::int16_t slot;  // -1: no request
    };
    for (const Case c : {Case{2, 0, 5}, Case{3, 0x1234, 11}, Case{4, 0, -1}}) {
        SCOPED_TRACE(c.mode);
        world() = World{};
        // A marker that mode 4, which requests no records, must leave in place.
        rdram.write_u16(0x800E886C, 0x7777);
        rdram.write_u16(0x800E884C, static_cast<std::uint16_t>(c.mode));
        rdram.write_u16(0x800E886E, c.variant);
        rdram.write_u16(0x800E8868, 3);
        // Track 3 uses the third two-byte entry, hence the offset 4. Mode 2 takes the slot 5 as it
        // stands; the slot expected for mode 3 is 6 higher, 11.
        rdram.write_u16(0x80066894 + 4, 5);
        set_step(address::prerace_save_step);
        EXPECT_GE(run_until(address::race_load_step, 12), 0);
        if (c.slot < 0) {
            EXPECT_TRUE(world().posted.empty());
            EXPECT_EQ(rdram.read_u16(0x800E886C), 0x7777u);
        } else {
            ASSERT_EQ(world().posted.size(), 1u);
            EXPECT_EQ(world().posted[0], 0x800E892Cu);
            EXPECT_EQ(rdram.read_s16(0x800E886C), c.slot);
            EXPECT_EQ(rdram.read_u32(0x80162D80), 0x80162D88u);
        }
    }
}

TEST_F(Race, the_pre_race_menu_goes_on_to_the_race_or_back_to_the_menus) {
    struct Case {
        std::int8_t result;
        std::uint32_t next;
    };
    for (const Case c : {Case{-3, address::prerace_start_second_screen}, Case{3, address::menu_load_second_step},
                         Case{30, address::menu_load_third_step}}) {
        // Converted because a std::int8_t would be printed as a character, not as a number.
        SCOPED_TRACE(int{c.result});
        // An empty pool at the start of each case, so the check below concerns the objects of this
        // pre-race alone.
        call(address::init_object_pool);
        world().screens[game::address::start_mode_menu] = {report(2, c.result)};
        set_step(address::prerace_start_screen_step);
        EXPECT_GE(run_until(c.next, 15), 0);
        // Whichever way is taken, the menu's objects must be gone by the time the next step is
        // reached.
        EXPECT_TRUE(objects().empty());
    }
}

}  // namespace
