#pragma once

// The game's graphics thread and frame builder, its double-buffered 2D text list with the 2D pass,
// and the two full-screen layers of that pass: the screen fade and the picture layer. The game's
// main thread fills one buffer's lists per frame and hands it over; the graphics thread turns the
// other buffer into graphics tasks for the scheduler, the 2D-list task last, which shows the frame.

#include "game/function.h"
#include "game/globals.h"

namespace game {

// ---- Graphics thread and its task records

inline constexpr std::uint32_t graphics_thread_800F3610 = 0x800F3610;
inline constexpr std::uint32_t graphics_stack_800F57C0 = 0x800F57C0;
// Eight bytes of the game's constants that the thread keeps a copy of.
inline constexpr std::uint32_t graphics_constant_800AA4A0 = 0x800AA4A0;
inline constexpr std::uint32_t graphics_constant_copy_800F57CE = 0x800F57CE;
// Messages: addresses of a type halfword (99 retrace, 96 pre-NMI).
inline constexpr std::uint32_t graphics_queue_800F57D8 = 0x800F57D8;
inline constexpr std::uint32_t graphics_queue_slots_800F57F0 = 0x800F57F0;

// The task records, 120 bytes each: eight in rotation for the track and model tasks, the set-up
// task, and one 2D-list and one object-draw-list task per buffer.
inline constexpr std::uint32_t rotating_task_records_800F5830 = 0x800F5830;
inline constexpr std::uint32_t setup_task_record_800F5BF0 = 0x800F5BF0;
inline constexpr std::uint32_t text_task_records_800F5C68 = 0x800F5C68;
inline constexpr GlobalU16 task_rotation_u16_800F5D58{0x800F5D58};
inline constexpr std::uint32_t extra_draw_list_800F5D60 = 0x800F5D60;
inline constexpr std::uint32_t object_draw_lists_800F5DD8 = 0x800F5DD8;
// Their names: two fixed texts (9 and 10 bytes) and formats that take the record's number.
inline constexpr std::uint32_t setup_task_name_800AA4A8 = 0x800AA4A8;
inline constexpr std::uint32_t rotating_task_name_format_800AA4B4 = 0x800AA4B4;
inline constexpr std::uint32_t extra_task_name_800AA4C8 = 0x800AA4C8;
inline constexpr std::uint32_t text_task_name_format_800AA4D4 = 0x800AA4D4;
inline constexpr std::uint32_t object_task_name_format_800AA4E4 = 0x800AA4E4;

// Display-list buffers: the set-up task's, per buffer those of the object-draw-list and 2D-list
// tasks, and the two main buffers (track and model tasks) that frames use in turn.
inline constexpr std::uint32_t setup_display_list_800F5EC8 = 0x800F5EC8;
inline constexpr std::uint32_t setup_display_list_size = 0x100;
inline constexpr std::uint32_t object_display_lists_800F5FC8 = 0x800F5FC8;
inline constexpr std::uint32_t object_display_list_size = 0x2000;
inline constexpr std::uint32_t extra_display_list_size = 0x800;
inline constexpr std::uint32_t text_display_lists_800FAFC8 = 0x800FAFC8;
inline constexpr std::uint32_t text_display_list_size = 0x800;
inline constexpr std::uint32_t main_display_lists_800FBFC8 = 0x800FBFC8;
inline constexpr std::uint32_t main_display_list_size = 0xA000;

// Static display lists of the game's data, at their physical addresses: the state that frames
// and 3D tasks begin with, a list the frame's set-up calls once on request, and the 2D state.
inline constexpr std::uint32_t frame_state_list_00067938 = 0x00067938;
inline constexpr std::uint32_t requested_state_list_00067828 = 0x00067828;
inline constexpr std::uint32_t render_state_list_00067910 = 0x00067910;
inline constexpr std::uint32_t sprite_state_list_000679A0 = 0x000679A0;
inline constexpr std::uint32_t sprite_render_list_00067958 = 0x00067958;
// Set by game code to have the next frame's set-up call the requested list; cleared when it does.
inline constexpr GlobalU32 requested_state_list_u32_8006697C{0x8006697C};

// What every graphics task shares: the boot microcode, the RSP stack, output and yield buffers.
inline constexpr std::uint32_t boot_microcode_8005C9D0 = 0x8005C9D0;
inline constexpr std::uint32_t rsp_output_buffer_800CF230 = 0x800CF230;
inline constexpr std::uint32_t rsp_output_buffer_end_800D3230 = 0x800D3230;
inline constexpr std::uint32_t rsp_stack_800D3240 = 0x800D3240;
inline constexpr std::uint32_t rsp_yield_buffer_8012D0A0 = 0x8012D0A0;
// The microcode table: {text, data} per microcode index.
inline constexpr GlobalArray<std::uint32_t> microcode_texts_u32_80066924{0x80066924, 8, 8};
inline constexpr GlobalArray<std::uint32_t> microcode_data_u32_80066928{0x80066928, 8, 8};

// Microcode indices of the tasks.
inline constexpr std::uint32_t setup_microcode = 1;
inline constexpr std::uint32_t sprite_microcode = 6;  // the two-dimensional sprite microcode

// ---- Frame state

// The address of the next free command of the display list being built.
inline constexpr GlobalU32 display_list_pointer_u32_8010FFC8{0x8010FFC8};
inline constexpr GlobalU32 drawn_view_u32_8010FFCC{0x8010FFCC};
// 16 entries {owner id word (the RSP segment; negative = free), base address word}.
inline constexpr std::uint32_t segment_table_8010FFD0 = 0x8010FFD0;
inline constexpr std::uint32_t segment_count = 16;

// The ring of eight 264-byte view records that both buffers queue into.
inline constexpr std::uint32_t view_ring_801100D0 = 0x801100D0;
inline constexpr std::uint32_t last_view_80110808 = 0x80110808;
inline constexpr std::uint32_t view_record_size = 264;
inline constexpr GlobalU32 view_cursor_u32_80110910{0x80110910};
inline constexpr GlobalArray<std::uint32_t> first_queued_view_u32_80110918{0x80110918, 2};
inline constexpr GlobalArray<std::uint32_t> queued_views_end_u32_80110920{0x80110920, 2};

// Each buffer's model render list begins with its count (the port keeps the lists elsewhere).
inline constexpr GlobalArray<std::uint16_t> model_list_count_u16_80110928{0x80110928, 2, 7688};
inline constexpr std::uint32_t global_scale_matrix_80114540 = 0x80114540;
inline constexpr std::uint32_t sprite_records_80114590 = 0x80114590;
inline constexpr GlobalU32 sprite_record_cursor_u32_8011A590{0x8011A590};

// The buffer the game fills this frame (0 or 1); every queueing routine indexes its lists by it.
inline constexpr GlobalU8 frame_buffer_index_u8_8011A594{0x8011A594};
// Bit 7: a filled buffer waits for the graphics thread; bits 0-6: that buffer (the drawn buffer).
inline constexpr GlobalU8 frame_handover_u8_8011A595{0x8011A595};
inline constexpr GlobalU8 color_image_index_u8_8011A596{0x8011A596};
inline constexpr GlobalU8 display_list_buffer_index_u8_8011A597{0x8011A597};
// The pending swap: -1 from the start of a frame until the scheduler has shown it (it adds 1 at
// each swap, and 2 at a console reset); ROM reads are held while it is positive.
inline constexpr GlobalS8 rom_read_hold_s8_8011A598{0x8011A598};
inline constexpr GlobalU32 menu_preview_second_u32_8011A618{0x8011A618};
inline constexpr GlobalU32 menu_preview_first_u32_8011A61C{0x8011A61C};
inline constexpr GlobalU16 track_fog_mode_u16_8011A620{0x8011A620};  // 0x84: fog on
inline constexpr GlobalU32 fog_color_u32_8011A624{0x8011A624};  // red, green, blue, alpha
inline constexpr GlobalS32 fog_far_s32_8011A628{0x8011A628};
// Matrix areas per display-list buffer, with the cursors the task builders allocate from.
inline constexpr std::uint32_t model_matrices_8011BA40 = 0x8011BA40;
inline constexpr std::uint32_t model_matrix_area_size = 0x1800;
inline constexpr GlobalU32 model_matrix_cursor_u32_8011EA40{0x8011EA40};
inline constexpr std::uint32_t track_matrices_8011EA48 = 0x8011EA48;
inline constexpr std::uint32_t track_matrix_area_size = 0x6280;
inline constexpr GlobalU32 track_matrix_cursor_u32_8012AF48{0x8012AF48};

// The depth buffer and the two colour images, 320 x 240 16-bit pixels each.
inline constexpr std::uint32_t depth_buffer_8038F800 = 0x8038F800;
inline constexpr std::uint32_t color_images_803B5000 = 0x803B5000;
inline constexpr std::uint32_t color_image_size = 0x25800;

// ---- 2D text list

// Per buffer: the element count, 256 elements of 20 bytes, and the pool that copied texts go to.
inline constexpr GlobalArray<std::uint16_t> text_count_u16_8013F624{0x8013F624, 2};
inline constexpr std::uint32_t text_elements_8013F628 = 0x8013F628;
inline constexpr std::uint32_t text_elements_stride = 5120;
inline constexpr std::uint32_t text_pools_80141E28 = 0x80141E28;
inline constexpr std::uint32_t text_pool_size = 59904;
inline constexpr GlobalU32 text_pool_pointer_u32_8015F228{0x8015F228};
// The 2D pass's display-list pointer (the fade and picture layers append through it too).
inline constexpr GlobalU32 text_list_pointer_u32_8015F22C{0x8015F22C};
// The sprite whose bitmaps are the glyphs of the text being drawn; one per drawn buffer.
inline constexpr GlobalU32 text_sprite_u32_8013F620{0x8013F620};
inline constexpr std::uint32_t text_sprites_8008E180 = 0x8008E180;
inline constexpr std::uint32_t text_sprite_stride = 68;
inline constexpr std::uint32_t font_table_8008DFF0 = 0x8008DFF0;
// The formats that the copied texts are printed with (the text as the one argument).
inline constexpr std::uint32_t text_copy_format_800AA680 = 0x800AA680;
inline constexpr std::uint32_t shaded_text_copy_format_800AA684 = 0x800AA684;

// ---- Screen fade and picture layer

// Fade states: 0 idle, -1 fading in (alpha falls), 1 fading out (alpha rises), -4 covered, 2 a
// fixed level. Picture states: 0 idle, 1 fading in (alpha rises), -1 fading out, -4 shown.
inline constexpr GlobalS16 fade_state_s16_8015FC0C{0x8015FC0C};
inline constexpr GlobalS32 fade_step_s32_8015FC10{0x8015FC10};  // in state 2 the fixed alpha
inline constexpr GlobalS32 fade_red_s32_8015FC14{0x8015FC14};
inline constexpr GlobalS32 fade_green_s32_8015FC18{0x8015FC18};
inline constexpr GlobalS32 fade_blue_s32_8015FC1C{0x8015FC1C};
inline constexpr GlobalS32 fade_alpha_s32_8015FC20{0x8015FC20};
inline constexpr GlobalS16 picture_state_s16_8015FC24{0x8015FC24};
inline constexpr GlobalU16 loaded_picture_u16_8015FC26{0x8015FC26};  // 255 before the first
inline constexpr GlobalS32 picture_step_s32_8015FC28{0x8015FC28};
inline constexpr GlobalS32 picture_alpha_s32_8015FC2C{0x8015FC2C};

inline constexpr std::int16_t layer_idle = 0;
inline constexpr std::int16_t layer_held = -4;  // fade covering, picture shown

// The 35 tiles of each layer (5 columns by 7 rows of 64 x 32 pixels), built at start-up: the
// fade's object sprites, the picture's tile loads and its object sprites, 24 bytes each.
inline constexpr std::uint32_t fade_tiles_8015F230 = 0x8015F230;
inline constexpr std::uint32_t picture_tile_loads_8015F578 = 0x8015F578;
inline constexpr std::uint32_t picture_tiles_8015F8C0 = 0x8015F8C0;
inline constexpr std::uint32_t layer_tile_count = 35;

// Game data: the picture's tiles {width, height halfwords, image word}, whose first image is
// also the buffer pictures are loaded into; their texel size and palette; the layers' loads.
inline constexpr std::uint32_t picture_tile_table_800A7F10 = 0x800A7F10;
inline constexpr GlobalU32 picture_buffer_u32_800A7F14{0x800A7F14};
inline constexpr GlobalU16 picture_palette_u16_800A803A{0x800A803A};
inline constexpr GlobalU8 picture_texel_size_u8_800A803C{0x800A803C};
inline constexpr std::uint32_t fade_palette_load_8008E608 = 0x8008E608;
inline constexpr std::uint32_t fade_texture_load_8008E620 = 0x8008E620;
inline constexpr std::uint32_t picture_palette_load_8008E638 = 0x8008E638;
// The pictures in the game image.
inline constexpr std::uint32_t pictures_rom_337F40 = 0x337F40;
inline constexpr std::uint32_t picture_size = 29952;

// ---- Records

// One graphics task of the game (120 bytes) with the console's OSTask at +0x28.
class GraphicsTaskRecord : public RecordView {
public:
    static constexpr std::uint32_t size = 120;
    static constexpr std::uint32_t os_task = 0x28;
    using RecordView::RecordView;

    std::uint32_t name() const { return address() + 0x04; }  // 16 bytes of text
    void set_tag(std::uint32_t tag) const { set<std::uint32_t>(0x00, tag); }
    void set_index(std::uint32_t index) const { set<std::uint32_t>(0x14, index); }
    void set_kind(std::uint32_t kind) const { set<std::uint32_t>(0x18, kind); }
    std::uint32_t flags() const { return get<std::uint32_t>(0x1C); }
    void set_flags(std::uint32_t flags) const { set<std::uint32_t>(0x1C, flags); }
    std::uint32_t color_image() const { return get<std::uint32_t>(0x20); }
    void set_color_image(std::uint32_t image) const { set<std::uint32_t>(0x20, image); }

    // OSTask fields.
    void set_task_type(std::uint32_t type) const { set<std::uint32_t>(0x28, type); }
    void set_task_flags(std::uint32_t flags) const { set<std::uint32_t>(0x2C, flags); }
    void set_boot_microcode(std::uint32_t code, std::uint32_t size) const { set_pair(0x30, code, size); }
    void set_microcode(std::uint32_t code, std::uint32_t size) const { set_pair(0x38, code, size); }
    void set_microcode_data(std::uint32_t data, std::uint32_t size) const { set_pair(0x40, data, size); }
    void set_rsp_stack(std::uint32_t stack, std::uint32_t size) const { set_pair(0x48, stack, size); }
    void set_output_buffer(std::uint32_t buffer, std::uint32_t end) const { set_pair(0x50, buffer, end); }
    std::uint32_t data() const { return get<std::uint32_t>(0x58); }
    std::uint32_t data_size() const { return get<std::uint32_t>(0x5C); }
    void set_data(std::uint32_t data, std::uint32_t size) const { set_pair(0x58, data, size); }
    void set_yield_buffer(std::uint32_t buffer, std::uint32_t size) const { set_pair(0x60, buffer, size); }

    std::uint32_t list_start() const { return get<std::uint32_t>(0x68); }
    void set_list(std::uint32_t start, std::uint32_t size) const { set_pair(0x68, start, size); }
    void set_list_size(std::uint32_t size) const { set<std::uint32_t>(0x6C, size); }
    // The record's list of draw entries (object and extra draw lists).
    void clear_entries() const {
        set<std::uint32_t>(0x70, 0);
        set<std::uint16_t>(0x74, 0);
    }

private:
    void set_pair(std::uint32_t offset, std::uint32_t first, std::uint32_t second) const {
        set<std::uint32_t>(offset, first);
        set<std::uint32_t>(offset + 4, second);
    }
};

// One entry of the segment table.
class SegmentEntry : public RecordView {
public:
    static constexpr std::uint32_t size = 8;
    using RecordView::RecordView;
    std::int32_t owner() const { return get<std::int32_t>(0x0); }
    std::uint32_t base() const { return get<std::uint32_t>(0x4); }
    void set(std::uint32_t owner, std::uint32_t base) const {
        RecordView::set<std::uint32_t>(0x0, owner);
        RecordView::set<std::uint32_t>(0x4, base);
    }
};

// One text of a 2D list (`Element2d`, 20 bytes).
class Element2d : public RecordView {
public:
    static constexpr std::uint32_t size = 20;
    using RecordView::RecordView;
    std::uint32_t text() const { return get<std::uint32_t>(0x00); }
    std::int32_t x() const { return get<std::int32_t>(0x04); }
    std::int32_t y() const { return get<std::int32_t>(0x08); }
    std::uint16_t font() const { return get<std::uint16_t>(0x0C); }
    std::int16_t palette() const { return get<std::int16_t>(0x0E); }
    std::uint16_t shade() const { return get<std::uint16_t>(0x10); }  // low byte: the grey level
    void set(std::uint32_t text, std::uint32_t x, std::uint32_t y, std::uint16_t font, std::uint16_t palette,
             std::uint16_t shade) const {
        RecordView::set<std::uint32_t>(0x00, text);
        RecordView::set<std::uint32_t>(0x04, x);
        RecordView::set<std::uint32_t>(0x08, y);
        RecordView::set<std::uint16_t>(0x0C, font);
        RecordView::set<std::uint16_t>(0x0E, palette);
        RecordView::set<std::uint16_t>(0x10, shade);
    }
};

// One font of the font table (`FontRecord`, 20 bytes, game data).
class FontRecord : public RecordView {
public:
    static constexpr std::uint32_t size = 20;
    using RecordView::RecordView;
    std::uint32_t glyphs() const { return get<std::uint32_t>(0x00); }    // a sprite bitmap per character
    std::uint32_t palettes() const { return get<std::uint32_t>(0x04); }  // 16 RGBA16 colours each
    std::uint16_t height() const { return static_cast<std::uint16_t>(get<std::uint32_t>(0x08)); }
    std::uint16_t first_code() const { return get<std::uint16_t>(0x0C); }
    std::int16_t bitmap_height() const { return get<std::int16_t>(0x0E); }
    std::int16_t real_bitmap_height() const { return get<std::int16_t>(0x10); }
};

// The two-dimensional microcode's object sprite (uObjSprite, 24 bytes).
class ObjectSprite : public RecordView {
public:
    static constexpr std::uint32_t size = 24;
    using RecordView::RecordView;
    struct Fields {
        std::int16_t x, y;                        // 10.2
        std::uint16_t image_width, image_height;  // 10.5
        std::uint16_t stride;                     // in 8-byte units
        std::uint8_t texel_size, palette;
    };
    // Unscaled, colour-indexed, from texture address 0, unflipped.
    void set(const Fields& f) const {
        RecordView::set<std::int16_t>(0x00, f.x);
        RecordView::set<std::uint16_t>(0x02, 1024);
        RecordView::set<std::uint16_t>(0x04, f.image_width);
        RecordView::set<std::uint16_t>(0x06, 0);
        RecordView::set<std::int16_t>(0x08, f.y);
        RecordView::set<std::uint16_t>(0x0A, 1024);
        RecordView::set<std::uint16_t>(0x0C, f.image_height);
        RecordView::set<std::uint16_t>(0x0E, 0);
        RecordView::set<std::uint16_t>(0x10, f.stride);
        RecordView::set<std::uint16_t>(0x12, 0);
        RecordView::set<std::uint8_t>(0x14, 2);
        RecordView::set<std::uint8_t>(0x15, f.texel_size);
        RecordView::set<std::uint8_t>(0x16, f.palette);
        RecordView::set<std::uint8_t>(0x17, 0);
    }
};

// The two-dimensional microcode's tile texture load (uObjTxtr of tile type, 24 bytes).
class ObjectTileLoad : public RecordView {
public:
    static constexpr std::uint32_t size = 24;
    static constexpr std::uint32_t tile_type = 0x00FC1034;
    using RecordView::RecordView;
    void set(std::uint32_t image, std::uint16_t width_code, std::uint16_t height_code) const {
        RecordView::set<std::uint32_t>(0x00, tile_type);
        RecordView::set<std::uint32_t>(0x04, image);
        RecordView::set<std::uint16_t>(0x08, 0);
        RecordView::set<std::uint16_t>(0x0A, width_code);
        RecordView::set<std::uint16_t>(0x0C, height_code);
        RecordView::set<std::uint16_t>(0x0E, 0);
        RecordView::set<std::uint32_t>(0x10, 0xFFFFFFFF);
        RecordView::set<std::uint32_t>(0x14, image);
    }
};

}  // namespace game

GAME_FUNCTION(start_graphics_thread);
GAME_FUNCTION(submit_graphics_task);
GAME_FUNCTION(init_graphics_task);
GAME_FUNCTION(run_graphics_thread);
GAME_FUNCTION(reset_frame_draw_lists);
GAME_FUNCTION(reset_segment_table);
GAME_FUNCTION(find_free_segment);
GAME_FUNCTION(release_segment);
GAME_FUNCTION(emit_frame_setup_lists);
GAME_FUNCTION(emit_3d_setup_lists);
GAME_FUNCTION(emit_2d_setup_lists);
GAME_FUNCTION(emit_buffer_clears);
GAME_FUNCTION(empty_graphics_stub);
GAME_FUNCTION(clear_extra_draw_list);
GAME_FUNCTION(set_menu_preview_words);
GAME_FUNCTION(init_2d_layers);
GAME_FUNCTION(reset_2d_list);
GAME_FUNCTION(build_text_sprite);
GAME_FUNCTION(draw_2d_list);
GAME_FUNCTION(queue_text);
GAME_FUNCTION(queue_text_alpha);
GAME_FUNCTION(queue_2d_element);
GAME_FUNCTION(queue_2d_element_alpha);
GAME_FUNCTION(start_fade_in);
GAME_FUNCTION(start_fade_out);
GAME_FUNCTION(set_fade_level);
GAME_FUNCTION(draw_fade);
GAME_FUNCTION(fade_out_picture);
GAME_FUNCTION(show_picture);
GAME_FUNCTION(draw_picture);
