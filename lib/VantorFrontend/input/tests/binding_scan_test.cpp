/*
 * Drives the binding scan through its public calls: a test opens a scan for a player, game input,
 * slot and device, feeds in SDL events, then reads the single-player profile to see what was
 * stored. Each event binds, cancels, or is refused and leaves the scan waiting. Scan state,
 * profiles and frontend hooks sit behind free functions, so tests share them through the fixture
 * and not through objects. Events go in either directly through handle_sdl_event() or through
 * SDL's queue and handle_events(), and scan_just_finished() reads differently after the two.
 */
#include <gtest/gtest.h>

#include "input_printers.h"
#include "virtual_pads.h"

namespace vantorinput {
namespace {

using testing_pads::InputMappingTest;

class BindingScanTest : public InputMappingTest {
protected:
    InputField controller_binding(GameInput input, std::size_t slot) {
        return get_input_binding(get_sp_controller_profile_index(), input, slot);
    }
    InputField keyboard_binding(GameInput input, std::size_t slot) {
        return get_input_binding(get_sp_keyboard_profile_index(), input, slot);
    }
};

TEST_F(BindingScanTest, a_key_is_stored_in_the_scanned_slot_only) {
    // Read before the scan starts, so the last check compares against whatever the profile held
    // and needs no knowledge of the default binding.
    const InputField other_slot = keyboard_binding(GameInput::A, 1);
    start_scanning_input(0, GameInput::A, 0, InputDevice::Keyboard);
    handle_sdl_event(key_down(SDL_SCANCODE_X));

    EXPECT_FALSE(is_scanning_input());
    EXPECT_TRUE(scan_just_finished());
    EXPECT_EQ(keyboard_binding(GameInput::A, 0), (InputField{InputType::Keyboard, SDL_SCANCODE_X}));
    EXPECT_EQ(keyboard_binding(GameInput::A, 1), other_slot);
}

TEST_F(BindingScanTest, escape_cancels_a_scan_of_either_device_and_is_never_bound) {
    for (InputDevice device : {InputDevice::Keyboard, InputDevice::Controller}) {
        // The profile is looked up per device, because Escape arrives from the keyboard even while
        // a controller scan is open and must leave that controller profile unchanged too.
        const InputField before = get_input_binding(get_player_profile_index(0, device), GameInput::B, 0);
        start_scanning_input(0, GameInput::B, 0, device);
        handle_sdl_event(key_down(SDL_SCANCODE_ESCAPE));
        EXPECT_FALSE(is_scanning_input());
        EXPECT_TRUE(scan_just_finished());
        EXPECT_EQ(get_input_binding(get_player_profile_index(0, device), GameInput::B, 0), before);
    }
}

TEST_F(BindingScanTest, an_axis_binds_only_past_half_deflection) {
    testing_pads::VirtualPad& pad = plug_in();
    start_scanning_input(0, GameInput::C_UP, 1, InputDevice::Controller);
    std::vector<SDL_Event> queued;
    FrontendHooks hooks;
    // The lambda holds a reference to the local vector, so these hooks must not receive events
    // once the test body has returned.
    hooks.queue_event = [&](const SDL_Event& event) { queued.push_back(event); };
    set_frontend_hooks(std::move(hooks));

    // Raw values are halves of 32768: -16384 and 16384 are exactly 0.5 and do not bind, while
    // -16385 is the first negative value that does.
    handle_sdl_event(axis_motion(pad.instance_id(), SDL_CONTROLLER_AXIS_RIGHTY, -16384));
    handle_sdl_event(axis_motion(pad.instance_id(), SDL_CONTROLLER_AXIS_RIGHTY, 16384));
    EXPECT_TRUE(is_scanning_input());
    EXPECT_TRUE(queued.empty());

    handle_sdl_event(axis_motion(pad.instance_id(), SDL_CONTROLLER_AXIS_RIGHTY, -16385));
    EXPECT_FALSE(is_scanning_input());
    // A stored axis is its SDL number plus one, with the sign giving the direction. RIGHTY is 3,
    // so pushing it negative gives -(3 + 1) = -4. The added one is what lets axis 0 carry a sign:
    // LEFTX pushed positive is stored as 1 below.
    EXPECT_EQ(controller_binding(GameInput::C_UP, 1), (InputField{InputType::ControllerAnalog, -4}));
    // The UI hears that the axis is held, and nothing else.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].type, SDL_USEREVENT);
    EXPECT_EQ(queued[0].user.code, SDL_CONTROLLER_AXIS_RIGHTY);

    start_scanning_input(0, GameInput::C_UP, 0, InputDevice::Controller);
    handle_sdl_event(axis_motion(pad.instance_id(), SDL_CONTROLLER_AXIS_LEFTX, 16385));
    EXPECT_EQ(controller_binding(GameInput::C_UP, 0), (InputField{InputType::ControllerAnalog, 1}));
}

TEST_F(BindingScanTest, a_slot_of_two_stores_nothing_but_ends_the_scan) {
    testing_pads::VirtualPad& pad = plug_in();
    const auto before = get_input_profile(get_sp_controller_profile_index());
    // Slots are 0 and 1, so 2 is the first index past the end. The button still ends the scan, so
    // the UI is not left waiting.
    start_scanning_input(0, GameInput::Z, 2, InputDevice::Controller);
    handle_sdl_event(button_down(pad.instance_id(), SDL_CONTROLLER_BUTTON_X));

    EXPECT_FALSE(is_scanning_input());
    EXPECT_TRUE(scan_just_finished());
    EXPECT_EQ(get_input_profile(get_sp_controller_profile_index())->mappings, before->mappings);
}

TEST_F(BindingScanTest, menu_accept_refuses_the_dpad_and_the_sticks_but_takes_a_face_button) {
    testing_pads::VirtualPad& pad = plug_in();
    start_scanning_input(0, GameInput::ACCEPT_MENU, 0, InputDevice::Controller);
    handle_sdl_event(button_down(pad.instance_id(), SDL_CONTROLLER_BUTTON_DPAD_UP));
    handle_sdl_event(button_down(pad.instance_id(), SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    // Full deflection rules out the half-way threshold as the reason for the refusal. Refused
    // events leave the scan open, which is why one scan can serve all four events.
    handle_sdl_event(axis_motion(pad.instance_id(), SDL_CONTROLLER_AXIS_LEFTX, 32767));
    EXPECT_TRUE(is_scanning_input());

    handle_sdl_event(button_down(pad.instance_id(), SDL_CONTROLLER_BUTTON_Y));
    EXPECT_EQ(controller_binding(GameInput::ACCEPT_MENU, 0),
              (InputField{InputType::ControllerDigital, SDL_CONTROLLER_BUTTON_Y}));
}

TEST_F(BindingScanTest, the_menu_toggle_button_cancels_a_controller_scan) {
    testing_pads::VirtualPad& pad = plug_in();
    const InputField toggle = controller_binding(GameInput::TOGGLE_MENU, 0);
    // The id is sent as a button number below, which only makes sense while the binding is a
    // digital one.
    ASSERT_EQ(toggle.input_type, InputType::ControllerDigital);
    const InputField before = controller_binding(GameInput::R, 0);

    start_scanning_input(0, GameInput::R, 0, InputDevice::Controller);
    handle_sdl_event(button_down(pad.instance_id(), toggle.input_id));
    EXPECT_FALSE(is_scanning_input());
    EXPECT_EQ(controller_binding(GameInput::R, 0), before);
}

TEST_F(BindingScanTest, in_multiplayer_only_the_scanned_players_pad_answers) {
    testing_pads::VirtualPad& first = plug_in();
    testing_pads::VirtualPad& second = plug_in();
    set_single_player_mode(false);
    start_player_assignment();
    // Only the first pad presses a button during assignment, so it becomes player 0 and the second
    // pad belongs to nobody.
    handle_sdl_event(button_down(first.instance_id(), SDL_CONTROLLER_BUTTON_A));
    commit_player_assignment();

    start_scanning_input(0, GameInput::L, 0, InputDevice::Controller);
    EXPECT_FALSE(scan_accepts_controller(second.instance_id()));
    EXPECT_TRUE(scan_accepts_controller(first.instance_id()));
    handle_sdl_event(button_down(second.instance_id(), SDL_CONTROLLER_BUTTON_X));
    EXPECT_TRUE(is_scanning_input());
    // The mode is global state, so it is put back for the tests that follow.
    set_single_player_mode(true);
}

TEST_F(BindingScanTest, after_a_scan_ends_the_rest_of_that_pump_is_kept_from_the_ui) {
    std::vector<uint32_t> queued;
    FrontendHooks hooks;
    hooks.queue_event = [&](const SDL_Event& event) { queued.push_back(event.type); };
    set_frontend_hooks(std::move(hooks));
    start_scanning_input(0, GameInput::START, 0, InputDevice::Keyboard);

    SDL_Event press = key_down(SDL_SCANCODE_P);
    // Copying the press keeps the scancode the same, so this is the release of the very key that
    // gets bound.
    SDL_Event release = press;
    release.type = SDL_KEYUP;
    SDL_PushEvent(&press);
    SDL_PushEvent(&release);
    // One pump handles both events: the press ends the scan, and the release behind it is withheld
    // so the UI does not react to the key just bound.
    handle_events();
    EXPECT_TRUE(queued.empty());
    // The tests that call handle_sdl_event() directly see true here; after a whole handle_events()
    // the flag reads false again.
    EXPECT_FALSE(scan_just_finished());

    SDL_PushEvent(&release);
    // The same release in a later pump reaches the UI, so the withholding lasts for one pump only.
    handle_events();
    EXPECT_EQ(queued, std::vector<uint32_t>{SDL_KEYUP});
}

}  // namespace
}  // namespace vantorinput
