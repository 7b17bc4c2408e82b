// The drawing of one sprite into its own display list, in address order. Coordinates: 10.2 for
// rectangles, 10.5 for texture coordinates, 5.10 for texture steps; every float-to-integer
// conversion truncates. Integer arithmetic wraps at 32 bits as the console's does.

#include <algorithm>
#include <cstdint>

#include "game/call.h"
#include "game/display_list.h"
#include "game/sprites.h"
#include "vantor/console_math.h"

using game::argument;

namespace {

namespace attribute = game::sprite_attribute;

// Converts a sprite record in console memory into graphics commands. draw_sprite reserves a stack
// frame holding the write pointer and the sprite's address, emits the mode, colour and palette
// commands, and then either fills a rectangle or has draw_bitmaps place the bitmaps. For a placed
// bitmap that has texels, draw_sprite_bitmap takes the edges and texture start from registers and
// the steps from the frame, clips, loads the texels if needed and writes the rectangle. The
// scissor box, the last sprite's mode bits and the address of the loaded texels live in console
// memory and outlast a call.
constexpr std::int32_t wrap(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }
// Widening to 64 bits first avoids signed overflow, which is undefined in C++; wrap then keeps the
// low 32 bits, so 0x7FFFFFFF + 1 gives the most negative value.
constexpr std::int32_t add(std::int32_t a, std::int32_t b) { return wrap(std::int64_t{a} + b); }
constexpr std::int32_t subtract(std::int32_t a, std::int32_t b) { return wrap(std::int64_t{a} - b); }
constexpr std::int32_t multiply(std::int32_t a, std::int32_t b) { return wrap(std::int64_t{a} * b); }
// Cuts a value to a command field without clamping it: a negative one leaves its two's complement
// low bits, so bits(-1, 0x3FF) is 0x3FF.
constexpr std::uint32_t bits(std::int32_t value, std::uint32_t mask) {
    return static_cast<std::uint32_t>(value) & mask;
}

std::int32_t truncate(float value) { return vantor::trunc_to_s32(value); }
float to_float(std::int32_t value) { return static_cast<float>(value); }

// Copy mode draws 4 texels per step and makes the rectangles one pixel shorter (not for YUV).
bool in_copy_mode(const game::Sprite& sprite) {
    // YUV is excluded even with the bit set, so its rectangles keep their full size and step;
    // draw_sprite tests the raw bit itself when it sets up YUV.
    return (sprite.attributes() & attribute::copy_mode) && sprite.format() != game::sprite_format::yuv;
}

// The sprite's scissor box.
struct Scissor {
    // The minimums lie inside the box and the maximums just past it: 0 to 320 covers columns 0 to
    // 319.
    std::int32_t xmin, ymin, xmax, ymax;
};
Scissor scissor(const std::uint8_t* rdram) {
    // The values must follow the field order xmin, ymin, xmax, ymax; all four have one type, so a
    // swap would still compile.
    return {game::sprite_scissor_xmin_s32_801A1168.get(rdram), game::sprite_scissor_ymin_s32_801A116C.get(rdram),
            game::sprite_scissor_xmax_s32_801A1160.get(rdram), game::sprite_scissor_ymax_s32_801A1164.get(rdram)};
}

// The tile covering (0, 0) to (w - 1, h - 1).
void write_tile_size(const game::DisplayListWriter& list, std::int32_t w, std::int32_t h) {
    // Both fields hold the last texel in 10.2. For 64 x 32, 63 << 14 is 0xFC000 and 4 * 32 - 4 is
    // 0x7C, giving 0x000FC07C.
    list.write(0xF2000000, bits(w - 1, 0x3FF) << 14 | bits(subtract(multiply(4, h), 4), 0xFFC));
}

// `count` YUV texels from `source` through tile 7 into texture word `tmem`.
void write_yuv_block(const game::DisplayListWriter& list, std::uint32_t source, std::int32_t tmem, std::int32_t count,
                     std::uint32_t dxt) {
    list.write(0xFD880000, source);
    list.write(0xF5880000 | bits(tmem, 0x1FF), 0x07080200);
    list.write(0xE6000000, 0);
    // The field holds the index of the last texel, capped at 2047, so one block carries at most
    // 2048 texels.
    list.write(0xF3000000, 0x07000000 | bits(std::min(count - 1, 2047), 0xFFF) << 12 | dxt);
    list.write(0xE6000000, 0);
}

// A YUV bitmap with chroma planes: the intensity image at texture word 0x100, then the rows of
// its chroma plane loaded bottom up below it.
void write_yuv_load(const game::DisplayListWriter& list, std::int32_t w, std::int32_t h, std::uint32_t texels,
                    std::int32_t selector) {
    // One 64-bit word holds 8 of these one-byte texels; the floor of 1 keeps widths below 8 from
    // dividing by zero on the next line.
    const std::int32_t words = std::max(1, w >> 3);
    // The line step is 2048 / words rounded up: a width of 16 gives 2 words and 2049 / 2 = 1024.
    const std::uint32_t dxt = bits((2047 + words) / words, 0xFFF);
    write_yuv_block(list, texels, 0x100, multiply(w, h), dxt);
    // The selector counts in halves of the image area: 16 x 4 with selector 1 puts the base 32
    // bytes after the texels.
    const std::uint32_t base = texels + static_cast<std::uint32_t>(multiply(multiply(w, h) / 2, selector));
    const std::int32_t half = h / 2;
    for (std::int32_t k = 0; k <= half; ++k) {
        std::int32_t tmem = multiply(h - 2 - 2 * k, w >> 3);
        std::uint32_t source = base + static_cast<std::uint32_t>(multiply(half - k - 2, w));
        std::int32_t count = multiply(3, w);
        // Reached only in the last pass, which would start below word 0. The part below is skipped
        // at 8 bytes per word: for 16 x 4, tmem is -4, so 32 bytes are dropped and 48 - 32 = 16
        // remain.
        if (tmem < 0) {
            source += static_cast<std::uint32_t>(multiply(8, -tmem));
            count = subtract(multiply(3, w), multiply(8, -tmem));
            tmem = 0;
        }
        // The first pass starts at line h - 2, so a third line would run past the last line of the
        // plane.
        if (k == 0) {
            count = multiply(2, w);
        }
        write_yuv_block(list, source, tmem, count, dxt);
    }
    // The render tile is 16-bit YUV, yet its line counts one byte per texel, because intensity and
    // chroma lie in separate halves of texture memory.
    list.write(0xF5300000 | bits((w + 7) >> 3, 0x1FF) << 9, 0x00080200);
    write_tile_size(list, w, h);
}

// Loads a bitmap's texels through tile 7 as one block and sets render tile 0 over them.
void write_texture_load(const game::DisplayListWriter& list, const game::Sprite& sprite,
                        const game::SpriteBitmap& bitmap) {
    // The format field is three bits wide; a larger value would spill into the command byte.
    const std::uint32_t format = sprite.format() & 7u;
    const std::uint32_t size = sprite.texel_size();
    // The load is sized by the stored line width and real height, while draw_bitmaps sizes the
    // rectangle from the bitmap's width and the row height, so the two may differ.
    const std::int32_t w = bitmap.line_width();
    const std::int32_t h = sprite.real_bitmap_height();
    const std::uint32_t texels = bitmap.texels();
    const bool prearranged = sprite.attributes() & attribute::prearranged;
    // Only 16-bit YUV with a chroma plane takes the two-part load; prearranged texels go through
    // the single block below.
    if (format == game::sprite_format::yuv && size == 2 && !prearranged && bitmap.chroma_plane() != 0) {
        write_yuv_load(list, w, h, texels, bitmap.chroma_plane());
        return;
    }

    // Per texel size: load size, texel count, words per line, render-tile line.
    struct Layout {
        std::uint32_t load_size;
        // The count is in load units, not texels; words_per_line sets the line step of the load
        // and tile_line the stride the render tile reads with.
        std::int32_t count, words_per_line, tile_line;
    };
    const std::int32_t area = multiply(w, h);
    Layout layout{};
    switch (size) {
        // 4-bit texels are loaded as 16-bit units of four: 64 x 32 gives 512 units, 4 words per
        // line and a tile line of 4.
        case 0:
            layout = {2, (area + 3) >> 2, w >> 4, ((w >> 1) + 7) >> 3};
            break;
        // Two 8-bit texels share a unit, and the added 1 rounds an odd area up: 64 x 32 gives 1024
        // units and 8 words per line.
        case 1:
            layout = {2, (area + 1) >> 1, w >> 3, (w + 7) >> 3};
            break;
        case 2:
            layout = {2, area, w >> 2, (2 * w + 7) >> 3};
            break;
        // The tile line counts 2 bytes per texel, not 4, because the hardware splits 32-bit texels
        // across the two halves of texture memory.
        case 3:
            layout = {3, area, w >> 1, (2 * w + 7) >> 3};
            break;
        // An unknown size writes no load, but the caller still records the texels as loaded and
        // draws the rectangle.
        default:
            return;
    }
    if (format == game::sprite_format::yuv) {
        layout.tile_line = (w + 7) >> 3;
    }
    // Narrow bitmaps shift to 0 words, such as 8 texels of 4 bits; the floor of 1 keeps the
    // division below defined.
    const std::int32_t words = std::max(1, layout.words_per_line);
    // A step of 0 means the load never moves to a new line, so the word swap that odd lines need
    // must already be in the texels.
    const std::uint32_t dxt = prearranged ? 0 : bits((2047 + words) / words, 0xFFF);
    const std::uint32_t load_format = format << 21 | layout.load_size << 19;
    list.write(0xFD000000 | load_format, texels);
    // Tile 7 uses the load size, and the render tile below uses the real texel size over the same
    // memory.
    list.write(0xF5000000 | load_format, 0x07080200);
    list.write(0xE6000000, 0);
    list.write(0xF3000000, 0x07000000 | bits(std::min(layout.count, 2048) - 1, 0xFFF) << 12 | dxt);
    list.write(0xE7000000, 0);
    list.write(0xF5000000 | format << 21 | size << 19 | bits(layout.tile_line, 0x1FF) << 9, 0x00080200);
    write_tile_size(list, w, h);
}

// Where draw_sprite keeps, in its frame, what draw_sprite_bitmap reads at its sp.
constexpr std::uint32_t frame_list_pointer_address = 0x00;
constexpr std::uint32_t frame_sprite = 0x04;
constexpr std::uint32_t frame_s_step = 0x24;
constexpr std::uint32_t frame_t_step = 0x28;
// This slot is the write pointer itself, and slot 0x00 holds its address, so both drawing
// functions append through one pointer.
constexpr std::uint32_t frame_list_pointer = 0x30;
constexpr std::uint32_t frame_size = 0x38;

// The bitmap loop's working values for one sprite.
struct BitmapPlacement {
    // Edges are whole screen pixels with the explosion spacing included. Right and bottom lie just
    // past the bitmap, except in copy mode, where they are the last pixel.
    std::int32_t left, top, right, bottom;
    // Starts count 32 per texel and steps 1024 per texel.
    std::int32_t s_start, t_start, s_step, t_step;
};

// r29 must still point at draw_sprite's frame here, since the two steps are stored there and
// draw_sprite_bitmap also finds the list pointer and sprite through it.
void call_draw_sprite_bitmap(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t bitmap,
                             const BitmapPlacement& at) {
    const auto sp = static_cast<std::uint32_t>(ctx->r29);
    vantor::write_u32(rdram, sp + frame_s_step, static_cast<std::uint32_t>(at.s_step));
    vantor::write_u32(rdram, sp + frame_t_step, static_cast<std::uint32_t>(at.t_step));
    ctx->r4 = at.left;
    ctx->r5 = at.top;
    ctx->r7 = at.right;
    ctx->r11 = at.bottom;
    ctx->r8 = at.s_start;
    ctx->r12 = at.t_start;
    ctx->r10 = static_cast<std::int32_t>(bitmap);
    draw_sprite_bitmap(rdram, ctx);
}

// Writes a command only where a bit differs between the two words, so `mode` must describe what
// the hardware currently has set.
void write_mode_changes(const game::DisplayListWriter& list, std::uint16_t attributes, std::uint16_t mode) {
    const auto turned_on = [&](std::uint16_t bit) { return (attributes & bit) && !(mode & bit); };
    const auto turned_off = [&](std::uint16_t bit) { return (mode & bit) && !(attributes & bit); };
    if (turned_on(attribute::translucent)) {
        list.write(0xB900031D, 0x00504240);
    } else if (turned_off(attribute::translucent)) {
        list.write(0xB900031D, 0x0F0A7008);
    }
    if (turned_on(attribute::cut_out)) {
        list.write(0xF9000000, 0xFFFFFF01);  // blend colour white, alpha 1
        list.write(0xB9000002, 0x00000001);  // alpha compare against it
    } else if (turned_off(attribute::cut_out)) {
        list.write(0xB9000002, 0);
    }
    if (turned_on(attribute::texel_shift)) {
        list.write(0xBA000C02, 0x00003000);  // averaging filter
    } else if (turned_off(attribute::texel_shift)) {
        list.write(0xBA000C02, 0x00002000);  // bilinear filter
    }
}

// The bitmaps laid left to right in rows of the sprite's width, scaled, spread apart by the
// explosion spacing and drawn with sub-pixel texture offsets.
void draw_bitmaps(std::uint8_t* rdram, vantor::RegisterContext* ctx, const game::Sprite& sprite, float sx, float sy) {
    const std::uint16_t attributes = sprite.attributes();
    // Copy mode counts the right and bottom pixel as drawn: a 32-pixel bitmap at x = 10 ends at 41
    // instead of 42.
    const std::int32_t adjust = in_copy_mode(sprite) ? 1 : 0;
    const float x = to_float(sprite.x());
    const float y = to_float(sprite.y());
    const std::int32_t pitch = sprite.bitmap_height();
    // The distance from the exact edge to the drawn pixel, times the 5.10 step, is rounded and
    // shifted to 10.5. Edge 47 for an exact 47.5 with step 819 gives -409, and (-409 + 16) >> 5 is
    // -13.
    const auto texture_start = [&](std::int32_t edge, float edge_f, std::int32_t step, std::int16_t fraction) {
        std::int32_t start = add(truncate((to_float(edge) - edge_f) * to_float(step)), 16) >> 5;
        // 16 is half a texel in 10.5.
        if (attributes & attribute::texel_shift) {
            start = add(start, 16);
        }
        if (attributes & attribute::fractional) {
            start = add(start, fraction);
        }
        return start;
    };

    BitmapPlacement at{};
    // Adding 0.5 before truncating rounds to the nearest step: a scale of 1.25 gives 819.2 and so
    // 819.
    at.t_step = truncate(1024.0f / sy + 0.5f);
    const float first_row = game::sprite_first_row_addend_f32_800AD670.get(rdram);
    at.top = truncate(first_row + y);
    at.t_start = texture_start(at.top, y, at.t_step, sprite.fraction_t());
    at.bottom = subtract(truncate((y + to_float(pitch) * sy) + first_row), adjust);
    // Rounds the edges until a bitmap has been drawn; from then on the loop uses the value read
    // after the call.
    float addend = game::sprite_bitmap_addend_f32_800AD674.get(rdram);

    // Row and column count unscaled sprite units, while the explosion offsets are whole screen
    // pixels added after scaling and rounding.
    std::int32_t row = 0, column = 0, explode_x = 0, explode_y = 0;
    std::uint32_t address = sprite.bitmaps();
    for (std::int32_t i = 0; i < sprite.bitmap_count(); ++i, address += game::SpriteBitmap::size) {
        const game::SpriteBitmap bitmap{rdram, address};
        const std::int32_t w = bitmap.width();
        // A width of zero or less ends the whole list, whatever the bitmap count says.
        if (w <= 0) {
            break;
        }
        std::int32_t end = column + w;
        // A bitmap that exactly fills the width stays in its row. The test also applies to the
        // first bitmap, so one wider than the sprite starts in the second row.
        if (end > sprite.width()) {
            row += pitch;
            explode_y = add(explode_y, sprite.explode_y());
            column = 0;
            explode_x = 0;
            end = w;
            const float top_f = to_float(row) * sy + y;
            const std::int32_t top = truncate(top_f + addend);
            at.top = add(top, explode_y);
            // Takes the edge without the explosion offset; with it, the spacing would count as a
            // shift of the texture.
            at.t_start = texture_start(top, top_f, at.t_step, sprite.fraction_t());
            at.bottom = subtract(add(truncate((to_float(row + pitch) * sy + y) + addend), explode_y), adjust);
            const std::int32_t height = bitmap.height() != 0 ? bitmap.height() : pitch;
            // Stops before a row that would not fit: with 32-unit rows, the second ends at 64 and
            // is dropped when the sprite is 40 high. The first row is not checked.
            if (row + height > sprite.height()) {
                break;
            }
        }
        at.s_step = truncate(1024.0f / sx + 0.5f);
        const float left_f = to_float(column) * sx + x;
        const std::int32_t left = truncate(left_f + addend);
        at.left = add(left, explode_x);
        at.s_start = texture_start(left, left_f, at.s_step, sprite.fraction_s());
        // Uses the formula of the next bitmap's left edge, so with equal addends and no spacing
        // the two meet without a gap or overlap.
        at.right = subtract(add(truncate((to_float(end) * sx + x) + addend), explode_x), adjust);
        if (bitmap.height() != 0) {
            // Holds for the rest of the row.
            at.bottom = subtract(add(truncate((to_float(row + bitmap.height()) * sy + y) + addend), explode_y), adjust);
        }
        // A bitmap without texels draws nothing but still takes up its width in the row.
        if (bitmap.texels() != 0) {
            call_draw_sprite_bitmap(rdram, ctx, address, at);
            addend = game::sprite_drawn_bitmap_addend_f32_800AD678.get(rdram);
        }
        column = end;
        explode_x = add(explode_x, sprite.explode_x());
    }
}

// A sprite without bitmaps: a rectangle of its colour in fill mode, clipped to the scissor box.
void write_filled_rectangle(const std::uint8_t* rdram, const game::DisplayListWriter& list, const game::Sprite& sprite,
                            float sx, float sy) {
    const Scissor box = scissor(rdram);
    const std::int32_t x = sprite.x();
    const std::int32_t y = sprite.y();
    // These are the last pixels covered, hence the 1 taken off: x = -5 and width 20 give 14.
    std::int32_t x1 = truncate((to_float(sprite.width()) * sx + to_float(x)) - 1.0f);
    std::int32_t y1 = truncate((to_float(sprite.height()) * sy + to_float(y)) - 1.0f);
    // Leaves before the first command, so a sprite wholly outside the box adds nothing and changes
    // no cycle mode.
    if (!(x < box.xmax && y < box.ymax && x1 >= box.xmin && y1 >= box.ymin)) {
        return;
    }
    const std::int32_t x0 = std::max(x, box.xmin);
    const std::int32_t y0 = std::max(y, box.ymin);
    x1 = std::min(x1, subtract(box.xmax, 1));
    y1 = std::min(y1, subtract(box.ymax, 1));
    // Packs 5 bits each of red, green and blue and the top bit of alpha: FF, 80, 40, 80 gives F800
    // | 0400 | 0010 | 1 = FC11.
    const std::uint32_t color = (sprite.red() & 0xF8u) << 8 | ((sprite.green() << 3) & 0x7C0u) |
                                ((sprite.blue() >> 2) & 0x3Eu) | (sprite.alpha() >> 7);
    list.write(0xBB000000, 0x80008000);  // texturing off
    list.write(0xBA001402, 0x00300000);  // fill cycle
    // The fill register covers two 16-bit pixels, so the colour is repeated.
    list.write(0xF7000000, color << 16 | color);
    list.write(0xF6000000 | bits(x1, 0x3FF) << 14 | bits(y1, 0x3FF) << 2, bits(x0, 0x3FF) << 14 | bits(y0, 0x3FF) << 2);
    // Back to one cycle, or later sprites would be drawn in fill mode.
    list.write(0xBA001402, 0);
    list.write(0xBB000001, 0x80008000);  // texturing on
}

}  // namespace

// Draws one bitmap of the sprite being drawn: its texture load unless the same texels are loaded,
// and its texture rectangle clipped to the scissor box.
GAME_FUNCTION(draw_sprite_bitmap) {
    const auto sp = static_cast<std::uint32_t>(ctx->r29);
    const game::DisplayListWriter list{rdram, vantor::read_u32(rdram, sp + frame_list_pointer_address)};
    const game::Sprite sprite{rdram, vantor::read_u32(rdram, sp + frame_sprite)};
    const game::SpriteBitmap bitmap{rdram, static_cast<std::uint32_t>(ctx->r10)};
    const auto left = static_cast<std::int32_t>(ctx->r4);
    const auto top = static_cast<std::int32_t>(ctx->r5);
    const auto right = static_cast<std::int32_t>(ctx->r7);
    const auto bottom = static_cast<std::int32_t>(ctx->r11);
    const auto s_step = vantor::read_s32(rdram, sp + frame_s_step);
    const auto t_step = vantor::read_s32(rdram, sp + frame_t_step);
    const Scissor box = scissor(rdram);
    // Leaves before the texture cache is touched, so a bitmap outside the box costs no load.
    if (left >= box.xmax || top >= box.ymax || right < box.xmin || bottom < box.ymin) {
        return;
    }

    // Moves the start to the bitmap's own corner within shared texels: column 32 adds 1024, 32
    // units per texel.
    std::int32_t s = add(static_cast<std::int32_t>(ctx->r8), bitmap.first_column() * 32);
    if (left < box.xmin) {
        // Skips the texels of the columns clipped away, or the image would slide with the edge: 6
        // pixels at step 1024 add 6144 >> 5 = 192.
        s = add(s, multiply(subtract(box.xmin, left), s_step) >> 5);
    }
    std::int32_t t = add(static_cast<std::int32_t>(ctx->r12), bitmap.first_row() * 32);
    if (top < box.ymin) {
        t = add(t, multiply(subtract(box.ymin, top), t_step) >> 5);
    }
    const std::int32_t x_left = multiply(std::max(left, box.xmin), 4);
    const std::int32_t y_top = multiply(std::max(top, box.ymin), 4);
    const std::int32_t x_right = multiply(std::min(right, box.xmax), 4);
    const std::int32_t y_bottom = multiply(std::min(bottom, box.ymax), 4);

    // Only the texel address is compared. draw_sprite clears the word first, so a match can only
    // come from an earlier bitmap of the same sprite.
    if (game::sprite_texture_cache_u32_800A93A0.get(rdram) != bitmap.texels()) {
        write_texture_load(list, sprite, bitmap);
        game::sprite_texture_cache_u32_800A93A0.set(rdram, bitmap.texels());
    }
    const std::int32_t s_per_pixel = in_copy_mode(sprite) ? multiply(4, s_step) : s_step;
    // The rectangle takes three consecutive commands, with the texture start and the steps in the
    // two that follow, so nothing may be written between them.
    list.write(0xE4000000 | bits(x_right, 0xFFF) << 12 | bits(y_bottom, 0xFFF),
               bits(x_left, 0xFFF) << 12 | bits(y_top, 0xFFF));
    list.write(0xB4000000, bits(s, 0xFFFF) << 16 | bits(t, 0xFFFF));
    list.write(0xB3000000, bits(s_per_pixel, 0xFFFF) << 16 | bits(t_step, 0xFFFF));
    list.write(0xE7000000, 0);
}

// Turns a sprite into a display list in its own buffer and returns the list's start (0 for a
// hidden sprite); mode commands are written only for attributes that changed since the last sprite.
GAME_FUNCTION(draw_sprite) {
    const game::Sprite sprite{rdram, argument(rdram, ctx, 0)};
    const std::uint16_t attributes = sprite.attributes();
    // Checked before any state is touched, so the mode word, texture cache and write position stay
    // as the last visible sprite left them.
    if (attributes & attribute::hidden) {
        game::set_result(ctx, 0);
        return;
    }
    // Forces the first drawn bitmap to load: the cached address does not tell which format or size
    // its texels were loaded with.
    game::sprite_texture_cache_u32_800A93A0.set(rdram, 0);
    // A sprite drawn before continues after its previous list, which stays intact; otherwise the
    // list starts at the sprite's buffer.
    const std::uint32_t start = sprite.next_command() != 0 ? sprite.next_command() : sprite.display_list();

    game::StackFrame frame{ctx, frame_size};
    vantor::write_u32(rdram, frame.address(frame_list_pointer), start);
    vantor::write_u32(rdram, frame.address(frame_list_pointer_address), frame.address(frame_list_pointer));
    vantor::write_u32(rdram, frame.address(frame_sprite), sprite.address());
    const game::DisplayListWriter list{rdram, frame.address(frame_list_pointer)};

    std::uint16_t mode = game::sprite_mode_state_u16_800A93A4.get(rdram);
    // After a sprite drawn by other code every mode command is due; an external sprite sets none.
    if (mode & attribute::external) {
        // Inverting makes every tracked bit differ, so each gets its on or off command: attributes
        // 0x0001 give a mode of 0xFFFE.
        mode = static_cast<std::uint16_t>(~attributes);
    }
    if (attributes & attribute::external) {
        mode = attributes;
    }
    if (attributes != mode) {
        write_mode_changes(list, attributes, mode);
    }
    // Stored even for an external sprite, whose bit then tells the next draw that the hardware
    // modes are unknown.
    game::sprite_mode_state_u16_800A93A4.set(rdram, attributes);

    if (attributes & attribute::depth) {
        list.write(0xEE000000, static_cast<std::uint32_t>(sprite.depth()) << 16);
    }
    list.write(0xFA000000, std::uint32_t{sprite.red()} << 24 | std::uint32_t{sprite.green()} << 16 |
                               std::uint32_t{sprite.blue()} << 8 | sprite.alpha());
    if (sprite.alpha() == 255) {
        list.write(0xFC11FE23, 0xFFFFF3F9);  // texel x primitive colour, texel alpha
    } else {
        list.write(0xFC119623, 0xFF2FFFFF);  // alpha: texel x primitive alpha
    }

    const std::uint8_t format = sprite.format();
    if (format == game::sprite_format::color_indexed) {
        list.write(0xBA000E02, 0x00008000);  // palette lookup of 16-bit entries
        list.write(0xFD100000, sprite.palette());
        list.write(0xE8000000, 0);
        // Palettes occupy the upper half of texture memory, from word 256, so first entry 16 gives
        // 272 or 0x110.
        list.write(0xF5000000 | bits(sprite.first_palette_entry() + 256, 0x1FF), 0x07000000);
        list.write(0xE6000000, 0);
        list.write(0xF0000000, 0x07000000 | bits(sprite.palette_entries() - 1, 0x3FF) << 14);
        list.write(0xE7000000, 0);
        list.write(0xE6000000, 0);
    } else if (format == game::sprite_format::yuv) {
        // The raw bit selects between two-cycle filtering with conversion and conversion alone, as
        // in_copy_mode is false for YUV.
        if (!(attributes & attribute::copy_mode)) {
            list.write(0xBA001402, 0x00100000);  // two cycles
            list.write(0xBA000C02, 0x00002000);
            list.write(0xBA000903, 0x00000A00);  // texture convert: filter and convert
            list.write(0xEC15FD5D, 0x3B78E42A);  // conversion coefficients
            list.write(0xFC27FFFF, 0x7FFD7E38);
        } else {
            list.write(0xBA000903, 0);  // convert only
            list.write(0xBA000C02, 0);  // point sampling
            list.write(0xFC17FE2F, 0x77FCF87C);
            list.write(0xEC15FD5D, 0x3B78E42A);
        }
    }

    const bool scaled = attributes & attribute::scaled;
    // Without the scaled bit the stored scale is ignored, whatever it holds.
    const float sx = scaled ? sprite.scale_x() : 1.0f;
    const float sy = scaled ? sprite.scale_y() : 1.0f;
    if (sprite.bitmaps() != 0) {
        if (in_copy_mode(sprite)) {
            list.write(0xBA001402, 0x00200000);  // copy cycle
        }
        draw_bitmaps(rdram, ctx, sprite, sx, sy);
        if (in_copy_mode(sprite)) {
            list.write(0xBA001402, 0);
        } else if (format == game::sprite_format::yuv) {
            // Puts back the cycle, filter and convert settings that begin_sprite_drawing set,
            // which later sprites rely on.
            list.write(0xBA001402, 0);
            list.write(0xBA000C02, 0x00002000);
            list.write(0xBA000903, 0x00000C00);
        }
    } else {
        write_filled_rectangle(rdram, list, sprite, sx, sy);
    }
    // Switched off per sprite, because a following sprite of another format writes no lookup
    // command of its own.
    if (format == game::sprite_format::color_indexed) {
        list.write(0xBA000E02, 0);
    }
    list.write(0xB8000000, 0);
    // Taken after the end command, so the next draw starts a separate list instead of extending
    // this one.
    sprite.set_next_command(list.next());
    game::set_result(ctx, start);
}
