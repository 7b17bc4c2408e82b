// Boot and main thread, in address order.

#include "game/boot.h"

#include "game/addresses.h"
#include "game/call.h"
#include "game/graphics.h"
#include "game/host_calls.h"
#include "game/objects.h"
#include "game/scheduler.h"

// The game's entry point: clears its memory, sets the boot stack and continues at the boot.
GAME_FUNCTION(game_entry) {
    using namespace game;
    // The range is 0xDB800 bytes, a multiple of 8, so the last step ends exactly at the limit. It
    // covers the stacks, thread records and queues set up later, so it must be cleared before any
    // of them is used.
    for (std::uint32_t at = boot_cleared_800C6D20; at < boot_cleared_end_801A2520; at += 8) {
        vantor::write_u32(rdram, at, 0);
        vantor::write_u32(rdram, at + 4, 0);
    }
    // MIPS stacks grow downward, so this is the top; the signed cast lets the address sign-extend
    // in a wider register.
    ctx->r29 = static_cast<std::int32_t>(boot_stack_800C9230);
    jump(rdram, ctx, address::game_boot);
}

// Starts the idle thread.
GAME_FUNCTION(game_boot) {
    using namespace game;
    call(rdram, ctx, address::os_initialize);
    // Thread id 1 at priority 0, the lowest, so it runs only when no other thread can. Creating a
    // thread leaves it stopped until it is started.
    call(rdram, ctx, address::os_create_thread, idle_thread_800C6D20, 1, address::idle_thread_entry, 0,
         idle_stack_800CB230, 0);
    call(rdram, ctx, address::os_start_thread, idle_thread_800C6D20);
}

// The idle thread: starts the main thread, then idles for good.
GAME_FUNCTION(idle_thread_entry) {
    using namespace game;
    // This is 0, as passed by the boot; the main thread receives it but does not read it.
    const std::uint32_t argument_word = argument(rdram, ctx, 0);
    // The 50 four-byte message slots fill 0x8019C590 up to 0x8019C658, where the command queue
    // begins, so a larger count would overrun the queue.
    call(rdram, ctx, address::os_create_pi_manager, 150, pi_command_queue_8019C658, pi_messages_8019C590, 50);
    call(rdram, ctx, address::os_create_thread, main_thread_800C6ED0, 3, address::main_thread_entry, argument_word,
         main_stack_800CD230, 5);
    call(rdram, ctx, address::os_start_thread, main_thread_800C6ED0);
    host_calls().idle_loop(rdram);
}

// The main thread: starts every game service, then runs one frame per scheduler message.
GAME_FUNCTION(main_thread_entry) {
    using namespace game;
    StackFrame frame{ctx, MainFrame::size};
    const std::uint32_t client = frame.address(MainFrame::client);
    const std::uint32_t queue = frame.address(MainFrame::queue);
    const std::uint32_t message = frame.address(MainFrame::message);
    const std::uint32_t type = frame.address(MainFrame::type);

    retrace_count_u32_800F1318.set(rdram, 0);
    frame_counter_s32_800DB240.set(rdram, 0);
    call(rdram, ctx, address::create_scheduler, 2, 1);
    race_active_s16_800DB244.set(rdram, 0);
    call(rdram, ctx, address::add_scheduler_client, client, queue, 1);
    call(rdram, ctx, address::start_dma_thread);
    sound_mode_setting_u16_800DB3D8.set(rdram, 0);
    call(rdram, ctx, address::init_sound);
    call(rdram, ctx, address::start_graphics_thread);
    call(rdram, ctx, address::init_controllers);
    // Eight four-byte slots take 0x38 to 0x58 of the frame, right up to the received message's
    // word.
    call(rdram, ctx, address::os_create_message_queue, queue, frame.address(MainFrame::queue_slots), 8);
    call(rdram, ctx, address::os_create_message_queue, main_queue_800DB3E0, main_queue_slot_800DB3F8, 1);
    call(rdram, ctx, address::init_game_flow);
    pause_state_u8_800DB24D.set(rdram, 0);
    main_loop_flag_u8_800DB24E.set(rdram, 1);
    frame_buffer_index_u8_8011A594.set(rdram, 0);

    do {
        // The flag 1 makes the receive block, so the scheduler's messages set the pace of the
        // loop.
        call(rdram, ctx, address::os_receive_message, queue, message, 1);
        pass_counter_s16_800DB246.set(rdram, static_cast<std::int16_t>(pass_counter_s16_800DB246.get(rdram) + 1));
        // Nothing here stops the countdown at zero: it runs on into negative values.
        countdown_s16_800DB248.set(rdram, static_cast<std::int16_t>(countdown_s16_800DB248.get(rdram) - 1));
        // Adding as unsigned makes the counter wrap past 0x7FFFFFFF without signed overflow.
        frame_counter_s32_800DB240.set(
            rdram, static_cast<std::int32_t>(static_cast<std::uint32_t>(frame_counter_s32_800DB240.get(rdram)) + 1));
        call(rdram, ctx, address::update_menu_pads);
        frame_time_s16_800DB24A.set(rdram, static_cast<std::int16_t>(elapsed_time_u16_800F131C.get(rdram)));
        elapsed_time_u16_800F131C.set(rdram, 0);

        current_object_u32_800DB5D0.set(rdram, flow_object_800E8810);
        // The callback is read from the object on every pass, so replacing it there changes what
        // the next pass runs.
        call(rdram, ctx, GameObject{rdram, flow_object_800E8810}.callback());

        // Both bits must be set: 0x0F takes this branch, 0x04 or 0x08 alone does not. The test
        // follows the flow callback, so a change made there counts in the same frame.
        if ((pause_state_u8_800DB24D.get(rdram) & 0x0C) == 0x0C) {
            call(rdram, ctx, address::run_system_objects);
            frame_handover_u8_8011A595.set(rdram, frame_handover_u8_8011A595.get(rdram) | 0x80);
        } else {
            call(rdram, ctx, address::poll_race_input);
            // The loop itself only ever sets bit 0x80. While it is still set, the index stays and
            // the same buffer is drawn again; once it is clear, index 0 becomes 1 and the handover
            // below becomes 0x81.
            if ((frame_handover_u8_8011A595.get(rdram) & 0x80) == 0) {
                frame_buffer_index_u8_8011A594.set(rdram, frame_buffer_index_u8_8011A594.get(rdram) ^ 1);
            }
            call(rdram, ctx, address::reset_frame_draw_lists);
            call(rdram, ctx, address::run_objects);
            frame_handover_u8_8011A595.set(rdram, frame_buffer_index_u8_8011A594.get(rdram) | 0x80);
        }
        // This counter lies below the range that the entry routine clears, and it advances on both
        // branches.
        completed_frames_s32_800664F0.set(
            rdram, static_cast<std::int32_t>(static_cast<std::uint32_t>(completed_frames_s32_800664F0.get(rdram)) + 1));

        // The received message is an address, and the halfword it points to is the type. The queue
        // carries the address of this copy, which each pass overwrites, so the receiver must read
        // it before then.
        vantor::write_u16(rdram, type, vantor::read_u16(rdram, vantor::read_u32(rdram, message)));
        call(rdram, ctx, address::os_send_message, graphics_queue_800F57D8, type, 1);
    } while (main_loop_flag_u8_800DB24E.get(rdram) != 0);
}
