// The sound's start at boot, the sound thread's work on retraces, the cartridge reader, and the
// audio manager's frame sizes and sample DMA cache, on the booted sound of the stage.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/audio_manager.h"
#include "game/scheduler.h"
#include "game/serial.h"
#include "game/sound_driver.h"
#include "sound_stage.h"

namespace {

using namespace sound_test;
using namespace game;

using SoundStartup = SoundStage;

TEST_F(SoundStartup, init_sound_starts_the_sound_thread_and_returns_the_heap_bytes_used_as_a_signed_halfword) {
    const std::int32_t result = boot_sound();
    const testsupport::FakeThread& thread = thread_at(sound_thread_801653D0);
    EXPECT_EQ(thread.id, 40);
    EXPECT_EQ(thread.priority, 70);
    EXPECT_EQ(thread.stack, 0x80167580u);
    EXPECT_EQ(thread.entry, address::sound_thread);
    EXPECT_TRUE(thread.started);

    const SoundHeap heap{rdram.base(), sound_heap_8019C688};
    const std::uint32_t used = heap.next_free().get() - heap.base().get();
    EXPECT_GT(used, 0x8000u) << "the start-up allocations pass 32 KiB, so the halfword shows the cut";
    EXPECT_LE(used, sound_heap_length);
    // Just the low 16 bits survive, read as signed: 0x9000 bytes used, for example, would come
    // back as -28672.
    EXPECT_EQ(result, static_cast<std::int16_t>(used));

    const testsupport::FakeThread& manager = thread_at(audio_manager_thread_8019C6F0);
    EXPECT_EQ(manager.id, 3);
    EXPECT_EQ(manager.priority, 101);
    EXPECT_EQ(manager.stack, sample_dma_state_8019E960);
    EXPECT_EQ(os.audio_frequency, 44100u);
    EXPECT_EQ(state().loaded_music().get(), 1);
    EXPECT_EQ(note_offsets_u32_8019C6A0.get(rdram.base()), default_note_offsets_800953A8);
    EXPECT_EQ(program_count_s32_8019C6C4.get(rdram.base()), 1);
    // The first word of the program table points to the WaveTable inside the loaded header. The
    // image stores its base as 0 and its loop as 0x140; both must have been made absolute by now.
    const WaveTable wave{rdram.base(), load<std::uint32_t>(rdram.base(), program_waves_u32_8019C6B0.get(rdram.base()))};
    EXPECT_EQ(wave.base().get(), sound_samples_rom) << "the sample offset became a cartridge address";
    EXPECT_EQ(wave.loop().get(), sound_bank_header_80196850 + 0x140);
}

// The bases may be added only once. A second conversion would make the wave's base twice
// sound_samples_rom and move the loop by another header address, so load_sound_programs has to
// leave a converted table alone.
TEST_F(SoundStartup, programs_taken_into_use_again_keep_their_converted_tables_and_get_a_new_program_table) {
    boot_sound();
    const std::uint32_t table = program_waves_u32_8019C6B0.get(rdram.base());
    const WaveTable wave{rdram.base(), load<std::uint32_t>(rdram.base(), table)};
    call(load_sound_programs, {sound_bank_header_80196850, sound_samples_rom});
    EXPECT_NE(program_waves_u32_8019C6B0.get(rdram.base()), table);
    EXPECT_EQ(load<std::uint32_t>(rdram.base(), program_waves_u32_8019C6B0.get(rdram.base())), wave.address());
    EXPECT_EQ(wave.base().get(), sound_samples_rom);
    EXPECT_EQ(wave.loop().get(), sound_bank_header_80196850 + 0x140);
}

TEST_F(SoundStartup, the_tv_type_sets_the_driver_steps_and_the_audio_frame_sizes) {
    // 44100 / 60 = 735 rounds up to 736 and 44100 / 50 = 882 to 896, both multiples of 16. The
    // minimum is 16 samples less than that and the maximum 256 more.
    const struct {
        std::uint32_t tv_type;
        std::int32_t steps, samples, minimum, maximum;
    } cases[] = {{1, 60, 736, 720, 992}, {2, 60, 736, 720, 992}, {0, 50, 896, 880, 1152}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tv_type);
        boot_sound(c.tv_type);
        EXPECT_EQ(steps_per_second_s32_8019C6B4.get(rdram.base()), c.steps);
        EXPECT_EQ(frame_samples_s32_8019E970.get(rdram.base()), c.samples);
        EXPECT_EQ(frame_samples_minimum_s32_8019E96C.get(rdram.base()), c.minimum);
        EXPECT_EQ(frame_samples_maximum_s32_8019E974.get(rdram.base()), c.maximum);
    }
}

TEST_F(SoundStartup, read_rom_dma_reads_in_pieces_of_at_most_4096_bytes) {
    boot_sound();
    // 0x1001 bytes take a piece of 0x1000 and one of 1; a length of 0 starts no transfer.
    for (const auto& [bytes, transfers] : {std::pair{0x1001u, 2u}, {0x1000u, 1u}, {0u, 0u}}) {
        SCOPED_TRACE(bytes);
        const std::uint32_t before = os.dma_count;
        call(read_rom_dma, {sound_samples_rom, 0x80700000, bytes});
        EXPECT_EQ(os.dma_count - before, transfers);
    }
    // This is still the first case's byte: the later read of 0x1000 bytes ends at 0x80700FFF.
    EXPECT_EQ(rdram.read_u8(0x80701000), rom.byte(sound_samples_rom + 0x1000)) << "the last piece is the 4097th byte";
}

// The sound thread given messages: a message of another type first, then one retrace.
class SoundThread : public SoundStage {
protected:
    // Feeds one message whenever the thread waits on its queue, each in its own word so that a
    // later one cannot overwrite an earlier. When the types run out, the wait goes unanswered and
    // run_thread returns.
    void run_messages(std::vector<std::int16_t> types) {
        constexpr std::uint32_t messages = 0x80700000;
        // The types are captured by value, because on_block stays set after this function returns.
        os.on_block = [this, types, next = std::size_t{0}](std::uint32_t queue) mutable {
            if (queue == sound_stack_80167580 && next < types.size()) {
                rdram.write_u16(messages + 4 * next, static_cast<std::uint16_t>(types[next]));
                os.post(queue, messages + 4 * next);
                ++next;
            }
        };
        os.run_thread(thread_at(sound_thread_801653D0));
    }
};

TEST_F(SoundThread, on_a_retrace_ended_slots_are_freed_and_lockouts_run_down_except_held_ones) {
    boot_sound();
    plant_effect(12, 30, 0x80, 5);
    // Starts a real sound to get a handle with live tracks, which the slots marked as playing
    // need.
    ASSERT_EQ(call(play_sound_effect, {1, 12, 0x80}), 0u);
    const std::int32_t playing = state().slot_handle(0).get();
    const struct {
        std::int32_t slot, effect, handle;
        std::int16_t lockout;
        bool freed;
        std::int16_t lockout_after;
    } slots[] = {
        {0, 12, playing, 5, false, 4},    // a sound that plays
        {1, 13, 0, 3, true, 2},           // no handle: freed, and its lockout still runs down
        {2, 14, playing, 255, false, 255},  // held
        {3, 33, 99999, 1, true, 0},        // a handle whose tracks have ended
    };
    for (const auto& s : slots) {
        // The effect number sits above bit 0 and the priority from bit 16 up: effect 12
        // contributes 0x18 and priority 30 contributes 0x1E0000. Freeing has to clear the effect
        // and the source bits without touching the others checked below.
        state().slot_word(s.slot).set(slot_started | slot_source(2) | 30u << 16 | static_cast<std::uint32_t>(s.effect) << 1);
        state().slot_handle(s.slot).set(s.handle);
        state().slot_lockout(s.slot).set(s.lockout);
    }
    stop_repeats_u8_8019A340[1].set(rdram.base(), 2);
    call(address::os_create_message_queue, {rumble_queue_8019A378, rumble_queue_slots_8019A390, rumble_queue_capacity});

    // The first message must change nothing. If it counted as a retrace, slot 0's lockout would go
    // from 5 to 3 instead of 4, and the stop repeats from 2 to 0.
    run_messages({static_cast<std::int16_t>(sp_done_message_type), static_cast<std::int16_t>(retrace_message_type)});

    for (const auto& s : slots) {
        SCOPED_TRACE(s.slot);
        const std::uint32_t word = state().slot_word(s.slot).get();
        EXPECT_EQ(slot_effect(word), s.freed ? 0 : s.effect);
        EXPECT_EQ(word & slot_sources, s.freed ? 0u : slot_source(2));
        EXPECT_EQ(word & (slot_started | 0xFF0000u), slot_started | 30u << 16) << "freeing keeps the mark and priority";
        EXPECT_EQ(state().slot_handle(s.slot).get(), s.handle) << "the handle stays";
        EXPECT_EQ(state().slot_lockout(s.slot).get(), s.lockout_after) << "one count per retrace only";
    }
    EXPECT_EQ(os.messages_in(rumble_queue_8019A378), std::vector<std::uint32_t>{motor_requests_8019C558 + 12});
    EXPECT_EQ(stop_repeats_u8_8019A340[1].get(rdram.base()), 1) << "one probe request per port and retrace";
}

using AudioManager = SoundStage;

TEST_F(AudioManager, the_frame_shrinks_with_the_samples_still_queued_down_to_its_minimum) {
    boot_sound();
    const std::uint32_t frame = output_frames_u32_8019C6E0[0].get(rdram.base());
    // The sizes fit 992 less the queued samples, cut down to a multiple of 16: 100 queued gives
    // 892, so 880. With 500 queued just 492 would remain, so the minimum of 720 applies.
    for (const auto& [queued, samples] :
         {std::pair{0u, 992}, {100u, 880}, {500u, 720}, {735u, 720}, {992u, 720}}) {
        SCOPED_TRACE(queued);
        // The remaining length is in bytes, and a stereo sample of two halfwords takes 4.
        os.audio_remaining = 4 * queued;
        call(address::os_create_message_queue, {Scheduler::command_queue, sound_command_queue_slots, 8});
        EXPECT_EQ(call(build_audio_task, {frame, 0}), 1u) << "the driver's player writes commands";
        EXPECT_EQ(AudioOutputFrame(rdram.base(), frame).sample_count().get(), samples);
    }
    EXPECT_TRUE(os.queued_audio.empty()) << "without a previous frame nothing is queued";
}

TEST_F(AudioManager, an_audio_task_carries_the_command_list_and_replies_with_its_frame) {
    boot_sound();
    const AudioOutputFrame frame{rdram.base(), output_frames_u32_8019C6E0[1].get(rdram.base())};
    const std::uint32_t list = audio_lists_u32_8019C6D8[0].get(rdram.base());
    ASSERT_EQ(call(build_audio_task, {frame.address(), 0}), 1u);
    // The task starts 8 bytes into the frame, and its address is the message; the offsets
    // play_audio reads count from there.
    EXPECT_EQ(os.messages_in(Scheduler::command_queue), std::vector<std::uint32_t>{frame.address() + 8});
    EXPECT_EQ(frame.type().get(), 2u);
    EXPECT_EQ(frame.data().get(), list);
    EXPECT_GT(frame.data_size().get(), 0u);
    // Audio commands are 8 bytes long, so the list has to end on a whole one.
    EXPECT_EQ(frame.data_size().get() % 8, 0u);
    EXPECT_EQ(frame.microcode_data().get(), audio_microcode_data_800C3070);
    EXPECT_EQ(frame.reply_queue().get(), audio_done_queue_8019C8D8);
    // The reply points to a record whose second word is the frame, so the audio manager can tell
    // which frame is finished.
    EXPECT_EQ(rdram.read_u32(frame.reply_message().get() + 4), frame.address());
    EXPECT_EQ(next_audio_list_u32_800A8178.get(rdram.base()), 1u) << "the other list is written next";
}

// The DMA cache on its own: requests by cartridge address, frames counted by the clean.
class SampleDmaCache : public SoundStage {
protected:
    SampleDmaCache() {
        boot_sound();
        call(init_sample_dma, {0x80700000});
    }
    std::uint32_t request(std::uint32_t rom_address, std::uint32_t bytes) {
        return call(sample_dma_callback, {rom_address, bytes, 0});
    }
    bool in_use(std::uint32_t rom_start) { return listed(SampleDmaState{rdram.base()}.in_use().get(), rom_start); }
    bool free(std::uint32_t rom_start) { return listed(SampleDmaState{rdram.base()}.free().get(), rom_start); }
    // Walks the links to a next of 0, matching the cartridge address a buffer was filled from. A
    // buffer keeps that address when it moves to the free list, which lets free() find it.
    bool listed(std::uint32_t head, std::uint32_t rom_start) {
        for (std::uint32_t at = head; at != 0; at = SampleDmaBuffer{rdram.base(), at}.next().get()) {
            if (SampleDmaBuffer{rdram.base(), at}.rom_start().get() == rom_start) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(SampleDmaCache, an_odd_address_is_fetched_from_the_even_one_below_and_answered_one_byte_in) {
    const std::uint32_t before = os.dma_count;
    // 0x41 is fetched from 0x40, so the answer is the buffer's start plus 1 and answer - 1 below
    // is the start itself; 0x60 then lies 0x20 in.
    const std::uint32_t answer = request(sound_samples_rom + 0x41, 16);
    EXPECT_EQ(os.dma_count - before, 1u);
    EXPECT_TRUE(in_use(sound_samples_rom + 0x40));
    EXPECT_EQ(answer & 1, 1u);
    for (std::uint32_t i = 0; i < 16; ++i) {
        // The answer can be a physical address; setting the top bit gives the address at which the
        // CPU reads it.
        EXPECT_EQ(rdram.read_u8((answer | 0x80000000u) + i), rom.byte(sound_samples_rom + 0x41 + i));
    }
    EXPECT_EQ(request(sound_samples_rom + 0x60, 32), answer - 1 + 0x20) << "the same buffer answers from memory";
    EXPECT_EQ(os.dma_count - before, 1u);

    // Past the end of that buffer: fetched again from its own address.
    const std::uint32_t past = sound_samples_rom + 0x40 + 2048 - 8;
    // Just 8 of the 16 bytes lie in the 2048-byte buffer, and a partial hit does not count.
    request(past, 16);
    EXPECT_EQ(os.dma_count - before, 2u);
    EXPECT_TRUE(in_use(past));
}

TEST_F(SampleDmaCache, a_buffer_used_while_frame_k_was_built_stays_for_two_frames_and_is_free_at_the_third) {
    call(clean_dma_buffers);  // the start of frame k
    request(sound_samples_rom, 16);
    call(clean_dma_buffers);  // k + 1
    EXPECT_TRUE(in_use(sound_samples_rom));
    call(clean_dma_buffers);  // k + 2
    EXPECT_TRUE(in_use(sound_samples_rom));
    const std::uint32_t before = os.dma_count;
    // The hit renews the buffer's last use. Without that, the next clean would be the third since
    // frame k and would free it; now it lasts through k + 3 and k + 4 and goes at k + 5.
    request(sound_samples_rom, 16);
    EXPECT_EQ(os.dma_count, before) << "found while frame k + 2 is built";

    call(clean_dma_buffers);
    call(clean_dma_buffers);
    EXPECT_TRUE(in_use(sound_samples_rom));
    call(clean_dma_buffers);  // the third frame after its last use
    EXPECT_FALSE(in_use(sound_samples_rom));
    EXPECT_TRUE(free(sound_samples_rom));
}

}  // namespace
