// The two full-screen layers of the 2D pass: the screen fade, a tinted tiled texture, and the
// picture layer, a 35-tile picture read from the game image. Game code starts their fades; each
// 2D pass moves a layer's alpha one step and draws it while it is not idle. In address order.

#include "commands.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/graphics.h"

using game::argument;

namespace {

using game::GlobalS16;
using game::GlobalS32;

// Both layers: 1 while the alpha rises, -1 while it falls; the fade also has a fixed level.
constexpr std::int16_t alpha_rising = 1;
constexpr std::int16_t alpha_falling = -1;
constexpr std::int16_t fade_fixed_level = 2;
constexpr std::int32_t opaque = 255;
constexpr std::uint16_t no_picture = 255;

// The layers' tiles: 5 columns 64 pixels apart by 7 rows 32 pixels apart from the margins' corner,
// in 10.2 fixed point.
constexpr std::uint32_t tile_columns = 5;
constexpr std::uint32_t tile_rows = 7;
constexpr std::int16_t tile_x(std::uint32_t column) {
    return static_cast<std::int16_t>(4 * (game::command::margin_left + 64 * column));
}
constexpr std::int16_t tile_y(std::uint32_t row) {
    return static_cast<std::int16_t>(4 * (game::command::margin_top + 32 * row));
}

constexpr std::uint32_t set_scissor = 0xED000000;
constexpr std::uint32_t scissor_to_margins =
    set_scissor | (4 * game::command::margin_left) << 12 | 4 * game::command::margin_top;
constexpr std::uint32_t scissor_to_margins_w1 = (4 * game::command::margin_right) << 12 | 4 * game::command::margin_bottom;
constexpr std::uint32_t translucent_objects = 0x02;
constexpr std::uint32_t opaque_fade_objects = 0x40;
constexpr std::uint32_t opaque_picture_objects = 0x00;

// Starts the fade with the caller's colour (a2) and step (a3).
void start_fade(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::int32_t alpha, std::int16_t state) {
    using namespace game;
    fade_red_s32_8015FC14.set(rdram, static_cast<std::int32_t>(argument(rdram, ctx, 2)));
    fade_alpha_s32_8015FC20.set(rdram, alpha);
    fade_step_s32_8015FC10.set(rdram, static_cast<std::int32_t>(argument(rdram, ctx, 3)));
    fade_state_s16_8015FC0C.set(rdram, state);
}

// One step of a layer's alpha: falling to 0 ends the layer, rising to 255 holds it there.
void step_alpha(std::uint8_t* rdram, GlobalS16 state, GlobalS32 alpha, std::int32_t step, bool rising) {
    // The console's words wrap.
    const std::uint32_t moved = static_cast<std::uint32_t>(alpha.get(rdram)) +
                                (rising ? static_cast<std::uint32_t>(step) : 0u - static_cast<std::uint32_t>(step));
    auto value = static_cast<std::int32_t>(moved);
    if (!rising && value <= 0) {
        value = 0;
        state.set(rdram, game::layer_idle);
    } else if (rising && value >= opaque) {
        value = opaque;
        state.set(rdram, game::layer_held);
    }
    alpha.set(rdram, value);
}

// Clips to the margins, loads the layer's palette and sets up translucent drawing in the layer's
// colour, or opaque drawing once its alpha is full.
void write_layer_state(const game::DisplayListWriter& list, std::uint32_t palette_load, std::uint32_t rgb,
                       std::int32_t alpha, std::uint32_t opaque_objects) {
    using namespace game::command;
    list.write(scissor_to_margins, scissor_to_margins_w1);
    list.write(set_texture_lut, lut_rgba16);
    list.write(object_load_texture, palette_load);
    const bool translucent = alpha < opaque;
    list.write(set_render_mode, translucent ? translucent_surface : opaque_surface);
    list.write(set_combine, modulate_primitive);
    list.write(set_primitive_color, rgb << 8 | (translucent ? static_cast<std::uint32_t>(alpha) & 0xFFu : 0xFFu));
    list.write(set_texture_filter, 0);  // point sampling
    list.write(set_cycle_type, 0);
    list.write(object_render_mode, translucent ? translucent_objects : opaque_objects);
}

std::uint32_t tile(std::uint32_t first, std::uint32_t index) { return first + game::ObjectSprite::size * index; }

}  // namespace

// Sets both layers idle and builds their tiles: the fade's 64 x 32 tiles of one 4-bit texture,
// and the picture's tiles from its tile table.
GAME_FUNCTION(init_2d_layers) {
    using namespace game;
    (void)ctx;
    fade_state_s16_8015FC0C.set(rdram, layer_idle);
    for (std::uint32_t column = 0; column < tile_columns; ++column) {
        for (std::uint32_t row = 0; row < tile_rows; ++row) {
            ObjectSprite{rdram, tile(fade_tiles_8015F230, column * tile_rows + row)}.set(
                {.x = tile_x(column), .y = tile_y(row), .image_width = 64 << 5, .image_height = 32 << 5,
                 .stride = 4, .texel_size = 0, .palette = 0});
        }
    }
    fade_red_s32_8015FC14.set(rdram, opaque);
    fade_green_s32_8015FC18.set(rdram, opaque);
    fade_blue_s32_8015FC1C.set(rdram, opaque);
    fade_alpha_s32_8015FC20.set(rdram, opaque);
    picture_state_s16_8015FC24.set(rdram, layer_idle);
    loaded_picture_u16_8015FC26.set(rdram, no_picture);

    const std::uint8_t texel_size = picture_texel_size_u8_800A803C.get(rdram);
    const auto palette = static_cast<std::uint8_t>(picture_palette_u16_800A803A.get(rdram));
    for (std::uint32_t row = 0; row < tile_rows; ++row) {
        for (std::uint32_t column = 0; column < tile_columns; ++column) {
            const std::uint32_t i = row * tile_columns + column;
            const std::uint32_t entry = picture_tile_table_800A7F10 + 8 * i;
            const std::uint16_t width = vantor::read_u16(rdram, entry);
            const std::uint16_t height = vantor::read_u16(rdram, entry + 2);
            const std::uint32_t image = vantor::read_u32(rdram, entry + 4);
            ObjectSprite{rdram, tile(picture_tiles_8015F8C0, i)}.set(
                {.x = tile_x(column), .y = tile_y(row), .image_width = static_cast<std::uint16_t>(width << 5),
                 .image_height = static_cast<std::uint16_t>(height << 5),
                 .stride = static_cast<std::uint16_t>(width / 16), .texel_size = texel_size, .palette = palette});
            ObjectTileLoad{rdram, tile(picture_tile_loads_8015F578, i)}.set(
                image, static_cast<std::uint16_t>((width / 16) * 4 - 1), static_cast<std::uint16_t>(height * 4 - 1));
        }
    }
}

// Uncovers the screen: from full cover, in a2's colour, by a3 a pass (also from no fade at all).
GAME_FUNCTION(start_fade_in) {
    const std::int16_t state = game::fade_state_s16_8015FC0C.get(rdram);
    if (state == game::layer_idle || state == game::layer_held) {
        start_fade(rdram, ctx, opaque, alpha_falling);
    }
}

// Covers the screen in a2's colour, by a3 a pass, when no fade runs.
GAME_FUNCTION(start_fade_out) {
    if (game::fade_state_s16_8015FC0C.get(rdram) == game::layer_idle) {
        start_fade(rdram, ctx, 0, alpha_rising);
    }
}

// Holds the fade at the level a3 in a2's colour, when no fade runs, until game code ends it.
GAME_FUNCTION(set_fade_level) {
    if (game::fade_state_s16_8015FC0C.get(rdram) == game::layer_idle) {
        start_fade(rdram, ctx, 0, fade_fixed_level);
    }
}

// Moves the fade one step and draws it over the whole screen.
GAME_FUNCTION(draw_fade) {
    using namespace game;
    (void)ctx;
    const std::int32_t step = fade_step_s32_8015FC10.get(rdram);
    switch (fade_state_s16_8015FC0C.get(rdram)) {
        case alpha_falling:
            step_alpha(rdram, fade_state_s16_8015FC0C, fade_alpha_s32_8015FC20, step, false);
            break;
        case alpha_rising:
            step_alpha(rdram, fade_state_s16_8015FC0C, fade_alpha_s32_8015FC20, step, true);
            break;
        case fade_fixed_level:
            fade_alpha_s32_8015FC20.set(rdram, step);
            break;
        default:
            break;
    }
    const auto byte = [&](GlobalS32 channel) { return static_cast<std::uint32_t>(channel.get(rdram)) & 0xFFu; };
    const std::uint32_t rgb = byte(fade_red_s32_8015FC14) << 16 | byte(fade_green_s32_8015FC18) << 8 |
                              byte(fade_blue_s32_8015FC1C);
    const DisplayListWriter list = command::pass_list(rdram);
    write_layer_state(list, fade_palette_load_8008E608, rgb, fade_alpha_s32_8015FC20.get(rdram), opaque_fade_objects);
    list.write(command::object_load_texture, fade_texture_load_8008E620);
    for (std::uint32_t i = 0; i < layer_tile_count; ++i) {
        list.write(command::object_rectangle, tile(fade_tiles_8015F230, i));
    }
}

// Fades the picture out by a0 a pass, from fully shown (also when none was being shown).
GAME_FUNCTION(fade_out_picture) {
    using namespace game;
    const std::int16_t state = picture_state_s16_8015FC24.get(rdram);
    if (state == layer_idle || state == layer_held) {
        picture_alpha_s32_8015FC2C.set(rdram, opaque);
        picture_step_s32_8015FC28.set(rdram, static_cast<std::int32_t>(argument(rdram, ctx, 0)));
        picture_state_s16_8015FC24.set(rdram, alpha_falling);
    }
}

// Fades picture a1 in by a0 a pass, reading it from the game image unless it is loaded already; a
// negative number shows what the picture buffer holds.
GAME_FUNCTION(show_picture) {
    using namespace game;
    if (picture_state_s16_8015FC24.get(rdram) != layer_idle) {
        return;
    }
    const auto step = static_cast<std::int32_t>(argument(rdram, ctx, 0));
    const auto number = static_cast<std::int32_t>(argument(rdram, ctx, 1));
    if (number >= 0 && static_cast<std::uint32_t>(number) != loaded_picture_u16_8015FC26.get(rdram)) {
        call(rdram, ctx, address::read_rom_data, pictures_rom_337F40 + picture_size * static_cast<std::uint32_t>(number),
             picture_buffer_u32_800A7F14.get(rdram), picture_size);
        loaded_picture_u16_8015FC26.set(rdram, static_cast<std::uint16_t>(number));
    }
    picture_alpha_s32_8015FC2C.set(rdram, 0);
    picture_step_s32_8015FC28.set(rdram, step);
    picture_state_s16_8015FC24.set(rdram, alpha_rising);
}

// Moves the picture layer one step and draws its tiles.
GAME_FUNCTION(draw_picture) {
    using namespace game;
    (void)ctx;
    step_alpha(rdram, picture_state_s16_8015FC24, picture_alpha_s32_8015FC2C, picture_step_s32_8015FC28.get(rdram),
               picture_state_s16_8015FC24.get(rdram) != alpha_falling);
    const DisplayListWriter list = command::pass_list(rdram);
    write_layer_state(list, picture_palette_load_8008E638, 0xFFFFFF, picture_alpha_s32_8015FC2C.get(rdram),
                      opaque_picture_objects);
    for (std::uint32_t i = 0; i < layer_tile_count; ++i) {
        list.write(command::object_load_texture, tile(picture_tile_loads_8015F578, i));
        list.write(command::object_rectangle, tile(picture_tiles_8015F8C0, i));
    }
}
