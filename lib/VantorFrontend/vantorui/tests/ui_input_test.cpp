// UI input over headless frames with the UI clock set by the test: stick and button navigation
// with held-key repeats, the input mode, and the menu-action table. The in-game menu key needs a
// started game: game_start_test.cpp.

#include <gtest/gtest.h>

#include <memory>

#include "ui_input_fixture.h"
#include "vantordoc/document.h"
#include "vantordoc/events.h"
#include "vantordoc/input.h"
#include "vantorinput/controls_file.h"
#include "vantorinput/player_assignment.h"
#include "vantorinput/profiles.h"
#include "vantorui/engine.h"
#include "vantorui/game_option.h"
#include "vantorui/menu_action.h"

namespace vantorui {
namespace {

using testing::controller_button;
using testing::key_down;
using testing::mouse_motion;
using testing::stick;
using vantordoc::KeyIdentifier;

constexpr int down_key = static_cast<int>(KeyIdentifier::Down);
constexpr int up_key = static_cast<int>(KeyIdentifier::Up);
constexpr int return_key = static_cast<int>(KeyIdentifier::Return);

using testing::UiInput;

TEST_F(UiInput, a_stick_past_half_presses_repeats_after_half_a_second_then_every_50_ms_until_it_returns) {
    constexpr std::uint8_t y = SDL_CONTROLLER_AXIS_LEFTY;
    struct Step {
        std::int64_t ms;
        std::vector<SDL_Event> events;
        std::size_t keys_so_far;
    };
    const Step steps[] = {
        {0, {stick(y, 0.6f)}, 1},  // the press
        {250, {}, 1},
        {499, {stick(y, 0.3f)}, 1},  // resting between 0.15 and 0.5 keeps it held
        {500, {}, 2},                // first repeat
        {520, {}, 2},
        {550, {}, 3},
        {700, {}, 4},  // at most one a frame, however late the frame
        {701, {}, 5},  // the schedule moved 50 ms from the previous one, not from now
        {800, {}, 6},
        {801, {stick(y, 0.1f)}, 6},  // under 0.15: released
        {2000, {}, 6},
    };
    for (const Step& step : steps) {
        testing::TestClock::set_ms(step.ms);
        for (const SDL_Event& event : step.events) {
            queue_event(event);
        }
        frame();
        EXPECT_EQ(keys.size(), step.keys_so_far) << step.ms << " ms";
    }
    EXPECT_EQ(keys, std::vector<int>(6, down_key));
    EXPECT_TRUE(is_controller_active());
}

TEST_F(UiInput, a_stick_that_never_passes_half_presses_nothing) {
    for (std::int64_t ms = 0; ms <= 1000; ms += 100) {
        frame_at(ms, {stick(SDL_CONTROLLER_AXIS_LEFTX, 0.45f)});
    }
    EXPECT_TRUE(keys.empty());
}

TEST_F(UiInput, a_button_bound_to_accept_sends_return_and_an_unbound_d_pad_sends_its_arrow) {
    const std::int32_t profile = vantorinput::get_player_profile_index(0, vantorinput::InputDevice::Controller);
    ASSERT_GE(profile, 0);
    // Controller button 0 is bound to ACCEPT_MENU by default.
    frame_at(0, {controller_button(SDL_CONTROLLER_BUTTON_A, true), controller_button(SDL_CONTROLLER_BUTTON_A, false)});
    frame_at(10, {controller_button(SDL_CONTROLLER_BUTTON_DPAD_UP, true)});
    EXPECT_EQ(keys, (std::vector<int>{return_key, up_key}));

    // A release of the held button ends the repeats.
    frame_at(20, {controller_button(SDL_CONTROLLER_BUTTON_DPAD_UP, false)});
    frame_at(1000);
    EXPECT_EQ(keys.size(), 2u);
}

TEST_F(UiInput, mouse_moves_under_100_pixels_keep_keyboard_mode_and_do_not_take_over_from_a_controller) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> before;
        SDL_Event move;
        bool mouse_active;
    };
    const Case cases[] = {
        {"99 px after a key", {key_down(SDL_SCANCODE_DOWN)}, mouse_motion(99, 0), false},
        {"100 px after a key", {key_down(SDL_SCANCODE_DOWN)}, mouse_motion(100, 0), true},
        {"100 px after the controller",
         {controller_button(SDL_CONTROLLER_BUTTON_DPAD_UP, true)},
         mouse_motion(100, 0),
         false},
    };
    std::int64_t ms = 0;
    for (const Case& c : cases) {
        // Back to the origin in mouse mode, then keys or the controller take over.
        frame_at(ms += 10, {mouse_motion(0, 0)});
        frame_at(ms += 10, c.before);
        frame_at(ms += 10, {controller_button(SDL_CONTROLLER_BUTTON_DPAD_UP, false)});
        ASSERT_FALSE(is_mouse_active()) << c.what;
        frame_at(ms += 10, {c.move});
        EXPECT_EQ(is_mouse_active(), c.mouse_active) << c.what;
        // Away from the origin before the next case, far enough to count.
        frame_at(ms += 10, {mouse_motion(1000, 1000)});
        frame_at(ms += 10, {testing::mouse_button_down()});
    }
}

// Launcher entries after "Load ROM" and a cancelled dialog: the clicked entry keeps the focus,
// and the pointer moves on to another.
TEST_F(UiInput, with_the_mouse_driving_the_focus_a_click_left_goes_once_the_pointer_is_on_another_entry) {
    const ContextId menu = create_context();
    GameOption* clicked = nullptr;
    GameOption* next = nullptr;
    {
        const ContextScope scope{menu};
        Element* column = menu.create_element<Element>(menu.get_root_element(), 0u, "div", false);
        clicked = menu.create_element<GameOption>(column, "Load ROM", [] {}, GameOptionsMenuLayout::Centered);
        next = menu.create_element<GameOption>(column, "Controls", [] {}, GameOptionsMenuLayout::Centered);
    }
    show_context(menu);
    frame_at(0, {mouse_motion(400, 20)});
    ASSERT_TRUE(is_mouse_active());
    SDL_Event release = testing::mouse_button_down();
    release.type = SDL_MOUSEBUTTONUP;
    frame_at(10, {testing::mouse_button_down(), release});
    ASSERT_TRUE(clicked->is_style_enabled("focus")) << "the click focuses the entry";
    frame_at(20, {mouse_motion(400, 24)});
    EXPECT_TRUE(clicked->is_style_enabled("focus")) << "still on it";
    frame_at(30, {mouse_motion(400, 90)});
    EXPECT_TRUE(next->is_style_enabled("hover"));
    EXPECT_FALSE(clicked->is_style_enabled("focus")) << "one entry looks focused";
    EXPECT_FALSE(next->is_style_enabled("focus"));
    hide_context(menu);
}

// A prompt shown over a screen whose control has the focus (a click there, with the mouse driving,
// moves no focus into the prompt): Return must not press what the prompt covers. A context that
// takes keys but not the mouse, shown above, keeps the keys its own focus takes.
TEST_F(UiInput, keys_are_the_topmost_screens_and_a_focus_beneath_it_lets_go) {
    struct Screen {
        ContextId context;
        GameOption* entry = nullptr;
        int presses = 0;
    };
    const auto make = [](Screen& screen) {
        screen.context = create_context();
        const ContextScope scope{screen.context};
        Element* column = screen.context.create_element<Element>(screen.context.get_root_element(), 0u, "div", false);
        screen.entry = screen.context.create_element<GameOption>(
            column, "Entry", [&screen] { ++screen.presses; }, GameOptionsMenuLayout::Centered);
    };
    Screen beneath;
    Screen above;
    make(beneath);
    make(above);
    show_context(beneath.context);
    frame_at(0);
    ASSERT_TRUE(beneath.entry->focus());
    frame_at(10, {key_down(SDL_SCANCODE_RETURN)});
    ASSERT_EQ(beneath.presses, 1) << "the focused entry takes Return";

    const ContextId top = box_context();
    show_context(top);
    frame_at(20, {key_down(SDL_SCANCODE_RETURN)});
    EXPECT_EQ(beneath.presses, 1);
    EXPECT_EQ(get_engine_input()->focused_element(), nullptr);

    above.context.set_captures_mouse(false);
    show_context(above.context);
    frame_at(30);
    ASSERT_TRUE(above.entry->focus());
    frame_at(40, {key_down(SDL_SCANCODE_RETURN)});
    EXPECT_EQ(above.presses, 1);
    EXPECT_EQ(beneath.presses, 1);
    for (const ContextId shown : {above.context, top, beneath.context}) {
        hide_context(shown);
    }
}

TEST_F(UiInput, a_key_and_a_mouse_move_in_one_frame_end_in_keyboard_mode) {
    frame_at(0, {mouse_motion(500, 500)});
    ASSERT_TRUE(is_mouse_active());
    frame_at(10, {mouse_motion(900, 900), key_down(SDL_SCANCODE_DOWN)});
    EXPECT_FALSE(is_mouse_active());
}

TEST_F(UiInput, text_input_and_the_clipboard_go_through_the_main_thread) {
    context.open();
    Element* field = context.create_element<Element>(context.get_root_element(), 0u, "input", false);
    field->set_width(200.0f, Unit::Dp);
    field->set_height(40.0f, Unit::Dp);
    context.close();
    frame();
    run_main_thread_tasks();
    EXPECT_FALSE(SDL_IsTextInputActive()) << "nothing takes text";

    field->focus();
    frame();
    EXPECT_FALSE(SDL_IsTextInputActive()) << "not before the main thread runs the request";
    run_main_thread_tasks();
    EXPECT_TRUE(SDL_IsTextInputActive());

    vantordoc::Clipboard& clipboard = *get_engine_input()->clipboard();
    clipboard.set_text("copied");
    EXPECT_EQ(clipboard.get_text(), "copied");
    run_main_thread_tasks();
    std::unique_ptr<char, decltype(&SDL_free)> system{SDL_GetClipboardText(), &SDL_free};
    EXPECT_STREQ(system.get(), "copied");

    SDL_SetClipboardText("from another program");
    SDL_Event update{};
    update.type = SDL_CLIPBOARDUPDATE;
    queue_event(update);
    EXPECT_EQ(clipboard.get_text(), "copied");
    run_main_thread_tasks();
    EXPECT_EQ(clipboard.get_text(), "from another program");
}

TEST(MenuActions, keys_map_to_actions_and_actions_to_their_menu_inputs) {
    struct Case {
        int key;
        MenuAction action;
        std::uint32_t input;
    };
    const Case cases[] = {
        {72, MenuAction::Accept, 19}, {17, MenuAction::Apply, 21},    {121, MenuAction::Back, 20},
        {81, MenuAction::Toggle, 18}, {122, MenuAction::TabLeft, 22}, {123, MenuAction::TabRight, 23},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get_menu_action(c.key), c.action) << c.key;
        EXPECT_EQ(static_cast<std::uint32_t>(get_menu_action_input(c.action)), c.input) << c.key;
    }
    EXPECT_EQ(get_menu_action(94), MenuAction::None);
    EXPECT_EQ(static_cast<std::uint32_t>(get_menu_action_input(MenuAction::None)), 24u);
    EXPECT_TRUE(is_prompt_excluded_input(SDL_SCANCODE_F16));
    EXPECT_FALSE(is_prompt_excluded_input(SDL_SCANCODE_F14));
}

}  // namespace
}  // namespace vantorui
