#pragma once

// The module flags of the program's own pages, which `clear_config_tabs` resets with the stores
// (internal).

namespace vantorui::config {

void clear_general_and_sound_tabs();
void clear_graphics_tab();

}  // namespace vantorui::config
