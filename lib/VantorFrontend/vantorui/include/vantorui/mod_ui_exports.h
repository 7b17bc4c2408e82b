#pragma once

// The UI functions offered to mods by name ("vantorui_..."), with the calling convention of
// translated code: contexts, elements, text and input values, navigation, callbacks, styles,
// textures and image views. Registered once at start-up, before the runtime starts.

namespace vantorui {

// The UI exports, then `register_image_exports`. A name already registered keeps its first function.
void register_ui_exports();
// The texture and image-view exports.
void register_image_exports();

}  // namespace vantorui
