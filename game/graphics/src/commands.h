#pragma once

// The display-list commands that the frame builder, the 2D pass and its layers share (the Fast3D
// and two-dimensional sprite microcodes number them alike), the ending every task's list has, and
// the margins of the game's 320 x 240 2D screen.

#include <cstdint>

#include "game/display_list.h"
#include "game/graphics.h"

namespace game::command {

inline constexpr std::uint32_t call_list = 0x06000000;
inline constexpr std::uint32_t end_list = 0xB8000000;
inline constexpr std::uint32_t segment_0 = 0xBC000006;  // w1: the segment's base
inline constexpr std::uint32_t pipe_sync = 0xE7000000;
inline constexpr std::uint32_t full_sync = 0xE9000000;
inline constexpr std::uint32_t set_cycle_type = 0xBA001402;  // w1: 0 one cycle, 0x00300000 fill
inline constexpr std::uint32_t set_texture_filter = 0xBA000C02;
inline constexpr std::uint32_t set_texture_lut = 0xBA000E02;
inline constexpr std::uint32_t set_render_mode = 0xB900031D;
inline constexpr std::uint32_t set_combine = 0xFC119623;  // with modulate_primitive: texel times primitive
inline constexpr std::uint32_t modulate_primitive = 0xFF2FFFFF;
inline constexpr std::uint32_t set_primitive_color = 0xFA000000;
inline constexpr std::uint32_t object_render_mode = 0xB1000000;
inline constexpr std::uint32_t object_load_texture = 0xC1000017;
inline constexpr std::uint32_t object_rectangle = 0x03000000;

inline constexpr std::uint32_t lut_rgba16 = 0x00008000;
inline constexpr std::uint32_t translucent_surface = 0x005041C8;  // anti-aliased
inline constexpr std::uint32_t opaque_surface = 0x0F0A4000;

// 2D drawing keeps to x 16..304, y 16..224.
inline constexpr std::uint32_t margin_left = 16;
inline constexpr std::uint32_t margin_right = 304;
inline constexpr std::uint32_t margin_top = 16;
inline constexpr std::uint32_t margin_bottom = 224;

// The 2D pass's list, which its texts and both layers append to.
inline DisplayListWriter pass_list(std::uint8_t* rdram) { return {rdram, text_list_pointer_u32_8015F22C.address}; }

// The end of a task's list: wait for the RDP to finish, then stop.
inline void write_task_end(const DisplayListWriter& list) {
    list.write(full_sync, 0);
    list.write(end_list, 0);
}

}  // namespace game::command
