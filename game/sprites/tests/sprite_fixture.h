/*
 * Builds sprite and bitmap records in emulated console memory and reads back the display lists
 * that game code writes there. A test fills the plain field structs, stores them with the
 * fixture's writers, calls a game function and compares the result as pairs of command words.
 * Sprite, bitmaps and command list have fixed addresses of their own, while scissor, mode state
 * and texture cache are read or set at the game's global addresses.
 */
#pragma once

// Sprite records and display lists on a poisoned console memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "game/sprites.h"
#include "testsupport/game_harness.h"

namespace sprite_test {

// The defaulted comparison lets EXPECT_EQ match whole command lists, both words of each command
// included.
struct Command {
    std::uint32_t w0, w1;
    bool operator==(const Command&) const = default;
};
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Command; a failed comparison then shows the words in hexadecimal.
inline void PrintTo(const Command& c, std::ostream* out) { *out << std::hex << std::uppercase << c.w0 << ' ' << c.w1; }
using Commands = std::vector<Command>;

// A sprite's fields as a test sets them (the record's layout is written here independently).
struct SpriteFields {
    std::int16_t x = 10, y = 20, width = 64, height = 32;
    float scale_x = 1.0f, scale_y = 1.0f;
    std::int16_t explode_x = 0, explode_y = 0;
    std::uint16_t attributes = 0;
    std::int16_t depth = 0;
    std::uint8_t red = 0x11, green = 0x22, blue = 0x33, alpha = 0xFF;
    std::int16_t first_palette_entry = 0, palette_entries = 0;
    std::uint32_t palette = 0;
    std::int16_t bitmap_count = 0, bitmap_height = 32, real_bitmap_height = 32;
    std::uint8_t format = 0, texel_size = 2;
    // Zero by default: a test that needs bitmaps or a command buffer has to put bitmap_array or
    // list_buffer here itself.
    std::uint32_t bitmaps = 0, display_list = 0, next_command = 0;
    std::int16_t fraction_s = 0, fraction_t = 0;
};

struct BitmapFields {
    std::int16_t width = 32, line_width = 64, first_column = 0, first_row = 0;
    std::uint32_t texels = 0;
    std::int16_t height = 0, chroma_plane = 0;
};

class SpriteTest : public testsupport::GameCodeTest {
protected:
    // The sprite record ends at offset 0x44, well before the bitmaps at 0x100; from there 0xFF00
    // bytes, or 4080 bitmap records, fit before the list buffer.
    static constexpr std::uint32_t sprite_address = 0x80300000;
    static constexpr std::uint32_t bitmap_array = 0x80300100;
    static constexpr std::uint32_t list_buffer = 0x80310000;

    // Offsets 0x24, 0x2A and 0x32 are not written, so they keep whatever memory held before.
    // Signed fields are cast to unsigned, which preserves their bit pattern: -16 is stored as
    // 0xFFF0.
    void write_sprite(const SpriteFields& s, std::uint32_t at = sprite_address) {
        rdram.write_u16(at + 0x00, static_cast<std::uint16_t>(s.x));
        rdram.write_u16(at + 0x02, static_cast<std::uint16_t>(s.y));
        rdram.write_u16(at + 0x04, static_cast<std::uint16_t>(s.width));
        rdram.write_u16(at + 0x06, static_cast<std::uint16_t>(s.height));
        rdram.write_f32(at + 0x08, s.scale_x);
        rdram.write_f32(at + 0x0C, s.scale_y);
        rdram.write_u16(at + 0x10, static_cast<std::uint16_t>(s.explode_x));
        rdram.write_u16(at + 0x12, static_cast<std::uint16_t>(s.explode_y));
        rdram.write_u16(at + 0x14, s.attributes);
        rdram.write_u16(at + 0x16, static_cast<std::uint16_t>(s.depth));
        rdram.write_u8(at + 0x18, s.red);
        rdram.write_u8(at + 0x19, s.green);
        rdram.write_u8(at + 0x1A, s.blue);
        rdram.write_u8(at + 0x1B, s.alpha);
        rdram.write_u16(at + 0x1C, static_cast<std::uint16_t>(s.first_palette_entry));
        rdram.write_u16(at + 0x1E, static_cast<std::uint16_t>(s.palette_entries));
        rdram.write_u32(at + 0x20, s.palette);
        rdram.write_u16(at + 0x28, static_cast<std::uint16_t>(s.bitmap_count));
        rdram.write_u16(at + 0x2C, static_cast<std::uint16_t>(s.bitmap_height));
        rdram.write_u16(at + 0x2E, static_cast<std::uint16_t>(s.real_bitmap_height));
        rdram.write_u8(at + 0x30, s.format);
        rdram.write_u8(at + 0x31, s.texel_size);
        rdram.write_u32(at + 0x34, s.bitmaps);
        rdram.write_u32(at + 0x38, s.display_list);
        rdram.write_u32(at + 0x3C, s.next_command);
        rdram.write_u16(at + 0x40, static_cast<std::uint16_t>(s.fraction_s));
        rdram.write_u16(at + 0x42, static_cast<std::uint16_t>(s.fraction_t));
    }

    // Stores the records back to back, 16 bytes each. The sprite's bitmap_count and bitmaps fields
    // are not touched and must be set to match.
    void write_bitmaps(const std::vector<BitmapFields>& bitmaps, std::uint32_t at = bitmap_array) {
        for (const BitmapFields& b : bitmaps) {
            rdram.write_u16(at + 0x0, static_cast<std::uint16_t>(b.width));
            rdram.write_u16(at + 0x2, static_cast<std::uint16_t>(b.line_width));
            rdram.write_u16(at + 0x4, static_cast<std::uint16_t>(b.first_column));
            rdram.write_u16(at + 0x6, static_cast<std::uint16_t>(b.first_row));
            rdram.write_u32(at + 0x8, b.texels);
            rdram.write_u16(at + 0xC, static_cast<std::uint16_t>(b.height));
            rdram.write_u16(at + 0xE, static_cast<std::uint16_t>(b.chroma_plane));
            at += 16;
        }
    }

    // Reads the half-open range from `from` up to `to`, 8 bytes per command, so the distance
    // should be a multiple of 8; an empty range gives an empty list.
    Commands read_commands(std::uint32_t from, std::uint32_t to) const {
        Commands out;
        for (std::uint32_t at = from; at < to; at += 8) {
            out.push_back({rdram.read_u32(at), rdram.read_u32(at + 4)});
        }
        return out;
    }

    // The scissor words: xmin, ymin, xmax, ymax.
    void set_scissor(std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax) {
        // In memory the two maximum words come first, at 0x801A1160, and the two minimum words
        // follow at 0x801A1168, unlike the parameter order.
        rdram.write_u32(0x801A1168, static_cast<std::uint32_t>(xmin));
        rdram.write_u32(0x801A116C, static_cast<std::uint32_t>(ymin));
        rdram.write_u32(0x801A1160, static_cast<std::uint32_t>(xmax));
        rdram.write_u32(0x801A1164, static_cast<std::uint32_t>(ymax));
    }
    std::uint16_t mode_state() const { return rdram.read_u16(0x800A93A4); }
    void set_mode_state(std::uint16_t bits) { rdram.write_u16(0x800A93A4, bits); }
    std::uint32_t texture_cache() const { return rdram.read_u32(0x800A93A0); }
    // Looks only at the record at sprite_address, not at one written elsewhere through `at`.
    std::uint32_t next_command() const { return rdram.read_u32(sprite_address + 0x3C); }
};

}  // namespace sprite_test
