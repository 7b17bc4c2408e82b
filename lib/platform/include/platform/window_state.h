#pragma once

// The window's fullscreen state as its user sees it, and its end by another program. Under an X11
// window manager the manager keeps that state and may change it by itself (its own key or menu,
// `wmctrl`); SDL's window flags learn only of SDL's own changes, so there the manager's word
// (_NET_WM_STATE) counts. Without one, and on Windows, only SDL changes the state and its flags
// tell. The two that read the state enter Xlib: made under the event-pump lock (event_pump.h).

union SDL_Event;
struct SDL_Window;

namespace platform {

bool is_window_fullscreen(SDL_Window* window);

// Gives the window's title, once SDL has set it, the type X11's own conventions give WM_NAME
// (STRING, or COMPOUND_TEXT beyond Latin-1): SDL writes it as UTF8_STRING, which tools that read
// it by those conventions cannot read (`xdotool search --name` finds no window of that title).
// Enters Xlib. Nothing to do on Windows.
void publish_window_title(SDL_Window* window);

// Has SDL hand on the system events that say a window's state changed (X11: a window manager's
// change of the state property, which SDL reports in no window event); on the thread that pumps
// the events, before it polls. Nothing to do on Windows.
void watch_window_states();
// Whether the event may mean that a window's fullscreen state changed: a window event, or one of
// the system events above.
bool may_change_window_state(const SDL_Event& event);

// Whether the event says that the window was destroyed by another program (X11: `xdotool
// windowclose`, a window manager or desktop that crashed), which SDL reports in no window event:
// one of the system events `watch_window_states` has SDL hand on. Never on Windows, where no
// other program destroys the window.
// Also true for the event `report_window_destroyed` puts in the queue, whatever the window.
bool is_window_destroyed(const SDL_Event& event, SDL_Window* window);
// Tells the thread that pumps the events, from any thread, that another window of the program's
// was destroyed by another program (the file dialogs' hidden one, dialogs.h): its next poll gives
// an event that `is_window_destroyed` takes as the window's own. Nothing on Windows.
void report_window_destroyed();

}  // namespace platform
