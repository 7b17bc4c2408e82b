#include "vantorinput/rumble.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "controller_table.h"
#include "vantorinput/frontend_hooks.h"
#include "vantorinput/player_assignment.h"

namespace vantorinput {
namespace {

std::array<std::atomic<bool>, rumble_port_count> rumble_requested{};
// Touched by the VI thread only.
std::array<float, rumble_port_count> rumble_level{};

constexpr uint32_t rumble_duration_ms = 1000000;  // SDL caps it; the next VI overrides it anyway

float step_level(float level, bool requested) {
    return requested ? std::min(level + 0.17f, 1.0f) : std::max(level * 0.92f - 0.01f, 0.0f);
}

uint16_t amplitude_of(float level, double strength) {
    const float shaped = (3.0f - 2.0f * level) * level * level;
    const double amplitude = strength * 65535.0 / 100.0 * shaped;
    return static_cast<uint16_t>(std::clamp(amplitude, 0.0, 65535.0));
}

// Under `controller_mutex`. A controller whose rumble failed once is left alone while its record
// lives; a handle whose record is gone (removed since the last poll) gets nothing.
void send_locked(SDL_GameController* controller, uint16_t amplitude) {
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    ControllerState* state = detail::find_controller_state_locked(SDL_JoystickInstanceID(joystick));
    if (state == nullptr || state->controller != controller || state->rumble_failed) {
        return;
    }
    if (SDL_JoystickRumble(joystick, 0, amplitude, rumble_duration_ms) != 0) {
        state->rumble_failed = true;
    }
}

}  // namespace

void set_rumble(std::size_t port, bool on) {
    if (port < rumble_port_count) {
        rumble_requested[port].store(on, std::memory_order_relaxed);
    }
}

void update_rumble() {
    const FrontendHooks& hooks = frontend_hooks();
    if (!hooks.has_rumble_strength_option()) {
        return;
    }
    const bool single_player = is_single_player_mode();
    const std::size_t port_count = single_player ? 1 : std::min(get_player_count(), rumble_port_count);
    if (port_count == 0) {
        return;
    }
    const double strength = hooks.get_rumble_strength();

    for (std::size_t port = 0; port < port_count; ++port) {
        rumble_level[port] = step_level(rumble_level[port], rumble_requested[port].load(std::memory_order_relaxed));
        const uint16_t amplitude = amplitude_of(rumble_level[port], strength);
        // Taken before the controller lock, which never nests the player lock.
        SDL_GameController* own = single_player ? nullptr : get_player_assignment(port, false).controller;
        if (!single_player && own == nullptr) {
            continue;
        }

        detail::ControllerTable& table = detail::controller_table();
        std::lock_guard lock(table.controller_mutex);
        if (single_player) {
            for (SDL_GameController* controller : table.polled) {
                send_locked(controller, amplitude);
            }
        } else {
            send_locked(own, amplitude);
        }
    }
}

}  // namespace vantorinput
