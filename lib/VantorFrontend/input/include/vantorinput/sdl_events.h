#pragma once

// The program's SDL event pump: quit requests, hot-plugged controllers, binding scans, player
// joins, motion sensors, mouse motion, dropped files and the window's fullscreen state, with
// everything the UI should see forwarded to it. Runs on the main thread only.

typedef union SDL_Event SDL_Event;

namespace vantorinput {

// Drains SDL's queue, then sets the cursor and the relative mouse mode.
void handle_events();
// True only when a quit was requested while no game runs.
bool handle_sdl_event(const SDL_Event& event);

}  // namespace vantorinput
