#include "vantorui/menu_action.h"

#include <array>

#include "vantordoc/events.h"

namespace vantorui {

namespace {

struct MenuKey {
    vantordoc::KeyIdentifier key;
    MenuAction action;
};

constexpr std::array<MenuKey, 6> menu_keys{{
    {vantordoc::KeyIdentifier::Return, MenuAction::Accept},
    {vantordoc::KeyIdentifier::F, MenuAction::Apply},
    {vantordoc::KeyIdentifier::F15, MenuAction::Back},
    {vantordoc::KeyIdentifier::Escape, MenuAction::Toggle},
    {vantordoc::KeyIdentifier::F16, MenuAction::TabLeft},
    {vantordoc::KeyIdentifier::F17, MenuAction::TabRight},
}};

}  // namespace

MenuAction get_menu_action(int key_identifier) {
    for (const MenuKey& entry : menu_keys) {
        if (static_cast<int>(entry.key) == key_identifier) {
            return entry.action;
        }
    }
    return MenuAction::None;
}

}  // namespace vantorui
