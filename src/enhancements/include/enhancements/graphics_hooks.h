#pragma once

// The filter that thins out the 2D text list on one game screen, called by the game's 2D pass on
// its graphics thread. The other hooks of the game's graphics code are in object_lists.h (model
// lists and draw nodes in expansion RAM), track_view.h (draw distance and the frame's buffers),
// part_markers.h, track_geometry.h and port_state.h (the viewport hook).

#include <cstdint>

namespace vantor {

// While both bits 0x0C of the game's pause-state byte are set, keeps in the drawn buffer's 2D text
// list only the texts near the top or the left edge of the screen (y < 64 or x <= 40) and those of
// font 9, in their order.
void filter_2d_draw_list(std::uint8_t* rdram);

}  // namespace vantor
