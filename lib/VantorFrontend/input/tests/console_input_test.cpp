/*
 * Checks how host input becomes the buttons and stick of a console port. Tests set up virtual pads
 * and the fake keyboard and mouse, call poll_input(), then read at one of three levels: a raw
 * controller button or axis, a binding or pair of bindings, or the finished port through
 * get_n64_input(). Output variables start at values the call should overwrite, so a result that
 * was never written shows up as a failure. Player mode and hooks are shared global state, which is
 * why some tests restore them.
 */
#include <gtest/gtest.h>

#include "input_printers.h"
#include "virtual_pads.h"

namespace vantorinput {
namespace {

using testing_pads::FakeHostInput;
using testing_pads::InputMappingTest;

// One row: the deadzone in percent, the axis value going in and the value expected out, both axis
// values on a scale of -1 to 1.
struct DeadzoneCase {
    double percent;
    float in;
    float out;
};

// With deadzone d the result is (|in| - d) / (1 - d) with the sign of the input, and zero up to d
// itself. For 5 % and 0.525 that is (0.525 - 0.05) / 0.95 = 0.5. At 0 % even -0.0001 passes
// through unchanged.
TEST(JoystickDeadzone, each_axis_is_cut_at_the_deadzone_and_stretched_to_full_scale) {
    const DeadzoneCase cases[] = {
        {5.0, 0.05f, 0.0f},  {5.0, -0.05f, 0.0f}, {5.0, 0.525f, 0.5f}, {5.0, -0.525f, -0.5f},
        {5.0, -1.0f, -1.0f}, {5.0, 1.0f, 1.0f},   {0.0, 0.3f, 0.3f},   {0.0, -0.0001f, -0.0001f},
    };
    for (const DeadzoneCase& c : cases) {
        FrontendHooks hooks;
        hooks.get_joystick_deadzone = [&] { return c.percent; };
        set_frontend_hooks(std::move(hooks));
        // Nine lies outside the axis range, so an output left unwritten cannot match.
        float x = 9.0f;
        float y = 9.0f;
        apply_joystick_deadzone(c.in, 0.0f, &x, &y);
        EXPECT_NEAR(x, c.out, 1e-6) << c.percent << "% of " << c.in;
        EXPECT_EQ(y, 0.0f);
    }
    // The last lambda refers to an element of the local table, so the hooks are dropped before
    // that table goes out of scope.
    set_frontend_hooks({});
}

TEST_F(InputMappingTest, full_left_on_a_pad_reads_exactly_minus_one_after_the_deadzone) {
    testing_pads::VirtualPad& pad = plug_in();
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    poll_input();

    uint16_t buttons = 0xFFFF;
    float x = 0.0f;
    float y = 1.0f;
    EXPECT_TRUE(get_n64_input(0, &buttons, &x, &y));
    // Exact equality holds because -32768 / 32768 is exactly -1 and the deadzone maps full scale
    // onto full scale.
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(buttons, 0);

    // Full right reads 32767/32768, then the 5 % deadzone.
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    // No poll_input() comes between the axis change and this read, yet the new position is
    // expected: pad axes are read at the time of the call. The result is about 0.99997, and the
    // tolerance is tight enough to tell it from 1.
    get_n64_input(0, &buttons, &x, &y);
    EXPECT_NEAR(x, (32767.0 / 32768.0 - 0.05) / 0.95, 1e-6);
}

TEST_F(InputMappingTest, the_keyboard_stick_adds_to_the_pad_without_a_deadzone) {
    testing_pads::VirtualPad& pad = plug_in();
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    FakeHostInput::keys[SDL_SCANCODE_D] = 1;  // X_AXIS_POS on the keyboard
    poll_input();

    uint16_t buttons = 0;
    float x = 1.0f;
    float y = 1.0f;
    get_n64_input(0, &buttons, &x, &y);
    // The pad gives -1 and the key gives +1, and the two sum to exactly zero.
    EXPECT_EQ(x, 0.0f);
}

TEST_F(InputMappingTest, while_the_ui_captures_input_every_port_reads_idle) {
    testing_pads::VirtualPad& pad = plug_in();
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    pad.set_button(SDL_CONTROLLER_BUTTON_A, true);
    FakeHostInput::keys[SDL_SCANCODE_X] = 1;
    FrontendHooks hooks;
    hooks.is_context_capturing_input = [] { return true; };
    set_frontend_hooks(std::move(hooks));
    poll_input();

    for (int port = 0; port < 4; ++port) {
        uint16_t buttons = 0xFFFF;
        float x = 1.0f;
        float y = 1.0f;
        // The call still reports success while captured; only the values are idle, although a
        // stick, a pad button and a key are all held.
        EXPECT_TRUE(get_n64_input(port, &buttons, &x, &y));
        EXPECT_EQ(buttons, 0);
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(y, 0.0f);
    }
}

TEST_F(InputMappingTest, in_single_player_mode_any_pad_presses_and_the_stronger_axis_wins) {
    testing_pads::VirtualPad& first = plug_in();
    testing_pads::VirtualPad& second = plug_in();
    second.set_button(SDL_CONTROLLER_BUTTON_A, true);
    first.set_axis(SDL_CONTROLLER_AXIS_LEFTY, 16384);    // half down
    second.set_axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);  // full up
    poll_input();

    const int32_t a = get_input_binding(get_sp_controller_profile_index(), GameInput::A, 0).input_id;
    EXPECT_TRUE(get_controller_button(0, a));
    // Opposite directions on two pads do not cancel: each direction takes its strongest pad.
    EXPECT_FLOAT_EQ(get_controller_axis(0, -2), 1.0f);
    EXPECT_FLOAT_EQ(get_controller_axis(0, +2), 0.5f);

    uint16_t buttons = 0;
    float x = 0.0f;
    float y = 0.0f;
    // Port 3 is read on purpose: in single-player mode the pads answer on that port as well. SDL
    // counts up as negative and the port counts it as positive, so y is 1.0 - 0.5 = 0.5 before the
    // deadzone and about 0.474 after it.
    get_n64_input(3, &buttons, &x, &y);
    EXPECT_NE(buttons & 0x8000, 0);             // A
    EXPECT_NEAR(y, (0.5 - 0.05) / 0.95, 1e-6);  // full up less half down, then the deadzone
}

TEST_F(InputMappingTest, a_return_binding_reads_released_while_alt_is_held) {
    const std::array<InputField, 2> return_key{InputField{InputType::Keyboard, SDL_SCANCODE_RETURN}, InputField{}};
    FakeHostInput::keys[SDL_SCANCODE_RETURN] = 1;
    poll_input();
    EXPECT_TRUE(get_digital_input_value(0, return_key));

    // Either Alt key alone is enough. Return stays held throughout, so the modifier is the only
    // thing that changes.
    for (uint32_t alt : {KMOD_LALT, KMOD_RALT}) {
        FakeHostInput::modifiers = alt;
        poll_input();
        EXPECT_EQ(get_input_field_value(0, return_key[0]), 0.0f);
        EXPECT_FALSE(get_digital_input_value(0, return_key));
    }
}

TEST_F(InputMappingTest, bindings_outside_their_range_read_zero) {
    // With every key and mouse button down, a keyboard or mouse row can read zero only because its
    // id is refused.
    FakeHostInput::mouse_buttons = 0xFFFFFFFFu;
    FakeHostInput::keys.fill(1);
    poll_input();
    // Keyboard ids run from 0 to SDL_NUM_SCANCODES - 1 and mouse ids from 1 to 32. Axis ids are a
    // signed axis number plus one, so 0 names no direction and 7 lies past SDL's six axes.
    const InputField cases[] = {
        {InputType::Keyboard, -1},        {InputType::Keyboard, SDL_NUM_SCANCODES}, {InputType::Mouse, 0},
        {InputType::Mouse, 33},           {InputType::ControllerDigital, 21},       {InputType::ControllerDigital, -1},
        {InputType::ControllerAnalog, 7}, {InputType::ControllerAnalog, 0},         {static_cast<InputType>(9), 1},
    };
    for (const InputField& field : cases) {
        EXPECT_EQ(get_input_field_value(0, field), 0.0f) << testing::PrintToString(field);
    }
    // Button 32 is the top bit of the 32-bit mask and the last id accepted.
    EXPECT_EQ(get_input_field_value(0, {InputType::Mouse, 32}), 1.0f);
}

TEST_F(InputMappingTest, two_bindings_at_full_value_sum_to_one_and_an_axis_counts_as_pressed_from_half) {
    testing_pads::VirtualPad& pad = plug_in();
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
    FakeHostInput::keys[SDL_SCANCODE_SPACE] = 1;
    poll_input();

    const InputField right{InputType::ControllerAnalog, SDL_CONTROLLER_AXIS_LEFTX + 1};
    const InputField space{InputType::Keyboard, SDL_SCANCODE_SPACE};
    // The half-pushed stick gives 0.5 and the key 1.0; the sum of 1.5 is capped at 1.
    EXPECT_EQ(get_analog_input_value(0, {right, space}), 1.0f);
    // Exactly half counts as pressed here, whereas a binding scan needs more than half. One step
    // less, 16383 / 32768, reads as released.
    EXPECT_TRUE(get_digital_input_value(0, {right, InputField{}}));
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 16383);
    EXPECT_FALSE(get_digital_input_value(0, {right, InputField{}}));
}

TEST_F(InputMappingTest, in_multiplayer_a_port_reads_only_its_players_pad) {
    testing_pads::VirtualPad& first = plug_in();
    testing_pads::VirtualPad& second = plug_in();
    set_single_player_mode(false);
    start_player_assignment();
    // Players are numbered in the order they press, not the order of plugging in: the second pad
    // becomes player 0 and the first becomes player 1.
    handle_sdl_event(button_down(second.instance_id(), SDL_CONTROLLER_BUTTON_A));
    handle_sdl_event(button_down(first.instance_id(), SDL_CONTROLLER_BUTTON_A));
    commit_player_assignment();
    // Both players use the same profile, so a difference between the ports can only come from
    // which pad each one owns.
    set_player_profile_index(0, get_sp_controller_profile_index(), InputDevice::Controller);
    set_player_profile_index(1, get_sp_controller_profile_index(), InputDevice::Controller);

    first.set_button(SDL_CONTROLLER_BUTTON_A, true);
    poll_input();
    const int32_t a = get_input_binding(get_sp_controller_profile_index(), GameInput::A, 0).input_id;
    EXPECT_FALSE(get_controller_button(0, a));
    EXPECT_TRUE(get_controller_button(1, a));
    EXPECT_FALSE(get_controller_button(2, a));  // no third player
    // Restores the global mode for later tests.
    set_single_player_mode(true);
}

}  // namespace
}  // namespace vantorinput
