#pragma once

// The UI functions offered to mods by name ("vantorui_..."), with the calling convention of
// translated code: contexts, elements, text and input values, navigation, callbacks, styles,
// textures and image views. Registered once at start-up, before the runtime starts.

#include <cstdint>

namespace vantorui {

// The UI exports, then `register_image_exports`. A name already registered keeps its first function.
void register_ui_exports();
// The texture and image-view exports.
void register_image_exports();

struct QueuedCallback;

// The consumer of the mods' UI callbacks that the UI state installs: it calls the entry's mod
// function on the calling thread (the UI thread, once a frame), with the registration's context
// open, as `function(a0 = element id, a1 = event record, a2 = userdata)`. The event record lies in
// console memory: word 0 the event type, then by type Click x, y (floats); Focus, Hover, Enable
// the flag (0 or 1); Drag x, y, phase; Text the address of the zero-terminated text; Navigate the
// direction; MouseButton x, y, button, pressed; MenuAction the action; Update nothing. The call
// runs on a stack of its own from the mod heap, which also holds the record and gives both back
// afterwards. An entry whose context is gone, or for which the heap has no room, is dropped with
// a line in the log.
void run_mod_ui_callback(QueuedCallback entry);

// The console memory the mods run in, as a registration from mod code saw it.
void note_callback_memory(std::uint8_t* rdram);

}  // namespace vantorui
