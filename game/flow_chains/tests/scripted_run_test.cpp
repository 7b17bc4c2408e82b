// A run from power-on to the title screen and into a race, with the screens answering as the
// game's screens would.

#include <gtest/gtest.h>

#include <algorithm>

#include "flow_world.h"
#include "game/addresses.h"
#include "game/flow.h"

namespace {

using namespace flow_test;
namespace address = game::address;

class ScriptedRun : public FlowChainTest {};

void stage_done(std::uint8_t* rdram) { game::attract_stage_done_u8_800EAB18.set(rdram, 1); }

TEST_F(ScriptedRun, power_on_to_the_title_and_into_a_race_ends_on_the_race_step) {
    world().randoms = {5, 9};
    world().screens[game::attract_stage1_object_80010BBC] = {effect(30, stage_done), effect(90, stage_done)};
    world().screens[game::attract_stage2_object_80010F34] = {effect(200, stage_done)};
    world().screens[game::address::start_front_end_menus] = {effect(20, [](std::uint8_t* rdram) {
        game::game_mode_s16_800E884C.set(rdram, 2);
        game::track_number_s16_800E8868.set(rdram, 3);
        game::screen_result_s8_800E8835.set(rdram, 2);
    })};
    world().screens[game::address::start_mode_menu] = {report(10, -3)};
    world().screens[game::second_prerace_screen_800112D0] = {report(5, -4)};
    world().screens[game::race_object_80012100] = {report(3, 5)};

    ASSERT_GE(run_until(address::attract_watch_stage2, 300), 0);
    run_frames(10);
    press_start(1);  // in the second attract stage
    run_frame();
    EXPECT_EQ(step(), address::attract_leave_step);
    ASSERT_GE(run_until(address::title_wait_step, 20), 0);
    run_frames(50);
    press_start(1);
    ASSERT_GE(run_until(address::race_run_step, 300), 0);
    run_frames(5);

    EXPECT_EQ(step(), address::race_run_step);
    EXPECT_TRUE(has_object(game::race_object_80012100));
    EXPECT_EQ(rdram.read_s16(0x800DB244), 1);
    EXPECT_EQ(rdram.read_s16(0x800E884C), 2);
    const std::uint32_t milestones[] = {
        address::flow_reset_step,
        address::flow_load_front_end_step,
        address::boot_request_pak_setup,
        address::request_scene_step_a,
        address::boot_request_pak_check,
        address::boot_request_pak_file,
        address::boot_done_step,
        address::attract_setup_step,
        address::attract_watch_stage2,
        address::title_start_step,
        address::title_wait_step,
        address::menu_load_main_step,
        address::menu_wait_step,
        address::mode_setup_done_step,
        address::prerace_wait_screen_step,
        address::prerace_wait_second_screen,
        address::prerace_wait_save_step,
        address::race_load_step,
        address::race_begin_step,
        address::race_wait_ready_step,
        address::race_run_step,
    };
    auto at = trace.begin();
    for (const std::uint32_t milestone : milestones) {
        at = std::find(at, trace.end(), milestone);
        ASSERT_NE(at, trace.end()) << std::hex << milestone;
    }
    const std::vector<std::uint32_t> mailboxes = {0x800E892C, 0x800E8888, 0x800E8888, 0x800E892C};
    EXPECT_EQ(world().posted, mailboxes) << "header check, mount, file search, record load";
    EXPECT_FALSE(std::find(trace.begin(), trace.end(), address::attract_start_stage3) != trace.end());
}

// The flow clears the sub-mode after each counted event; the series goes on because the pre-race
// menu's series page chooses the next race in sub-mode 3 again, as the menus do.
TEST_F(ScriptedRun, a_series_runs_its_six_events_on_their_tracks_and_then_completes) {
    const std::int16_t tracks[] = {3, 1, 4, 6, 2, 5};
    for (std::uint32_t e = 0; e < 6; ++e) {
        rdram.write_u16(0x800667D0 + 2 * e, static_cast<std::uint16_t>(tracks[e]));
    }
    world().screens[game::address::start_mode_menu] = {effect(3, [](std::uint8_t* rdram) {
        game::game_sub_mode_s16_800E884E.set(rdram, 3);
        game::screen_result_s8_800E8835.set(rdram, -3);
    })};
    world().screens[game::second_prerace_screen_800112D0] = {report(2, -4)};
    world().screens[game::race_object_80012100] = {report(2, 5), report(10, -5)};
    world().screens[game::address::dispatch_mode_screen] = {report(3, -6)};
    game::game_mode_s16_800E884C.set(rdram.base(), 1);
    game::game_sub_mode_s16_800E884E.set(rdram.base(), 0);
    game::event_number_s16_800E886A.set(rdram.base(), 1);
    set_step(address::mode_setup_step);

    ASSERT_GE(run_until(address::events_complete_step, 1000), 0);
    EXPECT_EQ(rdram.read_s16(0x800E886A), 7);
    std::vector<std::uint32_t> raced;
    for (const Call& call : world().calls_to("load_track_blocks")) {
        raced.push_back(call.args[0]);
    }
    EXPECT_EQ(raced, (std::vector<std::uint32_t>{2, 0, 3, 5, 1, 4}));
    EXPECT_EQ(world().random_draws, 6) << "new conditions for every event";
}

}  // namespace
