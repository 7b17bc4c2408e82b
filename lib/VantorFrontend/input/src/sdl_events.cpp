/*
 * Drains SDL's event queue and sends each event where it belongs: to a running binding scan, the
 * mouse and gyro input, the controller table, the window tracking or the UI queue. handle_events
 * loops over handle_sdl_event, whose true result stops the loop for good, and afterwards sets the
 * cursor and mouse mode from the state the events left behind. Events that do not end the program
 * are also offered to player assignment. Calls that reach the display hold the event-pump lock
 * only briefly, so hooks run outside it.
 */
#include "vantorinput/sdl_events.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "controller_table.h"
#include "platform/event_pump.h"
#include "platform/utf.h"
#include "platform/window_state.h"
#include "vantorinput/binding_scan.h"
#include "vantorinput/console_input.h"
#include "vantorinput/frontend_hooks.h"
#include "vantorinput/player_assignment.h"
#include "vantorinput/profiles.h"

namespace vantorinput {
namespace {

// Main thread only.
bool event_loop_stopped = false;
bool mod_menu_refreshed = false;
// Collects the names between SDL_DROPBEGIN and SDL_DROPCOMPLETE.
std::vector<std::u16string> dropped_files;
// The window whose events came last (the program has one) and its fullscreen state as last seen;
// it is created windowed.
Uint32 watched_window = 0;
bool window_fullscreen = false;

// SDL reports acceleration in m/s² and turn rates in radians per second, while process_motion
// works in multiples of gravity and degrees per second.
constexpr float standard_gravity = 9.80665f;
constexpr float degrees_per_radian = 57.29578f;

bool alt_held(const SDL_Event& event) { return (event.key.keysym.mod & (KMOD_LALT | KMOD_RALT)) != 0; }

// Events are withheld from the UI while input is captured, and also for the rest of the batch in
// which a scan finished, so the press that set a binding does not act on the menu as well.
void forward(const SDL_Event& event) {
    if (!is_capturing_input() && !scan_just_finished()) {
        frontend_hooks().queue_event(event);
    }
}

void handle_key_down(const SDL_Event& event) {
    const FrontendHooks& hooks = frontend_hooks();
    // Held-key repeats are useful only to the UI, for example when moving through a list, and are
    // dropped otherwise.
    if (event.key.repeat != 0 && !is_ui_capturing_input()) {
        return;
    }
    const SDL_Scancode key = event.key.keysym.scancode;
    const bool alt_return = key == SDL_SCANCODE_RETURN && alt_held(event);
    if (key == SDL_SCANCODE_F11 || alt_return) {
        hooks.toggle_fullscreen();
    }
    // A scan receives the key even if it also toggled fullscreen. Outside a scan Alt+Return is
    // kept from the UI, while F11 is still forwarded.
    if (is_scanning_input()) {
        scan_key_down(event);
    } else if (!alt_return) {
        forward(event);
    }
}

void handle_device_added(const SDL_Event& event) {
    // For an added device SDL gives a device index, which is only good for opening it. Later
    // events, removal included, carry the instance ID, so the record is stored under that.
    const int device_index = event.cdevice.which;
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    std::printf("Controller added: %d\n", device_index);
    if (controller != nullptr) {
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
        const int32_t instance_id = SDL_JoystickInstanceID(joystick);
        // Virtual and some platform devices have no path.
        const char* path = SDL_JoystickPath(joystick);
        std::printf("  Instance ID: %d\n", instance_id);
        std::printf("  Path: %s\n", path != nullptr ? path : "(none)");
        add_controller(instance_id, controller);
        // Both sensors are required, since the motion filter combines the two.
        if (SDL_GameControllerHasSensor(controller, SDL_SENSOR_GYRO) &&
            SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL)) {
            SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_GYRO, SDL_TRUE);
            SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_ACCEL, SDL_TRUE);
        }
    }
    link_connected_controller(get_controller_guid(controller));
}

// Accelerometer events only store their reading. A gyro event drives the filter, pairing its rate
// with the latest stored acceleration.
void handle_sensor(const SDL_Event& event) {
    const SDL_ControllerSensorEvent& sensor = event.csensor;
    ControllerState* state = nullptr;
    {
        std::lock_guard lock(detail::controller_table().controller_mutex);
        state = detail::find_controller_state_locked(sensor.which);
    }
    // The record may be used unlocked: only this thread erases records, and the fields below are
    // touched by this thread alone.
    if (state == nullptr) {
        return;
    }
    if (sensor.sensor == SDL_SENSOR_ACCEL) {
        state->accel = {sensor.data[0] / standard_gravity, sensor.data[1] / standard_gravity,
                        sensor.data[2] / standard_gravity};
    } else if (sensor.sensor == SDL_SENSOR_GYRO) {
        // Timestamps are in milliseconds: 4 ms between gyro events gives a dt of 0.004 seconds.
        const float dt = static_cast<float>(sensor.timestamp - state->last_sensor_time) * 0.001f;
        process_motion(state->motion, sensor.data[0] * degrees_per_radian, sensor.data[1] * degrees_per_radian,
                       sensor.data[2] * degrees_per_radian, state->accel[0], state->accel[1], state->accel[2], dt);
        state->last_sensor_time = sensor.timestamp;
        const std::array<float, 2> rate = gyro_output(state->motion);
        add_gyro_delta(sensor.which, rate[0], rate[1]);
    }
}

void handle_drop_file(const SDL_Event& event) {
    char* file = event.drop.file;
    if (file == nullptr) {
        return;
    }
    try {
        dropped_files.push_back(platform::utf8_to_utf16(file));
    } catch (const platform::conversion_error&) {
        // Left out of the drop rather than ending the program over one bad name.
        std::fprintf(stderr, "Ignoring a dropped file whose name is not valid UTF-8\n");
    }
    // SDL hands over ownership of the name. A failed conversion falls through to this point too,
    // so the string is freed either way.
    SDL_free(file);
}

// SDL's calls that reach the display are made under the event-pump lock (event_pump.h); what
// they give is handled without it.
bool poll_event(SDL_Event& event) {
    const std::lock_guard in_xlib{platform::event_pump_mutex()};
    return SDL_PollEvent(&event) != 0;
}

// Reports the state the window has now, not the one the event was sent for: a change made
// meanwhile (the renderer's, on its thread) is seen here at once and reported once.
void follow_window_state(const SDL_Event& event) {
    // Other event types carry no window ID here, so they are checked against the window remembered
    // from the last window event.
    if (event.type == SDL_WINDOWEVENT) {
        watched_window = event.window.windowID;
    }
    bool fullscreen = false;
    {
        const std::lock_guard in_xlib{platform::event_pump_mutex()};
        SDL_Window* window = SDL_GetWindowFromID(watched_window);
        if (window == nullptr || !platform::may_change_window_state(event)) {
            return;
        }
        fullscreen = platform::is_window_fullscreen(window);
    }
    // The hook hears only of changes, and is called after the event-pump lock is released.
    if (fullscreen != window_fullscreen) {
        window_fullscreen = fullscreen;
        frontend_hooks().window_mode_changed(fullscreen);
    }
}

}  // namespace

// Returns true when the program should stop handling events: the window is lost, or quit was
// requested before a game started.
bool handle_sdl_event(const SDL_Event& event) {
    const FrontendHooks& hooks = frontend_hooks();
    if (platform::is_window_destroyed(event, SDL_GetWindowFromID(watched_window))) {
        end_for_lost_window();
        return true;
    }
    switch (event.type) {
        case SDL_QUIT:
            if (!hooks.is_game_started()) {
                hooks.quit();
                return true;
            }
            // With a game running, quitting needs confirmation, so the loop goes on and mouse mode
            // is switched on for the prompt.
            hooks.open_quit_game_prompt();
            hooks.activate_mouse_mode();
            break;
        case SDL_KEYDOWN:
            handle_key_down(event);
            break;
        case SDL_MOUSEMOTION:
            // Motion counts towards game input only while the UI is not capturing. The UI is
            // offered the event in both cases.
            if (!is_ui_capturing_input()) {
                add_mouse_delta(static_cast<float>(event.motion.xrel), static_cast<float>(event.motion.yrel));
            }
            forward(event);
            break;
        case SDL_MOUSEWHEEL:
            // A flipped wheel reports reversed values, so a y of 1 is turned back into -1.
            add_mouse_wheel_delta(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y);
            forward(event);
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (scan_accepts_controller(event.caxis.which)) {
                scan_controller_axis(event);
            } else {
                forward(event);
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (is_scanning_input() && scan_accepts_controller(event.cbutton.which)) {
                scan_controller_button(event);
            } else {
                forward(event);
            }
            break;
        case SDL_CONTROLLERBUTTONUP:
            // Releases skip the check in forward, so the UI still sees the button go up if
            // capturing began while it was held.
            hooks.queue_event(event);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            handle_device_added(event);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            std::printf("Controller removed: %d\n", event.cdevice.which);
            remove_controller(event.cdevice.which);
            break;
        case SDL_CONTROLLERSENSORUPDATE:
            handle_sensor(event);
            break;
        case SDL_DROPFILE:
            handle_drop_file(event);
            break;
        case SDL_DROPBEGIN:
            dropped_files.clear();
            break;
        case SDL_DROPCOMPLETE:
            hooks.drop_files(dropped_files);
            break;
        case SDL_WINDOWEVENT:
            follow_window_state(event);
            forward(event);
            break;
        case SDL_SYSWMEVENT:
            // Not forwarded: its message is SDL's only until the next poll.
            follow_window_state(event);
            break;
        default:
            forward(event);
            break;
    }
    // Runs whether or not the event was forwarded, so a press withheld from the UI can still join
    // a player.
    handle_player_assignment_event(event);
    return false;
}

// The atomic exchange lets only the first caller through, so the message and the quit happen once
// even with calls from several threads.
void end_for_lost_window() {
    static std::atomic<bool> told{false};
    if (told.exchange(true)) {
        return;
    }
    std::fprintf(stderr, "The window is gone; ending the program.\n");
    frontend_hooks().quit();
}

void handle_events() {
    const FrontendHooks& hooks = frontend_hooks();
    platform::watch_window_states();
    SDL_Event event;
    while (poll_event(event)) {
        if (event_loop_stopped) {
            break;
        }
        event_loop_stopped = handle_sdl_event(event);
    }

    const bool game_started = hooks.is_game_started();
    const bool ui_capturing = is_ui_capturing_input();
    // Relative mode hides the pointer and reports bare movement, so it is used only when a running
    // game takes mouse input: sensitivity set above or below 0 and no UI capturing.
    const bool relative =
        hooks.has_mouse_sensitivity_option() && hooks.get_mouse_sensitivity() != 0.0 && !ui_capturing && game_started;
    const bool show_cursor = !relative && (hooks.is_mouse_active() || ui_capturing);
    {
        // The hooks were all asked before this point, so the lock covers just the two SDL calls.
        const std::lock_guard in_xlib{platform::event_pump_mutex()};
        SDL_ShowCursor(show_cursor ? SDL_ENABLE : SDL_DISABLE);
        SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
    }

    // Cleared after the whole batch, so that forward holds back every event that followed the end
    // of a scan within it.
    clear_scan_finished();
    // Refreshes the mod menu once, on the first pass that finds the game started.
    if (game_started && !mod_menu_refreshed) {
        mod_menu_refreshed = true;
        hooks.refresh_mod_menu();
    }
}

}  // namespace vantorinput
