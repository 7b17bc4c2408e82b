/*
 * Feeds SDL events to the input mapping and checks what comes out through the getters, the
 * frontend hooks and the controller table. Events take one of two routes: handle_events pumps
 * SDL's own queue, which is how pads are seen coming and going, while handle_sdl_event is given a
 * single event made by the test. Hooks capture test locals by reference, so a test can change a
 * hook's answer between events, and the fixture replaces the hooks when the test ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../src/controller_table.h"
#include "vantorinput/rumble.h"
#include "virtual_pads.h"

namespace vantorinput {
namespace {

using testing_pads::InputMappingTest;

TEST_F(InputMappingTest, plugging_a_pad_in_and_out_opens_it_and_erases_its_record) {
    testing::internal::CaptureStdout();
    pads.push_back(std::make_unique<testing_pads::VirtualPad>());
    // Read while the pad is still attached: clearing the pads below destroys it, and the id is
    // needed after that to look for the closed controller.
    const int32_t instance_id = pads.back()->instance_id();
    handle_events();
    std::fflush(stdout);
    const std::string added = testing::internal::GetCapturedStdout();

    // The 0 is the device index, and the instance id follows on its own line. The search text
    // stops at the path label, so the path itself may be anything.
    EXPECT_NE(added.find("Controller added: 0\n  Instance ID: " + std::to_string(instance_id) + "\n  Path: "),
              std::string::npos)
        << added;
    SDL_GameController* controller = get_controller_from_instance_id(instance_id);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)), instance_id);

    testing::internal::CaptureStdout();
    // Destroying the pad detaches it from SDL. The removal message and the erased record are
    // expected once the pump has handled the resulting event.
    pads.clear();
    handle_events();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Controller removed: " + std::to_string(instance_id) + "\n");
    EXPECT_EQ(get_controller_from_instance_id(instance_id), nullptr);
    // A poll after the removal no longer lists it.
    poll_input();
    EXPECT_FALSE(get_controller_button(0, SDL_CONTROLLER_BUTTON_A));
}

TEST_F(InputMappingTest, a_pad_met_in_single_player_mode_gets_its_profile_when_the_mode_ends) {
    // The product id differs from the default 2508 because models are remembered for the whole
    // process. A pad of the default model could already have a profile from another test, and the
    // no_profile check would then fail.
    testing_pads::VirtualPad& pad = plug_in(0, 0x7001);
    SDL_GameController* controller = get_controller_from_instance_id(pad.instance_id());
    EXPECT_EQ(get_controller_profile_index(controller), no_profile);
    set_single_player_mode(false);
    EXPECT_NE(get_controller_profile_index(controller), no_profile);
    set_single_player_mode(true);
}

TEST_F(InputMappingTest, closing_the_window_quits_at_once_without_a_game_and_asks_during_one) {
    int quits = 0;
    int prompts = 0;
    bool game_started = false;
    FrontendHooks hooks;
    hooks.is_game_started = [&] { return game_started; };
    hooks.quit = [&] { ++quits; };
    hooks.open_quit_game_prompt = [&] { ++prompts; };
    set_frontend_hooks(std::move(hooks));
    SDL_Event quit{};
    quit.type = SDL_QUIT;

    game_started = true;
    // The return value tells whether the event ended the program: false when the player is only
    // asked, true below when the quit hook is called.
    EXPECT_FALSE(handle_sdl_event(quit));
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(quits, 0);

    game_started = false;
    EXPECT_TRUE(handle_sdl_event(quit));
    EXPECT_EQ(quits, 1);
}

TEST_F(InputMappingTest, fullscreen_toggles_once_per_press_and_alt_return_never_reaches_the_ui) {
    int toggles = 0;
    std::vector<SDL_Scancode> forwarded;
    FrontendHooks hooks;
    hooks.toggle_fullscreen = [&] { ++toggles; };
    hooks.queue_event = [&](const SDL_Event& event) { forwarded.push_back(event.key.keysym.scancode); };
    set_frontend_hooks(std::move(hooks));

    // Of these four events, the fresh F11 press and Alt+Return toggle, which makes 2. The F11
    // press and the plain Return are forwarded, while the repeat adds nothing to either tally.
    handle_sdl_event(key_down(SDL_SCANCODE_F11));
    handle_sdl_event(key_down(SDL_SCANCODE_F11, 0, true));
    handle_sdl_event(key_down(SDL_SCANCODE_RETURN, KMOD_RALT));
    handle_sdl_event(key_down(SDL_SCANCODE_RETURN));
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(forwarded, (std::vector<SDL_Scancode>{SDL_SCANCODE_F11, SDL_SCANCODE_RETURN}));

    // During a keyboard scan F11 both toggles and is bound.
    start_scanning_input(0, GameInput::Z, 0, InputDevice::Keyboard);
    handle_sdl_event(key_down(SDL_SCANCODE_F11));
    // The count carries on from the 2 above, so the press during the scan adds exactly one.
    EXPECT_EQ(toggles, 3);
    EXPECT_EQ(get_input_binding(get_sp_keyboard_profile_index(), GameInput::Z, 0),
              (InputField{InputType::Keyboard, SDL_SCANCODE_F11}));
}

// Whatever made the change (SDL here; a window manager on a desktop), the state the window is in
// when its events are pumped is reported, once.
TEST_F(InputMappingTest, each_change_of_the_windows_fullscreen_state_is_reported_once) {
    std::vector<bool> reports;
    FrontendHooks hooks;
    hooks.window_mode_changed = [&](bool fullscreen) { reports.push_back(fullscreen); };
    set_frontend_hooks(std::move(hooks));
    // The fixture starts only the controller and event subsystems, and creating a window needs
    // video. SDL_Quit in the fixture's TearDown shuts it down again.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("window", 0, 0, 640, 360, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // What a window system says after a change of state; SDL's dummy driver on Windows says
    // nothing of its own.
    const auto told = [window] {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        event.window.windowID = SDL_GetWindowID(window);
        // SDL copies the event into its queue, so the local may go out of scope before the pump
        // runs.
        SDL_PushEvent(&event);
    };
    told();
    handle_events();
    // A window that starts windowed counts as unchanged, so its first size event must not produce
    // a report.
    EXPECT_TRUE(reports.empty()) << "created windowed";

    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    told();
    handle_events();
    EXPECT_EQ(reports, std::vector<bool>{true});
    SDL_SetWindowFullscreen(window, 0);
    told();
    // Leaving fullscreen and resizing queue their events before a single pump. The first event
    // handled reports false, and the later ones find the state already reported.
    SDL_SetWindowSize(window, 800, 450);
    told();
    handle_events();
    EXPECT_EQ(reports, (std::vector<bool>{true, false})) << "one report for both events";

    // Back and forth before the pump: the events of fullscreen find the window windowed again.
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    told();
    SDL_SetWindowFullscreen(window, 0);
    told();
    handle_events();
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    SDL_DestroyWindow(window);
}

TEST_F(InputMappingTest, dropped_files_are_handed_over_and_a_name_that_is_not_utf8_is_left_out) {
    std::vector<std::u16string> handed_over;
    FrontendHooks hooks;
    hooks.drop_files = [&](const std::vector<std::u16string>& files) { handed_over = files; };
    set_frontend_hooks(std::move(hooks));

    const auto drop = [](uint32_t type, const char* name) {
        SDL_Event event{};
        event.type = type;
        // SDL leaves the receiver of a drop event to release the name with SDL_free, so each event
        // gets its own copy from SDL's allocator and not a pointer to the literal.
        event.drop.file = name != nullptr ? SDL_strdup(name) : nullptr;
        handle_sdl_event(event);
    };
    drop(SDL_DROPBEGIN, nullptr);
    // The bytes c3 a9 are the UTF-8 form of U+00E9, so they become one UTF-16 unit in the expected
    // name. The byte ff in the next name can't occur in UTF-8, which is why that file is dropped
    // from the list while the first one is kept.
    drop(SDL_DROPFILE, "/mods/caf\xc3\xa9.nvm");
    drop(SDL_DROPFILE, "/mods/bad\xff.nvm");
    drop(SDL_DROPFILE, nullptr);
    drop(SDL_DROPCOMPLETE, nullptr);
    EXPECT_EQ(handed_over, std::vector<std::u16string>{u"/mods/caf\u00e9.nvm"});
}

// Once per process: no other test lets a game start under the event pump.
TEST_F(InputMappingTest, the_mod_menu_is_refreshed_once_after_a_game_starts) {
    int refreshes = 0;
    bool game_started = false;
    FrontendHooks hooks;
    hooks.is_game_started = [&] { return game_started; };
    hooks.refresh_mod_menu = [&] { ++refreshes; };
    set_frontend_hooks(std::move(hooks));

    // Pumped once before the game starts and twice after. A total of 1 means that neither the idle
    // pump nor a further pump during the game adds a refresh.
    handle_events();
    game_started = true;
    handle_events();
    handle_events();
    EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace vantorinput

namespace vantorinput {
namespace {

// Builds the event SDL sends for one sensor sample. The timestamp is in milliseconds; acceleration
// is in metres per second squared and gyro rates are in radians per second.
SDL_Event sensor_event(int32_t instance_id, SDL_SensorType sensor, uint32_t timestamp, float x, float y, float z) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERSENSORUPDATE;
    event.csensor.which = instance_id;
    event.csensor.sensor = sensor;
    event.csensor.timestamp = timestamp;
    event.csensor.data[0] = x;
    event.csensor.data[1] = y;
    event.csensor.data[2] = z;
    return event;
}

TEST_F(InputMappingTest, sensor_samples_feed_the_pads_motion_state) {
    testing_pads::VirtualPad& pad = plug_in();
    // 9.80665 is one standard gravity, so the stored acceleration is expected as 1.0 on the y
    // axis.
    handle_sdl_event(sensor_event(pad.instance_id(), SDL_SENSOR_ACCEL, 5, 0.0f, 9.80665f, 0.0f));
    handle_sdl_event(sensor_event(pad.instance_id(), SDL_SENSOR_GYRO, 250, 0.0f, 0.0f, 0.0f));

    // Held to the end of the test because the state pointer refers to a record in the shared
    // table. It is taken after the events have been handled.
    std::lock_guard lock(detail::controller_table().controller_mutex);
    const ControllerState* state = detail::find_controller_state_locked(pad.instance_id());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->accel, (Vec3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(state->last_sensor_time, 250u);
    EXPECT_EQ(state->motion.raw_acceleration, (Vec3{0.0f, 1.0f, 0.0f}));
    // The first gyro event's step is its whole timestamp.
    EXPECT_FLOAT_EQ(state->motion.stillness.window.time_sampled, 0.25f);
}

TEST_F(InputMappingTest, events_for_a_removed_pad_never_bring_its_record_back) {
    testing_pads::VirtualPad& pad = plug_in();
    const int32_t instance_id = pad.instance_id();
    // Polls while the pad is attached, so that the poll's list still holds it after the removal.
    poll_input();
    pads.clear();
    handle_events();

    FrontendHooks hooks;
    hooks.has_rumble_strength_option = [] { return true; };
    set_frontend_hooks(std::move(hooks));
    update_rumble();  // the last poll still lists the removed pad
    // Rumble, sensor samples and gyro deltas each name a pad by its instance id. A lookup that
    // inserted a missing entry on any of these paths would recreate the erased record.
    handle_sdl_event(sensor_event(instance_id, SDL_SENSOR_GYRO, 10, 1.0f, 2.0f, 3.0f));
    add_gyro_delta(instance_id, 1.0f, 1.0f);

    std::lock_guard lock(detail::controller_table().controller_mutex);
    EXPECT_EQ(detail::find_controller_state_locked(instance_id), nullptr);
    // The table had only this pad, so it must be empty. This also catches a record created under
    // some other id.
    EXPECT_TRUE(detail::controller_table().states.empty());
}

}  // namespace
}  // namespace vantorinput
