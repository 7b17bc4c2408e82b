#pragma once

// Start-up's option step: the configuration tabs in their fixed order (General, Graphics,
// Controls, Sound) with the port's game options appended to the General and Graphics pages, the
// port's default bindings and input help texts, then the stored settings and "controls.json".
// The HUD placement is always "Expand", whatever the file held.
//
// Once per process, on the main thread, once the application folder exists (start-up prepares
// it), after single-player mode is set and before the autoboot hook.

namespace vantor {

void register_game_options();

}  // namespace vantor
