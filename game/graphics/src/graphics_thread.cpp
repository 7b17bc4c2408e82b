// The graphics thread, its frame builder and task submission, the segment table and the display
// lists every frame begins with, in address order.

#include <bit>

#include "commands.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/graphics.h"
#include "game/host_calls.h"
#include "game/loader.h"
#include "game/resources.h"
#include "game/scheduler.h"

using game::argument;

namespace {

using game::GraphicsTaskRecord;

constexpr std::uint32_t graphics_thread_id = 4;
constexpr std::int32_t graphics_thread_priority = 10;
constexpr std::uint32_t graphics_queue_capacity = 16;
constexpr std::uint32_t vi_gamma_off_dither_on = 0x42;

constexpr std::uint32_t graphics_task_type = 1;
constexpr std::uint32_t task_waits_for_rdp_loadable = 6;  // OS_TASK_DP_WAIT | OS_TASK_LOADABLE
constexpr std::uint32_t microcode_size = 0x1000;
constexpr std::uint32_t microcode_data_size = 0x800;
constexpr std::uint32_t boot_microcode_size = 0xD0;
constexpr std::uint32_t rsp_stack_size = 0x10000;
constexpr std::uint32_t rsp_yield_buffer_size = 0xC00;
constexpr std::uint32_t setup_task_index = 8;
constexpr std::uint32_t background_task_kind = 6;
constexpr std::uint32_t no_segment = 0xFFFFFFFF;
constexpr std::int32_t initial_fog_far = 996;
constexpr std::uint32_t opaque_black_fog = 0x000000FF;

// Segment 0 at physical 0 (where the game's static lists lie), then the two lists that set up a
// kind of task.
void write_task_setup(std::uint8_t* rdram, std::uint32_t first, std::uint32_t second) {
    const game::DisplayListWriter list = game::command::main_list(rdram);
    list.write(game::command::segment_0, 0);
    list.write(game::command::call_list, first);
    list.write(game::command::call_list, second);
}

game::SegmentEntry segment(std::uint8_t* rdram, std::uint32_t index) {
    return {rdram, game::segment_table_8010FFD0 + game::SegmentEntry::size * index};
}

GraphicsTaskRecord task_record(std::uint8_t* rdram, std::uint32_t first, std::uint32_t index) {
    return {rdram, first + GraphicsTaskRecord::size * index};
}

void copy_bytes(std::uint8_t* rdram, std::uint32_t from, std::uint32_t to, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        vantor::write_u8(rdram, to + i, vantor::read_u8(rdram, from + i));
    }
}

void name_task(std::uint8_t* rdram, vantor::RegisterContext* ctx, const GraphicsTaskRecord& task,
               std::uint32_t format, std::uint32_t number) {
    game::call(rdram, ctx, game::address::game_sprintf, task.name(), format, number);
}

// Names every task record and writes the fields that stay fixed.
void init_task_records(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    using namespace game;
    const GraphicsTaskRecord setup{rdram, setup_task_record_800F5BF0};
    copy_bytes(rdram, setup_task_name_800AA4A8, setup.name(), 9);
    setup.set_tag(0xFFFFFFFF);
    setup.set_index(setup_task_index);
    setup.set_kind(0);
    setup.set_list(setup_display_list_800F5EC8, setup_display_list_size);
    call(rdram, ctx, address::init_graphics_task, setup.address());

    for (std::uint32_t i = 0; i < rotating_task_count; ++i) {
        const GraphicsTaskRecord task = task_record(rdram, rotating_task_records_800F5830, i);
        name_task(rdram, ctx, task, rotating_task_name_format_800AA4B4, i);
        task.set_tag(0xFFFFFFFF);
        task.set_index(i);
        call(rdram, ctx, address::init_graphics_task, task.address());
    }

    const GraphicsTaskRecord extra{rdram, extra_draw_list_800F5D60};
    copy_bytes(rdram, extra_task_name_800AA4C8, extra.name(), 10);
    extra.set_tag(0xFFFFFFFF);
    extra.set_index(0);
    extra.set_kind(background_task_kind);
    extra.clear_entries();
    extra.set_list_size(extra_display_list_size);
    call(rdram, ctx, address::init_graphics_task, extra.address());

    for (std::uint32_t i = 0; i < 2; ++i) {
        const GraphicsTaskRecord text = task_record(rdram, text_task_records_800F5C68, i);
        name_task(rdram, ctx, text, text_task_name_format_800AA4D4, i);
        text.set_tag(0xFFFFFFFF);
        text.set_index(0xFFFFFFFF);
        text.set_list(text_display_lists_800FAFC8 + text_display_list_size * i, text_display_list_size);
        call(rdram, ctx, address::init_graphics_task, text.address());

        const GraphicsTaskRecord objects = task_record(rdram, object_draw_lists_800F5DD8, i);
        name_task(rdram, ctx, objects, object_task_name_format_800AA4E4, i);
        objects.set_index(0);
        objects.clear_entries();
        objects.set_list(object_display_lists_800F5FC8 + object_display_list_size * i, object_display_list_size);
        call(rdram, ctx, address::init_graphics_task, objects.address());
    }
}

// The frame state as the first frame finds it: both buffers empty, no track, default fog.
void reset_frame_state(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    using namespace game;
    task_rotation_u16_800F5D58.set(rdram, 0);
    sprite_record_cursor_u32_8011A590.set(rdram, sprite_records_80114590);
    current_track_u32_80114580.set(rdram, 0);
    frame_buffer_index_u8_8011A594.set(rdram, 0);
    frame_handover_u8_8011A595.set(rdram, 0);
    color_image_index_u8_8011A596.set(rdram, 0);
    display_list_buffer_index_u8_8011A597.set(rdram, 0);
    rom_read_hold_s8_8011A598.set(rdram, 0);
    item_matrices_built_u16_8011A630.set(rdram, 0);
    host_calls().reset_relocated_list_counts(rdram);
    for (std::uint32_t buffer = 0; buffer < 2; ++buffer) {
        model_list_count_u16_80110928[buffer].set(rdram, 0);
        first_queued_view_u32_80110918[buffer].set(rdram, view_ring_801100D0);
        queued_views_end_u32_80110920[buffer].set(rdram, view_ring_801100D0);
    }
    track_fog_mode_u16_8011A620.set(rdram, 0);
    fog_color_u32_8011A624.set(rdram, opaque_black_fog);
    fog_far_s32_8011A628.set(rdram, initial_fog_far);
    const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
    call(rdram, ctx, address::make_scale_matrix, global_scale_matrix_80114540, one, one, one);
}

std::uint32_t built_size(const std::uint8_t* rdram, std::uint32_t start) {
    return (game::display_list_pointer_u32_8010FFC8.get(rdram) - start) & ~7u;
}

// A track task and a model task for each view that the drawn buffer queued, in queue order.
void draw_queued_views(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t drawn) {
    using namespace game;
    view_cursor_u32_80110910.set(rdram, first_queued_view_u32_80110918[drawn].get(rdram));
    while (view_cursor_u32_80110910.get(rdram) != queued_views_end_u32_80110920[drawn].get(rdram)) {
        drawn_view_u32_8010FFCC.set(rdram, view_cursor_u32_80110910.get(rdram));
        call(rdram, ctx, address::build_track_task);
        call(rdram, ctx, address::build_model_task);
        std::uint32_t next = view_cursor_u32_80110910.get(rdram) + view_record_size;
        if (next > last_view_80110808) {
            next = view_ring_801100D0;
        }
        view_cursor_u32_80110910.set(rdram, next);
    }
}

// Turns the handed-over buffer into the frame's tasks, the 2D list last (it shows the frame), and
// keeps the next frame from starting before this one is shown.
void build_frame(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    using namespace game;
    const std::uint8_t drawn = frame_handover_u8_8011A595.get(rdram) & 0x7F;
    frame_handover_u8_8011A595.set(rdram, drawn);

    display_list_pointer_u32_8010FFC8.set(rdram, setup_display_list_800F5EC8);
    rom_read_hold_s8_8011A598.set(rdram, -1);
    call(rdram, ctx, address::emit_frame_setup_lists);
    call(rdram, ctx, address::emit_buffer_clears);
    command::write_task_end(command::main_list(rdram));
    call(rdram, ctx, address::submit_graphics_task, setup_task_record_800F5BF0, setup_display_list_800F5EC8,
         built_size(rdram, setup_display_list_800F5EC8), setup_microcode, 0);

    call(rdram, ctx, address::build_extra_list_task, extra_draw_list_800F5D60);

    const std::uint8_t lists = display_list_buffer_index_u8_8011A597.get(rdram);
    display_list_pointer_u32_8010FFC8.set(rdram, main_display_lists_800FBFC8 + main_display_list_size * lists);
    track_matrix_cursor_u32_8012AF48.set(rdram, track_matrices_8011EA48 + track_matrix_area_size * lists);
    host_calls().check_track_drawn(rdram, lists);
    model_matrix_cursor_u32_8011EA40.set(rdram, model_matrices_8011BA40 + model_matrix_area_size * lists);
    display_list_buffer_index_u8_8011A597.set(rdram, lists ^ 1);

    draw_queued_views(rdram, ctx, drawn);
    call(rdram, ctx, address::build_draw_list_task, task_record(rdram, object_draw_lists_800F5DD8, drawn).address());
    call(rdram, ctx, address::draw_2d_list, task_record(rdram, text_task_records_800F5C68, drawn).address());
    color_image_index_u8_8011A596.set(rdram, color_image_index_u8_8011A596.get(rdram) ^ 1);
}

}  // namespace

// Creates and starts the graphics thread.
GAME_FUNCTION(start_graphics_thread) {
    using namespace game;
    call(rdram, ctx, address::os_create_thread, graphics_thread_800F3610, graphics_thread_id,
         address::run_graphics_thread, 0, graphics_stack_800F57C0, graphics_thread_priority);
    call(rdram, ctx, address::os_start_thread, graphics_thread_800F3610);
}

// Hands a graphics task to the scheduler: its display list, its microcode, this frame's colour
// image and the flags that say whether it runs when empty and whether the frame is shown after it.
GAME_FUNCTION(submit_graphics_task) {
    using namespace game;
    const GraphicsTaskRecord task{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t microcode = argument(rdram, ctx, 3);
    task.set_data(argument(rdram, ctx, 1), argument(rdram, ctx, 2));
    task.set_task_flags(task_waits_for_rdp_loadable);
    task.set_microcode(microcode_texts_u32_80066924[microcode].get(rdram), microcode_size);
    task.set_microcode_data(microcode_data_u32_80066928[microcode].get(rdram), microcode_data_size);
    task.set_color_image(color_images_803B5000 + color_image_size * color_image_index_u8_8011A596.get(rdram));
    task.set_flags(argument(rdram, ctx, 4));
    call(rdram, ctx, address::os_writeback_data_cache, task.address(), GraphicsTaskRecord::size);
    call(rdram, ctx, address::os_send_message, Scheduler::graphics_queue, task.address(), 1);
}

// Writes the OSTask fields that every graphics task shares.
GAME_FUNCTION(init_graphics_task) {
    using namespace game;
    const GraphicsTaskRecord task{rdram, argument(rdram, ctx, 0)};
    task.set_task_type(graphics_task_type);
    task.set_task_flags(task_waits_for_rdp_loadable);
    task.set_boot_microcode(boot_microcode_8005C9D0, boot_microcode_size);
    task.set_rsp_stack(rsp_stack_800D3240, rsp_stack_size);
    task.set_output_buffer(rsp_output_buffer_800CF230, rsp_output_buffer_end_800D3230);
    task.set_yield_buffer(rsp_yield_buffer_8012D0A0, rsp_yield_buffer_size);
}

// The graphics thread: sets up its task records and the frame state, then builds a frame on each
// retrace that finds one handed over and the last one shown, and blanks the screen on a reset.
GAME_FUNCTION(run_graphics_thread) {
    using namespace game;
    StackFrame frame{ctx, 0x18};
    const std::uint32_t message = frame.address(0x10);
    call(rdram, ctx, address::os_create_message_queue, graphics_queue_800F57D8, graphics_queue_slots_800F57F0,
         graphics_queue_capacity);
    copy_bytes(rdram, graphics_constant_800AA4A0, graphics_constant_copy_800F57CE, 8);
    call(rdram, ctx, address::os_set_vi_features, vi_gamma_off_dither_on);
    init_task_records(rdram, ctx);
    reset_frame_state(rdram, ctx);
    call(rdram, ctx, address::init_2d_layers);
    call(rdram, ctx, address::reset_segment_table);

    for (;;) {
        call(rdram, ctx, address::os_receive_message, graphics_queue_800F57D8, message, 1);
        const std::uint16_t type = vantor::read_u16(rdram, vantor::read_u32(rdram, message));
        if (type == retrace_message_type) {
            if ((frame_handover_u8_8011A595.get(rdram) & 0x80) && rom_read_hold_s8_8011A598.get(rdram) == 0) {
                build_frame(rdram, ctx);
            }
        } else if (type == prenmi_message_type) {
            call(rdram, ctx, address::os_set_vi_black, 1);
            call_f32(rdram, ctx, address::os_set_vi_y_scale, 1.0f);
        }
    }
}

// Begins the game buffer's lists for a new frame: no models, no object draws, no views (its view
// queue starts where the drawn buffer's ends) and no texts.
GAME_FUNCTION(reset_frame_draw_lists) {
    using namespace game;
    const std::uint32_t buffer = frame_buffer_index_u8_8011A594.get(rdram);
    vantor::write_u16(rdram, host_calls().relocate_object_list_address(model_list_count_u16_80110928[buffer].address),
                      0);
    task_record(rdram, object_draw_lists_800F5DD8, buffer).clear_entries();
    const std::uint32_t drawn = frame_handover_u8_8011A595.get(rdram) & 0x7F;
    const std::uint32_t end = queued_views_end_u32_80110920[drawn].get(rdram);
    queued_views_end_u32_80110920[buffer].set(rdram, end);
    first_queued_view_u32_80110918[buffer].set(rdram, end);
    call(rdram, ctx, address::reset_2d_list);
}

// Frees every segment-table entry (before a scene's banks are loaded).
GAME_FUNCTION(reset_segment_table) {
    (void)ctx;
    for (std::uint32_t i = 0; i < game::segment_count; ++i) {
        segment(rdram, i).set(no_segment, 0);
    }
}

// Registers a loaded bank's segment and base in the first free entry; v0 = 0, or 16 when none is
// free.
GAME_FUNCTION(find_free_segment) {
    for (std::uint32_t i = 0; i < game::segment_count; ++i) {
        const game::SegmentEntry entry = segment(rdram, i);
        if (entry.owner() < 0) {
            entry.set(argument(rdram, ctx, 0), argument(rdram, ctx, 1));
            game::set_result(ctx, 0);
            return;
        }
    }
    game::set_result(ctx, game::segment_count);
}

// Frees the entry of a segment; v0 = 0, or 16 when the segment is not in the table.
GAME_FUNCTION(release_segment) {
    const auto owner = static_cast<std::int32_t>(argument(rdram, ctx, 0));
    for (std::uint32_t i = 0; i < game::segment_count; ++i) {
        const game::SegmentEntry entry = segment(rdram, i);
        if (entry.owner() == owner) {
            entry.set(no_segment, 0);
            game::set_result(ctx, 0);
            return;
        }
    }
    game::set_result(ctx, game::segment_count);
}

// Begins the frame's set-up list: segment 0 at physical 0 and the game's frame state, with the
// requested list once when game code asked for it.
GAME_FUNCTION(emit_frame_setup_lists) {
    using namespace game;
    (void)ctx;
    const DisplayListWriter list = command::main_list(rdram);
    list.write(command::segment_0, 0);
    list.write(command::call_list, frame_state_list_00067938);
    if (requested_state_list_u32_8006697C.get(rdram) != 0) {
        list.write(command::call_list, requested_state_list_00067828);
        requested_state_list_u32_8006697C.set(rdram, 0);
    }
    list.write(command::call_list, render_state_list_00067910);
}

// Begins a track or model task's list: segment 0 and the game's 3D state.
GAME_FUNCTION(emit_3d_setup_lists) {
    (void)ctx;
    write_task_setup(rdram, game::frame_state_list_00067938, game::render_state_list_00067910);
}

// Begins a sprite or background task's list: segment 0 and the game's 2D state.
GAME_FUNCTION(emit_2d_setup_lists) {
    (void)ctx;
    write_task_setup(rdram, game::sprite_state_list_000679A0, game::sprite_render_list_00067958);
}

// Clears the depth buffer to the farthest depth and this frame's colour image to black.
GAME_FUNCTION(emit_buffer_clears) {
    using namespace game;
    constexpr std::uint32_t fill_cycle = 0x00300000;
    constexpr std::uint32_t set_depth_image = 0xFE000000;
    constexpr std::uint32_t set_color_image_rgba16_320 = 0xFF10013F;
    constexpr std::uint32_t set_fill_color = 0xF7000000;
    constexpr std::uint32_t fill_screen = 0xF64FC3BC;  // (0, 0) to (319, 239)
    constexpr std::uint32_t farthest_depth = 0xFFFCFFFC;
    constexpr std::uint32_t black_with_coverage = 0x00010001;
    constexpr std::uint32_t depth_image = depth_buffer_8038F800 & 0x1FFFFFFF;  // physical
    const std::uint32_t color_image =
        call(rdram, ctx, address::os_virtual_to_physical,
             color_images_803B5000 + color_image_size * color_image_index_u8_8011A596.get(rdram));
    const DisplayListWriter list = command::main_list(rdram);
    list.write(command::pipe_sync, 0);
    list.write(command::set_cycle_type, fill_cycle);
    list.write(set_depth_image, depth_image);
    list.write(set_color_image_rgba16_320, depth_image);
    list.write(set_fill_color, farthest_depth);
    list.write(fill_screen, 0);
    list.write(command::pipe_sync, 0);
    list.write(set_color_image_rgba16_320, color_image);
    list.write(set_fill_color, black_with_coverage);
    list.write(fill_screen, 0);
    list.write(command::pipe_sync, 0);
}

// Does nothing.
GAME_FUNCTION(empty_graphics_stub) {
    (void)rdram;
    (void)ctx;
}

// Stores the two words a front-end page reads its preview from: a1 first, then a0.
GAME_FUNCTION(set_menu_preview_words) {
    game::menu_preview_second_u32_8011A618.set(rdram, argument(rdram, ctx, 1));
    game::menu_preview_first_u32_8011A61C.set(rdram, argument(rdram, ctx, 0));
}
