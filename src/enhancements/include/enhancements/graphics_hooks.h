#pragma once

// Host code that the game's graphics code calls at fixed places: the model render lists moved to
// expansion RAM (the game's own lists hold 64 models, the enlarged ones 160), the frame's choice
// of display-list buffers, and the filter that thins out the 2D text list on one game screen.
// They run on the game's graphics thread and work on RDRAM by the console's addressing rule.

#include <cstdint>

namespace vantor {

// The two game lists and their enlarged copies in expansion RAM (same layout).
inline constexpr std::uint32_t model_render_list_0 = 0x80110928;
inline constexpr std::uint32_t model_render_list_1 = 0x80112730;
inline constexpr std::uint32_t model_render_lists_end = 0x80114538;
inline constexpr std::uint32_t relocated_render_list_0 = 0x80406000;
inline constexpr std::uint32_t relocated_render_list_1 = 0x8040B000;

// An address inside one of the game's model render lists becomes the same offset in its enlarged
// copy; any other address is returned as it is.
std::uint32_t relocate_object_list_address(std::uint32_t address);

// Empties both enlarged lists (their count halfwords).
void reset_relocated_list_counts(std::uint8_t* rdram);

// Called with the display-list buffer index as each frame's main display list begins. The frame
// keeps the game's own buffers while the draw-distance option is off, and the program has no such
// option yet.
void check_track_drawn(std::uint8_t* rdram, std::uint32_t buffer_index);

// While both bits 0x0C of the game's pause-state byte are set, keeps in the drawn buffer's 2D text
// list only the texts near the top or the left edge of the screen (y < 64 or x <= 40) and those of
// font 9, in their order.
void filter_2d_draw_list(std::uint8_t* rdram);

}  // namespace vantor
