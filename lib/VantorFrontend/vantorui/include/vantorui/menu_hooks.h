#pragma once

// What the UI frame and its input call in the menus and their settings: the built-in contexts
// that the UI's start makes (launcher, player-assignment modal, configuration modal; the shared
// prompt, which this library holds, comes after the launcher), the launcher's per-frame update,
// the configuration modal that Escape opens over a running game, and the two general options the
// frame reads. The menus install their functions before the renderer starts the UI; until then
// each slot keeps the behaviour of a program without that menu.

#include <functional>

#include "vantorui/ui_context.h"

namespace vantorui {

struct MenuHooks {
    std::function<void()> init_launcher = [] {};
    std::function<void()> init_assign_players_modal = [] {};
    std::function<void()> init_config_modal = [] {};
    // The UI's teardown, before the contexts go: the menus forget the elements they point at.
    std::function<void()> release_menus = [] {};
    // Every frame, shown contexts or not: the changes other threads queued for the menus' stores.
    std::function<void()> run_queued_changes = [] {};

    // `no_context` while there is none.
    std::function<ContextId()> get_launcher_context = [] { return no_context; };
    std::function<void()> update_launcher = [] {};
    std::function<ContextId()> get_config_modal_context = [] { return no_context; };
    std::function<void()> open_config_modal = [] {};

    // The general options "background_input_mode" (default On) and "debug_mode" (default off).
    std::function<bool()> get_background_input_mode = [] { return true; };
    std::function<bool()> get_debug_mode = [] { return false; };
};

// Replaces every slot. Not synchronised: call it before the renderer starts the UI.
void set_menu_hooks(MenuHooks hooks);
const MenuHooks& menu_hooks();

}  // namespace vantorui
