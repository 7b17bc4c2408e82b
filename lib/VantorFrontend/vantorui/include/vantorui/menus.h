#pragma once

// Puts the menus built here into the UI frame's slots (menu_hooks.h): the launcher, the
// configuration modal, the changes queued for the option stores, and the general options the
// frame reads. Start-up calls it once, after the option tabs exist and before the renderer
// starts the UI.

namespace vantorui {

void install_menus();

}  // namespace vantorui
