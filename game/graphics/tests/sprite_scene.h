#pragma once

// Moving sprites for the object draw list's tests and benchmark: a definition of equal tiles in
// rows, and sprite objects that show one, each with its texture record and matrix marked by its
// address so that a copy shows where it came from.

#include <cstdint>

#include "game/sprite_objects.h"
#include "testsupport/rdram.h"

namespace sprite_scene {

inline constexpr std::uint32_t objects = 0x80300000;  // 0x200 apart
inline constexpr std::uint32_t object_stride = 0x200;
inline constexpr std::uint32_t definition = 0x80340000;
inline constexpr std::uint32_t tiles = 0x80340100;
inline constexpr std::uint32_t pixels = 0x80350000;  // 0x1000 a tile

inline std::uint32_t object(std::uint32_t index) { return objects + object_stride * index; }

struct Shape {
    std::uint8_t per_row = 1, rows = 1;
    std::uint16_t tile_width = 32, tile_height = 16;
    std::int16_t origin_x = 0, origin_y = 0;
    std::uint16_t palette_base = 0;
    std::uint8_t texel_size = 0;  // 4-bit
};

// The definition at `definition`, tile i's texels at pixels + 0x1000 i.
inline void write_definition(testsupport::Rdram& rdram, const Shape& shape) {
    rdram.write_u8(definition + 0x00, shape.per_row);
    rdram.write_u8(definition + 0x01, shape.rows);
    rdram.write_u32(definition + 0x04, tiles);
    rdram.write_u16(definition + 0x0C, static_cast<std::uint16_t>(shape.origin_x));
    rdram.write_u16(definition + 0x0E, static_cast<std::uint16_t>(shape.origin_y));
    rdram.write_u16(definition + 0x12, shape.palette_base);
    rdram.write_u8(definition + 0x14, shape.texel_size);
    for (std::uint32_t i = 0; i < std::uint32_t{shape.per_row} * shape.rows; ++i) {
        const std::uint32_t tile = tiles + game::SpriteTile::size * i;
        rdram.write_u16(tile + 0x00, shape.tile_width);
        rdram.write_u16(tile + 0x02, shape.tile_height);
        rdram.write_u32(tile + 0x04, pixels + 0x1000 * i);
    }
}

struct Look {
    std::uint16_t layer = 0;
    std::uint8_t attributes = 0;
    std::uint8_t frame_flags = 0;
    float scale = 0.0f;
    std::uint8_t palette_offset = 0;
    std::uint8_t alpha = 0xFF;
    std::uint8_t grey = 0xFF;
    std::uint32_t scissor = 0;
};

// A sprite object at `at` showing the definition; its texture record's and matrix's words are
// at + 1, at + 2, ...
inline void write_object(testsupport::Rdram& rdram, std::uint32_t at, const Look& look) {
    rdram.write_f32(at + 0x58, look.scale);
    rdram.write_u8(at + 0x7E, look.frame_flags);
    rdram.write_u16(at + 0x80, look.layer);
    rdram.write_u8(at + 0x82, look.attributes);
    rdram.write_u8(at + 0x83, look.palette_offset);
    rdram.write_u8(at + 0x84, look.alpha);
    rdram.write_u8(at + 0x85, look.grey);
    rdram.write_u32(at + 0x88, look.scissor);
    rdram.write_u32(at + 0x8C, definition);
    for (std::uint32_t i = 0; i < 12; ++i) {
        rdram.write_u32(at + 0x90 + 4 * i, at + 1 + i);
    }
}

}  // namespace sprite_scene
