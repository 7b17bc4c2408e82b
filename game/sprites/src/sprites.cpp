// Sprite batches, the sprite setters and the background texture layout, in address order.

#include "game/sprites.h"

#include <bit>

#include "game/call.h"
#include "game/display_list.h"
#include "vantor/console_math.h"
#include "vantor/translated_code.h"

using game::argument;

namespace {

constexpr std::uint32_t end_of_list = 0xB8000000;

}  // namespace

// Closes a sprite batch: texturing off, shade combine, and the modes the last sprite left set.
GAME_FUNCTION(end_sprite_drawing) {
    const game::DisplayListWriter list{rdram, argument(rdram, ctx, 0)};
    const std::uint16_t mode = game::sprite_mode_state_u16_800A93A4.get(rdram);
    list.write(0xBB000000, 0x80008000);
    list.write(0xFCFFFFFF, 0xFFFE793C);
    if (mode & game::sprite_attribute::translucent) {
        list.write(0xB900031D, 0x0F0A4000);
    }
    if (mode & game::sprite_attribute::cut_out) {
        list.write(0xB9000002, 0);
    }
    list.write(end_of_list, 0);
}

// Opens a sprite batch: no mode set yet, the full-screen scissor box, and the batch's render state.
GAME_FUNCTION(begin_sprite_drawing) {
    const game::DisplayListWriter list{rdram, argument(rdram, ctx, 0)};
    game::sprite_mode_state_u16_800A93A4.set(rdram, 0);
    game::sprite_scissor_xmin_s32_801A1168.set(rdram, 0);
    game::sprite_scissor_ymin_s32_801A116C.set(rdram, 0);
    game::sprite_scissor_xmax_s32_801A1160.set(rdram, 320);
    game::sprite_scissor_ymax_s32_801A1164.set(rdram, 240);
    static constexpr std::uint32_t prologue[][2] = {
        {0xE7000000, 0},           // pipe sync
        {0xBA001402, 0},           // one cycle
        {0xBB000001, 0x80008000},  // texturing on, tile 0
        {0xB9000002, 0},           // alpha compare off
        {0xBA001301, 0},           // texture perspective off
        {0xBA000C02, 0x00002000},  // bilinear filter
        {0xBA000903, 0x00000C00},  // texture convert: filter
        {0xBA001102, 0},           // texture detail: clamp
        {0xBA001001, 0},           // texture level of detail: tile
        {0xBA000E02, 0},           // no palette lookup
        {0xB900031D, 0x0F0A7008},  // render mode
    };
    for (const auto& command : prologue) {
        list.write(command[0], command[1]);
    }
}

// Sets the box sprites are clipped to: a0 xmin, a1 xmax, a2 ymin, a3 ymax.
GAME_FUNCTION(set_sprite_scissor) {
    game::sprite_scissor_xmin_s32_801A1168.set(rdram, static_cast<std::int32_t>(argument(rdram, ctx, 0)));
    game::sprite_scissor_xmax_s32_801A1160.set(rdram, static_cast<std::int32_t>(argument(rdram, ctx, 1)));
    game::sprite_scissor_ymin_s32_801A116C.set(rdram, static_cast<std::int32_t>(argument(rdram, ctx, 2)));
    game::sprite_scissor_ymax_s32_801A1164.set(rdram, static_cast<std::int32_t>(argument(rdram, ctx, 3)));
}

// Moves a sprite's top-left corner.
GAME_FUNCTION(move_sprite) {
    game::Sprite{rdram, argument(rdram, ctx, 0)}.set_position(argument(rdram, ctx, 1), argument(rdram, ctx, 2));
}

// Sets a sprite's primitive depth (no caller in the game).
GAME_FUNCTION(set_sprite_depth) { game::Sprite{rdram, argument(rdram, ctx, 0)}.set_depth(argument(rdram, ctx, 1)); }

// Clears attribute bits of a sprite.
GAME_FUNCTION(clear_sprite_attributes) {
    const game::Sprite sprite{rdram, argument(rdram, ctx, 0)};
    sprite.set_attributes(static_cast<std::uint16_t>(sprite.attributes() & ~argument(rdram, ctx, 1)));
}

// Sets a sprite's colour: a1 red, a2 green, a3 blue, sp + 0x10 alpha (the low byte of each).
GAME_FUNCTION(set_sprite_color) {
    game::Sprite{rdram, argument(rdram, ctx, 0)}.set_color(argument(rdram, ctx, 1), argument(rdram, ctx, 2),
                                                           argument(rdram, ctx, 3), argument(rdram, ctx, 4));
}

// Sets a sprite's scale; a scale of exactly 1.0 both ways draws it unscaled.
GAME_FUNCTION(scale_sprite) {
    const game::Sprite sprite{rdram, argument(rdram, ctx, 0)};
    const float x = std::bit_cast<float>(argument(rdram, ctx, 1));
    const float y = std::bit_cast<float>(argument(rdram, ctx, 2));
    sprite.set_scale(x, y);
    const std::uint16_t attributes = sprite.attributes();
    if (vantor::fp_equal(x, 1.0f) && vantor::fp_equal(y, 1.0f)) {
        sprite.set_attributes(static_cast<std::uint16_t>(attributes & ~game::sprite_attribute::scaled));
    } else {
        sprite.set_attributes(static_cast<std::uint16_t>(attributes | game::sprite_attribute::scaled));
    }
}

// Fills in how a background image is laid out in texture memory and loaded, block by block or
// line by line.
GAME_FUNCTION(prepare_sprite_bitmaps) {
    const game::BackgroundImage image{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t budget = image.format() == game::sprite_format::color_indexed ? 256 : 512;
    const std::uint32_t shift = static_cast<std::uint16_t>(6 - image.texel_size()) & 31u;
    game::BackgroundImage::Layout layout{};
    if (image.load_method() == game::BackgroundImage::block_loading) {
        const auto width = static_cast<std::uint16_t>(image.image_width() >> shift);
        // The game's compiler guards each division with a break.
        if (width == 0) {
            vantor::do_break(0x8004FC30);
        }
        layout.width = width;
        layout.height = static_cast<std::uint16_t>((budget / width) * 4);
        layout.line = static_cast<std::uint16_t>(2 * width);
        layout.size = static_cast<std::uint16_t>(layout.height * layout.line);
        layout.first_parameter = static_cast<std::uint16_t>(layout.size / 2 - 1);
        layout.second_parameter = static_cast<std::uint16_t>(vantor::div_s32(2047, width) + 1);
    } else {
        const auto width = static_cast<std::uint16_t>((image.frame_width() >> shift) + 1);
        if (width == 0) {
            vantor::do_break(0x8004FCF8);
        }
        layout.width = width;
        layout.height = static_cast<std::uint16_t>((budget / width) * 4);
        layout.line = static_cast<std::uint16_t>(2 * (image.image_width() >> shift));
        layout.size = static_cast<std::uint16_t>(layout.height * layout.line);
        layout.first_parameter = static_cast<std::uint16_t>(width * 16 - 1);
        layout.second_parameter = static_cast<std::uint16_t>(layout.height - 1);
    }
    image.set_layout(layout);
}

// Sets attribute bits of a sprite.
GAME_FUNCTION(set_sprite_attributes) {
    const game::Sprite sprite{rdram, argument(rdram, ctx, 0)};
    sprite.set_attributes(static_cast<std::uint16_t>(sprite.attributes() | argument(rdram, ctx, 1)));
}
