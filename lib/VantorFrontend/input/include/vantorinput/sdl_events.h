#pragma once

// The program's SDL event pump: quit requests, hot-plugged controllers, binding scans, player
// joins, motion sensors, mouse motion, dropped files, the window's fullscreen state and its
// destruction from outside, with everything the UI should see forwarded to it. Runs on the main
// thread only.

typedef union SDL_Event SDL_Event;

namespace vantorinput {

// Drains SDL's queue, then sets the cursor and the relative mouse mode.
void handle_events();
// True only when the program ends: a quit was requested while no game runs, or the window is gone.
bool handle_sdl_event(const SDL_Event& event);

// A window destroyed from outside (its X window gone, as `xdotool windowclose` or a crashed
// desktop leaves it) can be neither drawn into nor closed again: the program ends as a close of
// the window ends it, without the quit prompt a running game shows, which nobody could answer.
// Says so in one line, once, whichever thread notices first (this pump, the wait for an error
// box, the renderer's present thread); any thread.
void end_for_lost_window();

}  // namespace vantorinput
