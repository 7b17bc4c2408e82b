// The audio manager and the sample DMA cache, in address order.

#include "game/audio_manager.h"

#include "game/addresses.h"
#include "game/call.h"
#include "game/graphics.h"
#include "game/scheduler.h"
#include "game/sound_driver.h"
#include "game/synthesizer.h"
#include "sound_internal.h"
#include "vantor/console_math.h"

using namespace game;

namespace {

std::uint32_t physical(std::uint8_t* rdram, vantor::RegisterContext* ctx, std::uint32_t address) {
    return call(rdram, ctx, address::os_virtual_to_physical, address);
}

// The samples of one frame: rate x fields / steps, rounded up to a whole sample and then to 16.
std::int32_t frame_samples(std::int32_t rate, std::uint32_t fields, std::int32_t steps_per_second) {
    const float samples = static_cast<float>(rate) * static_cast<float>(fields) / static_cast<float>(steps_per_second);
    std::int32_t whole = vantor::trunc_to_s32(samples);
    if (samples > static_cast<float>(whole)) {
        ++whole;
    }
    if ((whole & 0xF) != 0) {
        whole = (whole & ~0xF) + 16;
    }
    return whole;
}

// Stops every voice of a playing track, and the driver for good.
void stop_driver(std::uint8_t* rdram, vantor::RegisterContext* ctx) {
    driver_stopped_u16_8019C6D2.set(rdram, 1);
    for (std::int16_t k = 0; k < track_count_s32_8019C698.get(rdram); ++k) {
        if (sound_track(rdram, k).stream().get() != 0) {
            call(rdram, ctx, address::stop_synth_voice, sound_synth_driver_8019C910, track_voice(rdram, k));
        }
    }
}

}  // namespace

// Creates the audio manager for a synthesiser: the output rate, the frame sizes, the DMA cache's
// buffers, the two command lists and the three output frames, its queues and its thread.
GAME_FUNCTION(create_audio_manager) {
    const auto [scheduler, config_address, priority, settings, buffer_count, buffer_size, steps_per_second] =
        arguments<std::uint32_t, std::uint32_t, std::int32_t, std::uint32_t, std::int32_t, std::int32_t, std::int32_t>(
            rdram, ctx);
    const SynthConfig config{rdram, config_address};
    const auto rate_requested = load<std::int32_t>(rdram, settings);
    const auto fields = load<std::uint32_t>(rdram, settings + 4);
    const auto list_capacity = load<std::int32_t>(rdram, settings + 8);
    const auto count = static_cast<std::uint32_t>(buffer_count);

    audio_manager_scheduler_u32_8019E998.set(rdram, scheduler);
    dma_buffer_size_s32_8019E9A8.set(rdram, buffer_size);
    SampleDmaState{rdram}.initialised().set(0);
    config.dma_setup().set(address::init_sample_dma);
    const auto rate = static_cast<std::int32_t>(call(rdram, ctx, address::os_audio_set_frequency, rate_requested));
    config.output_rate().set(rate);

    const std::uint32_t heap = config.heap().get();
    dma_buffers_u32_8019E99C.set(rdram, allocate_from_heap(rdram, ctx, heap, 1, count * SampleDmaBuffer::size));
    dma_requests_u32_8019E9A0.set(rdram, allocate_from_heap(rdram, ctx, heap, 1, count * 2 * dma_request_size));
    dma_reply_slots_u32_8019E9A4.set(rdram, allocate_from_heap(rdram, ctx, heap, 1, count * 2 * 4));

    const std::int32_t samples = frame_samples(rate, fields, steps_per_second);
    frame_samples_s32_8019E970.set(rdram, samples);
    frame_samples_minimum_s32_8019E96C.set(rdram, samples - 16);
    frame_samples_maximum_s32_8019E974.set(rdram, samples + 256);

    call(rdram, ctx, address::init_audio_library, sound_synth_driver_8019C910, config.address());

    const std::uint32_t buffers = dma_buffers_u32_8019E99C.get(rdram);
    SampleDmaBuffer first{rdram, buffers};
    first.next().set(0);
    first.previous().set(0);
    for (std::uint32_t i = 1; i < count; ++i) {
        call(rdram, ctx, address::link_node_after, buffers + SampleDmaBuffer::size * i,
             buffers + SampleDmaBuffer::size * (i - 1));
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        SampleDmaBuffer{rdram, buffers + SampleDmaBuffer::size * i}.buffer().set(
            allocate_from_heap(rdram, ctx, heap, 1, static_cast<std::uint32_t>(buffer_size)));
    }

    for (std::uint32_t list = 0; list < 2; ++list) {
        audio_lists_u32_8019C6D8[list].set(
            rdram, allocate_from_heap(rdram, ctx, heap, 1, static_cast<std::uint32_t>(list_capacity) * 8));
    }
    audio_list_capacity_s32_8019E978.set(rdram, list_capacity);

    const auto maximum = static_cast<std::uint32_t>(frame_samples_maximum_s32_8019E974.get(rdram));
    for (std::uint32_t k = 0; k < 3; ++k) {
        const AudioOutputFrame frame{rdram, allocate_from_heap(rdram, ctx, heap, 1, AudioOutputFrame::size)};
        output_frames_u32_8019C6E0[k].set(rdram, frame.address());
        frame.done_type().set(audio_done_message_type);
        frame.self().set(frame.address());
        frame.samples().set(allocate_from_heap(rdram, ctx, heap, 1, maximum * 4));
    }

    call(rdram, ctx, address::os_create_message_queue, audio_done_queue_8019C8D8, audio_done_slots_8019C8F0,
         audio_queue_capacity);
    call(rdram, ctx, address::os_create_message_queue, audio_manager_queue_8019C8A0, audio_manager_slots_8019C8B8,
         audio_queue_capacity);
    call(rdram, ctx, address::os_create_message_queue, dma_reply_queue_8019E980, dma_reply_slots_u32_8019E9A4.get(rdram),
         2 * count);

    if (audio_manager_created_u32_800A817C.get(rdram) == 0) {
        call(rdram, ctx, address::os_create_thread, audio_manager_thread_8019C6F0, audio_manager_thread_id,
             address::audio_manager_thread, 0, sample_dma_state_8019E960, priority);
    }
    call(rdram, ctx, address::os_start_thread, audio_manager_thread_8019C6F0);
    audio_manager_created_u32_800A817C.set(rdram, 1);
}

// The manager's thread: one audio task per retrace, each awaited before the next retrace is
// taken; a stop message silences the driver for good, an end message closes the audio library.
GAME_FUNCTION(audio_manager_thread) {
    StackFrame frame{ctx, 0x28};
    const std::uint32_t client = frame.address(0x10);
    const std::uint32_t message = frame.address(0x20);
    for (;;) {
        wait_for_scheduler_message(rdram, ctx, client, audio_manager_queue_8019C8A0, message);

        const auto type = load<std::int16_t>(rdram, load<std::uint32_t>(rdram, message));
        if (type == audio_stop_message_type) {
            stop_driver(rdram, ctx);
        } else if (type == audio_end_message_type) {
            call(rdram, ctx, address::close_audio_library, sound_synth_driver_8019C910);
            return;
        } else if (type == static_cast<std::int16_t>(retrace_message_type)) {
            if (rom_read_hold_s8_8011A598.get(rdram) > 0 && driver_stopped_u16_8019C6D2.get(rdram) == 0) {
                stop_driver(rdram, ctx);
            } else if (driver_stopped_u16_8019C6D2.get(rdram) == 0) {
                const std::uint32_t output = output_frames_u32_8019C6E0[audio_frame_count_u32_800A8170.get(rdram) % 3].get(rdram);
                if (call(rdram, ctx, build_audio_task, output, previous_output_frame_u32_800A8180.get(rdram)) == 1) {
                    call(rdram, ctx, address::os_receive_message, audio_done_queue_8019C8D8, message, 1);
                    const std::uint32_t finished = load<std::uint32_t>(rdram, load<std::uint32_t>(rdram, message) + 4);
                    call(rdram, ctx, check_audio_underrun, finished);
                    previous_output_frame_u32_800A8180.set(rdram, finished);
                }
            }
        }
    }
}

// Builds frame a0: queues the previous frame a1's samples for output, sizes this frame from what
// is still queued, has the synthesiser write its list and sends it to the scheduler as an audio
// task; v0 = 1 when a task was sent.
GAME_FUNCTION(build_audio_task) {
    const AudioOutputFrame output{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t previous = argument(rdram, ctx, 1);
    StackFrame frame{ctx, 0x20};
    const std::uint32_t count_address = frame.address(0x18);

    call(rdram, ctx, clean_dma_buffers);
    const std::uint32_t samples_out = physical(rdram, ctx, output.samples().get());
    if (previous != 0) {
        const AudioOutputFrame before{rdram, previous};
        call(rdram, ctx, address::os_audio_queue_buffer, before.samples().get(),
             static_cast<std::int32_t>(before.sample_count().get()) * 4);
    }
    // A long queue shrinks the frame; the sum is kept in 16 bits as the game keeps it.
    const std::uint32_t queued = call(rdram, ctx, address::os_audio_remaining) >> 2;
    const std::uint32_t wanted =
        (static_cast<std::uint32_t>(frame_samples_s32_8019E970.get(rdram)) - queued + 256) & 0xFFF0;
    const auto minimum = static_cast<std::uint32_t>(frame_samples_minimum_s32_8019E96C.get(rdram));
    output.sample_count().set(static_cast<std::int16_t>(wanted < minimum ? minimum : wanted));

    const std::uint32_t list = audio_lists_u32_8019C6D8[next_audio_list_u32_800A8178.get(rdram)].get(rdram);
    const std::uint32_t end = call(rdram, ctx, address::build_audio_frame, list, count_address, samples_out,
                                   static_cast<std::int32_t>(output.sample_count().get()));
    if (load<std::uint32_t>(rdram, count_address) == 0) {
        set_result(ctx, 0);
        return;
    }

    output.task_next().set(0);
    output.task_flags().set(2);
    output.type().set(2);
    output.flags().set(0);
    output.boot_microcode().set(boot_microcode_8005C9D0);
    output.boot_microcode_size().set(boot_microcode_size);
    output.microcode().set(audio_microcode_8005CAA0);
    output.microcode_data().set(audio_microcode_data_800C3070);
    output.microcode_data_size().set(audio_microcode_data_size);
    output.stack().set(0);
    output.stack_size().set(0);
    output.output_buffer().set(0);
    output.output_buffer_size().set(0);
    output.data().set(list);
    output.data_size().set((end - list) & ~7u);
    output.yield_buffer().set(0);
    output.yield_buffer_size().set(0);
    output.reply_queue().set(audio_done_queue_8019C8D8);
    output.reply_message().set(output.address() + AudioOutputFrame::done_message_offset);
    call(rdram, ctx, address::os_send_message, call(rdram, ctx, address::get_scheduler_queue), output.scheduler_task(),
         1);
    next_audio_list_u32_800A8178.set(rdram, next_audio_list_u32_800A8178.get(rdram) ^ 1);
    set_result(ctx, 1);
}

// Notes an empty output queue once the finished frame a0 is in.
GAME_FUNCTION(check_audio_underrun) {
    const std::uint32_t remaining = call(rdram, ctx, address::os_audio_remaining);
    if ((remaining >> 2) == 0 && audio_underrun_word_u32_800A8184.get(rdram) == 0) {
        audio_underrun_word_u32_800A8184.set(rdram, 0);
    }
}

// Answers a voice's request for a1 sample bytes at cartridge address a0 with their physical
// address: from a cached buffer that holds them all, else from a free buffer that a cartridge DMA
// fills from the even address at or below a0.
GAME_FUNCTION(sample_dma_callback) {
    const std::uint32_t rom = argument(rdram, ctx, 0);
    const auto bytes = static_cast<std::int32_t>(argument(rdram, ctx, 1));
    const SampleDmaState state{rdram};
    const auto buffer_size = dma_buffer_size_s32_8019E9A8.get(rdram);
    const std::uint32_t frame_count = audio_frame_count_u32_800A8170.get(rdram);

    std::uint32_t before = 0;
    for (std::uint32_t at = state.in_use().get(); at != 0;) {
        const SampleDmaBuffer cached{rdram, at};
        const std::uint32_t start = cached.rom_start().get();
        if (start > rom) {
            break;
        }
        if (static_cast<std::int32_t>(rom + static_cast<std::uint32_t>(bytes)) <=
            static_cast<std::int32_t>(start + static_cast<std::uint32_t>(buffer_size))) {
            cached.last_used().set(frame_count);
            set_result(ctx, physical(rdram, ctx, cached.buffer().get() + rom - start));
            return;
        }
        before = at;
        at = cached.next().get();
    }

    const std::uint32_t taken = state.free().get();
    if (taken == 0) {
        set_result(ctx, physical(rdram, ctx, state.in_use().get()));
        return;
    }
    const SampleDmaBuffer buffer{rdram, taken};
    state.free().set(buffer.next().get());
    call(rdram, ctx, address::unlink_node, buffer.address());
    if (before != 0) {
        call(rdram, ctx, address::link_node_after, buffer.address(), before);
    } else {
        const std::uint32_t head = state.in_use().get();
        buffer.next().set(head);
        buffer.previous().set(0);
        if (head != 0) {
            SampleDmaBuffer{rdram, head}.previous().set(buffer.address());
        }
        state.in_use().set(buffer.address());
    }

    const std::uint32_t even = rom & ~1u;
    buffer.rom_start().set(even);
    buffer.last_used().set(frame_count);
    const std::uint32_t request = dma_started_u32_800A8174.get(rdram);
    dma_started_u32_800A8174.set(rdram, request + 1);
    call(rdram, ctx, address::os_start_pi_dma, dma_requests_u32_8019E9A0.get(rdram) + dma_request_size * request, 0, 0,
         even, buffer.buffer().get(), buffer_size, dma_reply_queue_8019E980);
    set_result(ctx, physical(rdram, ctx, buffer.buffer().get()) + (rom & 1));
}

// The synthesiser's DMA set-up for a voice: the cache's state at a0 (the free list filled on the
// first call); v0 = the DMA routine.
GAME_FUNCTION(init_sample_dma) {
    const SampleDmaState state{rdram};
    if (state.initialised().get() == 0) {
        state.in_use().set(0);
        state.initialised().set(1);
        state.free().set(dma_buffers_u32_8019E99C.get(rdram));
    }
    store<std::uint32_t>(rdram, argument(rdram, ctx, 0), state.address());
    set_result(ctx, address::sample_dma_callback);
}

// Collects the last frame's DMA replies and returns to the free list every buffer unused while
// the last two frames were built; then counts the frame.
GAME_FUNCTION(clean_dma_buffers) {
    StackFrame frame{ctx, 0x20};
    const std::uint32_t discarded = frame.address(0x18);
    const std::uint32_t started = dma_started_u32_800A8174.get(rdram);
    for (std::uint32_t i = 0; i < started; ++i) {
        call(rdram, ctx, address::os_receive_message, dma_reply_queue_8019E980, discarded, 0);
    }

    const SampleDmaState state{rdram};
    const std::uint32_t frame_count = audio_frame_count_u32_800A8170.get(rdram);
    for (std::uint32_t at = state.in_use().get(); at != 0;) {
        const SampleDmaBuffer buffer{rdram, at};
        at = buffer.next().get();
        if (buffer.last_used().get() + 1 >= frame_count) {
            continue;
        }
        if (state.in_use().get() == buffer.address()) {
            state.in_use().set(at);
        }
        call(rdram, ctx, address::unlink_node, buffer.address());
        if (const std::uint32_t free = state.free().get(); free == 0) {
            state.free().set(buffer.address());
            buffer.next().set(0);
            buffer.previous().set(0);
        } else {
            call(rdram, ctx, address::link_node_after, buffer.address(), free);
        }
    }
    dma_started_u32_800A8174.set(rdram, 0);
    audio_frame_count_u32_800A8170.set(rdram, frame_count + 1);
}
