/*
 * Waits for one key, stick deflection or controller button and writes it into a chosen slot of a
 * player's profile. Starting a scan records its target in one shared state; the event handlers at
 * the end either ignore an event, cancel the scan or finish it. Both endings go through the same
 * reset, which raises a finished flag that stays up until it is cleared or another scan starts.
 * Readers take a copy of the state under its lock and call other modules after the lock is
 * released.
 */
#include "vantorinput/binding_scan.h"

#include <SDL.h>

#include <mutex>

#include "vantorinput/console_input.h"
#include "vantorinput/frontend_hooks.h"
#include "vantorinput/player_assignment.h"
#include "vantorinput/profiles.h"

namespace vantorinput {
namespace {

struct ScanState {
    bool scanning = false;
    bool finished = false;
    int32_t player = -1;
    GameInput game_input = GameInput::COUNT;
    int32_t slot = -1;
    InputDevice device = InputDevice::None;
};

// Guards `scan_state`. Never held while calling out.
std::mutex scan_mutex;
ScanState scan_state;

ScanState current_scan() {
    std::lock_guard lock(scan_mutex);
    return scan_state;
}

// Finished is raised for a cancelled scan too, so it does not prove that a binding was stored.
// Assigning the empty state first also sets the device back to None, which makes
// scan_accepts_controller refuse further events.
void end_scan() {
    std::lock_guard lock(scan_mutex);
    scan_state = {};
    scan_state.finished = true;
}

bool refuses_axes_and_dpad(GameInput input) {
    return input == GameInput::TOGGLE_MENU || input == GameInput::ACCEPT_MENU || input == GameInput::APPLY_MENU;
}

bool is_dpad_button(int button) {
    return button >= SDL_CONTROLLER_BUTTON_DPAD_UP && button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
}

}  // namespace

void start_scanning_input(int32_t player, GameInput input, int32_t slot, InputDevice device) {
    std::lock_guard lock(scan_mutex);
    scan_state = {
        .scanning = true, .finished = false, .player = player, .game_input = input, .slot = slot, .device = device};
}

bool is_scanning_input() { return current_scan().scanning; }

GameInput get_scanning_game_input() { return current_scan().game_input; }

InputDevice get_scanning_device() { return current_scan().device; }

bool scan_accepts_controller(int32_t instance_id) {
    const ScanState scan = current_scan();
    if (scan.device != InputDevice::Controller) {
        return false;
    }
    if (is_single_player_mode()) {
        return true;
    }
    if (scan.player < 0) {
        return false;
    }
    SDL_GameController* controller = get_player_assignment(static_cast<std::size_t>(scan.player), false).controller;
    return controller != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) == instance_id;
}

// A target without a profile, or a negative player or slot, stores nothing, yet the scan still
// ends so that capture is released.
void finish_scanning_input(InputField field) {
    const ScanState scan = current_scan();
    if (scan.player >= 0 && scan.slot >= 0) {
        const int32_t profile = get_player_profile_index(static_cast<std::size_t>(scan.player), scan.device);
        if (profile != no_profile) {
            set_input_binding(profile, scan.game_input, static_cast<std::size_t>(scan.slot), field);
        }
    }
    end_scan();
}

void cancel_scanning_input() { end_scan(); }

bool scan_just_finished() {
    std::lock_guard lock(scan_mutex);
    return scan_state.finished;
}

void clear_scan_finished() {
    std::lock_guard lock(scan_mutex);
    scan_state.finished = false;
}

void scan_key_down(const SDL_Event& event) {
    const SDL_Scancode key = event.key.keysym.scancode;
    if (key == SDL_SCANCODE_ESCAPE) {
        cancel_scanning_input();
    } else if (get_scanning_device() == InputDevice::Keyboard) {
        finish_scanning_input({InputType::Keyboard, static_cast<int32_t>(key)});
    }
}

void scan_controller_axis(const SDL_Event& event) {
    if (refuses_axes_and_dpad(get_scanning_game_input())) {
        return;
    }
    const int axis = event.caxis.axis;
    const float value = static_cast<float>(event.caxis.value) / 32768.0f;
    // A raw 16384 is exactly 0.5 and is still ignored; 16385 ends the scan.
    if (value <= 0.5f && value >= -0.5f) {
        return;
    }
    // Tells the UI that this deflection is spent, so it does not also move the focus.
    SDL_Event held{};
    held.type = SDL_USEREVENT;
    held.user.code = axis;
    frontend_hooks().queue_event(held);
    // The axis is stored one-based with the direction as its sign, because axis 0 could not carry
    // a sign: axis 0 pushed negative gives -1, axis 1 pushed positive gives 2. get_controller_axis
    // undoes this.
    finish_scanning_input({InputType::ControllerAnalog, value > 0.5f ? axis + 1 : -(axis + 1)});
}

void scan_controller_button(const SDL_Event& event) {
    const int button = event.cbutton.button;
    const int32_t profile = is_single_player_mode()
                                ? get_sp_controller_profile_index()
                                : get_controller_profile_index(get_controller_from_instance_id(event.cbutton.which));
    if (profile != no_profile) {
        // The button that already toggles the menu cancels the scan, even when Toggle Menu itself
        // is being bound.
        for (std::size_t slot = 0; slot < 2; ++slot) {
            const InputField toggle = get_input_binding(profile, GameInput::TOGGLE_MENU, slot);
            if (toggle.input_type != InputType::None && toggle.input_id == button) {
                cancel_scanning_input();
                return;
            }
        }
    }
    if (refuses_axes_and_dpad(get_scanning_game_input()) && is_dpad_button(button)) {
        return;
    }
    finish_scanning_input({InputType::ControllerDigital, button});
}

}  // namespace vantorinput
