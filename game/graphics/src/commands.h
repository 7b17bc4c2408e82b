#pragma once

// The display-list commands that the frame builder, the 3D tasks, the sprite tasks, the 2D pass
// and its layers share (the Fast3D and two-dimensional sprite microcodes number them alike), the
// ending every task's list has, the margins of the game's 320 x 240 2D screen, and the copy of
// the records they hand to the microcode.

#include <cstdint>

#include "game/display_list.h"
#include "game/globals.h"
#include "game/graphics.h"
#include "vantor/console_math.h"

namespace game::command {

struct Command {
    std::uint32_t w0, w1;
};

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
// The sprite microcode's object matrix, texture-and-sprite loads (w1 a 48-byte uObjTxSprite:
// drawn as a plain sprite, or as a rectangle through the object matrix) and backgrounds.
inline constexpr std::uint32_t object_matrix = 0x05170000;
inline constexpr std::uint32_t object_load_sprite = 0xC200002F;
inline constexpr std::uint32_t object_load_rectangle = 0xC400002F;
inline constexpr std::uint32_t background_copy = 0x02000000;
inline constexpr std::uint32_t background_one_cycle = 0x01000000;

// Fast3D: matrices (w1 the matrix's physical address), the viewport, lights and move-words.
inline constexpr std::uint32_t load_projection = 0x01030040;
inline constexpr std::uint32_t multiply_projection = 0x01010040;
inline constexpr std::uint32_t load_modelview = 0x01020040;
inline constexpr std::uint32_t set_viewport = 0x03800010;
inline constexpr std::uint32_t set_scissor = 0xED000000;
inline constexpr std::uint32_t perspective_normalize = 0xBC00000E;
inline constexpr std::uint32_t num_lights = 0xBC000002;
inline constexpr std::uint32_t fog_factor = 0xBC000008;  // w1: multiplier << 16 | offset
inline constexpr std::uint32_t set_fog_color = 0xF8000000;
inline constexpr std::uint32_t set_geometry_mode = 0xB7000000;
inline constexpr std::uint32_t two_cycles = 0x00100000;      // with set_cycle_type
inline constexpr std::uint32_t fog_blend_edge = 0x08D13078;  // render mode: fog, then the textured edge
// Light n (from 1; the ambient follows the directional lights), w1 the light's address.
constexpr std::uint32_t set_light(std::uint32_t n) { return 0x03000010 | (0x86 + 2 * (n - 1)) << 16; }
// Binds an RSP segment (w1 its base's physical address).
constexpr std::uint32_t set_segment(std::uint32_t id) { return segment_0 | (id & 0x3FFF) << 10; }

inline constexpr std::uint32_t lut_rgba16 = 0x00008000;
inline constexpr std::uint32_t bilinear_filter = 0x00002000;  // with set_texture_filter (0: point)
inline constexpr std::uint32_t copy_cycle = 0x00200000;       // with set_cycle_type
inline constexpr std::uint32_t translucent_surface = 0x005041C8;  // anti-aliased
inline constexpr std::uint32_t opaque_surface = 0x0F0A4000;

// 2D drawing keeps to x 16..304, y 16..224.
inline constexpr std::uint32_t margin_left = 16;
inline constexpr std::uint32_t margin_right = 304;
inline constexpr std::uint32_t margin_top = 16;
inline constexpr std::uint32_t margin_bottom = 224;

// A scissor record of the game: five words, the mode (its low two bits count), then left, top,
// right and bottom in pixels.
class ScissorRecord : public RecordView {
public:
    using RecordView::RecordView;
    std::uint32_t mode() const { return get<std::uint32_t>(0x00) & 3; }
    std::int32_t left() const { return get<std::int32_t>(0x04); }
    std::int32_t top() const { return get<std::int32_t>(0x08); }
    std::int32_t right() const { return get<std::int32_t>(0x0C); }
    std::int32_t bottom() const { return get<std::int32_t>(0x10); }
};

// gDPSetScissor from a scissor record: each edge in 10.2 fixed point, rounded, in 12 bits.
inline void write_scissor(const DisplayListWriter& list, const ScissorRecord& scissor) {
    const auto edge = [](std::int32_t pixels) {
        return static_cast<std::uint32_t>(vantor::round_to_s32(static_cast<float>(pixels) * 4.0f)) & 0xFFF;
    };
    list.write(set_scissor | edge(scissor.left()) << 12 | edge(scissor.top()),
               scissor.mode() << 24 | edge(scissor.right()) << 12 | edge(scissor.bottom()));
}

// Copies a record of whole words.
inline void copy_words(std::uint8_t* rdram, std::uint32_t from, std::uint32_t to, std::uint32_t bytes) {
    for (std::uint32_t i = 0; i < bytes; i += 4) {
        vantor::write_u32(rdram, to + i, vantor::read_u32(rdram, from + i));
    }
}

// The list that the set-up, track and model tasks append to.
inline DisplayListWriter main_list(std::uint8_t* rdram) { return {rdram, display_list_pointer_u32_8010FFC8.address}; }

// The 2D pass's list, which its texts and both layers append to.
inline DisplayListWriter pass_list(std::uint8_t* rdram) { return {rdram, text_list_pointer_u32_8015F22C.address}; }

// The end of a task's list: wait for the RDP to finish, then stop.
inline void write_task_end(const DisplayListWriter& list) {
    list.write(full_sync, 0);
    list.write(end_list, 0);
}

}  // namespace game::command
