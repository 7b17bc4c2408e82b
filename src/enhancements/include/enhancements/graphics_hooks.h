#pragma once

// Host code that the game's graphics code calls at fixed places: the model render lists moved to
// expansion RAM (the game's own lists hold 64 models, the enlarged ones 160), the draw-node pool
// continued there, the frame's choice of display-list buffers, the track view's sections, and the
// filter that thins out the 2D text list on one game screen. They run on the game's graphics
// thread and work on RDRAM by the console's addressing rule. Until the port's draw-distance and
// part-marker options exist, the view hooks keep the game's own choices.

#include <cstdint>

namespace vantor {

struct RegisterContext;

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

inline constexpr std::uint32_t relocated_list_capacity = 160;

// True when the enlarged list of the game buffer holds 160 models.
bool render_list_full(std::uint8_t* rdram);

// The draw-node pool: the game's 128 nodes of 40 bytes (the first is the head of the chain), then
// 614 in expansion RAM up to the relocated model lists.
inline constexpr std::uint32_t draw_node_size = 40;
inline constexpr std::uint32_t game_draw_nodes_end = 0x8011BA38;
inline constexpr std::uint32_t expansion_draw_nodes = 0x80400000;
inline constexpr std::uint32_t last_draw_node = 0x80405FC8;

// The node that follows a used one, given as that node + 40: past the game's pool the pool goes
// on at 0x80400000, and past the last node the answer is the last node itself (no node is free).
std::uint32_t clamp_to_relocated_list(std::uint32_t address);

// The model cull's half-angle: 45 degrees, the game's own.
float model_cull_half_angle();

// Called with the display-list buffer index as each frame's main display list begins. The frame
// keeps the game's own buffers while the draw-distance option is off, and the program has no such
// option yet.
void check_track_drawn(std::uint8_t* rdram, std::uint32_t buffer_index);

// The track view's hooks. The start section and the numbers of sections drawn stay the game's.
void choose_view_section(std::uint8_t* rdram, std::uint32_t view);
std::int32_t begin_track_view(std::uint8_t* rdram, std::int32_t behind);
std::int32_t update_view_effects(std::uint8_t* rdram, std::int32_t ahead);

// The body of the game's add-a-section-node routine: a section whose centre is more than 32000
// from the eye of the drawn view on an axis gets no node; otherwise it takes the node after the
// cursor node, is linked in after it and becomes the cursor. Sections dropped, for being far or
// for finding no free node, are counted.
void cull_far_sections(std::uint8_t* rdram, std::uint32_t section);
std::uint32_t dropped_section_count();

// The track geometry stays where the game loaded it.
void copy_track_geometry(std::uint8_t* rdram, RegisterContext* ctx);

// The view set-up and the car parts are drawn as the game draws them.
void log_viewport(std::uint8_t* rdram);
void match_tire_part(std::uint8_t* rdram, std::uint32_t node);
void log_car_part(std::uint8_t* rdram);

// While both bits 0x0C of the game's pause-state byte are set, keeps in the drawn buffer's 2D text
// list only the texts near the top or the left edge of the screen (y < 64 or x <= 40) and those of
// font 9, in their order.
void filter_2d_draw_list(std::uint8_t* rdram);

}  // namespace vantor
