/*
 * Holds the process's single set of menu hooks, replaced as a whole and without a lock.
 */
#include "vantorui/menu_hooks.h"

namespace vantorui {

namespace {

MenuHooks& installed() {
    static MenuHooks hooks;
    return hooks;
}

}  // namespace

void set_menu_hooks(MenuHooks hooks) { installed() = std::move(hooks); }

const MenuHooks& menu_hooks() { return installed(); }

}  // namespace vantorui
