// The 2D text list: texts queued into the game buffer's list during a frame and drawn by the 2D
// pass of the next one, one sprite of glyphs per text, with the screen fade and the picture layer
// on top. In address order.

#include <bit>
#include <optional>

#include "commands.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/graphics.h"
#include "game/host_calls.h"
#include "game/scheduler.h"
#include "game/sprites.h"

using game::argument;

namespace {

constexpr std::uint16_t full_shade = 255;
constexpr std::uint8_t line_feed = 10;
constexpr std::uint32_t clear_2d_geometry_modes = 0xB6000000;
constexpr std::uint32_t depth_shade_cull_fog_lighting = 0x00033205;

game::Element2d element(std::uint8_t* rdram, std::uint32_t buffer, std::uint32_t index) {
    return {rdram, game::text_elements_8013F628 + game::text_elements_stride * buffer + game::Element2d::size * index};
}

// Queues a text of the caller (a1 x, a2 y, a3 font, first stack word palette) into the game
// buffer's list: by its address, or as a copy printed into the buffer's pool with `copy_format`.
void queue(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint16_t shade,
           std::optional<std::uint32_t> copy_format = std::nullopt) {
    using namespace game;
    const std::uint32_t text = argument(rdram, ctx, 0);
    const std::uint32_t copy = text_pool_pointer_u32_8015F228.get(rdram);
    const std::uint32_t buffer = frame_buffer_index_u8_8011A594.get(rdram);
    element(rdram, buffer, text_count_u16_8013F624[buffer].get(rdram))
        .set(copy_format ? copy : text, argument(rdram, ctx, 1), argument(rdram, ctx, 2),
             static_cast<std::uint16_t>(argument(rdram, ctx, 3)), static_cast<std::uint16_t>(argument(rdram, ctx, 4)),
             shade);
    if (copy_format) {
        call(rdram, ctx, address::game_sprintf, copy, *copy_format, text);
        // Measured on the caller's text, not on the copy.
        text_pool_pointer_u32_8015F228.set(rdram, copy + call(rdram, ctx, address::game_strlen, text) + 1);
    }
    const auto count = text_count_u16_8013F624[frame_buffer_index_u8_8011A594.get(rdram)];
    count.set(rdram, static_cast<std::uint16_t>(count.get(rdram) + 1));
}

// Each text of the drawn buffer as one sprite of its glyphs, called from the 2D list in queue order.
void draw_texts(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t drawn, std::uint32_t count) {
    using namespace game;
    const DisplayListWriter list = command::pass_list(rdram);
    const Sprite sprite{rdram, text_sprites_8008E180 + text_sprite_stride * drawn};
    text_sprite_u32_8013F620.set(rdram, sprite.address());
    sprite.set_next_command(sprite.display_list());
    call(rdram, ctx, address::begin_sprite_drawing, text_list_pointer_u32_8015F22C.address);
    call(rdram, ctx, address::clear_sprite_attributes, sprite.address(), sprite_attribute::translucent);
    call(rdram, ctx, address::set_sprite_scissor, command::margin_left, command::margin_right,
         command::margin_top, command::margin_bottom);
    const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
    for (std::uint32_t i = 0; i < count; ++i) {
        const Element2d text = element(rdram, drawn, i);
        call(rdram, ctx, address::build_text_sprite, text.text(), text.font(), text.palette());
        call(rdram, ctx, address::move_sprite, sprite.address(), text.x(), text.y());
        const std::uint32_t grey = text.shade() & 0xFFu;
        call(rdram, ctx, address::set_sprite_color, sprite.address(), grey, grey, grey, 255u);
        call(rdram, ctx, address::scale_sprite, sprite.address(), one, one);
        // A hidden sprite has no list: calling its 0 would jump outside RDRAM.
        if (const std::uint32_t glyphs = call(rdram, ctx, address::draw_sprite, sprite.address()); glyphs != 0) {
            list.write(command::call_list, glyphs + 0x80000000u);
        }
    }
    call(rdram, ctx, address::end_sprite_drawing, text_list_pointer_u32_8015F22C.address);
    // The batch's end of list gives way to what follows.
    list.step_back();
}

}  // namespace

// Begins the game buffer's text list: no texts, the pool empty.
GAME_FUNCTION(reset_2d_list) {
    using namespace game;
    (void)ctx;
    const std::uint32_t buffer = frame_buffer_index_u8_8011A594.get(rdram);
    text_count_u16_8013F624[buffer].set(rdram, 0);
    text_pool_pointer_u32_8015F228.set(rdram, text_pools_80141E28 + text_pool_size * buffer);
}

// Makes the current text sprite show a text's glyphs in a font and palette: one bitmap per
// character up to the first line feed.
GAME_FUNCTION(build_text_sprite) {
    using namespace game;
    const std::uint32_t text = argument(rdram, ctx, 0);
    const FontRecord font{rdram, font_table_8008DFF0 + FontRecord::size * (argument(rdram, ctx, 1) & 0xFFFFu)};
    const auto palette = static_cast<std::int16_t>(argument(rdram, ctx, 2));
    const Sprite sprite{rdram, text_sprite_u32_8013F620.get(rdram)};
    const auto glyph = [&](std::uint32_t index) { return font.glyphs() + SpriteBitmap::size * index; };
    const auto copy_bitmap = [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t word = 0; word < SpriteBitmap::size; word += 4) {
            vantor::write_u32(rdram, to + word, vantor::read_u32(rdram, from + word));
        }
    };

    std::uint32_t remaining = call(rdram, ctx, address::game_strlen, text);
    std::uint32_t slot = sprite.bitmaps();
    std::int16_t glyphs = 0;
    std::int16_t width = 0;
    // A text that ends at its last character has no terminator: the glyph count bounds it.
    bool terminated = remaining == 0;
    for (std::uint32_t at = text; remaining > 0; --remaining) {
        const std::uint8_t c = vantor::read_u8(rdram, at++);
        if (c == 0 || c == line_feed) {
            terminated = true;
            break;
        }
        const auto index = static_cast<std::uint16_t>(c - font.first_code());
        copy_bitmap(glyph(index), slot);
        width = static_cast<std::int16_t>(width + SpriteBitmap{rdram, slot}.width());
        slot += SpriteBitmap::size;
        ++glyphs;
    }
    if (terminated) {
        copy_bitmap(glyph(0), slot);
        SpriteBitmap{rdram, slot}.set_width(-1);
    }
    sprite.set_size(width, static_cast<std::int16_t>(font.height()));
    sprite.set_bitmap_heights(font.bitmap_height(), font.real_bitmap_height());
    sprite.set_palette(font.palettes() + 32u * static_cast<std::uint32_t>(palette));
    sprite.set_bitmap_count(glyphs);
}

// The 2D pass: builds the drawn buffer's texts, then the fade and the picture over them, and
// submits the frame's last task, after which the scheduler shows the frame (an empty task when
// there is nothing to draw).
GAME_FUNCTION(draw_2d_list) {
    using namespace game;
    const GraphicsTaskRecord task{rdram, argument(rdram, ctx, 0)};
    host_calls().filter_2d_draw_list(rdram);
    const std::uint8_t drawn = frame_handover_u8_8011A595.get(rdram);
    const std::uint16_t count = text_count_u16_8013F624[drawn].get(rdram);
    const std::uint32_t start = task.list_start();
    std::uint32_t size = 0;
    if (count != 0 || fade_state_s16_8015FC0C.get(rdram) != layer_idle ||
        picture_state_s16_8015FC24.get(rdram) != layer_idle) {
        text_list_pointer_u32_8015F22C.set(rdram, start);
        const DisplayListWriter list = command::pass_list(rdram);
        list.write(command::segment_0, 0);
        list.write(command::call_list, sprite_state_list_000679A0);
        list.write(command::call_list, render_state_list_00067910);
        list.write(clear_2d_geometry_modes, depth_shade_cull_fog_lighting);
        if (count != 0) {
            draw_texts(rdram, ctx, drawn, count);
        }
        if (fade_state_s16_8015FC0C.get(rdram) != layer_idle) {
            call(rdram, ctx, address::draw_fade);
        }
        if (picture_state_s16_8015FC24.get(rdram) != layer_idle) {
            call(rdram, ctx, address::draw_picture);
        }
        command::write_task_end(list);
        size = (list.next() - start) & ~7u;
    }
    call(rdram, ctx, address::submit_graphics_task, task.address(), start, size, sprite_microcode,
         graphics_swap_flags);
}

// Queues a copy of a text at (x, y) in a font and palette, drawn white.
GAME_FUNCTION(queue_text) { queue(rdram, ctx, full_shade, game::text_copy_format_800AA680); }

// Queues a copy of a text at (x, y) in a font and palette, drawn in a grey shade.
GAME_FUNCTION(queue_text_alpha) {
    queue(rdram, ctx, static_cast<std::uint16_t>(argument(rdram, ctx, 5)), game::shaded_text_copy_format_800AA684);
}

// Queues a text by its address (it must hold until the next frame is drawn), drawn white.
GAME_FUNCTION(queue_2d_element) { queue(rdram, ctx, full_shade); }

// Queues a text by its address, drawn in a grey shade.
GAME_FUNCTION(queue_2d_element_alpha) {
    queue(rdram, ctx, static_cast<std::uint16_t>(argument(rdram, ctx, 5)));
}
