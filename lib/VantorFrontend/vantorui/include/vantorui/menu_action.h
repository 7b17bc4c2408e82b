#pragma once

// The menu actions that keys stand for: Return accepts, F applies, F15 goes back, Escape toggles
// the menu, F16 and F17 switch tabs. Controller buttons bound to the six menu inputs send these
// keys, so the UI navigates with them whatever drives it.

#include <cstdint>
#include <span>

#include "vantorinput/game_input.h"

namespace vantorui {

enum class MenuAction : std::uint32_t { None = 0, Accept, Apply, Back, Toggle, TabLeft, TabRight };

// One row of the menu-action table: the engine key identifier, its action, the menu input bound
// to it and the SDL keycode a controller button bound to that input sends.
struct MenuKey {
    int key_identifier;
    MenuAction action;
    vantorinput::GameInput input;
    std::int32_t sdl_keycode;
};

// The table in its fixed order: Return, F, F15, Escape, F16, F17.
std::span<const MenuKey> menu_keys();

// The action of an engine key identifier; None for a key outside the table.
MenuAction get_menu_action(int key_identifier);
// The menu input of an action; `GameInput::COUNT` (24) for None or an action outside the table.
vantorinput::GameInput get_menu_action_input(MenuAction action);

}  // namespace vantorui
