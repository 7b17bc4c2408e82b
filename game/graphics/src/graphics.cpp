// The game's graphics code as far as the core needs it, in address order.

#include "game/graphics.h"

#include "game/addresses.h"
#include "game/call.h"
#include "game/scheduler.h"

// Creates the graphics thread's queue and starts the thread.
GAME_FUNCTION(start_graphics_thread) {
    using namespace game;
    call(rdram, ctx, address::os_create_message_queue, graphics_queue_800F57D8, graphics_queue_slots_800F57F0, 16);
    call(rdram, ctx, address::os_create_thread, graphics_thread_800F3610, 4, address::run_graphics_thread, 0,
         graphics_stack_800F57C0, 10);
    call(rdram, ctx, address::os_start_thread, graphics_thread_800F3610);
}

// The graphics thread: takes each finished frame on a retrace message. (Building and submitting
// the frame's graphics tasks belongs to the graphics subsystem.)
GAME_FUNCTION(run_graphics_thread) {
    using namespace game;
    StackFrame frame{ctx, 0x18};
    const std::uint32_t message = frame.address(0x10);
    for (;;) {
        call(rdram, ctx, address::os_receive_message, graphics_queue_800F57D8, message, 1);
        const std::uint16_t type = vantor::read_u16(rdram, vantor::read_u32(rdram, message));
        if (type != retrace_message_type) {
            continue;
        }
        const std::uint8_t handover = frame_handover_u8_8011A595.get(rdram);
        if ((handover & 0x80) && rom_read_hold_s8_8011A598.get(rdram) == 0) {
            frame_handover_u8_8011A595.set(rdram, handover & 0x7F);
            rom_read_hold_s8_8011A598.set(rdram, static_cast<std::int8_t>(frame_hold_base_u32_800F5C58.get(rdram) - 1));
        }
    }
}

// Begins the draw buffer's lists for a new frame.
GAME_FUNCTION(reset_frame_draw_lists) {
    using namespace game;
    (void)ctx;
    const std::uint32_t buffer = draw_buffer_u8_8011A594.get(rdram) & 1;
    model_list_count_u16_80110928[buffer].set(rdram, 0);
    const std::uint32_t list = object_draw_lists_800F5DD8 + 120 * buffer;
    vantor::write_u16(rdram, list + 0x74, 0);
    vantor::write_u32(rdram, list + 0x70, 0);
}

// Registers a segment's base address in the first free entry; v0 = 0, or 16 when none is free.
GAME_FUNCTION(find_free_segment) {
    using namespace game;
    for (std::uint32_t i = 0; i < 16; ++i) {
        const std::uint32_t entry = segment_table_8010FFD0 + 8 * i;
        if (vantor::read_s32(rdram, entry) < 0) {
            vantor::write_u32(rdram, entry, argument(rdram, ctx, 0));
            vantor::write_u32(rdram, entry + 4, argument(rdram, ctx, 1));
            set_result(ctx, 0);
            return;
        }
    }
    set_result(ctx, 16);
}

// Empties the extra draw list.
GAME_FUNCTION(clear_extra_draw_list) {
    using namespace game;
    (void)ctx;
    vantor::write_u32(rdram, extra_draw_list_800F5D60 + 0x70, 0);
    vantor::write_u16(rdram, extra_draw_list_800F5D60 + 0x74, 0);
}

// Holds the full-screen fade when no fade runs (state 2). The overlay's colour and level
// belong to the graphics subsystem's fade layer.
GAME_FUNCTION(set_fade_level) {
    using namespace game;
    (void)ctx;
    if (fade_state_s16_8015FC0C.get(rdram) == 0) {
        fade_state_s16_8015FC0C.set(rdram, 2);
    }
}
