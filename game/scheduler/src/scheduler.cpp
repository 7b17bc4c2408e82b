// The scheduler, in address order.

#include "game/scheduler.h"

#include "game/addresses.h"
#include "game/call.h"
#include "game/console_time.h"
#include "game/graphics.h"
#include "game/host_calls.h"
#include "game/objects.h"

using game::Scheduler;
using game::SchedulerClient;

namespace {

// The three records lie 0x1B0 bytes apart, the size of libultra's thread record, so none can move
// or grow without the next one moving too.
constexpr std::uint32_t event_thread_800F0E00 = 0x800F0E00;
constexpr std::uint32_t audio_thread_800F0FB0 = 0x800F0FB0;
constexpr std::uint32_t graphics_thread_800F1160 = 0x800F1160;

// The count in `slots` is the number of messages a queue holds; each message is one 32-bit word.
struct QueueLayout {
    std::uint32_t queue;
    std::uint32_t slots;
};

// Each queue's message slots follow its 24-byte record.
constexpr QueueLayout scheduler_queues[] = {
    {Scheduler::event_queue, 8},     {Scheduler::sp_done_queue, 8}, {Scheduler::dp_done_queue, 8},
    {Scheduler::handshake_queue, 8}, {Scheduler::command_queue, 8}, {Scheduler::graphics_queue, 16},
};

// The stack field is the top of the stack, as osCreateThread expects: the thread grows down from
// it. The graphics thread's stack therefore ends exactly where the event thread's record at
// 0x800F0E00 begins.
struct ThreadLayout {
    std::uint32_t record;
    std::int32_t id;
    std::uint32_t entry;
    std::uint32_t stack;
    std::int32_t priority;
};

// A higher number runs first, so the event thread (120) preempts both others and the audio thread
// (118) preempts the graphics thread (116). The sharing of the SP-done queue between the last two
// rests on this order.
constexpr ThreadLayout scheduler_threads[] = {
    {event_thread_800F0E00, 16, game::address::scheduler_event_thread, 0x800ECE00, 120},
    {audio_thread_800F0FB0, 15, game::address::audio_task_thread, 0x800EEE00, 118},
    {graphics_thread_800F1160, 14, game::address::gfx_task_thread, 0x800F0E00, 116},
};

// Blocks until a message arrives. `into` is the console address that gets the message word; 0
// drops it, for messages that serve as a bare signal.
std::uint32_t receive(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t queue, std::uint32_t into) {
    return game::call(rdram, ctx, game::address::os_receive_message, queue, into, 1);
}
// With `block` 0 a full queue loses the message and the caller runs on; with 1 the caller waits
// for a free slot.
void send(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t queue, std::uint32_t message, int block) {
    game::call(rdram, ctx, game::address::os_send_message, queue, message, block);
}

// The console time in microseconds.
std::uint64_t time_in_microseconds(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    // The 64-bit time is taken from the result registers, so no other console call may come
    // between this one and the read.
    game::call(rdram, ctx, game::address::os_get_time);
    return game::ticks_to_microseconds(rdram, ctx, game::result_u64(ctx));
}

// `site` tells who starts the task: 0 a new graphics task, 1 an audio task, 2 a graphics task
// resumed after a yield. `task` is the address of the task structure inside the record, +0x28 for
// graphics and +0x10 for audio. The count and the log see all three kinds.
void start_task(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t task, int site) {
    const game::HostCalls& host = game::host_calls();
    host.count_gfx_task();
    host.task_log(rdram, task, site);
    // Display lists are checked and patched before the RSP gets them, and just once per graphics
    // task: a resumed one went through here on its first start.
    if (site == 0) {
        host.check_display_list(rdram, task);
        host.replace_wheel_display_lists(rdram, task);
    }
    // A yielded task resumes without being loaded again.
    if (site != 2) {
        game::call(rdram, ctx, game::address::os_load_sp_task, task);
    }
    game::call(rdram, ctx, game::address::os_start_sp_task, task);
}

}  // namespace

// Creates the scheduler's queues, sets up the VI and the OS events, and starts its three threads.
GAME_FUNCTION(create_scheduler) {
    using namespace game;
    // Only the low byte counts: 0x102 asks for a message every 2 retraces.
    const std::uint32_t retrace_interval = argument(rdram, ctx, 1) & 0xFF;
    // The shared state is set before any thread runs, since the threads test these words for zero.
    // The unblank request makes the graphics thread lift the black screen set below.
    Scheduler::client_head.set(rdram, 0);
    Scheduler::unblank_request.set(rdram, 1);
    Scheduler::audio_task.set(rdram, 0);
    Scheduler::graphics_task.set(rdram, 0);
    Scheduler::graphics_waiting.set(rdram, 0);
    // The message types lie in the area the boot clears, so they are stored here.
    Scheduler::retrace_message.set(rdram, retrace_message_type);
    Scheduler::prenmi_message.set(rdram, prenmi_message_type);
    // All queues must exist before the events and threads that use them are set up further down.
    for (const QueueLayout& q : scheduler_queues) {
        call(rdram, ctx, address::os_create_message_queue, q.queue, q.queue + 0x18, q.slots);
    }
    call(rdram, ctx, address::os_create_vi_manager, 254);
    call_f32(rdram, ctx, address::os_set_vi_y_scale, 1.0f);
    // Type 1 selects the NTSC mode and 2 the MPAL mode; with any other value no mode is set here.
    const std::uint32_t tv_type = tv_type_u32_80000300.get(rdram);
    if (tv_type == 1) {
        call(rdram, ctx, address::os_set_vi_mode, vi_mode_ntsc_800A82B0);
    } else if (tv_type == 2) {
        call(rdram, ctx, address::os_set_vi_mode, vi_mode_mpal_800A8B70);
    }
    // The picture stays black until the graphics thread has handled its first record.
    call(rdram, ctx, address::os_set_vi_black, 1);
    call(rdram, ctx, address::os_set_vi_event, Scheduler::event_queue, retrace_message_type, retrace_interval);
    call(rdram, ctx, address::os_set_event_message, 14, Scheduler::event_queue, prenmi_message_type);
    // Completion of audio and graphics tasks arrives on this one queue; the two task threads sort
    // out between them whose message it is.
    call(rdram, ctx, address::os_set_event_message, 4, Scheduler::sp_done_queue, sp_done_message_type);
    call(rdram, ctx, address::os_set_event_message, 9, Scheduler::dp_done_queue, dp_done_message_type);
    for (const ThreadLayout& t : scheduler_threads) {
        call(rdram, ctx, address::os_create_thread, t.record, t.id, t.entry, 0, t.stack, t.priority);
        call(rdram, ctx, address::os_start_thread, t.record);
    }
}

// The event thread: counts retraces, paces the clients and performs the reset on a pre-NMI.
GAME_FUNCTION(scheduler_event_thread) {
    using namespace game;
    StackFrame frame{ctx, 0x18};
    // The message lands in console stack memory because the OS call writes through a console
    // address.
    const std::uint32_t message = frame.address(0x10);
    for (;;) {
        receive(rdram, ctx, Scheduler::event_queue, message);
        // The counters advance on every message of this queue, a pre-NMI included. The elapsed
        // time is 16 bits wide and wraps after about 395 messages of 166 each.
        const std::uint32_t count = retrace_count_u32_800F1318.get(rdram) + 1;
        retrace_count_u32_800F1318.set(rdram, count);
        random_salt_u32_800E8830.set(rdram, random_salt_u32_800E8830.get(rdram) + count);
        elapsed_time_u16_800F131C.set(rdram, static_cast<std::uint16_t>(elapsed_time_u16_800F131C.get(rdram) + 166));

        const std::uint32_t type = vantor::read_u32(rdram, message);
        if (type == prenmi_message_type) {
            // Sound, extra drawing and the game flow are shut down first. The reset object is
            // created after init_object_pool so that it goes into the fresh pool, and the clients
            // are told last.
            call(rdram, ctx, address::stop_music);
            call(rdram, ctx, address::stop_all_sound_effects);
            call(rdram, ctx, address::clear_extra_draw_list);
            pause_state_u8_800DB24D.set(rdram, 0);
            flow_step_u32_800E8810.set(rdram, address::flow_empty_routine);
            call(rdram, ctx, address::init_object_pool);
            call(rdram, ctx, address::create_game_object, address::reset_fade_step, 1, 0);
            call(rdram, ctx, send_prenmi_to_clients, Scheduler::prenmi_message.address);
        } else if (type == retrace_message_type) {
            // Clients get the address of the word that holds the type, while the event queue
            // itself carries the type value.
            call(rdram, ctx, send_retrace_to_clients, Scheduler::retrace_message.address);
        }
        // gfx_task_thread zeroes the stamp at each swap, so the first message after a swap records
        // the time and later ones leave it alone until the next swap.
        if (swap_stamp_u64_800F1310.get(rdram) == 0) {
            swap_stamp_u64_800F1310.set(rdram, time_in_microseconds(rdram, ctx));
        }
    }
}

// Sends a retrace to every client whose frame mask lets this one through.
GAME_FUNCTION(send_retrace_to_clients) {
    using namespace game;
    const std::uint32_t message = argument(rdram, ctx, 0);
    for (std::uint32_t c = Scheduler::client_head.get(rdram); c != 0;) {
        const SchedulerClient client{rdram, c};
        // A retrace is held back when bit 0 is set in the race flag, the retrace count and the
        // client's mask alike. With race flag 1 and mask 1, count 5 is skipped and count 6 is
        // sent. Mask 0 lets every retrace through, and the 60 fps setting does the same for all
        // clients.
        std::uint32_t half_rate = static_cast<std::uint16_t>(race_active_s16_800DB244.get(rdram));
        if (host_calls().use_60fps_frame_rate()) {
            half_rate = 0;
        }
        const std::uint32_t mask = static_cast<std::uint16_t>(client.mask());
        if ((half_rate & retrace_count_u32_800F1318.get(rdram) & mask & 1) == 0) {
            // Not blocking: a client with a full queue misses this retrace instead of stalling the
            // event thread.
            send(rdram, ctx, client.queue(), message, 0);
        }
        c = client.next();
    }
}

// Sends the pre-NMI to every client.
GAME_FUNCTION(send_prenmi_to_clients) {
    using namespace game;
    const std::uint32_t message = argument(rdram, ctx, 0);
    for (std::uint32_t c = Scheduler::client_head.get(rdram); c != 0; c = SchedulerClient{rdram, c}.next()) {
        // Masks are ignored here, and a full queue misses the message.
        send(rdram, ctx, SchedulerClient{rdram, c}.queue(), message, 0);
    }
}

// Puts a client at the front of the list: it receives retraces on `queue` as its mask allows.
GAME_FUNCTION(add_scheduler_client) {
    using namespace game;
    // The record is the caller's memory and is linked in place, so it must stay valid until
    // remove_scheduler_client has run.
    const SchedulerClient client{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t queue = argument(rdram, ctx, 1);
    const std::uint32_t mask = argument(rdram, ctx, 2);
    // Interrupts are off while the links change, so the event thread cannot walk a half-linked
    // list. The previous mask is put back afterwards, which keeps interrupts off for a caller that
    // had already disabled them.
    const std::uint32_t saved = call(rdram, ctx, address::os_set_interrupt_mask, 1);
    const std::uint32_t old_head = Scheduler::client_head.get(rdram);
    client.set_previous(0);
    client.set_next(old_head);
    client.set_queue(queue);
    client.set_mask(static_cast<std::int16_t>(mask));
    Scheduler::client_head.set(rdram, client.address());
    if (old_head != 0) {
        SchedulerClient{rdram, old_head}.set_previous(client.address());
    }
    call(rdram, ctx, address::os_set_interrupt_mask, saved);
}

// Takes a client out of the list.
GAME_FUNCTION(remove_scheduler_client) {
    using namespace game;
    const SchedulerClient client{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t saved = call(rdram, ctx, address::os_set_interrupt_mask, 1);
    // The client must be in the list, since a record whose previous link is 0 is taken for the
    // head. Removing B from A, B, C sets C's previous link to A and A's next link to C; B's own
    // links keep their old values.
    if (client.next() != 0) {
        SchedulerClient{rdram, client.next()}.set_previous(client.previous());
    }
    if (client.previous() != 0) {
        SchedulerClient{rdram, client.previous()}.set_next(client.next());
    } else {
        Scheduler::client_head.set(rdram, client.next());
    }
    call(rdram, ctx, address::os_set_interrupt_mask, saved);
}

// The reset object's first step: covers the screen, then waits for `reset_stop_step`.
GAME_FUNCTION(reset_fade_step) {
    using namespace game;
    call(rdram, ctx, address::set_fade_level, 255, 255, 255, 255);
    // wait_step runs first and hands over to reset_stop_step; the wait of 2 set below is what it
    // counts.
    call(rdram, ctx, address::set_object_step, address::wait_step, address::reset_stop_step);
    GameObject{rdram, current_object_u32_800DB5D0.get(rdram)}.set_wait(2);
}

// The reset object's last step: holds every ROM read from now on and removes the object.
GAME_FUNCTION(reset_stop_step) {
    using namespace game;
    (void)ctx;
    // gfx_task_thread adds 1 to this same signed byte at each swap, so the step adds to the value
    // present instead of storing a fixed one.
    rom_read_hold_s8_8011A598.set(rdram, static_cast<std::int8_t>(rom_read_hold_s8_8011A598.get(rdram) + 2));
    GameObject{rdram, current_object_u32_800DB5D0.get(rdram)}.set_callback(address::kill_current_object);
}

// v0 = the queue the sound code posts its audio tasks to.
GAME_FUNCTION(get_scheduler_queue) {
    (void)rdram;
    game::set_result(ctx, Scheduler::command_queue);
}

// The audio-task thread: runs each audio task as soon as the RSP is free of the graphics task.
GAME_FUNCTION(audio_task_thread) {
    using namespace game;
    for (;;) {
        receive(rdram, ctx, Scheduler::command_queue, audio_task_record_u32_80066910.address);
        const std::uint32_t record = audio_task_record_u32_80066910.get(rdram);
        call(rdram, ctx, address::os_reset_sp_task);

        // 0 means no graphics task was interrupted, 1 that it yielded and must be resumed, 2 that
        // it had finished before the yield took effect.
        int mode = 0;
        const std::uint32_t graphics = Scheduler::graphics_task.get(rdram);
        if (graphics != 0) {
            // The graphics thread may already be blocked on the SP-done queue. This thread
            // outranks it and so gets the message that follows the yield. That message comes
            // whether the task yielded or ended, hence the query afterwards.
            call(rdram, ctx, address::os_yield_sp_task);
            receive(rdram, ctx, Scheduler::sp_done_queue, 0);
            mode = call(rdram, ctx, address::os_sp_task_yielded, graphics + 0x28) != 0 ? 1 : 2;
        }

        // Set before the start, so that the graphics thread sees a running audio task and waits
        // for the handshake.
        Scheduler::audio_task.set(rdram, record);
        start_task(rdram, ctx, record + 0x10, 1);
        receive(rdram, ctx, Scheduler::sp_done_queue, 0);
        // Wakes a graphics thread that found audio running; it raises graphics_waiting before it
        // blocks on the handshake queue.
        if (Scheduler::graphics_waiting.get(rdram) != 0) {
            send(rdram, ctx, Scheduler::handshake_queue, 0, 1);
        }
        Scheduler::audio_task.set(rdram, 0);

        if (mode == 1) {
            // Site 2 starts the task without loading it, so it goes on from its saved state. Its
            // completion message then reaches the graphics thread, which is still waiting for it.
            start_task(rdram, ctx, graphics + 0x28, 2);
        } else if (mode == 2) {
            // The graphics-task thread waits on the shared SP-done queue for its own task.
            send(rdram, ctx, Scheduler::sp_done_queue, sp_done_message_type, 0);
        }
        // The record names its own reply: the queue at +0x50 and the message at +0x54 tell the
        // poster that the task is done.
        send(rdram, ctx, vantor::read_u32(rdram, record + 0x50), vantor::read_u32(rdram, record + 0x54), 1);
    }
}

// The graphics-task thread: runs each graphics task after the audio task and swaps framebuffers.
GAME_FUNCTION(gfx_task_thread) {
    using namespace game;
    for (;;) {
        receive(rdram, ctx, Scheduler::graphics_queue, graphics_task_record_u32_800F1320.address);
        const std::uint32_t record = graphics_task_record_u32_800F1320.get(rdram);
        const std::uint32_t flags = vantor::read_u32(rdram, record + 0x1C);
        const std::uint32_t framebuffer = vantor::read_u32(rdram, record + 0x20);

        // +0x5C is the data size within the task at +0x28. A record with an empty display list
        // skips the RSP, unless the run flag forces it, but can still swap buffers.
        if (vantor::read_u32(rdram, record + 0x5C) != 0 || (flags & graphics_run_flag) != 0) {
            // Drawing must not begin while the VI still shows this buffer or has it queued.
            call(rdram, ctx, wait_framebuffer_free, framebuffer, record + 0x04);
            if (Scheduler::audio_task.get(rdram) != 0) {
                // Any non-zero value would do as the signal; it must be set before blocking,
                // because the audio thread tests it when its task ends.
                Scheduler::graphics_waiting.set(rdram, record);
                receive(rdram, ctx, Scheduler::handshake_queue, 0);
                Scheduler::graphics_waiting.set(rdram, 0);
            }
            // Set before the start, so that an arriving audio task knows there is a graphics task
            // to yield.
            Scheduler::graphics_task.set(rdram, record);
            start_task(rdram, ctx, record + 0x28, 0);
            receive(rdram, ctx, Scheduler::sp_done_queue, 0);
            // Cleared once the RSP is done, although the RDP may still be drawing: from here on
            // audio needs no yield. The DP message then ensures the image is complete before the
            // swap.
            Scheduler::graphics_task.set(rdram, 0);
            receive(rdram, ctx, Scheduler::dp_done_queue, 0);
        }
        // Every bit of graphics_swap_flags must be set, not just one of them.
        if ((flags & graphics_swap_flags) == graphics_swap_flags) {
            host_calls().swap_buffer(framebuffer);
            call(rdram, ctx, address::os_swap_vi_framebuffer, framebuffer);
            rom_read_hold_s8_8011A598.set(rdram, static_cast<std::int8_t>(rom_read_hold_s8_8011A598.get(rdram) + 1));
            // Zero asks the event thread to stamp the time at its next message.
            swap_stamp_u64_800F1310.set(rdram, 0);
        }
        if (Scheduler::unblank_request.get(rdram) != 0) {
            call(rdram, ctx, address::os_set_vi_black, 0);
            Scheduler::unblank_request.set(rdram, 0);
        }
    }
}

// Waits, a retrace at a time, until the VI neither shows nor is about to show `framebuffer`.
GAME_FUNCTION(wait_framebuffer_free) {
    using namespace game;
    const std::uint32_t framebuffer = argument(rdram, ctx, 0);
    StackFrame frame{ctx, 0x20};
    // The client record lives in this stack frame, so it has to be out of the list again before
    // the function returns.
    const std::uint32_t client = frame.address(0x10);
    while (framebuffer == call(rdram, ctx, address::os_get_vi_current_framebuffer) ||
           framebuffer == call(rdram, ctx, address::os_get_vi_next_framebuffer)) {
        // Mask 0 asks for every retrace, even while races hold back every second one for other
        // clients. Joining for one message per pass leaves no further retraces piling up on the
        // handshake queue, which the audio thread uses too.
        call(rdram, ctx, add_scheduler_client, client, Scheduler::handshake_queue, 0);
        receive(rdram, ctx, Scheduler::handshake_queue, 0);
        call(rdram, ctx, remove_scheduler_client, client);
        framebuffer_waits_u32_80066914.set(rdram, framebuffer_waits_u32_80066914.get(rdram) + 1);
    }
}
