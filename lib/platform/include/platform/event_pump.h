#pragma once

// The window's event pump and the threads around it. On X11 SDL shows an error box in a child it
// forks; a child forked while another thread is inside Xlib inherits Xlib's locks as held and
// hangs before the box appears. Every thread of the program that enters Xlib (the main thread's
// SDL calls, the file dialogs' GTK thread outside its wait and its callbacks) holds this lock
// while it does, and the error box takes it for the instant of the fork alone, never while the
// box is open. Under it no lock is taken but those taken last (GLib's, the dialogs' queue): it
// can be in no cycle of locks. Recursive, so that a thread that holds it may fork.

#include <mutex>

namespace platform {

std::recursive_mutex& event_pump_mutex();

// The thread that pumps the window's events (the main thread) says so once the window exists, or
// once start-up fails before it and waits for its box pumping SDL's events alone; an error box
// asked for there must not wait, or the window would stop answering.
void set_event_thread();
bool is_event_thread();

}  // namespace platform
