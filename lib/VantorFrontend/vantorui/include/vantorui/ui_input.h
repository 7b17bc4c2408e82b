#pragma once

// Input for the UI. SDL delivers it on the main thread; the engine runs on the UI thread. The main
// thread queues whole copies of SDL events, and each frame drains them into the engine, turns
// the left stick and the controller buttons bound to menu inputs into the keys the UI navigates
// with (repeating a held one), opens the configuration modal over a running game, and tracks
// whether the mouse or the keyboard and controller drive the UI: the topmost mouse-capturing
// context's "window" element carries the attribute "mouse-active" while the mouse does, and
// keyboard and controller users always find something focused.
//
// The other way, the SDL calls the UI needs (cursor shape, text input on and off, setting the
// clipboard) wait in a queue until the main thread runs them; the UI pastes from the copy of the
// clipboard the main thread keeps.

#include <cstdint>

union SDL_Event;

namespace vantordoc {
class Element;
}

namespace vantorui {

// Any thread (normally the main thread's event pump); never waits for the UI thread. An event
// that cannot be stored is dropped.
void queue_event(const SDL_Event& event);

// Main thread, when the window is asked to close: mouse mode at once.
void activate_mouse_mode();

// Any thread.
bool is_mouse_active();
bool is_controller_active();

// F15, F16 and F17 (scancodes 106 to 108) stand for controller buttons and have no prompt glyph.
bool is_prompt_excluded_input(std::int32_t sdl_scancode);

// The element itself when it has the "autofocus" attribute, else the first tab stop after it in
// tab order that has it, else the first tab stop after it; null when there is none.
vantordoc::Element* find_autofocus_element(vantordoc::Element* element);

// Main thread, once per pass of its loop: runs the SDL calls the UI thread queued and refreshes
// the clipboard copy after SDL reported a change.
void run_main_thread_tasks();

}  // namespace vantorui
