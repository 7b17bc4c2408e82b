#pragma once

// Rebinding by scanning: the controls page starts a scan for one binding slot of one game input
// of a player and a device class, and the next suitable key, controller button or stick
// deflection that the event pump offers is stored there.
//
// A scan is started on the UI thread and answered on the main thread; one small lock keeps its
// fields consistent between them.

#include <cstdint>

#include "vantorinput/game_input.h"

typedef union SDL_Event SDL_Event;

namespace vantorinput {

// Stores the four values unchecked; a new scan simply replaces a running one.
void start_scanning_input(int32_t player, GameInput input, int32_t slot, InputDevice device);
bool is_scanning_input();
GameInput get_scanning_game_input();
InputDevice get_scanning_device();
bool scan_accepts_controller(int32_t instance_id);
// Stores the field into the scanned slot of the player's profile for the scanned device (nothing
// for a missing profile or a slot of 2 or more), then ends the scan.
void finish_scanning_input(InputField field);
void cancel_scanning_input();
// True from the end of a scan until the end of the event pump that ended it.
bool scan_just_finished();
void clear_scan_finished();

// The event pump's offers to a running scan: a key down (repeats already filtered), a controller
// axis motion and a controller button down.
void scan_key_down(const SDL_Event& event);
void scan_controller_axis(const SDL_Event& event);
void scan_controller_button(const SDL_Event& event);

}  // namespace vantorinput
