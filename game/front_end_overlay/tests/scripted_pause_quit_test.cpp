// A time-limit race of game mode 1 (sub-mode 1, its third variant) paused and quit through the
// real pause menu, with the front-end overlay as the runtime keeps it: the race block unloads the
// overlay, the quit reads it again and the real break menu shows; racing again from it loads the
// race block once more, and the race goes on.

#include <gtest/gtest.h>

#include "flow_world.h"
#include "front_end_fixture.h"
#include "game/flow.h"
#include "game/flow_chains.h"
#include "game/input.h"
#include "game/loader.h"
#include "game/presentation.h"

namespace {

using namespace flow_test;
namespace address = game::address;
namespace button = testsupport::button;

constexpr std::int32_t five_minutes = 3000000;

void no_sound_change(std::uint8_t*, vantor::RegisterContext*) {}

class ScriptedPauseQuit : public FlowChainTest {
protected:
    ScriptedPauseQuit() {
        follow_overlay_rule(OverlayScreens::real);
        for (const front_end_test::Listed& recorder : front_end_test::model_recorders(fakes)) {
            bind(recorder.address, recorder.function);
        }
        front_end_test::write_rom_data(fakes);
        bind({{address::init_pause_menu, init_pause_menu},
              {address::step_pause_menu, step_pause_menu},
              {address::wait_pause_menu_fade, wait_pause_menu_fade},
              {address::finish_pause_menu, finish_pause_menu},
              {address::resume_sounds, no_sound_change}});
        rdram.write_string(game::pause_menu_name_800AAB88, "PAUSE");
        rdram.write_u16(game::language_u16_80093790.address, 0);
        game::game_mode_s16_800E884C.set(rdram.base(), 1);
        game::game_sub_mode_s16_800E884E.set(rdram.base(), 1);
        game::quit_option_u16_8015FD84.set(rdram.base(), 2);
        game::time_limit_left_s32_8015FC40.set(rdram.base(), five_minutes);
        game::pause_players_u8_800E8838.set(rdram.base(), 1);  // as the race scene allows player 1
        world().screens[game::race_object_80012100] = {report(1, 5)};
    }

    // One frame with `buttons` pressed on the first pad, and the 2D pass that moves the fade.
    void press(std::uint16_t buttons) {
        rdram.write_u16(game::pad_pressed_u16_800F1410[0].address, buttons);
        rdram.write_u16(game::pad_repeat_u16_800F1418[0].address, buttons);
        frame();
        rdram.write_u16(game::pad_repeat_u16_800F1418[0].address, 0);
    }
    void frame() {
        fakes.begin_frame(++frames_run);
        run_frame();
        fakes.run_2d_pass();
    }
    int run_screens_until(const std::function<bool()>& done, int limit) {
        for (int frames = 0; frames < limit; ++frames) {
            if (done()) {
                return frames;
            }
            frame();
        }
        return -1;
    }
    int run_screens_until(std::uint32_t flow_step, int limit) {
        return run_screens_until([&] { return step() == flow_step; }, limit);
    }

    // The race loaded over the pre-race screens' front end, running.
    void race_running() {
        read_front_end_overlay();
        set_step(address::race_load_step);
        ASSERT_GE(run_screens_until(address::race_run_step, 30), 0);
        ASSERT_FALSE(overlay_loaded()) << "the race block overwrote the overlay";
    }

    // Constructed after the flow's stage, so its fakes stand in for the stage's own.
    testsupport::ScreenFakes fakes{rdram};
    int frames_run = 0;
};

TEST_F(ScriptedPauseQuit, quit_shows_the_break_menu_and_racing_again_from_it_keeps_the_race_going) {
    race_running();
    press(button::start);
    ASSERT_TRUE(has_object(address::init_pause_menu) || has_object(address::step_pause_menu));
    press(button::down);  // the quit row
    press(button::a);
    ASSERT_GE(run_screens_until(address::pause_quit_load_step, 40), 0);

    ASSERT_GE(run_screens_until([&] { return has_object(address::run_break_menu); }, 60), 0);
    EXPECT_TRUE(overlay_loaded());
    EXPECT_EQ(step(), address::pause_quit_wait_step);
    EXPECT_EQ(game::time_limit_left_s32_8015FC40.get(rdram.base()), five_minutes - 600000) << "a minute for the menu";
    EXPECT_EQ(fakes.frame().elements.size(), 3u) << "its three rows";

    press(button::down);   // the second row: race again
    press(button::a);      // the question
    press(button::right);  // yes
    press(button::a);
    ASSERT_GE(run_screens_until(address::pause_quit_restart_step, 60), 0);
    EXPECT_EQ(game::screen_subresult_s8_800E8836.get(rdram.base()), -1);
    ASSERT_GE(run_screens_until(address::race_run_step, 60), 0);
    EXPECT_FALSE(overlay_loaded());
    for (int i = 0; i < 30; ++i) {
        frame();
    }
    EXPECT_EQ(step(), address::race_run_step);
    EXPECT_TRUE(has_object(game::race_object_80012100));
    for (const LiveObject& object : objects()) {
        EXPECT_FALSE(object.id >= 0x4000 && object.id <= 0x4FFF) << std::hex << object.id;
    }
}

}  // namespace
