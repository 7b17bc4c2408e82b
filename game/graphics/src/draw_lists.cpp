// The object draw lists and the extra draw list: the entries objects queue into them, and the
// sprite-microcode tasks that each frame builds from them, in address order.

#include "commands.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/graphics.h"
#include "game/objects.h"
#include "game/sprite_objects.h"

using game::argument;

namespace {

using game::DisplayListWriter;
using game::DrawListEntry;
using game::ExtraDrawEntry;
using game::GraphicsTaskRecord;
using game::SpriteObject;

// gSPObjRenderMode of the sprite task: widened and bilinear, translucent objects also blended.
constexpr std::uint32_t opaque_objects = 0x48;
constexpr std::uint32_t translucent_objects = 0x0A;
// Both sprite tasks are submitted with data size 0 and bit 0 of their flags: run them anyway.
constexpr std::uint32_t run_when_empty = 1;
constexpr std::uint32_t command_size = 8;
// The commands of an object's state and matrix before its tiles, at most.
constexpr std::uint32_t object_state_commands = 8;

// Links `entry` into a list after every entry whose layer is at most its own, so that equal
// layers keep the order they came in.
template <typename Entry>
void insert_by_layer(std::uint8_t* rdram, std::uint32_t head, const Entry& entry) {
    std::uint32_t link = head;
    for (std::uint32_t next = vantor::read_u32(rdram, link); next != 0 && !(entry.layer() < Entry{rdram, next}.layer());
         next = vantor::read_u32(rdram, link)) {
        link = next;  // an entry begins with its next word
    }
    entry.set_next(vantor::read_u32(rdram, link));
    vantor::write_u32(rdram, link, entry.address());
}

// Ends a sprite task's list and hands the task to the scheduler.
void submit_sprite_task(std::uint8_t* rdram, vantor::RegisterContext* ctx, const GraphicsTaskRecord& task) {
    using namespace game;
    const DisplayListWriter list = command::main_list(rdram);
    command::write_task_end(list);
    const std::uint32_t start = task.list_start();
    task.set_list_size((list.next() - start) & ~7u);
    call(rdram, ctx, address::submit_graphics_task, task.address(), start, 0u, sprite_microcode, run_when_empty);
}

// The texture record the next tile takes: the ring's cursor, which then moves on.
game::SpriteTextureRecord take_texture_record(std::uint8_t* rdram) {
    using namespace game;
    const std::uint32_t record = sprite_record_cursor_u32_8011A590.get(rdram);
    const std::uint32_t next = record + SpriteTextureRecord::size;
    sprite_record_cursor_u32_8011A590.set(rdram, next > last_sprite_record_8011A560 ? sprite_records_80114590 : next);
    return {rdram, record};
}

// Appends one queued object: its scissor, palette, colour and blending, its matrix and a textured
// rectangle per tile, mirrored and scaled as it asks. False when the list's buffer (which ends at
// `limit`) had no room for all of it.
bool draw_object(std::uint8_t* rdram, const DisplayListWriter& list, const DrawListEntry& entry, std::uint32_t limit) {
    using namespace game;
    const SpriteObject object{rdram, entry.object()};
    const std::uint8_t attributes = object.attributes().get();
    // The mode bits toggle the frame's mirror bits.
    const std::uint8_t mode = (object.frame_flags().get() & (SpriteObject::mirror_x | SpriteObject::mirror_y)) ^ attributes;
    if (list.next() + command_size * object_state_commands > limit) {
        return false;
    }

    if (const std::uint32_t scissor = object.image().get(); scissor != 0) {
        command::write_scissor(list, {rdram, scissor});
    }
    const bool live = (attributes & SpriteObject::live_records) != 0;
    list.write(command::set_texture_lut, command::lut_rgba16);
    list.write(command::object_load_texture, live ? object.palette_load().address() : entry.texture_copy());
    const bool translucent = (mode & SpriteObject::translucent) != 0;
    const std::uint32_t grey = object.grey_level().get();
    const std::uint32_t rgb = (mode & SpriteObject::grey) != 0 ? grey << 24 | grey << 16 | grey << 8 : 0xFFFFFF00u;
    list.write(command::set_render_mode, translucent ? command::translucent_surface : command::opaque_surface);
    list.write(command::set_combine, command::modulate_primitive);
    list.write(command::set_primitive_color, rgb | (translucent ? object.alpha().get() : 0xFFu));
    list.write(command::object_render_mode, translucent ? translucent_objects : opaque_objects);

    const float scale = object.scale().get();
    const bool scaled = scale != 0.0f;
    const std::uint16_t scale_word =
        scaled ? static_cast<std::uint16_t>(vantor::round_to_s32(1.0 / scale * 1024.0)) : ObjectSprite::unscaled;
    // Screen sizes in 10.2; positions wrap as the console's words do.
    const auto on_screen = [&](std::uint16_t pixels) {
        return 4u * (scaled ? static_cast<std::uint32_t>(vantor::round_to_s32(pixels * static_cast<double>(scale)))
                            : pixels);
    };
    const SpriteDefinition definition{rdram, object.definition().get()};
    const bool mirrored_x = (mode & SpriteObject::mirror_x) != 0;
    const bool mirrored_y = (mode & SpriteObject::mirror_y) != 0;
    const std::uint32_t origin_x = 4u * static_cast<std::uint32_t>(definition.origin_x());
    const std::uint32_t origin_y = 4u * static_cast<std::uint32_t>(definition.origin_y());
    const std::uint32_t row_x = mirrored_x ? origin_x : 0u - origin_x;
    std::uint32_t y = mirrored_y ? origin_y : 0u - origin_y;
    const std::uint8_t flags = static_cast<std::uint8_t>((mirrored_x ? ObjectSprite::flip_horizontally : 0) |
                                                         (mirrored_y ? ObjectSprite::flip_vertically : 0));
    list.write(command::object_matrix, live ? object.matrix().address() : entry.matrix_copy());

    const std::uint8_t texel_size = definition.texel_size();
    // A line of texels in 8-byte units; the shift takes its low five bits, as the console's does.
    const std::uint32_t units_shift = (4u - texel_size) & 31u;
    const auto palette = static_cast<std::uint8_t>(object.palette_offset().get() + definition.palette_base());
    const std::uint32_t load_command = (mode & SpriteObject::plain_sprites) != 0 ? command::object_load_sprite
                                                                                  : command::object_load_rectangle;
    std::uint32_t tile_at = definition.tiles();
    for (std::uint32_t row = 0; row < definition.rows(); ++row) {
        const std::uint32_t row_height = on_screen(SpriteTile{rdram, tile_at}.height());
        if (mirrored_y) {
            y -= row_height;
        }
        std::uint32_t x = row_x;
        for (std::uint32_t column = 0; column < definition.tiles_per_row(); ++column, tile_at += SpriteTile::size) {
            if (list.next() + command_size > limit) {
                return false;
            }
            const SpriteTile tile{rdram, tile_at};
            const std::uint32_t width = on_screen(tile.width());
            if (mirrored_x) {
                x -= width;
            }
            const SpriteTextureRecord record = take_texture_record(rdram);
            const auto units = static_cast<std::uint16_t>(tile.width() >> units_shift);
            record.load().set(tile.image(), static_cast<std::uint16_t>((units << 2) - 1),
                              static_cast<std::uint16_t>(4 * tile.height() - 1));
            record.sprite().set({.x = static_cast<std::int16_t>(x),
                                 .y = static_cast<std::int16_t>(y),
                                 .image_width = static_cast<std::uint16_t>(32 * tile.width()),
                                 .image_height = static_cast<std::uint16_t>(32 * tile.height()),
                                 .stride = units,
                                 .texel_size = texel_size,
                                 .palette = palette,
                                 .scale = scale_word,
                                 .flags = flags});
            list.write(load_command, record.address());
            if (!mirrored_x) {
                x += width;
            }
        }
        if (!mirrored_y) {
            y += row_height;
        }
    }
    object.attributes().set(object.attributes().get() | SpriteObject::drawn);
    return true;
}

// Appends one entry of the extra draw list: its object's background, when the object shows it.
void draw_background(std::uint8_t* rdram, const DisplayListWriter& list, const ExtraDrawEntry& entry) {
    using namespace game;
    const std::uint8_t mode = vantor::read_u8(rdram, entry.mode());
    const BackgroundRecord background{rdram, entry.background()};
    if ((mode & SpriteObject::visible) == 0 || background.frame_width().get() == 0 ||
        background.frame_height().get() == 0) {
        return;
    }
    // Mended: a record that the object pool gave to another object since is not drawn as the
    // background of the entry.
    if (GameObject{rdram, entry.object()}.id() != entry.entered_id()) {
        return;
    }
    if (const std::uint32_t scissor = vantor::read_u32(rdram, entry.scissor_word()); scissor != 0) {
        command::write_scissor(list, {rdram, scissor});
    }
    command::copy_words(rdram, entry.texture(), entry.texture_copy(), PaletteLoad::size);
    list.write(command::set_texture_lut, command::lut_rgba16);
    list.write(command::object_load_texture, entry.texture_copy());
    if ((mode & SpriteObject::one_cycle) != 0) {
        list.write(command::set_render_mode, command::opaque_surface);
        list.write(command::set_cycle_type, 0);
        list.write(command::set_texture_filter, 0);
        list.write(command::object_render_mode, 0);
        list.write(command::background_one_cycle, background.address());
    } else {
        list.write(command::set_render_mode, 0);
        list.write(command::set_cycle_type, command::copy_cycle);
        list.write(command::background_copy, background.address());
    }
}

}  // namespace

// The background task: the extra draw list's backgrounds in layer order, copied or drawn in one
// cycle; no task while the list is empty.
GAME_FUNCTION(build_extra_list_task) {
    using namespace game;
    const GraphicsTaskRecord task{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t drawn = frame_handover_u8_8011A595.get(rdram) & 0x7F;
    display_list_pointer_u32_8010FFC8.set(rdram, extra_display_lists_800F9FC8 + extra_display_list_size * drawn);
    if (task.first_entry() == 0) {
        return;
    }
    task.set_list_start(display_list_pointer_u32_8010FFC8.get(rdram));
    call(rdram, ctx, address::emit_2d_setup_lists);
    const DisplayListWriter list = command::main_list(rdram);
    for (std::uint32_t entry = task.first_entry(); entry != 0; entry = ExtraDrawEntry{rdram, entry}.next()) {
        draw_background(rdram, list, {rdram, entry});
    }
    submit_sprite_task(rdram, ctx, task);
}

// The sprite task of the drawn buffer: every object it queued, in layer order, as textured
// rectangles of its tiles; no task when none queued.
GAME_FUNCTION(build_draw_list_task) {
    using namespace game;
    const GraphicsTaskRecord task{rdram, argument(rdram, ctx, 0)};
    if (task.first_entry() == 0) {
        return;
    }
    const std::uint32_t start = task.list_start();
    display_list_pointer_u32_8010FFC8.set(rdram, start);
    call(rdram, ctx, address::emit_2d_setup_lists);
    const DisplayListWriter list = command::main_list(rdram);
    list.write(command::set_texture_filter, command::bilinear_filter);
    list.write(command::set_cycle_type, 0);
    list.write(command::pipe_sync, 0);
    // Mended: the console appends past the buffer's end when a frame queues more than it holds;
    // here the list stops there, with room for its end.
    const std::uint32_t limit = start + object_display_list_size - 2 * command_size;
    for (std::uint32_t entry = task.first_entry(); entry != 0; entry = DrawListEntry{rdram, entry}.next()) {
        if (!draw_object(rdram, list, {rdram, entry}, limit)) {
            break;
        }
    }
    submit_sprite_task(rdram, ctx, task);
}

// Enters the current object into the extra draw list, which draws it every frame from its fields
// until the list is cleared; a seventh entry is dropped.
GAME_FUNCTION(queue_extra_draw) {
    using namespace game;
    (void)ctx;
    const GraphicsTaskRecord list{rdram, extra_draw_list_800F5D60};
    const std::uint16_t count = list.entry_count();
    if (count >= extra_draw_entry_count) {
        return;
    }
    list.set_entry_count(static_cast<std::uint16_t>(count + 1));
    const ExtraDrawEntry entry{rdram, extra_draw_entries_8012CF50 + ExtraDrawEntry::size * count};
    const SpriteObject object{rdram, current_object_u32_800DB5D0.get(rdram)};
    entry.set({.layer = object.layer().get(),
               .mode = object.attributes().address(),
               .palette_offset = object.palette_offset().address(),
               .scissor_word = object.frame_data().address(),
               .texture = object.palette_load().address(),
               .background = object.background().address()});
    entry.set_entered_id(object.id());
    insert_by_layer(rdram, list.first_entry_link(), entry);
}

// Empties the extra draw list (before a scene change and on a console reset).
GAME_FUNCTION(clear_extra_draw_list) {
    (void)ctx;
    game::GraphicsTaskRecord{rdram, game::extra_draw_list_800F5D60}.clear_entries();
}

// Queues the current object on the game buffer's object draw list with copies of its texture
// record and matrix, and marks it not drawn yet; a 65th entry of a frame is dropped.
GAME_FUNCTION(queue_object_draw) {
    using namespace game;
    (void)ctx;
    const std::uint32_t buffer = frame_buffer_index_u8_8011A594.get(rdram);
    const GraphicsTaskRecord list{rdram, object_draw_lists_800F5DD8 + GraphicsTaskRecord::size * buffer};
    const std::uint16_t count = list.entry_count();
    if (count >= object_draw_entry_count) {
        return;
    }
    list.set_entry_count(static_cast<std::uint16_t>(count + 1));
    const DrawListEntry entry{
        rdram, object_draw_entries_8012AF50 + object_draw_entries_stride * buffer + DrawListEntry::size * count};
    const SpriteObject object{rdram, current_object_u32_800DB5D0.get(rdram)};
    entry.set_object(object.address(), object.layer().get());
    command::copy_words(rdram, object.palette_load().address(), entry.texture_copy(), PaletteLoad::size + ObjectMatrix::size);
    object.attributes().set(static_cast<std::uint8_t>(object.attributes().get() & ~SpriteObject::drawn));
    insert_by_layer(rdram, list.first_entry_link(), entry);
}
