#pragma once

// The game's sprite library: sprite records that cut an image into bitmaps, batches of sprites
// opened and closed with fixed display-list sequences, the setters the 2D code uses, the drawing
// of one sprite into its own display list, and the texture-memory layout of background images.

#include "game/function.h"
#include "game/globals.h"

namespace game {

// Attribute bits of a sprite (Sprite::attributes).
namespace sprite_attribute {
inline constexpr std::uint16_t translucent = 0x0001;
inline constexpr std::uint16_t cut_out = 0x0002;  // alpha threshold against the blend alpha
inline constexpr std::uint16_t hidden = 0x0004;
inline constexpr std::uint16_t depth = 0x0008;
inline constexpr std::uint16_t scaled = 0x0010;
inline constexpr std::uint16_t copy_mode = 0x0020;
inline constexpr std::uint16_t texel_shift = 0x0080;  // half-texel offset and averaging filter
inline constexpr std::uint16_t fractional = 0x0100;   // sub-pixel texture offsets
inline constexpr std::uint16_t prearranged = 0x0200;  // texels loaded with a zero line step
inline constexpr std::uint16_t external = 0x0400;     // drawn by other code: mode state unknown after it
}  // namespace sprite_attribute

// Image formats and texel sizes, the RDP's codes.
namespace sprite_format {
inline constexpr std::uint8_t rgba = 0;
inline constexpr std::uint8_t yuv = 1;
inline constexpr std::uint8_t color_indexed = 2;
}  // namespace sprite_format

// The batch state: the attributes of the sprite drawn last, the texels loaded last (reset for
// every sprite) and the scissor box in pixels.
inline constexpr GlobalU32 sprite_texture_cache_u32_800A93A0{0x800A93A0};
inline constexpr GlobalU16 sprite_mode_state_u16_800A93A4{0x800A93A4};
inline constexpr GlobalS32 sprite_scissor_xmax_s32_801A1160{0x801A1160};
inline constexpr GlobalS32 sprite_scissor_ymax_s32_801A1164{0x801A1164};
inline constexpr GlobalS32 sprite_scissor_xmin_s32_801A1168{0x801A1168};
inline constexpr GlobalS32 sprite_scissor_ymin_s32_801A116C{0x801A116C};
// Rounding addends of the game's data: the first row, the bitmaps until one is drawn, and after.
inline constexpr GlobalF32 sprite_first_row_addend_f32_800AD670{0x800AD670};
inline constexpr GlobalF32 sprite_bitmap_addend_f32_800AD674{0x800AD674};
inline constexpr GlobalF32 sprite_drawn_bitmap_addend_f32_800AD678{0x800AD678};

class Sprite : public RecordView {
public:
    using RecordView::RecordView;
    std::int16_t x() const { return get<std::int16_t>(0x00); }
    std::int16_t y() const { return get<std::int16_t>(0x02); }
    std::int16_t width() const { return get<std::int16_t>(0x04); }   // texels; bitmap rows wrap past it
    std::int16_t height() const { return get<std::int16_t>(0x06); }  // texels; a row ending below is not drawn
    float scale_x() const { return get<float>(0x08); }
    float scale_y() const { return get<float>(0x0C); }
    std::int16_t explode_x() const { return get<std::int16_t>(0x10); }  // pixels between bitmaps of a row
    std::int16_t explode_y() const { return get<std::int16_t>(0x12); }  // pixels between rows
    std::uint16_t attributes() const { return get<std::uint16_t>(0x14); }
    std::int16_t depth() const { return get<std::int16_t>(0x16); }
    std::uint8_t red() const { return get<std::uint8_t>(0x18); }
    std::uint8_t green() const { return get<std::uint8_t>(0x19); }
    std::uint8_t blue() const { return get<std::uint8_t>(0x1A); }
    std::uint8_t alpha() const { return get<std::uint8_t>(0x1B); }
    std::int16_t first_palette_entry() const { return get<std::int16_t>(0x1C); }
    std::int16_t palette_entries() const { return get<std::int16_t>(0x1E); }
    std::uint32_t palette() const { return get<std::uint32_t>(0x20); }
    std::int16_t bitmap_count() const { return get<std::int16_t>(0x28); }
    std::int16_t bitmap_height() const { return get<std::int16_t>(0x2C); }       // row pitch before scaling
    std::int16_t real_bitmap_height() const { return get<std::int16_t>(0x2E); }  // rows loaded into texture memory
    std::uint8_t format() const { return get<std::uint8_t>(0x30); }
    std::uint8_t texel_size() const { return get<std::uint8_t>(0x31); }
    std::uint32_t bitmaps() const { return get<std::uint32_t>(0x34); }       // 0: a filled rectangle
    std::uint32_t display_list() const { return get<std::uint32_t>(0x38); }  // the sprite's own buffer
    std::uint32_t next_command() const { return get<std::uint32_t>(0x3C); }  // 0: the buffer's start
    std::int16_t fraction_s() const { return get<std::int16_t>(0x40); }      // 10.5
    std::int16_t fraction_t() const { return get<std::int16_t>(0x42); }

    void set_position(std::uint32_t x, std::uint32_t y) const {
        set<std::uint16_t>(0x00, static_cast<std::uint16_t>(x));
        set<std::uint16_t>(0x02, static_cast<std::uint16_t>(y));
    }
    void set_size(std::int16_t width, std::int16_t height) const {
        set<std::int16_t>(0x04, width);
        set<std::int16_t>(0x06, height);
    }
    void set_scale(float x, float y) const {
        set<float>(0x08, x);
        set<float>(0x0C, y);
    }
    void set_attributes(std::uint16_t bits) const { set<std::uint16_t>(0x14, bits); }
    void set_depth(std::uint32_t depth) const { set<std::uint16_t>(0x16, static_cast<std::uint16_t>(depth)); }
    void set_color(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha) const {
        set<std::uint8_t>(0x18, static_cast<std::uint8_t>(red));
        set<std::uint8_t>(0x19, static_cast<std::uint8_t>(green));
        set<std::uint8_t>(0x1A, static_cast<std::uint8_t>(blue));
        set<std::uint8_t>(0x1B, static_cast<std::uint8_t>(alpha));
    }
    void set_palette(std::uint32_t palette) const { set<std::uint32_t>(0x20, palette); }
    void set_bitmap_count(std::int16_t count) const { set<std::int16_t>(0x28, count); }
    void set_bitmap_heights(std::int16_t height, std::int16_t real_height) const {
        set<std::int16_t>(0x2C, height);
        set<std::int16_t>(0x2E, real_height);
    }
    void set_next_command(std::uint32_t address) const { set<std::uint32_t>(0x3C, address); }
};

// One bitmap of a sprite: 16 bytes in the array at Sprite::bitmaps.
class SpriteBitmap : public RecordView {
public:
    static constexpr std::uint32_t size = 16;
    using RecordView::RecordView;
    std::int16_t width() const { return get<std::int16_t>(0x00); }  // drawn texels; <= 0 ends the array
    std::int16_t line_width() const { return get<std::int16_t>(0x02); }
    std::int16_t first_column() const { return get<std::int16_t>(0x04); }
    std::int16_t first_row() const { return get<std::int16_t>(0x06); }
    std::uint32_t texels() const { return get<std::uint32_t>(0x08); }  // 0: laid out but not drawn
    std::int16_t height() const { return get<std::int16_t>(0x0C); }    // 0: the sprite's bitmap height
    std::int16_t chroma_plane() const { return get<std::int16_t>(0x0E); }
    void set_width(std::int16_t width) const { set<std::int16_t>(0x00, width); }
};

// The texture-memory layout of a 2D background image; the other fields belong to the 2D code.
class BackgroundImage : public RecordView {
public:
    static constexpr std::uint16_t block_loading = 0x0033;
    using RecordView::RecordView;
    std::uint16_t image_width() const { return get<std::uint16_t>(0x02); }
    std::uint16_t frame_width() const { return get<std::uint16_t>(0x06); }
    std::uint16_t load_method() const { return get<std::uint16_t>(0x14); }
    std::uint8_t format() const { return get<std::uint8_t>(0x16); }
    std::uint8_t texel_size() const { return get<std::uint8_t>(0x17); }

    struct Layout {
        std::uint16_t width, height, first_parameter, second_parameter, line, size;
    };
    Layout layout() const {
        return {get<std::uint16_t>(0x1C), get<std::uint16_t>(0x1E), get<std::uint16_t>(0x20),
                get<std::uint16_t>(0x22), get<std::uint16_t>(0x24), get<std::uint16_t>(0x26)};
    }
    void set_layout(const Layout& layout) const {
        set<std::uint16_t>(0x1C, layout.width);
        set<std::uint16_t>(0x1E, layout.height);
        set<std::uint16_t>(0x20, layout.first_parameter);
        set<std::uint16_t>(0x22, layout.second_parameter);
        set<std::uint16_t>(0x24, layout.line);
        set<std::uint16_t>(0x26, layout.size);
    }
};

}  // namespace game

GAME_FUNCTION(end_sprite_drawing);
GAME_FUNCTION(draw_sprite_bitmap);
GAME_FUNCTION(draw_sprite);
GAME_FUNCTION(begin_sprite_drawing);
GAME_FUNCTION(set_sprite_scissor);
GAME_FUNCTION(move_sprite);
GAME_FUNCTION(set_sprite_depth);
GAME_FUNCTION(clear_sprite_attributes);
GAME_FUNCTION(set_sprite_color);
GAME_FUNCTION(scale_sprite);
GAME_FUNCTION(prepare_sprite_bitmaps);
GAME_FUNCTION(set_sprite_attributes);
