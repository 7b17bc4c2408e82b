#pragma once

// On X11, SDL shows a message box in a forked child. A child forked while the main thread is
// inside Xlib (pumping events) inherits Xlib's locks as held and hangs before the box appears.
// A box opened on another thread therefore holds this lock while it is shown, and the main thread
// pumps events only when it can take the lock at once; the main loop and the launcher go on.

#include <mutex>

namespace vantor {

// Recursive, so that a box opened on the main thread from inside the pump does not wait for itself.
std::recursive_mutex& sdl_pump_mutex();

}  // namespace vantor
