// Runs through the flow with the screens answering as the game's screens would and the front-end
// overlay loaded and unloaded as the runtime does it: from power-on to the title screen and into
// a race, a series, every way out of a race, the end of a series and the boot's prompts. Each
// screen of the overlay that the flow starts finds the overlay loaded, whatever the flow read
// before it (a screen that did not would end the program).

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "flow_world.h"
#include "game/addresses.h"
#include "game/flow.h"
#include "game/scheduler.h"

namespace {

using namespace flow_test;
namespace address = game::address;

class ScriptedRun : public FlowChainTest {
protected:
    ScriptedRun() { follow_overlay_rule(); }

    // A race loaded over the front end and running in `mode`, its race object reporting `later`.
    void race_running(std::int16_t mode, std::int16_t sub_mode, std::vector<Report> later = {}) {
        rdram.write_u16(0x800E884C, static_cast<std::uint16_t>(mode));
        rdram.write_u16(0x800E884E, static_cast<std::uint16_t>(sub_mode));
        later.insert(later.begin(), report(1, 5));
        world().screens[game::race_object_80012100] = later;
        read_front_end_overlay();
        set_step(address::race_load_step);
        ASSERT_GE(run_until(address::race_run_step, 20), 0);
        ASSERT_FALSE(overlay_loaded()) << "the race block overwrote it";
    }
};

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

TEST_F(ScriptedRun, every_way_out_of_a_race_reaches_its_screen_with_the_overlay_loaded) {
    struct Case {
        const char* what;
        std::int16_t mode, sub_mode;
        std::uint16_t quit_option;           // 0x8015FD84
        std::uint16_t record_flags;          // 0x8015FD1C
        std::optional<std::uint8_t> choice;  // of the pause menu, else the race's own report below
        std::int8_t race_report;
        std::optional<Report> mode_screen;  // the post-race screen's answer
        std::uint32_t until;                // the flow's step once the screen is up
        std::uint32_t screen;               // the object that runs there
    };
    const Case cases[] = {
        {"retry: back to the pre-race menu", 2, 0, 0, 0, game::pause_retry, 0, {}, address::prerace_wait_screen_step,
         address::start_mode_menu},
        {"retry of a race-again mode: the post-race", 9, 0, 0, 0, game::pause_retry, 0, {},
         address::post_race_wait_mode_screen, address::dispatch_mode_screen},
        {"restart: the same race again", 2, 0, 0, 0, game::pause_restart, 0, {}, address::race_run_step,
         game::race_object_80012100},
        {"quit with the question, answered by racing again", 1, 1, 2, 0, game::pause_quit, 0, {},
         address::race_run_step, game::race_object_80012100},
        {"quit with the question, answered by the end", 1, 1, 2, 0, game::pause_quit, 0, {},
         address::post_race_wait_mode_screen, address::dispatch_mode_screen},
        {"quit without the question", 1, 1, 0, 0, game::pause_quit, 0, {}, address::post_race_wait_mode_screen,
         address::dispatch_mode_screen},
        {"quit in a series", 1, 3, 0, 0, game::pause_quit, 0, {}, address::post_race_wait_mode_screen,
         address::dispatch_mode_screen},
        {"aborted", 2, 0, 0, 0, {}, -50, {}, address::post_race_wait_mode_screen, address::dispatch_mode_screen},
        {"finished with a new record: the name entry", 2, 0, 0, 0x0004, {}, -5, {},
         address::post_race_record_texts_step, address::start_name_entry_screen},
        {"finished and raced again", 2, 0, 0, 0, {}, -5, report(2, -6, -3), address::race_run_step,
         game::race_object_80012100},
        {"finished and back to the mode's menu", 2, 0, 0, 0, {}, -5, report(2, -6, 0),
         address::prerace_wait_screen_step, address::start_mode_menu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        call(address::init_object_pool);
        world().screens.clear();
        // The break menu answers with its second row (race again) or its last (the end).
        world().screens[address::start_break_menu] = {
            report(3, -3, c.until == address::race_run_step ? std::int8_t{-1} : std::int8_t{-2})};
        if (c.mode_screen) {
            world().screens[address::dispatch_mode_screen] = {*c.mode_screen};
        }
        rdram.write_u16(0x8015FD84, c.quit_option);
        rdram.write_u16(0x8015FD1C, c.record_flags);
        rdram.write_u16(0x800E87E2, 0);
        race_running(c.mode, c.sub_mode, c.choice ? std::vector<Report>{} : std::vector<Report>{report(3, c.race_report)});
        if (c.choice) {
            rdram.write_u8(game::pause_state_u8_800DB24D.address, static_cast<std::uint8_t>(0x0D | *c.choice));
            set_step(address::race_paused_step);
        } else {
            for (int frame = 0; frame < 10 && step() == address::race_run_step; ++frame) {
                run_frame();
            }
            ASSERT_NE(step(), address::race_run_step) << "the race reported its end";
        }
        trace.clear();
        ASSERT_GE(run_until(c.until, 200), 0);
        if (c.until == address::race_run_step) {
            EXPECT_NE(std::find(trace.begin(), trace.end(), address::race_load_step), trace.end());
        }
        run_frame();  // the screen runs once more
        EXPECT_TRUE(has_object(c.screen));
        EXPECT_EQ(overlay_loaded(), c.screen != game::race_object_80012100);
    }
}

// After the last event: the completion screen, the extra race over the front end, the credits
// and the full reset, whose front-end load opens the boot again.
TEST_F(ScriptedRun, the_end_of_a_series_reads_the_overlay_again_for_the_credits_after_the_extra_race) {
    world().screens[address::scene_banner_start_step] = {report(2, -8)};
    world().screens[game::extra_race_object_80010614] = {report(3, -8)};
    world().screens[address::start_credits_roll] = {report(3, -8)};
    rdram.write_u16(0x800E884C, 1);
    rdram.write_u16(game::completion_marker_s16_800E8870.address, 0x1234);
    read_front_end_overlay();  // as the post-race screens leave it
    set_step(address::events_complete_step);
    ASSERT_GE(run_until(address::extra_race_wait_step, 60), 0);
    EXPECT_FALSE(overlay_loaded());
    ASSERT_GE(run_until(address::final_wait_step, 60), 0);
    run_frames(2);
    EXPECT_TRUE(has_object(address::start_credits_roll));
    EXPECT_TRUE(overlay_loaded());
    ASSERT_GE(run_until(address::attract_setup_step, 100), 0);
    EXPECT_TRUE(overlay_loaded()) << "the front-end load of the reset";
    run_frame();
    EXPECT_FALSE(overlay_loaded()) << "the attract sequence's race block";
}

// The pak prompts of the boot come after the boot's own front-end load.
TEST_F(ScriptedRun, the_boots_pak_prompt_finds_the_overlay_of_the_boots_front_end_load) {
    world().pak_answers[game::pak_mount_request] = {-1};
    world().screens[address::open_pak_check_prompt] = {report(3, -9)};
    set_step(address::flow_reset_step);
    ASSERT_GE(run_until(address::boot_wait_pak_problem, 40), 0);
    run_frames(1);
    EXPECT_TRUE(has_object(address::open_pak_check_prompt));
    EXPECT_TRUE(overlay_loaded());
    EXPECT_GE(run_until(address::attract_setup_step, 40), 0);
}

}  // namespace
