// The flow's run through a race of game mode 1, sub-mode 1, with the real race scene, player car,
// race player set-up and timed-laps player (the car itself, the HUD children and the cameras stand
// still, the laps are scripted): the flow sees the race on screen, then over, and goes on to the
// post-race.

#include <gtest/gtest.h>

#include <algorithm>

#include "flow_world.h"
#include "game/addresses.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/presentation.h"
#include "game/race.h"
#include "game/sections.h"
#include "testsupport/screen_rig.h"

namespace {

using namespace flow_test;
namespace address = game::address;

constexpr std::uint32_t presentation_first = 0x8000F420;
constexpr std::uint32_t presentation_end = 0x80025340;
constexpr int lap_frames = 40;

void still(std::uint8_t*, vantor::RegisterContext*) {}

// The start countdown releases player 1 at once.
void release_player(std::uint8_t* rdram, vantor::RegisterContext*) {
    game::pause_mask_u16_8015FC30.set(rdram, 1);
    game::GameObject{rdram, game::current_object_u32_800DB5D0.get(rdram)}.set_callback(address::kill_current_object);
}

// A start-line crossing every `lap_frames` frames once the player races.
int racing_frames = 0;
void scripted_laps(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const game::RacePlayer player{rdram, game::current_object_u32_800DB5D0.get(rdram)};
    if (ctx->r4 == 0 || ++racing_frames % lap_frames != 0) {
        ctx->r2 = static_cast<std::uint64_t>(-1);
        return;
    }
    const std::int16_t lap = player.laps_done().get();
    player.laps_done().set(static_cast<std::int16_t>(lap + 1));
    // The first crossing of a standing start completes no lap.
    ctx->r2 = lap < 0 ? static_cast<std::uint64_t>(-1) : static_cast<std::uint32_t>(lap);
}

// The orbit finish shows its text once and ends the finish display.
void finish_display(std::uint8_t* rdram, vantor::RegisterContext*) {
    const game::GameObject player{rdram, game::current_object_u32_800DB5D0.get(rdram)};
    const game::GameObject car{rdram, player.parent()};
    const game::RaceScene scene{rdram, car.parent()};
    scene.finish_shown().set(static_cast<std::uint8_t>(scene.finish_shown().get() | 1));
}

class FlowRace : public FlowChainTest {
protected:
    FlowRace() {
        for (const game::FunctionEntry& entry : game::main_code_section().functions) {
            if (entry.address >= presentation_first && entry.address < presentation_end) {
                bind(entry.address, entry.function);
            }
        }
        for (const std::uint32_t routine :
             {address::select_track_lighting, address::begin_race_setup, address::load_scene_resource,
              address::init_lighting_controller, address::spawn_car, address::init_race_participant,
              address::player_car_frame, address::run_car_pass, address::init_hud_gauge, address::init_course_guide,
              address::init_player_strip, address::init_track_map, address::init_map_frame,
              address::locate_view_record_section, address::load_pending_resources, address::init_lap_rows,
              address::init_intro_camera_b, address::update_intro_camera_b, address::update_player_view,
              address::draw_lap_timer_hud, address::draw_lap_time_rows, address::init_lap_time_notice,
              address::select_finish_camera, address::stop_rumble, address::fade_out_picture}) {
            bind(routine, still);
        }
        bind(address::init_start_countdown, release_player);
        bind(address::update_lap_count, scripted_laps);
        bind(address::show_finish_text_orbit, finish_display);
        racing_frames = 0;
        game::game_mode_s16_800E884C.set(rdram.base(), 1);
        game::game_sub_mode_s16_800E884E.set(rdram.base(), 1);
        game::quit_option_u16_8015FD84.set(rdram.base(), 0);
        game::track_number_s16_800E8868.set(rdram.base(), 1);
        rdram.write_u32(game::checkpoint_lists_u32_8008EBB4[1].address, 0x80601000);
        fakes.init_2d_layers();
    }

    void frame() {
        fakes.begin_frame(++frames);
        run_frame();
        fakes.run_2d_pass();
        if (frames % 500 == 0) {
            fakes.forget_frames();
        }
    }

    testsupport::ScreenFakes fakes{rdram};
    int frames = 0;
};

TEST_F(FlowRace, a_timed_laps_race_reports_it_is_on_screen_then_over_and_the_flow_reaches_the_post_race) {
    set_step(address::race_start_object_step);
    std::vector<std::int8_t> signals;
    for (int i = 0; i < 1000 && step() != address::post_race_load_step; ++i) {
        const std::int8_t before = game::screen_result_s8_800E8835.get(rdram.base());
        frame();
        const std::int8_t after = game::screen_result_s8_800E8835.get(rdram.base());
        if (after != before && after != 0 && (signals.empty() || signals.back() != after)) {
            signals.push_back(after);
        }
    }
    ASSERT_EQ(step(), address::post_race_load_step);
    EXPECT_EQ(signals, (std::vector<std::int8_t>{5, static_cast<std::int8_t>(0xFB)}));
    const std::uint32_t milestones[] = {address::race_wait_ready_step, address::race_run_step,
                                        address::race_finished_step};
    auto at = trace.begin();
    for (const std::uint32_t milestone : milestones) {
        at = std::find(at, trace.end(), milestone);
        ASSERT_NE(at, trace.end()) << std::hex << milestone;
    }
    EXPECT_EQ(racing_frames / lap_frames, 4) << "the start crossing and three timed laps";
    EXPECT_FALSE(has_object(address::init_race_scene) || has_object(address::race_scene_wait_cover));
}

}  // namespace
