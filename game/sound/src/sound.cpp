// The start of the game's sound, the sound thread and the cartridge reader, in address order.

#include "game/sound.h"

#include "game/addresses.h"
#include "game/audio_manager.h"
#include "game/call.h"
#include "game/scheduler.h"
#include "game/serial.h"
#include "game/sound_driver.h"
#include "game/synthesizer.h"
#include "sound_internal.h"

using namespace game;

namespace {

// The driver's configuration as the game starts it.
constexpr std::int32_t sound_track_count = 17;
// Serves twice: as the priority given to the audio manager and, narrowed to 16 bits, as the
// priority of each track's synthesiser voice.
constexpr std::int32_t sound_priority = 101;
constexpr std::int32_t synth_update_count = 256;
constexpr std::int32_t requested_output_rate = 44100;
constexpr std::int32_t audio_list_capacity = 4096;
constexpr std::int32_t fields_per_audio_frame = 1;
constexpr std::int32_t sample_dma_buffers = 29;
constexpr std::int32_t sample_dma_buffer_size = 2048;
constexpr std::uint8_t driver_effect_type = 2;
// The largest positive signed 16-bit value; set_master_volume cuts its argument to 16 bits, so a
// larger number would lose its upper bits.
constexpr std::uint32_t full_volume = 0x7FFF;
// The two volume selectors are bits, not numbers in a row, so that start_sound_driver can OR them
// and set both volumes with one call.
constexpr std::uint32_t volume_effects = 1;
constexpr std::uint32_t volume_music = 2;

// Rewrites the slot word alone; the slot's handle keeps its old value until something else sets
// it.
void free_effect_slot(const SoundState& state, std::int32_t slot) {
    state.slot_word(slot).set(freed_slot(state.slot_word(slot).get()));
}

}  // namespace

// Starts the game's sound once at boot: reads the bank header, starts the driver, clears the
// interface's state, sets the volumes and the default program tables, loads the first music and
// starts the sound thread; v0 = the driver's heap bytes in use, as a signed halfword.
GAME_FUNCTION(init_sound) {
    // The queue starts at the same address that the thread below gets as its stack top. The stack
    // grows down from there and the queue lies from there upwards, so the two do not overlap.
    call(rdram, ctx, address::os_create_message_queue, sound_stack_80167580, sound_queue_slots_80167598,
         sound_queue_capacity);
    // One reply slot is enough because read_rom_dma waits for each transfer before it starts the
    // next. The queue has to exist before the header read that follows.
    call(rdram, ctx, address::os_create_message_queue, rom_dma_reply_queue_801675B8, rom_dma_reply_slot_801675D0, 1);
    // The header must be in RDRAM before the driver starts, since load_sound_programs walks this
    // copy and turns its offsets into addresses in place.
    call(rdram, ctx, read_rom_dma, sound_bank_rom, sound_bank_header_80196850, sound_bank_header_size);

    // The first 0x18 bytes are the outgoing argument area, six words, as many as the thread
    // creation below passes; the configuration lies above it.
    StackFrame frame{ctx, 0x18 + SoundDriverConfig::size};
    const SoundDriverConfig config{rdram, frame.address(0x18)};
    config.track_count().set(sound_track_count);
    config.scheduler().set(Scheduler::record);
    config.priority().set(sound_priority);
    config.heap_base().set(sound_heap_block_801675D8);
    config.heap_length().set(sound_heap_length);
    config.bank_header().set(sound_bank_header_80196850);
    config.sample_rom().set(sound_samples_rom);
    config.note_offsets().set(config_note_offsets_80095530);
    config.tunings().set(config_tunings_80095580);
    config.streams().set(sound_streams_80095218);
    config.priorities().set(sound_priorities_800952E0);
    config.update_count().set(synth_update_count);
    config.output_rate().set(requested_output_rate);
    config.list_capacity().set(audio_list_capacity);
    config.fields_per_frame().set(fields_per_audio_frame);
    config.dma_buffer_count().set(sample_dma_buffers);
    config.dma_buffer_size().set(sample_dma_buffer_size);
    const std::uint32_t heap_used = call(rdram, ctx, start_sound_driver, config.address());

    const SoundState state{rdram};
    state.car_sounds_suspended().set(0);
    state.replay_effect_24().set(0);
    state.loaded_music().set(0);
    state.music_players().set(1);
    state.effect_slots().set(SoundState::slot_count);
    state.engine_voices().set(2);
    state.music_flags_half().set(0);
    state.music_handle().set(0);
    for (std::int32_t slot = 0; slot < SoundState::slot_count; ++slot) {
        state.slot_word(slot).set(0);
        state.slot_handle(slot).set(0);
    }
    for (std::int32_t car = 0; car < 2; ++car) {
        const EngineVoice voice = state.engine_voice(car);
        // Clears the upper half of the state word and keeps the lower: 0x00030005 would become
        // 0x00000005.
        voice.state().set(voice.state().get() & 0xFFFF);
        voice.handle().set(0);
    }

    call(rdram, ctx, set_master_volume, volume_music, full_volume);
    call(rdram, ctx, set_master_volume, volume_effects, full_volume);
    call(rdram, ctx, set_program_tables, default_note_offsets_800953A8, default_tunings_800953F8);
    call(rdram, ctx, load_music, 1);
    call(rdram, ctx, address::os_create_thread, sound_thread_801653D0, sound_thread_id, address::sound_thread, 0,
         sound_stack_80167580, sound_thread_priority);
    // Started last, because the thread may run at once and walks the effect slots, which must be
    // cleared by then.
    call(rdram, ctx, address::os_start_thread, sound_thread_801653D0);
    // Sign extension from 16 bits means that a use of 0x8000 bytes or more comes back negative:
    // 40000 gives -25536.
    set_result(ctx, static_cast<std::uint32_t>(static_cast<std::int16_t>(heap_used)));
}

// The sound thread: on every retrace counts the effect lockouts down, frees the slots whose sound
// has ended and sends the rumble thread its pending probe requests.
GAME_FUNCTION(sound_thread) {
    StackFrame frame{ctx, 0x28};
    const std::uint32_t client = frame.address(0x10);
    const std::uint32_t message = frame.address(0x20);
    const SoundState state{rdram};
    for (;;) {
        wait_for_scheduler_message(rdram, ctx, client, sound_stack_80167580, message);
        // The message is a pointer to a record whose first halfword is its type, hence the two
        // loads. Other types skip the whole pass, so lockouts are measured in retraces.
        if (load<std::int16_t>(rdram, load<std::uint32_t>(rdram, message)) !=
            static_cast<std::int16_t>(retrace_message_type)) {
            continue;
        }
        for (std::int32_t slot = 0; slot < SoundState::slot_count; ++slot) {
            // A slot without an effect is passed over entirely, so its lockout does not count down
            // either.
            if (slot_effect(state.slot_word(slot).get()) == 0) {
                continue;
            }
            // Handle 0 stands for no sound, as the driver's handles start at 1. The pass still
            // goes on to the lockout and the track count below.
            if (state.slot_handle(slot).get() == 0) {
                free_effect_slot(state, slot);
            }
            const std::int16_t lockout = state.slot_lockout(slot).get();
            // Values from 1 to just below held count down and stop at 0, so 3 lasts three
            // retraces. A lockout of held or more stays until other code changes it.
            if (lockout > 0 && lockout < SoundState::held) {
                state.slot_lockout(slot).set(static_cast<std::int16_t>(lockout - 1));
            }
            if (call(rdram, ctx, count_sound_tracks, state.slot_handle(slot).get()) == 0) {
                free_effect_slot(state, slot);
            }
        }
        call(rdram, ctx, post_rumble_ticks);
    }
}

// Copies a2 bytes of the cartridge from a0 to RDRAM a1, one cartridge DMA of at most 4096 bytes
// at a time, each awaited before the next.
GAME_FUNCTION(read_rom_dma) {
    std::uint32_t rom = argument(rdram, ctx, 0);
    std::uint32_t ram = argument(rdram, ctx, 1);
    std::uint32_t left = argument(rdram, ctx, 2);
    // The DMA request block lives in this frame, which is sound because the function does not
    // return or reuse it before the transfer has been answered.
    StackFrame frame{ctx, 0x30 + dma_request_size};
    const std::uint32_t message = frame.address(0x28);
    const std::uint32_t request = frame.address(0x30);
    while (left != 0) {
        // A length of 10000 goes as 4096, 4096 and 1808 bytes; a length of 0 never enters the
        // loop.
        const std::uint32_t piece = left < rom_dma_piece ? left : rom_dma_piece;
        // The DMA writes RDRAM behind the data cache. Without this, the processor could read old
        // cached bytes, or a dirty line written back later could overwrite the new data.
        call(rdram, ctx, address::os_invalidate_data_cache, ram, piece);
        // The two zeros are normal priority and the direction from cartridge to RDRAM.
        call(rdram, ctx, address::os_start_pi_dma, request, 0, 0, rom, ram, piece, rom_dma_reply_queue_801675B8);
        // The final 1 makes the receive block until the transfer's reply arrives.
        call(rdram, ctx, address::os_receive_message, rom_dma_reply_queue_801675B8, message, 1);
        rom += piece;
        ram += piece;
        left -= piece;
    }
}

// Sends the rumble thread one pending probe request per port, blocking while its queue is full.
GAME_FUNCTION(post_rumble_ticks) {
    for (std::uint32_t port = 0; port < 4; ++port) {
        // At most one request per port goes out in a call, so a count of 3 is spread over three
        // retraces.
        const std::uint8_t pending = stop_repeats_u8_8019A340[port].get(rdram);
        if (pending == 0) {
            continue;
        }
        // The queue carries the record's address and not a copy, so each port has its own record
        // and one port's request does not overwrite another's.
        const std::uint32_t request = motor_requests_8019C558 + motor_request_size * port;
        store<std::int16_t>(rdram, request, rumble_probe_request);
        store<std::uint32_t>(rdram, request + 4, port);
        call(rdram, ctx, address::os_send_message, rumble_queue_8019A378, request, 1);
        stop_repeats_u8_8019A340[port].set(rdram, static_cast<std::uint8_t>(pending - 1));
    }
}

// Starts the sound driver from configuration a0: its globals, heap, tracks and voices, the audio
// manager, the bank's programs and its player; v0 = the heap bytes in use.
GAME_FUNCTION(start_sound_driver) {
    const SoundDriverConfig config{rdram, argument(rdram, ctx, 0)};
    const std::int32_t tracks = config.track_count().get();
    track_count_s32_8019C698.set(rdram, tracks);
    note_offsets_u32_8019C6A0.set(rdram, config.note_offsets().get());
    program_tunings_u32_8019C6A4.set(rdram, config.tunings().get());
    sound_streams_u32_8019C6A8.set(rdram, config.streams().get());
    sound_priorities_u32_8019C6AC.set(rdram, config.priorities().get());
    mono_output_u16_8019C6D0.set(rdram, 0);
    driver_stopped_u16_8019C6D2.set(rdram, 0);
    // TV type 0 is PAL, with 50 fields a second. The rate must be set before the tracks are reset,
    // as it divides the default tempo: 0x6000 / 60 gives 409 clock units per step, 0x6000 / 50
    // gives 491. It also sets the player's interval, 16666 or 20000 microseconds.
    const std::int32_t steps_per_second = tv_type_u32_80000300.get(rdram) != 0 ? 60 : 50;
    steps_per_second_s32_8019C6B4.set(rdram, steps_per_second);

    // The block is cleared before the heap is set up in it; clearing it afterwards would wipe what
    // had been allocated.
    call(rdram, ctx, fill_memory, config.heap_base().get(), 0, config.heap_length().get());
    call(rdram, ctx, init_sound_heap, sound_heap_8019C688, config.heap_base().get(), config.heap_length().get());
    const auto count = static_cast<std::uint32_t>(tracks);
    // Voices and tracks are two arrays of equal length, and track i uses voice i throughout.
    synth_voices_u32_8019C69C.set(rdram, allocate_from_heap(rdram, ctx, sound_heap_8019C688, 1, count * SynthVoice::size));
    sound_tracks_u32_8019E9AC.set(rdram, allocate_from_heap(rdram, ctx, sound_heap_8019C688, 1, count * SoundTrack::size));
    call(rdram, ctx, fill_memory, synth_voices_u32_8019C69C.get(rdram), 0, count * SynthVoice::size);
    call(rdram, ctx, fill_memory, sound_tracks_u32_8019E9AC.get(rdram), 0, count * SoundTrack::size);

    StackFrame frame{ctx, 0x50};
    const SynthConfig synth{rdram, frame.address(0x20)};
    synth.driver_voice_count().set(tracks);
    synth.voice_count().set(tracks);
    synth.update_count().set(config.update_count().get());
    synth.dma_setup().set(0);
    synth.heap().set(sound_heap_8019C688);
    // The wanted output rate is not given here but travels in the settings block below.
    synth.output_rate().set(0);
    synth.effect_type().set(driver_effect_type);
    // Three words, output rate, fields per frame and list capacity, which fill the frame exactly:
    // 0x44 + 12 = 0x50.
    const std::uint32_t settings = frame.address(0x44);
    store<std::int32_t>(rdram, settings, config.output_rate().get());
    store<std::int32_t>(rdram, settings + 4, config.fields_per_frame().get());
    store<std::int32_t>(rdram, settings + 8, config.list_capacity().get());
    call(rdram, ctx, address::create_audio_manager, config.scheduler().get(), synth.address(), config.priority().get(),
         settings, config.dma_buffer_count().get(), config.dma_buffer_size().get(), steps_per_second);

    // Needs the heap from above, since the program table is allocated from it.
    call(rdram, ctx, load_sound_programs, config.bank_header().get(), config.sample_rom().get());
    call(rdram, ctx, set_master_volume, volume_effects | volume_music, full_volume);
    driver_step_counter_s32_8019C6C8.set(rdram, 0);
    // Starting at 1 keeps handle 0 free to mean no sound, which the sound thread's slot check
    // relies on.
    next_sound_handle_s32_8019C6BC.set(rdram, 1);
    sound_random_seed_u32_8019C6C0.set(rdram, 0x12345678);

    const SynthPlayer player{rdram, sound_player_8019C670};
    // The player is filled in completely before it is added, since its handler may be called from
    // then on. A step that comes before the resets below finds the zeroed tracks without a stream
    // and skips them.
    player.next().set(0);
    player.handler().set(address::sound_player_tick);
    player.client_data().set(player.address());
    call(rdram, ctx, add_synth_player, sound_synth_driver_8019C910, player.address());

    const VoiceConfig voice_config{rdram, frame.address(0x18)};
    for (std::int32_t i = 0; i < track_count_s32_8019C698.get(rdram); ++i) {
        const SoundTrack track = sound_track(rdram, i);
        // reset_sound_track preserves this flag, so it is cleared first; a flag left set would
        // make the track's first note stop a voice that had not been started.
        track.voice_active().set(0);
        call(rdram, ctx, reset_sound_track, track.address());
        voice_config.priority().set(static_cast<std::int16_t>(config.priority().get()));
        voice_config.effect_bus().set(0);
        voice_config.unity_pitch().set(0);
        call(rdram, ctx, allocate_synth_voice, sound_synth_driver_8019C910, track_voice(rdram, i), voice_config.address());
    }
    const SoundHeap heap{rdram, sound_heap_8019C688};
    // The heap's use is the distance from its base to the next free byte, so it includes any
    // alignment padding between allocations.
    set_result(ctx, heap.next_free().get() - heap.base().get());
}

// Sets the effects' (bit 0 of a0) and the music's (bit 1) master volume to a1.
GAME_FUNCTION(set_master_volume) {
    const std::uint32_t which = argument(rdram, ctx, 0);
    const auto volume = static_cast<std::uint16_t>(argument(rdram, ctx, 1));
    // The bits are tested separately: both may be set in one call, and a volume whose bit is clear
    // keeps its value.
    if ((which & volume_effects) != 0) {
        effects_master_volume_u16_8019C6B8.set(rdram, volume);
    }
    if ((which & volume_music) != 0) {
        music_master_volume_u16_8019C6BA.set(rdram, volume);
    }
}

// Takes the bank header a0 into use: builds the program table and, once per WaveTable, turns its
// offsets into addresses (samples from cartridge address a1 on, the rest within the header).
GAME_FUNCTION(load_sound_programs) {
    const SoundBankHeader header{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t samples = argument(rdram, ctx, 1);
    sound_bank_header_u32_8019C6CC.set(rdram, header.address());
    program_count_s32_8019C6C4.set(rdram, header.program_count().get());
    const auto programs = static_cast<std::uint32_t>(program_count_s32_8019C6C4.get(rdram));
    program_waves_u32_8019C6B0.set(rdram, allocate_from_heap(rdram, ctx, sound_heap_8019C688, 1, 4 * programs));
    for (std::int32_t i = 0; i < program_count_s32_8019C6C4.get(rdram); ++i) {
        const auto program = static_cast<std::uint32_t>(i);
        const WaveTable wave{rdram, header.address() + header.program_offset(program).get()};
        // Stored before the flag check, so that a program sharing an already converted WaveTable
        // still gets its own entry in the table.
        store<std::uint32_t>(rdram, program_waves_u32_8019C6B0.get(rdram) + 4 * program, wave.address());
        // A nonzero flag marks a WaveTable whose offsets are already addresses. With samples at
        // 0x10000, a base of 0x100 becomes 0x10100; a second program using the same table would
        // otherwise push it to 0x20100.
        if (wave.flags().get() != 0) {
            continue;
        }
        wave.base().set(wave.base().get() + samples);
        wave.flags().set(1);
        // Offset 0 means no loop and must stay 0; adding the header's address would make it look
        // like a real loop record.
        if (wave.loop().get() != 0) {
            wave.loop().set(wave.loop().get() + header.address());
        }
        // The book offset is converted for ADPCM waves alone; for other kinds the field is left
        // untouched.
        if (wave.kind().get() == static_cast<std::uint8_t>(WaveKind::adpcm)) {
            wave.book().set(wave.book().get() + header.address());
        }
    }
    call(rdram, ctx, address::os_writeback_data_cache, 0, 0);
}
