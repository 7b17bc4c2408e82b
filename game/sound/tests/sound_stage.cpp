/*
 * Sets up a sound system that tests can boot and listen to. The constructor plants the tables the
 * sound code reads and builds a cartridge image with a looped sine; boot_sound then clears the
 * state and runs init_sound, which creates the threads. play_audio runs the audio manager thread
 * and answers its waits in place of the scheduler, and the finished frames gather in
 * os.queued_audio, from which queued_left takes one channel. The order matters: play_audio needs
 * the thread of a boot, and queued_left needs the frames of play_audio.
 */
#include "sound_stage.h"

#include <cmath>
#include <numbers>

#include "driver_harness.h"
#include "game/addresses.h"
#include "game/audio_manager.h"
#include "game/scheduler.h"
#include "game/sound_driver.h"
#include "testsupport/audio_microcode_data.h"

namespace sound_test {

using namespace game;

namespace {

// What the boot clears: the game's zero-initialised data.
constexpr std::uint32_t zero_data_start = 0x800C6D20;
constexpr std::uint32_t zero_data_end = 0x801A2518;

constexpr std::uint32_t program_offset = 0x100;  // of the WaveTable in the bank header
constexpr std::uint32_t loop_offset = 0x140;
// The data holds 19 + 64 = 83 samples and the loop covers 19 to 82, one whole period, so the jump
// back to 19 keeps the phase.
constexpr int sine_loop_start = 19;
constexpr std::uint32_t sound_ids = 256;
constexpr std::int32_t sound_priority = 10;
constexpr std::uint32_t effect_delay_length = 256;

std::int16_t sine(int i) {
    return static_cast<std::int16_t>(std::lround(sine_amplitude * std::sin(2 * std::numbers::pi * i / sine_period)));
}

void write_rom_u16(testsupport::SyntheticRom& rom, std::size_t offset, std::uint16_t value) {
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    rom.write(offset, bytes);
}

}  // namespace

SoundStage::SoundStage() : SynthTest(VoiceFilters::real), rom(sound_samples_rom + 0x2000) {
    // The driver's command table, velocity curve and constants.
    plant_driver(rdram, 1);
    write_stream(rdram, held_note_stream, {set_envelope, 1, 127, 1, 127, 1, 127, 1, 60, held_high, held_low});
    // An effect's sound id is one byte, so 256 entries cover its whole range; with one shared
    // stream the choice of number does not alter the note.
    for (std::uint32_t sound = 0; sound < sound_ids; ++sound) {
        rdram.write_u32(sound_streams_80095218 + 4 * sound, held_note_stream);
        rdram.write_u32(sound_priorities_800952E0 + 4 * sound, sound_priority);
    }
    rdram.write_u8(default_note_offsets_800953A8, 0);
    rdram.write_f32(default_tunings_800953F8, -55.0f);
    // Music 3, for example, lies from 0x13000 up to 0x13100 in the cartridge, and its place is
    // stored as 0x200 for byte 0x800, in units of 4 bytes.
    for (std::int32_t n = 1; n <= 8; ++n) {
        const MusicEntry entry{rdram.base(), n};
        entry.rom_start().set(music_rom(n));
        entry.rom_end().set(music_rom(n) + music_bytes);
        entry.note_offsets().set(default_note_offsets_800953A8);
        entry.tunings().set(default_tunings_800953F8);
        // Each music's place in the buffer, 0x400 bytes apart.
        rdram.write_u16(music_offsets_s16_800958C0[static_cast<std::uint32_t>(n - 1)].address,
                        static_cast<std::uint16_t>(0x100 * (n - 1)));
    }
    // The driver's effect (type 2): a delay line without sections.
    rdram.write_u32(effect_preset_type2_800A9D68, 0);
    rdram.write_u32(effect_preset_type2_800A9D68 + 4, effect_delay_length);
    const std::vector<std::uint8_t> microcode = testsupport::audio_microcode::microcode_data();
    rdram.write_bytes(audio_microcode_data_800C3070, microcode.data(), microcode.size());

    // The bank: one program, its WaveTable and loop inside the header, its samples after it.
    rom.write_u32(sound_bank_rom + 0x10, 1);
    rom.write_u32(sound_bank_rom + 0x14, program_offset);
    rom.write_u32(sound_bank_rom + program_offset + 0x00, 0);
    rom.write_u32(sound_bank_rom + program_offset + 0x04, 2 * (sine_loop_start + sine_period));
    const std::uint8_t kind_and_flags[] = {static_cast<std::uint8_t>(WaveKind::raw16), 0, 0, 0};
    rom.write(sound_bank_rom + program_offset + 0x08, kind_and_flags);
    rom.write_u32(sound_bank_rom + program_offset + 0x0C, loop_offset);
    rom.write_u32(sound_bank_rom + program_offset + 0x10, 0);
    rom.write_u32(sound_bank_rom + loop_offset + 0x00, sine_loop_start);
    rom.write_u32(sound_bank_rom + loop_offset + 0x04, sine_loop_start + sine_period);
    rom.write_u32(sound_bank_rom + loop_offset + 0x08, 0xFFFFFFFFu);
    for (int i = 0; i < sine_loop_start + sine_period; ++i) {
        write_rom_u16(rom, sound_samples_rom + 2 * static_cast<std::size_t>(i), static_cast<std::uint16_t>(sine(i % sine_period)));
    }
    os.rom = &rom;
}

std::int32_t SoundStage::boot_sound(std::uint32_t tv_type) {
    for (std::uint32_t at = zero_data_start; at < zero_data_end; at += 4) {
        rdram.write_u32(at, 0);
    }
    // These words lie below zero_data_start, so the loop above misses them; left over from an
    // earlier boot, they would carry its values into this one.
    for (const std::uint32_t word : {audio_frame_count_u32_800A8170.address, dma_started_u32_800A8174.address,
                                     next_audio_list_u32_800A8178.address, audio_manager_created_u32_800A817C.address,
                                     previous_output_frame_u32_800A8180.address, audio_underrun_word_u32_800A8184.address,
                                     synth_driver_u32_800A9BB0.address}) {
        rdram.write_u32(word, 0);
    }
    // Must be in place before init_sound, which picks the step rate and the frame sizes by it.
    rdram.write_u32(tv_type_u32_80000300.address, tv_type);
    rdram.write_u16(Scheduler::retrace_message.address, retrace_message_type);
    call(address::os_create_message_queue, {Scheduler::command_queue, sound_command_queue_slots, 8});
    return static_cast<std::int32_t>(call(init_sound));
}

void SoundStage::plant_effect(std::int32_t effect, std::uint8_t priority, std::uint8_t gain, std::uint8_t lockout) {
    const EffectEntry entry{rdram.base(), effect};
    entry.sound_id().set(static_cast<std::uint8_t>(effect));
    entry.priority().set(priority);
    entry.gain().set(gain);
    entry.lockout().set(lockout);
}

const testsupport::FakeThread& SoundStage::thread_at(std::uint32_t record) const {
    for (const testsupport::FakeThread& thread : os.threads) {
        if (thread.record == record) {
            return thread;
        }
    }
    throw std::logic_error("no thread was created with that record");
}

// The thread runs until it waits on a queue, and on_block then supplies the message. Once the
// retraces are used up, the wait on the manager's queue gets no answer, which ends run_thread.
void SoundStage::play_audio(int retraces) {
    constexpr std::uint32_t taken = 0x80620100;
    os.run_audio_tasks = true;
    os.on_block = [this, &retraces](std::uint32_t queue) {
        if (queue == audio_manager_queue_8019C8A0 && retraces > 0) {
            --retraces;
            os.post(queue, Scheduler::retrace_message.address);
        } else if (queue == audio_done_queue_8019C8D8) {
            // The scheduler: takes the task, runs it, replies.
            ASSERT_EQ(call(address::os_receive_message, {Scheduler::command_queue, taken, 0}), 0u);
            // The queued word is the task's address: the part handed to the signal processor
            // starts at 0x10, the reply queue is at 0x50 and its message at 0x54. Without the
            // reply the manager would stay blocked on its done queue.
            const std::uint32_t task = rdram.read_u32(taken);
            call(address::os_start_sp_task, {task + 0x10});
            os.post(rdram.read_u32(task + 0x50), rdram.read_u32(task + 0x54));
        }
    };
    os.run_thread(thread_at(audio_manager_thread_8019C6F0));
    // The callback refers to the parameter `retraces`, so it has to go before this function
    // returns.
    os.on_block = {};
}

std::vector<double> SoundStage::queued_left(std::size_t from) const {
    std::vector<double> left;
    for (const std::vector<std::int16_t>& frame : os.queued_audio) {
        // Samples are interleaved left, right, so the even indices are the left channel.
        for (std::size_t i = 0; i < frame.size(); i += 2) {
            left.push_back(frame[i]);
        }
    }
    // `from` counts across frame borders; past the end it is cut to the size, which gives an empty
    // result.
    return {left.begin() + static_cast<std::ptrdiff_t>(std::min(from, left.size())), left.end()};
}

}  // namespace sound_test
