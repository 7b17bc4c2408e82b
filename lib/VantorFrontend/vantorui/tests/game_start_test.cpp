// The UI's rules that depend on whether a game has started. Each case that starts one puts the
// game status back to idle at its end, as a failed boot does, so that the cases of the process
// do not depend on their order.

#include <gtest/gtest.h>

#include <vector>

#include "ui_input_fixture.h"
#include "vantor/runtime.h"
#include "vantorinput/binding_scan.h"
#include "vantorinput/player_assignment.h"
#include "vantorui/engine.h"

namespace vantorui {
namespace {

using testing::controller_button;
using testing::key_down;

// The cases' fixture, with the game status back to idle after each.
template <typename Fixture>
class GameStart : public Fixture {
protected:
    void TearDown() override {
        vantorinput::cancel_scanning_input();
        vantor::reset_game_status();
        Fixture::TearDown();
    }
};

using UiFrame = GameStart<testing::HeadlessUi>;
using UiInput = GameStart<testing::UiInput>;

TEST_F(UiFrame, the_launcher_is_shown_and_drawn_while_nothing_is_shown_and_no_game_has_started) {
    ContextId launcher = no_context;
    int launcher_updates = 0;
    MenuHooks hooks;
    hooks.init_launcher = [&] { launcher = box_context(); };
    hooks.get_launcher_context = [&] { return launcher; };
    hooks.update_launcher = [&] { ++launcher_updates; };
    start(std::move(hooks));

    frame();
    EXPECT_EQ(get_shown_contexts(), std::vector<ContextId>{launcher});
    EXPECT_TRUE(get_ui_frame_stats().drew);
    EXPECT_FALSE(render.draws.empty());
    EXPECT_EQ(launcher_updates, 1);

    // Once a game has started nothing brings the launcher back, and an empty frame draws nothing.
    vantor::start_game("velorix.n64.us", "");
    hide_all_contexts();
    frame();
    EXPECT_TRUE(get_shown_contexts().empty());
    EXPECT_FALSE(get_ui_frame_stats().drew);
    EXPECT_TRUE(render.draws.empty());
    EXPECT_EQ(launcher_updates, 1);
}

TEST_F(UiInput, escape_opens_the_configuration_modal_over_a_running_game_unless_it_is_shown) {
    frame_at(0, {key_down(SDL_SCANCODE_ESCAPE)});
    EXPECT_EQ(config_modal_opened, 0) << "no game has started";

    vantor::start_game("velorix.n64.us", "");
    frame_at(10, {key_down(SDL_SCANCODE_ESCAPE)});
    EXPECT_EQ(config_modal_opened, 1);
    // The default TOGGLE_MENU button of the single-player controller profile.
    vantorinput::set_single_player_mode(true);
    frame_at(20, {controller_button(SDL_CONTROLLER_BUTTON_BACK, true)});
    EXPECT_EQ(config_modal_opened, 2);

    config_modal = box_context();
    show_context(config_modal);
    frame_at(30, {key_down(SDL_SCANCODE_ESCAPE)});
    EXPECT_EQ(config_modal_opened, 2);
}

TEST_F(UiInput, while_a_binding_scan_captures_input_nothing_reaches_the_ui_but_releases_and_escape_still_act) {
    frame_at(0, {controller_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true)});
    ASSERT_EQ(keys.size(), 1u);
    vantor::start_game("velorix.n64.us", "");
    vantorinput::start_scanning_input(0, vantorinput::GameInput::A, 0, vantorinput::InputDevice::Controller);
    frame_at(10, {controller_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false), key_down(SDL_SCANCODE_DOWN),
                  key_down(SDL_SCANCODE_ESCAPE)});
    frame_at(1000);
    EXPECT_EQ(keys.size(), 1u) << "the held key ended and the keys were not forwarded";
    EXPECT_EQ(config_modal_opened, 1);
}

}  // namespace
}  // namespace vantorui
