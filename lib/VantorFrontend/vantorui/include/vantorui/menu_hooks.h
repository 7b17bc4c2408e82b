#pragma once

// What the UI frame and its input call in the menus and their settings: the built-in contexts
// that the UI's start makes (launcher, shared prompt, player-assignment modal, configuration
// modal, in this order), the launcher's per-frame update, the configuration modal that Escape
// opens over a running game, the shared two-button prompt, and the two general options the frame
// reads. The menus install their functions before the renderer starts the UI; until then each
// slot keeps the behaviour of a program without that menu.

#include <functional>
#include <string>

#include "vantorui/button.h"
#include "vantorui/ui_context.h"

namespace vantorui {

// A prompt with a confirm and a cancel button; each runs its action and closes the prompt.
struct ChoicePrompt {
    std::string header;
    std::string content;
    std::string confirm_label;
    std::string cancel_label;
    std::function<void()> confirm_action;
    std::function<void()> cancel_action;
    ButtonStyle confirm_style = ButtonStyle::Primary;
    ButtonStyle cancel_style = ButtonStyle::Tertiary;
    int focused_button = 0;  // 0 confirm, 1 cancel
};

struct MenuHooks {
    std::function<void()> init_launcher = [] {};
    std::function<void()> init_prompt_context = [] {};
    std::function<void()> init_assign_players_modal = [] {};
    std::function<void()> init_config_modal = [] {};

    // `no_context` while there is none.
    std::function<ContextId()> get_launcher_context = [] { return no_context; };
    std::function<void()> update_launcher = [] {};
    std::function<ContextId()> get_config_modal_context = [] { return no_context; };
    std::function<void()> open_config_modal = [] {};

    // Empty while there is no shared prompt.
    std::function<void(ChoicePrompt)> open_choice_prompt;

    // The general options "background_input_mode" (default On) and "debug_mode" (default off).
    std::function<bool()> get_background_input_mode = [] { return true; };
    std::function<bool()> get_debug_mode = [] { return false; };
};

// Replaces every slot. Not synchronised: call it before the renderer starts the UI.
void set_menu_hooks(MenuHooks hooks);
const MenuHooks& menu_hooks();

}  // namespace vantorui
