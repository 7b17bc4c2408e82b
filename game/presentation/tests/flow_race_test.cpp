// The flow's runs through a race of game mode 1, sub-mode 1, with the real race scene, player car,
// race player set-up and timed-laps player, and through a split-screen race of game mode 4 with
// the real scene, both players and the cars' progress objects (the cars themselves, the HUD
// children and the cameras stand still, the laps are scripted): the flow sees the race on screen,
// then over, and goes on to the post-race.

#include <gtest/gtest.h>

#include <algorithm>

#include "flow_world.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/presentation.h"
#include "game/race.h"
#include "game/race_setup.h"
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
    // Mask value 1 stands for player 1 alone. The countdown object then swaps its own step for the
    // kill routine, so it ends without counting.
    game::pause_mask_u16_8015FC30.set(rdram, 1);
    game::GameObject{rdram, game::current_object_u32_800DB5D0.get(rdram)}.set_callback(address::kill_current_object);
}

// A start-line crossing every `lap_frames` frames once the player races.
int racing_frames = 0;
// Answers in r2 with the number of the lap just completed, or -1 for none. With laps_done at -1,
// frame 40 raises it to 0 and answers -1, frame 80 raises it to 1 and answers 0, and frame 120
// answers 1.
void scripted_laps(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const game::RacePlayer player{rdram, game::current_object_u32_800DB5D0.get(rdram)};
    // r4 is tested first, so a call with r4 at 0 does not advance the counter.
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
    // The parent links lead from the player to its car and on to the scene. The bit is ORed in, so
    // other bits of finish_shown survive.
    const game::GameObject player{rdram, game::current_object_u32_800DB5D0.get(rdram)};
    const game::GameObject car{rdram, player.parent()};
    const game::RaceScene scene{rdram, car.parent()};
    scene.finish_shown().set(static_cast<std::uint8_t>(scene.finish_shown().get() | 1));
}

// Game mode 4: player 1 completes a lap every `lap_frames` racing frames, player 2 every
// `lap_frames` + 10, counted in the HUD's checkpoint and lap routine.
int player_frames[3] = {};
void scripted_split_laps(std::uint8_t* rdram, vantor::RegisterContext*) {
    const game::RacePlayer player{rdram, game::current_object_u32_800DB5D0.get(rdram)};
    // The player number indexes the counters directly, which leaves slot 0 unused and allows
    // numbers up to 2. The period is 40 + 10 * (number - 1): player 1 laps at 40, 80 and 120,
    // player 2 at 50, 100 and 150, so player 1 leads from the first lap.
    const std::uint16_t number = player.player().get();
    if (++player_frames[number] % (lap_frames + 10 * (number - 1)) == 0) {
        player.laps_done().set(static_cast<std::int16_t>(player.laps_done().get() + 1));
    }
}
// Keeps player 1 first and player 2 second, in agreement with the scripted lap periods.
void place_by_number(std::uint8_t* rdram, vantor::RegisterContext*) {
    const game::RacePlayer player{rdram, game::current_object_u32_800DB5D0.get(rdram)};
    player.race_position().set(static_cast<std::int16_t>(player.player().get()));
}
void not_in_stop_zone(std::uint8_t*, vantor::RegisterContext* ctx) { ctx->r2 = 0; }
void time_text(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const char text[] = "0:00.000";
    // sizeof counts the terminating zero, so nine bytes go to the buffer in r5.
    for (std::uint32_t i = 0; i < sizeof text; ++i) {
        game::store<std::uint8_t>(rdram, static_cast<std::uint32_t>(ctx->r5) + i, static_cast<std::uint8_t>(text[i]));
    }
}
// The HUD's formats are shown as they stand.
void copy_format(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const auto buffer = static_cast<std::uint32_t>(ctx->r4);
    const auto format = static_cast<std::uint32_t>(ctx->r5);
    // Copies up to and including the zero byte, at most 32 bytes; a format such as P%d takes four.
    for (std::uint32_t i = 0; i < 32; ++i) {
        const auto byte = game::load<std::uint8_t>(rdram, format + i);
        game::store<std::uint8_t>(rdram, buffer + i, byte);
        if (byte == 0) {
            break;
        }
    }
}
// The race participant set-up of a car creates its race progress object.
void participant_progress(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    const game::GameObject car{rdram, game::current_object_u32_800DB5D0.get(rdram)};
    // The low four bits of the car's id carry over, which keeps the progress objects of the cars
    // apart: an id ending in 1 gives 0x10E1.
    game::call(rdram, ctx, address::create_game_object, address::start_race_progress, 0x10E0u | (car.id() & 0xF), 1u);
}
// The race-over orbit ends the player's finish display at once.
void orbit_finish_display(std::uint8_t* rdram, vantor::RegisterContext*) {
    const game::RacePlayer player{rdram, game::current_object_u32_800DB5D0.get(rdram)};
    const game::RaceScene scene{rdram, game::GameObject{rdram, player.parent()}.parent()};
    // The player number itself serves as the bit, which works for 1 and 2: together the two
    // players give 3.
    scene.finish_shown().set(static_cast<std::uint8_t>(scene.finish_shown().get() | player.player().get()));
}

class FlowRace : public FlowChainTest {
protected:
    FlowRace() {
        // Takes the functions from the first address up to, but not including, the end address.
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
        // These three can't stand still like the routines above, since the race depends on their
        // effects to start, to count laps and to finish.
        bind(address::init_start_countdown, release_player);
        bind(address::update_lap_count, scripted_laps);
        bind(address::show_finish_text_orbit, finish_display);
        // The counter is a global and would otherwise carry over from an earlier test in the same
        // process.
        racing_frames = 0;
        game::game_mode_s16_800E884C.set(rdram.base(), 1);
        game::game_sub_mode_s16_800E884E.set(rdram.base(), 1);
        game::quit_option_u16_8015FD84.set(rdram.base(), 0);
        game::track_number_s16_800E8868.set(rdram.base(), 1);
        rdram.write_u32(game::checkpoint_lists_u32_8008EBB4[1].address, 0x80601000);
        fakes.init_2d_layers();
    }

    // Tests call this in place of run_frame, so that the fakes open the frame before the objects
    // run and the 2D pass follows them. The recorded frames are dropped at intervals, so a long
    // run does not pile them up.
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
    // The limit turns a flow that gets stuck into a failed assertion below instead of an endless
    // loop.
    for (int i = 0; i < 1000 && step() != address::post_race_load_step; ++i) {
        const std::int8_t before = game::screen_result_s8_800E8835.get(rdram.base());
        frame();
        const std::int8_t after = game::screen_result_s8_800E8835.get(rdram.base());
        // Keeps a value if this frame changed it to something other than 0 and it differs from the
        // last one kept. A return to 0 is skipped, so 5, 0, 5 would count as one 5.
        if (after != before && after != 0 && (signals.empty() || signals.back() != after)) {
            signals.push_back(after);
        }
    }
    ASSERT_EQ(step(), address::post_race_load_step);
    // 0xFB as a signed byte is -5, so the expected sequence is 5, then -5.
    EXPECT_EQ(signals, (std::vector<std::int8_t>{5, static_cast<std::int8_t>(0xFB)}));
    const std::uint32_t milestones[] = {address::race_wait_ready_step, address::race_run_step,
                                        address::race_finished_step};
    auto at = trace.begin();
    for (const std::uint32_t milestone : milestones) {
        // The search goes on from the previous match, so the steps must occur in this order,
        // though others may lie between them.
        at = std::find(at, trace.end(), milestone);
        ASSERT_NE(at, trace.end()) << std::hex << milestone;
    }
    // Integer division: 160 to 199 counted frames give 4, for crossings at 40, 80, 120 and 160.
    EXPECT_EQ(racing_frames / lap_frames, 4) << "the start crossing and three timed laps";
    EXPECT_FALSE(has_object(address::init_race_scene) || has_object(address::race_scene_wait_cover));
}

TEST_F(FlowRace, a_split_screen_race_of_mode_4_ends_with_the_first_finishers_result_and_the_flows_race_over) {
    // The constructor's bindings are already in place. Those made here add to them or replace
    // them, as with init_race_participant, which stood still until now.
    for (const std::uint32_t routine : {address::init_hud_sprite, address::advance_race_timers,
                                        address::show_caption_line_126, address::show_caption_line_127,
                                        address::show_caption_line_128}) {
        bind(routine, still);
    }
    bind(address::update_checkpoints_and_laps, scripted_split_laps);
    bind(address::update_race_position, place_by_number);
    bind(address::test_car_in_stop_zone, not_in_stop_zone);
    bind(address::format_time_text, time_text);
    bind(address::game_sprintf, copy_format);
    bind(address::init_race_participant, participant_progress);
    bind(address::update_orbit_finish_camera, orbit_finish_display);
    bind(address::init_start_countdown, [](std::uint8_t* r, vantor::RegisterContext* c) {
        // release_player sets the mask to 1, so 3 must be written after it to release player 2 as
        // well; in the other order the mask would end at 1.
        release_player(r, c);
        game::pause_mask_u16_8015FC30.set(r, 3);
    });
    // The fixture resets racing_frames but not these counters, so the test does it before the race
    // starts.
    player_frames[1] = player_frames[2] = 0;
    game::game_mode_s16_800E884C.set(rdram.base(), 4);
    game::race_class_s16_8015FC38.set(rdram.base(), 2);
    game::language_u16_80093790.set(rdram.base(), 0);
    for (const std::uint32_t text : {game::mode4_position_format_800AA954, game::mode4_position_suffix_800AA958,
                                     game::mode4_position_label_800AA95C}) {
        rdram.write_string(text, "P%d");
    }
    for (std::size_t language = 0; language < 3; ++language) {
        rdram.write_string(game::mode4_lap_formats_800AA960[language], "L%d");
        rdram.write_string(game::mode4_laps_to_run_formats_800AA968[language], "/%d");
    }

    set_step(address::race_start_object_step);
    std::vector<std::int8_t> signals;
    bool progress_seen = false;
    for (int i = 0; i < 1000 && step() != address::post_race_load_step; ++i) {
        const std::int8_t before = game::screen_result_s8_800E8835.get(rdram.base());
        frame();
        // Looked up after each frame and kept once true, since the race's objects need not exist
        // any more when the loop ends.
        progress_seen = progress_seen || has_object(address::race_progress_setup_step);
        const std::int8_t after = game::screen_result_s8_800E8835.get(rdram.base());
        if (after != before && after != 0 && (signals.empty() || signals.back() != after)) {
            signals.push_back(after);
        }
    }
    ASSERT_EQ(step(), address::post_race_load_step);
    EXPECT_EQ(signals, (std::vector<std::int8_t>{5, static_cast<std::int8_t>(0xFB)}));
    EXPECT_EQ(game::race_outcome_s16_80160910.get(rdram.base()), 1) << "player 1 finished first";
    EXPECT_TRUE(progress_seen) << "the cars' progress objects idle in their set-up in mode 4";
}

}  // namespace
