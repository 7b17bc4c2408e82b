#pragma once

// What the input mapping calls in the UI, the menus, their configuration and the runtime's game
// status. Those layers install their functions once during start-up, before the first event is
// pumped; until then each slot keeps the behaviour of a program with no UI and no game running.

#include <functional>
#include <string>
#include <vector>

typedef union SDL_Event SDL_Event;

namespace vantorinput {

struct FrontendHooks {
    // UI framework.
    std::function<bool()> is_context_capturing_input = [] { return false; };
    std::function<bool()> is_mouse_active = [] { return false; };
    std::function<void()> activate_mouse_mode = [] {};
    std::function<void(const SDL_Event&)> queue_event = [](const SDL_Event&) {};
    std::function<void()> open_quit_game_prompt = [] {};
    std::function<void(const std::vector<std::u16string>&)> drop_files = [](const std::vector<std::u16string>&) {};

    // Menus and the general configuration.
    std::function<double()> get_joystick_deadzone = [] { return 5.0; };
    std::function<bool()> has_mouse_sensitivity_option = [] { return false; };
    std::function<double()> get_mouse_sensitivity = [] { return 0.0; };
    std::function<bool()> has_rumble_strength_option = [] { return false; };
    std::function<double()> get_rumble_strength = [] { return 25.0; };
    std::function<void()> toggle_fullscreen = [] {};
    // The window became fullscreen (true) or left it, by whatever route: the toggle, the window
    // manager, SDL itself. Once per change of the state seen.
    std::function<void(bool)> window_mode_changed = [](bool) {};
    // The controls page's request to re-render; a no-op while the page does not exist.
    std::function<void()> request_controls_update = [] {};
    std::function<void()> close_assign_players_modal = [] {};
    std::function<void()> refresh_mod_menu = [] {};

    // The runtime's game status; start-up points these at `vantor::is_game_started` and `vantor::quit`.
    std::function<bool()> is_game_started = [] { return false; };
    std::function<void()> quit = [] {};
};

// Replaces every slot. Not synchronised: call it before the threads that use the mapping start.
void set_frontend_hooks(FrontendHooks hooks);
const FrontendHooks& frontend_hooks();

}  // namespace vantorinput
