/*
 * Turns keyboard, mouse and controller state into the button mask and stick position of a console
 * port. poll_input records the host's state, lists the open controllers and moves the motion
 * gathered since the previous poll into the deltas for this one; get_n64_input then looks up the
 * port's profiles and resolves each binding against that state. In single-player mode the polled
 * controllers act together, otherwise a port reads the controller committed to it. The event side
 * adds and removes controllers and feeds the accumulators, sharing one table whose two mutexes are
 * never held together.
 */
#include "vantorinput/console_input.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "controller_table.h"
#include "vantorinput/binding_scan.h"
#include "vantorinput/frontend_hooks.h"
#include "vantorinput/player_assignment.h"
#include "vantorinput/profiles.h"

namespace vantorinput {

namespace detail {

ControllerTable& controller_table() {
    static ControllerTable table;
    return table;
}

ControllerState* find_controller_state_locked(int32_t instance_id) {
    auto& states = controller_table().states;
    const auto found = states.find(instance_id);
    return found != states.end() ? &found->second : nullptr;
}

}  // namespace detail

namespace {

using detail::controller_table;

// The poll snapshot. Written by `poll_input` and read on the same game thread; atomics only so
// that a read from another thread (the pedal hook) is not a data race.
struct HostSnapshot {
    // With the SDL source this points at SDL's own key array, not a copy. SDL keeps the array
    // valid for the whole run and updates it as events are pumped, so key states can change
    // between two polls.
    std::atomic<const uint8_t*> keyboard_state{nullptr};
    std::atomic<int> key_count{0};
    std::atomic<uint32_t> modifier_state{0};
    std::atomic<uint32_t> mouse_button_state{0};
};

HostSnapshot& snapshot() {
    static HostSnapshot state;
    return state;
}

const uint8_t* sdl_keyboard_state(int* key_count) { return SDL_GetKeyboardState(key_count); }
uint32_t sdl_modifier_state() { return static_cast<uint32_t>(SDL_GetModState()); }
uint32_t sdl_mouse_buttons() { return SDL_GetMouseState(nullptr, nullptr); }

// Starts as the SDL source on first use. set_host_input_source replaces it without a lock, so a
// swap must not overlap a poll.
HostInputSource& host_source() {
    static HostInputSource source = sdl_host_input_source();
    return source;
}

constexpr int max_controller_button = 20;
constexpr int max_controller_axis = 6;
constexpr uint32_t alt_modifiers = KMOD_LALT | KMOD_RALT;

// The console's button bits by game input; the stick and menu inputs have none.
struct ButtonBit {
    GameInput input;
    uint16_t mask;
};
constexpr std::array<ButtonBit, 14> console_buttons{{
    {GameInput::A, 0x8000},
    {GameInput::B, 0x4000},
    {GameInput::Z, 0x2000},
    {GameInput::START, 0x1000},
    {GameInput::DPAD_UP, 0x0800},
    {GameInput::DPAD_DOWN, 0x0400},
    {GameInput::DPAD_LEFT, 0x0200},
    {GameInput::DPAD_RIGHT, 0x0100},
    {GameInput::L, 0x0020},
    {GameInput::R, 0x0010},
    {GameInput::C_UP, 0x0008},
    {GameInput::C_DOWN, 0x0004},
    {GameInput::C_LEFT, 0x0002},
    {GameInput::C_RIGHT, 0x0001},
}};

std::array<InputField, 2> bindings_of(int32_t profile, GameInput input) {
    return {get_input_binding(profile, input, 0), get_input_binding(profile, input, 1)};
}

// The committed controller of a player in multiplayer mode, taken before `controller_mutex`
// so that the player lock is never nested inside it.
SDL_GameController* committed_controller(int player) {
    return player >= 0 ? get_player_assignment(static_cast<std::size_t>(player), false).controller : nullptr;
}

// Gives the deflection towards one side and 0 for the other: a raw -16384 reads 0.5 with positive
// false, and 0 with positive true, where the clamp cuts off -0.5.
float axis_direction_value(SDL_GameController* controller, SDL_GameControllerAxis axis, bool positive) {
    const float raw = static_cast<float>(SDL_GameControllerGetAxis(controller, axis));
    // 1/32768 on purpose: full negative deflection reads 1.0, full positive 0.99997.
    const float value = (positive ? raw : -raw) / 32768.0f;
    return std::clamp(value, 0.0f, 1.0f);
}

std::array<float, 2> stick_of(int player, int32_t profile) {
    const auto analog = [&](GameInput input) { return get_analog_input_value(player, bindings_of(profile, input)); };
    return {analog(GameInput::X_AXIS_POS) - analog(GameInput::X_AXIS_NEG),
            analog(GameInput::Y_AXIS_POS) - analog(GameInput::Y_AXIS_NEG)};
}

}  // namespace

HostInputSource sdl_host_input_source() { return {sdl_keyboard_state, sdl_modifier_state, sdl_mouse_buttons}; }

void set_host_input_source(const HostInputSource& source) { host_source() = source; }

void poll_input() {
    HostSnapshot& snap = snapshot();
    int key_count = 0;
    snap.keyboard_state.store(host_source().keyboard_state(&key_count));
    snap.key_count.store(key_count);
    snap.modifier_state.store(host_source().modifier_state());
    snap.mouse_button_state.store(host_source().mouse_buttons());

    detail::ControllerTable& table = controller_table();
    {
        // The gyro accumulators live in the records, so they move under the lock that guards
        // the map rather than under `motion_mutex`.
        std::lock_guard lock(table.controller_mutex);
        // Rebuilt on every poll, so in single-player mode a controller added since then takes part
        // from the next poll on.
        table.polled.clear();
        for (auto& [instance_id, state] : table.states) {
            if (state.controller != nullptr) {
                table.polled.push_back(state.controller);
            }
            state.gyro_delta = state.gyro_delta_accum;
            state.gyro_delta_accum = {};
        }
    }
    // controller_mutex was released at the end of the block above, which keeps the two locks from
    // nesting.
    std::lock_guard lock(table.motion_mutex);
    table.mouse_delta = table.mouse_delta_accum;
    table.mouse_delta_accum = {};
}

float get_input_field_value(int player, InputField field) {
    const HostSnapshot& snap = snapshot();
    switch (field.input_type) {
        case InputType::Keyboard: {
            const uint8_t* keys = snap.keyboard_state.load();
            const int id = field.input_id;
            if (keys == nullptr || id < 0 || id >= snap.key_count.load() || keys[id] == 0) {
                return 0.0f;
            }
            // Alt+Return toggles fullscreen, so it never reaches the game as Return.
            if (id == SDL_SCANCODE_RETURN && (snap.modifier_state.load() & alt_modifiers) != 0) {
                return 0.0f;
            }
            return 1.0f;
        }
        case InputType::Mouse: {
            const int id = field.input_id;
            // Button numbers start at 1 while the mask starts at bit 0, so button 3 tests bit 2.
            // The range check also keeps the shift at 31 or less, as a shift by 32 is undefined.
            return id >= 1 && id <= 32 && (snap.mouse_button_state.load() >> (id - 1) & 1u) != 0 ? 1.0f : 0.0f;
        }
        case InputType::ControllerDigital:
            return get_controller_button(player, field.input_id) ? 1.0f : 0.0f;
        case InputType::ControllerAnalog:
            return get_controller_axis(player, field.input_id);
        case InputType::None:
            break;
    }
    return 0.0f;
}

bool get_controller_button(int player, int button) {
    // A negative button turns into a huge unsigned value, so this one comparison rejects both
    // ends.
    if (static_cast<unsigned>(button) > max_controller_button) {
        return false;
    }
    const auto sdl_button = static_cast<SDL_GameControllerButton>(button);
    const bool single_player = is_single_player_mode();
    SDL_GameController* own = single_player ? nullptr : committed_controller(player);

    detail::ControllerTable& table = controller_table();
    std::lock_guard lock(table.controller_mutex);
    if (single_player) {
        return std::any_of(table.polled.begin(), table.polled.end(), [&](SDL_GameController* controller) {
            return SDL_GameControllerGetButton(controller, sdl_button) != 0;
        });
    }
    return own != nullptr && SDL_GameControllerGetButton(own, sdl_button) != 0;
}

float get_controller_axis(int player, int axis) {
    // Must come before std::abs, which is undefined for the lowest int. After it, 3 means SDL axis
    // 2 positive and -1 means SDL axis 0 negative.
    if (axis == 0 || axis > max_controller_axis || axis < -max_controller_axis) {
        return 0.0f;
    }
    const auto sdl_axis = static_cast<SDL_GameControllerAxis>(std::abs(axis) - 1);
    const bool positive = axis > 0;
    const bool single_player = is_single_player_mode();
    SDL_GameController* own = single_player ? nullptr : committed_controller(player);

    float value = 0.0f;
    detail::ControllerTable& table = controller_table();
    std::lock_guard lock(table.controller_mutex);
    if (single_player) {
        // Each controller gives one direction value, so opposite deflections do not cancel.
        for (SDL_GameController* controller : table.polled) {
            value = std::max(value, axis_direction_value(controller, sdl_axis, positive));
        }
    } else if (own != nullptr) {
        value = axis_direction_value(own, sdl_axis, positive);
    }
    return std::min(value, 1.0f);
}

// Two bindings add up: 0.5 and 0.25 give 0.75, and two held keys give 2.0, cut to 1.0.
float get_analog_input_value(int player, const std::array<InputField, 2>& bindings) {
    float sum = 0.0f;
    for (const InputField& field : bindings) {
        sum += get_input_field_value(player, field);
    }
    return std::clamp(sum, 0.0f, 1.0f);
}

bool get_digital_input_value(int player, const std::array<InputField, 2>& bindings) {
    for (const InputField& field : bindings) {
        const float value = get_input_field_value(player, field);
        // Keys and buttons read exactly 0 or 1, so comparing with 1.0 is exact; an axis counts as
        // pressed from half deflection on.
        if (field.input_type == InputType::ControllerAnalog ? value >= 0.5f : value == 1.0f) {
            return true;
        }
    }
    return false;
}

void apply_joystick_deadzone(float x, float y, float* out_x, float* out_y) {
    const double deadzone = frontend_hooks().get_joystick_deadzone() / 100.0;
    // The rest of the range is stretched so that movement starts at 0 just past the deadzone: with
    // 10 percent, 0.1 gives 0, 0.55 gives 0.5 and 1.0 gives 1.0. Each axis is treated on its own.
    // With 100 percent a stick value within 1.0 returns early, so the division by zero is not
    // reached.
    const auto apply = [deadzone](float v) -> float {
        const double value = v;
        if (std::abs(value) <= deadzone) {
            return 0.0f;
        }
        return static_cast<float>((value > 0.0 ? value - deadzone : value + deadzone) / (1.0 - deadzone));
    };
    *out_x = apply(x);
    *out_y = apply(y);
}

// Adds bits to the caller's mask without clearing it, which lets get_n64_input merge a controller
// and a keyboard profile; A on one and START on the other give 0x9000. The mask must therefore
// start at 0. A negative profile adds nothing.
void get_n64_buttons(uint16_t* buttons, int player, int32_t profile) {
    if (profile < 0) {
        return;
    }
    for (const ButtonBit& bit : console_buttons) {
        if (get_digital_input_value(player, bindings_of(profile, bit.input))) {
            *buttons |= bit.mask;
        }
    }
}

bool get_n64_input(int port, uint16_t* buttons, float* x, float* y) {
    if (is_ui_capturing_input()) {
        *buttons = 0;
        *x = 0.0f;
        *y = 0.0f;
        return true;
    }
    int32_t controller_profile = no_profile;
    int32_t keyboard_profile = no_profile;
    // Single-player mode ignores the port number, so any port reads the same two shared profiles.
    // In the other mode a negative port finds no profile and ends with neutral input.
    if (is_single_player_mode()) {
        controller_profile = get_sp_controller_profile_index();
        keyboard_profile = get_sp_keyboard_profile_index();
    } else if (port >= 0) {
        controller_profile = get_player_profile_index(static_cast<std::size_t>(port), InputDevice::Controller);
        keyboard_profile = get_player_profile_index(static_cast<std::size_t>(port), InputDevice::Keyboard);
    }

    uint16_t mask = 0;
    get_n64_buttons(&mask, port, controller_profile);
    get_n64_buttons(&mask, port, keyboard_profile);

    std::array<float, 2> stick{};
    if (controller_profile != no_profile) {
        stick = stick_of(port, controller_profile);
    }
    // The inputs are copied by value before the outputs are written, so the same array can serve
    // as both.
    apply_joystick_deadzone(stick[0], stick[1], &stick[0], &stick[1]);
    if (keyboard_profile != no_profile) {
        // Keys are all or nothing, so the keyboard's share takes no deadzone.
        const std::array<float, 2> keys = stick_of(port, keyboard_profile);
        // The sum can pass 1.0, as with 0.6 from the stick and 1.0 from a key; the clamp below
        // brings it back into range.
        stick[0] += keys[0];
        stick[1] += keys[1];
    }
    *buttons = mask;
    *x = std::clamp(stick[0], -1.0f, 1.0f);
    *y = std::clamp(stick[1], -1.0f, 1.0f);
    return true;
}

bool is_ui_capturing_input() { return frontend_hooks().is_context_capturing_input(); }

bool is_capturing_input() { return can_add_pending_player() || is_scanning_input(); }

// The handle is used after the lock is gone, which works because remove_controller leaves handles
// open.
SDL_GameController* get_controller_from_instance_id(int32_t instance_id) {
    std::lock_guard lock(controller_table().controller_mutex);
    const ControllerState* state = detail::find_controller_state_locked(instance_id);
    return state != nullptr ? state->controller : nullptr;
}

// Creates the record when the id is new; for a known id it swaps the handle and keeps the gyro
// sums. As an insertion into the table it belongs on the main thread.
void add_controller(int32_t instance_id, SDL_GameController* controller) {
    std::lock_guard lock(controller_table().controller_mutex);
    controller_table().states[instance_id].controller = controller;
}

// The handle is left open: the last poll's list and the committed players may still hold it,
// and SDL answers queries on a detached controller with "released" until it is closed.
void remove_controller(int32_t instance_id) {
    std::lock_guard lock(controller_table().controller_mutex);
    controller_table().states.erase(instance_id);
}

void add_mouse_delta(float x, float y) {
    detail::ControllerTable& table = controller_table();
    std::lock_guard lock(table.motion_mutex);
    table.mouse_delta_accum[0] += x;
    table.mouse_delta_accum[1] += y;
}

// Kept in an atomic outside motion_mutex, and poll_input does not drain it with the x and y
// deltas.
void add_mouse_wheel_delta(int32_t steps) { controller_table().mouse_wheel_accum.fetch_add(steps); }

void add_gyro_delta(int32_t instance_id, float x, float y) {
    std::lock_guard lock(controller_table().controller_mutex);
    // Motion for a controller that has already been removed is dropped.
    if (ControllerState* state = detail::find_controller_state_locked(instance_id)) {
        state->gyro_delta_accum[0] += x;
        state->gyro_delta_accum[1] += y;
    }
}

}  // namespace vantorinput
