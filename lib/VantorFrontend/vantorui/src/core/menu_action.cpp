/*
 * Ties document keys, menu actions, game inputs and SDL key codes together in one table. Both
 * lookups scan it from the top and return the first match, so a key or an action listed twice
 * would hide its later row.
 */
#include "vantorui/menu_action.h"

#include <SDL_keycode.h>

#include <array>

#include "vantordoc/events.h"

namespace vantorui {

namespace {

using vantordoc::KeyIdentifier;
using vantorinput::GameInput;

constexpr int key(KeyIdentifier identifier) { return static_cast<int>(identifier); }

// For example, Escape gives Toggle, and Toggle gives TOGGLE_MENU.
constexpr std::array<MenuKey, 6> table{{
    {key(KeyIdentifier::Return), MenuAction::Accept, GameInput::ACCEPT_MENU, SDLK_RETURN},
    {key(KeyIdentifier::F), MenuAction::Apply, GameInput::APPLY_MENU, SDLK_f},
    {key(KeyIdentifier::F15), MenuAction::Back, GameInput::BACK_MENU, SDLK_F15},
    {key(KeyIdentifier::Escape), MenuAction::Toggle, GameInput::TOGGLE_MENU, SDLK_ESCAPE},
    {key(KeyIdentifier::F16), MenuAction::TabLeft, GameInput::TAB_LEFT_MENU, SDLK_F16},
    {key(KeyIdentifier::F17), MenuAction::TabRight, GameInput::TAB_RIGHT_MENU, SDLK_F17},
}};

}  // namespace

std::span<const MenuKey> menu_keys() { return table; }

MenuAction get_menu_action(int key_identifier) {
    for (const MenuKey& entry : table) {
        if (entry.key_identifier == key_identifier) {
            return entry.action;
        }
    }
    return MenuAction::None;
}

GameInput get_menu_action_input(MenuAction action) {
    for (const MenuKey& entry : table) {
        if (entry.action == action) {
            return entry.input;
        }
    }
    // COUNT stands for no input; MenuAction::None ends here, as it has no row.
    return GameInput::COUNT;
}

}  // namespace vantorui
