#pragma once

// The game's graphics thread and frame builder, its double-buffered 2D text list with the 2D pass,
// and the two full-screen layers of that pass: the screen fade and the picture layer. The game's
// main thread fills one buffer's lists per frame and hands it over; the graphics thread turns the
// other buffer into graphics tasks for the scheduler, the 2D-list task last, which shows the frame.
// For each view that cameras queue, a track task draws the track sections around the view's start
// section and a model task the models of the buffer's render list that the view sees, near to far.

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
inline constexpr std::uint32_t rotating_task_count = 8;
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
inline constexpr std::uint32_t extra_display_lists_800F9FC8 = 0x800F9FC8;  // by drawn buffer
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

// ---- Views, models and the track

// The light set that every view binds: the ambient, then one directional light.
inline constexpr std::uint32_t view_ambient_light_8011A5A0 = 0x8011A5A0;
inline constexpr std::uint32_t view_light_8011A5A8 = 0x8011A5A8;
// What a view's heading and pitch are measured from.
inline constexpr GlobalF64 heading_origin_f64_800AA648{0x800AA648};
inline constexpr GlobalF64 pitch_origin_f64_800AA650{0x800AA650};

// A model render list: the count, then 120-byte entries from +8.
inline constexpr std::uint32_t model_list_entries = 8;
// The microcode of the model tasks, which the flow sets: 0 in front-end scenes, 2 while a race is loaded.
inline constexpr GlobalU16 model_task_microcode_u16_80114538{0x80114538};
// The format that names a model entry after its object.
inline constexpr std::uint32_t model_name_format_800AA4F0 = 0x800AA4F0;
// The model cull: a turn for wrapping the yaw and the pitch, and the squared distances within
// which a model is seen anywhere ahead of the eye, inside the yaw window, and behind the eye.
inline constexpr GlobalF64 yaw_turn_f64_800AA5F8{0x800AA5F8};
inline constexpr GlobalF64 pitch_turn_f64_800AA600{0x800AA600};
inline constexpr GlobalF64 reach_ahead_squared_f64_800AA608{0x800AA608};
inline constexpr GlobalF64 reach_in_window_squared_f64_800AA610{0x800AA610};
inline constexpr GlobalF64 reach_behind_squared_f64_800AA618{0x800AA618};
// The z of the axis a model's z angle turns about.
inline constexpr GlobalF32 roll_axis_z_f32_800AA620{0x800AA620};
// The gSPNumLights word for each number of directional lights.
inline constexpr GlobalArray<std::uint32_t> num_lights_words_u32_8006695C{0x8006695C, 8};

// The pool of 40-byte draw nodes (the first is the head of the chain, never drawn); the port
// continues it in expansion RAM. The cursor is the next free node while models are sorted in, the
// last node added while sections are collected, and the node being drawn.
inline constexpr std::uint32_t draw_node_head_8011A638 = 0x8011A638;
inline constexpr GlobalU32 draw_node_cursor_u32_8011BA38{0x8011BA38};

// The track being drawn (the current track, 0x80114580, when its task began) and the highest
// section index of the current track.
inline constexpr GlobalU32 drawn_track_u32_80114584{0x80114584};
inline constexpr GlobalS16 last_section_s16_80114588{0x80114588};
// The direction of the track at each section (the race's progress index), in degrees.
inline constexpr GlobalArray<float> section_directions_f32_80162268{0x80162268, 1024};
// Wrapping a direction relative to the view's heading, and the limits that pick which of the
// view's section numbers count behind and ahead.
inline constexpr GlobalF64 direction_turn_f64_800AA628{0x800AA628};
inline constexpr GlobalF64 direction_wrap_f64_800AA630{0x800AA630};
inline constexpr GlobalF64 facing_back_behind_f64_800AA638{0x800AA638};
inline constexpr GlobalF64 facing_back_ahead_f64_800AA640{0x800AA640};
inline constexpr std::uint16_t track_fog_on = 0x84;

// The direction routine's table: {angle, its tangent} per entry in rising order, searched up to
// the first angle that is not below the limit; and the offsets of the second to fourth quadrants.
inline constexpr std::uint32_t tangent_table_80066980 = 0x80066980;
inline constexpr GlobalF64 tangent_search_limit_f64_800AA658{0x800AA658};
inline constexpr GlobalF64 second_quadrant_f64_800AA660{0x800AA660};
inline constexpr GlobalF64 third_quadrant_f64_800AA668{0x800AA668};
inline constexpr GlobalF64 fourth_quadrant_f64_800AA670{0x800AA670};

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
    void set_list_start(std::uint32_t start) const { set<std::uint32_t>(0x68, start); }
    void set_list(std::uint32_t start, std::uint32_t size) const { set_pair(0x68, start, size); }
    void set_list_size(std::uint32_t size) const { set<std::uint32_t>(0x6C, size); }
    // The record's list of draw entries (object and extra draw lists), kept in layer order: the
    // head word, which the entries' next words continue, and the number of entries.
    std::uint32_t first_entry() const { return get<std::uint32_t>(0x70); }
    std::uint32_t first_entry_link() const { return address() + 0x70; }
    std::uint16_t entry_count() const { return get<std::uint16_t>(0x74); }
    void set_entry_count(std::uint16_t count) const { set<std::uint16_t>(0x74, count); }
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
    static constexpr std::uint16_t unscaled = 1024;       // 5.10: the microcode divides by it
    static constexpr std::uint8_t flip_horizontally = 0x01;  // image flags
    static constexpr std::uint8_t flip_vertically = 0x10;
    struct Fields {
        std::int16_t x, y;                        // 10.2
        std::uint16_t image_width, image_height;  // 10.5
        std::uint16_t stride;                     // in 8-byte units
        std::uint8_t texel_size, palette;
        std::uint16_t scale = unscaled;  // both axes
        std::uint8_t flags = 0;
    };
    // Colour-indexed, from texture address 0.
    void set(const Fields& f) const {
        RecordView::set<std::int16_t>(0x00, f.x);
        RecordView::set<std::uint16_t>(0x02, f.scale);
        RecordView::set<std::uint16_t>(0x04, f.image_width);
        RecordView::set<std::uint16_t>(0x06, 0);
        RecordView::set<std::int16_t>(0x08, f.y);
        RecordView::set<std::uint16_t>(0x0A, f.scale);
        RecordView::set<std::uint16_t>(0x0C, f.image_height);
        RecordView::set<std::uint16_t>(0x0E, 0);
        RecordView::set<std::uint16_t>(0x10, f.stride);
        RecordView::set<std::uint16_t>(0x12, 0);
        RecordView::set<std::uint8_t>(0x14, 2);
        RecordView::set<std::uint8_t>(0x15, f.texel_size);
        RecordView::set<std::uint8_t>(0x16, f.palette);
        RecordView::set<std::uint8_t>(0x17, f.flags);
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

struct Vector3d {
    double x, y, z;
    bool operator==(const Vector3d&) const = default;
};
struct Vector3f {
    float x, y, z;
    bool operator==(const Vector3f&) const = default;
};

// The five section numbers of a view's track (a camera's, and the view record's copy): the start
// section, the section whose direction is compared with the view's heading, and the numbers of
// sections drawn ahead, behind, and behind and ahead when the view faces back along the track.
struct TrackSpan {
    std::int16_t start = 0, direction = 0, ahead = 0, behind = 0, facing_back = 0;
    bool operator==(const TrackSpan&) const = default;
};

namespace detail {
// Fields that several records share, by offset.
class FieldsView : public RecordView {
public:
    using RecordView::RecordView;

protected:
    Vector3d vector3d(std::uint32_t offset) const {
        return {get<double>(offset), get<double>(offset + 8), get<double>(offset + 16)};
    }
    void set_vector3d(std::uint32_t offset, const Vector3d& v) const {
        set<double>(offset, v.x);
        set<double>(offset + 8, v.y);
        set<double>(offset + 16, v.z);
    }
    Vector3f vector3f(std::uint32_t offset) const {
        return {get<float>(offset), get<float>(offset + 4), get<float>(offset + 8)};
    }
    void set_vector3f(std::uint32_t offset, const Vector3f& v) const {
        set<float>(offset, v.x);
        set<float>(offset + 4, v.y);
        set<float>(offset + 8, v.z);
    }
    TrackSpan track_span(std::uint32_t offset) const {
        return {get<std::int16_t>(offset), get<std::int16_t>(offset + 2), get<std::int16_t>(offset + 4),
                get<std::int16_t>(offset + 6), get<std::int16_t>(offset + 8)};
    }
    void set_track_span(std::uint32_t offset, const TrackSpan& s) const {
        set<std::int16_t>(offset, s.start);
        set<std::int16_t>(offset + 2, s.direction);
        set<std::int16_t>(offset + 4, s.ahead);
        set<std::int16_t>(offset + 6, s.behind);
        set<std::int16_t>(offset + 8, s.facing_back);
    }
};
}  // namespace detail

// What a camera sees (`ViewCamera`), filled by its camera object and queued as a view once per
// game frame.
class ViewCamera : public detail::FieldsView {
public:
    using FieldsView::FieldsView;
    // Models are drawn in the view only when their mask shares a bit with this one.
    std::uint16_t mask() const { return get<std::uint16_t>(0x00); }
    void set_mask(std::uint16_t mask) const { set<std::uint16_t>(0x00, mask); }
    Vector3d eye() const { return vector3d(0x08); }
    void set_eye(const Vector3d& eye) const { set_vector3d(0x08, eye); }
    Vector3d target() const { return vector3d(0x20); }
    void set_target(const Vector3d& target) const { set_vector3d(0x20, target); }
    float roll() const { return get<float>(0x38); }  // degrees
    void set_roll(float degrees) const { set<float>(0x38, degrees); }
    float field_of_view() const { return get<float>(0x3C); }  // vertical, degrees
    float aspect() const { return get<float>(0x40); }
    float near_plane() const { return get<float>(0x44); }
    float far_plane() const { return get<float>(0x48); }
    void set_projection(float field_of_view, float aspect, float near_plane, float far_plane) const {
        set<float>(0x3C, field_of_view);
        set<float>(0x40, aspect);
        set<float>(0x44, near_plane);
        set<float>(0x48, far_plane);
    }
    // The console's 16-byte viewport, and a scissor record of five words: mode (low two bits),
    // left, top, right, bottom in pixels.
    std::uint32_t viewport() const { return get<std::uint32_t>(0x4C); }
    std::uint32_t scissor() const { return get<std::uint32_t>(0x50); }
    void set_screen(std::uint32_t viewport, std::uint32_t scissor) const {
        set<std::uint32_t>(0x4C, viewport);
        set<std::uint32_t>(0x50, scissor);
    }
    TrackSpan sections() const { return track_span(0x54); }
    void set_sections(const TrackSpan& sections) const { set_track_span(0x54, sections); }
};

// A queued view (`ViewRecord`, 264 bytes): the camera's matrices with the eye at the origin, its
// screen, eye, heading, pitch and track sections.
class ViewRecord : public detail::FieldsView {
public:
    static constexpr std::uint32_t size = view_record_size;
    using FieldsView::FieldsView;
    std::uint16_t mask() const { return get<std::uint16_t>(0x00); }
    void set_mask(std::uint16_t mask) const { set<std::uint16_t>(0x00, mask); }
    // Fixed-point matrices: the projection applies the look-at, then the roll, then the perspective.
    std::uint32_t perspective() const { return address() + 0x08; }
    std::uint32_t look_at() const { return address() + 0x48; }
    std::uint32_t roll() const { return address() + 0x88; }
    // The halfword the perspective routine leaves for gSPPerspNormalize.
    std::uint32_t normalization_address() const { return address() + 0xC8; }
    std::uint16_t normalization() const { return get<std::uint16_t>(0xC8); }
    std::uint32_t viewport() const { return get<std::uint32_t>(0xCC); }
    std::uint32_t scissor() const { return get<std::uint32_t>(0xD0); }
    void set_screen(std::uint32_t viewport, std::uint32_t scissor) const {
        set<std::uint32_t>(0xCC, viewport);
        set<std::uint32_t>(0xD0, scissor);
    }
    Vector3d eye() const { return vector3d(0xD8); }
    void set_eye(const Vector3d& eye) const { set_vector3d(0xD8, eye); }
    float heading() const { return get<float>(0xF0); }  // degrees
    float pitch() const { return get<float>(0xF4); }
    void set_angles(float heading, float pitch) const {
        set<float>(0xF0, heading);
        set<float>(0xF4, pitch);
    }
    TrackSpan sections() const { return track_span(0xF8); }
    void set_sections(const TrackSpan& sections) const { set_track_span(0xF8, sections); }
};

// One model of a render list (`ModelRenderEntry`, 120 bytes).
class ModelRenderEntry : public detail::FieldsView {
public:
    static constexpr std::uint32_t size = 120;
    // Flags, copied from the object's.
    static constexpr std::uint8_t sorted_apart = 0x10;        // sorted only among models flagged so
    static constexpr std::uint8_t holds_matrix = 0x20;        // +0x30 is a rotation matrix, not angles
    static constexpr std::uint8_t parent_lights = 0x40;       // lit by its parent's light record
    static constexpr std::uint8_t relative_to_parent = 0x80;  // placed in its parent's frame
    using FieldsView::FieldsView;

    std::uint16_t mask() const { return get<std::uint16_t>(0x00); }
    // 1..14 bind the bank's segments 5 and 9; other banks bind none.
    std::int16_t bank() const { return get<std::int16_t>(0x02); }
    std::uint8_t flags() const { return get<std::uint8_t>(0x04); }
    void set_kind(std::uint16_t mask, std::uint16_t bank, std::uint8_t flags) const {
        set<std::uint16_t>(0x00, mask);
        set<std::uint16_t>(0x02, bank);
        set<std::uint8_t>(0x04, flags);
    }
    std::uint32_t name() const { return address() + 0x05; }  // up to +0x17
    Vector3d position() const { return vector3d(0x18); }
    void set_position(const Vector3d& position) const { set_vector3d(0x18, position); }
    // Degrees about x, y and z.
    Vector3f angles() const { return vector3f(0x30); }
    void set_angles(const Vector3f& angles) const { set_vector3f(0x30, angles); }
    std::uint32_t rotation_matrix() const { return address() + 0x30; }
    std::uint32_t display_list() const { return get<std::uint32_t>(0x70); }
    // 0, or {word count of directional lights, word address of a light set}.
    std::uint32_t lights() const { return get<std::uint32_t>(0x74); }
    void set_model(std::uint32_t display_list, std::uint32_t lights) const {
        set<std::uint32_t>(0x70, display_list);
        set<std::uint32_t>(0x74, lights);
    }
};

// A node of a view's draw chain (`DrawNode`, 40 bytes), for a model or a track section.
class DrawNode : public detail::FieldsView {
public:
    static constexpr std::uint32_t size = 40;
    using FieldsView::FieldsView;
    // The model's bank, or the section's resource id.
    std::int16_t bank() const { return get<std::int16_t>(0x00); }
    // The model's flags, or the section's first ready-made matrix.
    std::uint16_t flags() const { return get<std::uint16_t>(0x02); }
    std::int16_t first_matrix() const { return get<std::int16_t>(0x02); }
    void set_kind(std::uint16_t bank, std::uint16_t flags) const {
        set<std::uint16_t>(0x00, bank);
        set<std::uint16_t>(0x02, flags);
    }
    double distance() const { return get<double>(0x08); }  // squared, from the eye
    void set_distance(double distance) const { set<double>(0x08, distance); }
    std::uint32_t next() const { return get<std::uint32_t>(0x10); }
    void set_next(std::uint32_t node) const { set<std::uint32_t>(0x10, node); }
    // The model render entry, or the section's display-list table.
    std::uint32_t item() const { return get<std::uint32_t>(0x14); }
    void set_item(std::uint32_t item) const { set<std::uint32_t>(0x14, item); }
    // The model's or the section centre's position minus the eye.
    Vector3f offset() const { return vector3f(0x18); }
    void set_offset(const Vector3f& offset) const { set_vector3f(0x18, offset); }
};

// A section of the track's ring (40 bytes).
class TrackViewSection : public detail::FieldsView {
public:
    static constexpr std::uint32_t size = 40;
    using FieldsView::FieldsView;
    // A table of SectionDisplayList entries, ending at one whose display list is 0.
    std::uint32_t display_lists() const { return get<std::uint32_t>(0x00); }
    Vector3d centre() const { return vector3d(0x08); }
    // The resource slot of its geometry (bound to segment 11).
    std::int16_t resource() const { return get<std::int16_t>(0x24); }
    // Its first ready-made matrix, used while the ready-made matrices are switched on.
    std::int16_t first_matrix() const { return get<std::int16_t>(0x26); }
};

// One display list of a section with its placement (28 bytes).
class SectionDisplayList : public detail::FieldsView {
public:
    static constexpr std::uint32_t size = 28;
    using FieldsView::FieldsView;
    std::uint32_t display_list() const { return get<std::uint32_t>(0x00); }  // segment 11
    Vector3f translation() const { return vector3f(0x04); }
    // Roll, pitch and yaw in degrees.
    Vector3f angles() const { return vector3f(0x10); }
};

// The fields of a game object that shows a 3D model (its name and angles are every object's).
class ModelObject : public detail::FieldsView {
public:
    using FieldsView::FieldsView;
    std::uint32_t parent() const { return get<std::uint32_t>(0x0C); }
    std::uint32_t name() const { return address() + 0x26; }
    Vector3d position() const { return vector3d(0x40); }
    // Degrees about x, z and y, in this order in the record.
    float angle_x() const { return get<float>(0x5C); }
    float angle_z() const { return get<float>(0x60); }
    float angle_y() const { return get<float>(0x64); }
    std::uint16_t bank() const { return get<std::uint16_t>(0x74); }
    std::uint8_t flags() const { return get<std::uint8_t>(0x80); }  // as ModelRenderEntry's
    std::uint32_t display_list() const { return get<std::uint32_t>(0x84); }
    std::uint32_t rotation_matrix() const { return address() + 0x88; }
    std::uint32_t lights() const { return get<std::uint32_t>(0x108); }
};

// Models dropped since the program started because no draw node was free for them.
std::uint32_t dropped_model_count();

// One entry of the direction routine's table.
class TangentEntry : public RecordView {
public:
    static constexpr std::uint32_t size = 8;
    using RecordView::RecordView;
    float angle() const { return get<float>(0x0); }
    float tangent() const { return get<float>(0x4); }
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
GAME_FUNCTION(build_model_task);
GAME_FUNCTION(cull_and_sort_models);
GAME_FUNCTION(draw_model_node);
GAME_FUNCTION(build_track_task);
GAME_FUNCTION(add_section_node);
GAME_FUNCTION(collect_track_sections);
GAME_FUNCTION(draw_section_nodes);
GAME_FUNCTION(emit_view_setup);
GAME_FUNCTION(build_object_view_matrix);
GAME_FUNCTION(empty_graphics_stub);
GAME_FUNCTION(add_model_to_render_list);
GAME_FUNCTION(set_current_track);
GAME_FUNCTION(clear_extra_draw_list);
GAME_FUNCTION(set_menu_preview_words);
GAME_FUNCTION(copy_light_set);
GAME_FUNCTION(atan2_degrees);
GAME_FUNCTION(abs_double);
GAME_FUNCTION(print_debug_table);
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
