/*
 * Writes the sound driver's state into emulated memory, so that its routines can run without the
 * game's own start-up and data. plant_driver sets the globals, zeroes the tracks and voices asked
 * for, then fills the program tables, the command table and the floating-point constants. It
 * overwrites what was there, so a test that wants other tunings or track settings must write them
 * afterwards. write_stream lays out the bytes that a track's stream pointer can be set to.
 */
#include "driver_harness.h"

#include <numbers>

namespace sound_test {

using namespace game;

void plant_driver(testsupport::Rdram& rdram, std::int32_t tracks, std::int32_t steps_per_second,
                  std::uint32_t wave_table, float reset_pitch) {
    rdram.write_u32(track_count_s32_8019C698.address, static_cast<std::uint32_t>(tracks));
    rdram.write_u32(sound_tracks_u32_8019E9AC.address, driver_tracks);
    rdram.write_u32(synth_voices_u32_8019C69C.address, driver_voices);
    // Cleared in 32-bit words. The voices start 0x2000 bytes after the tracks, so SoundTrack::size
    // * tracks has to fit in that gap.
    for (std::uint32_t at = 0; at < SoundTrack::size * static_cast<std::uint32_t>(tracks); at += 4) {
        rdram.write_u32(driver_tracks + at, 0);
    }
    for (std::uint32_t at = 0; at < SynthVoice::size * static_cast<std::uint32_t>(tracks); at += 4) {
        rdram.write_u32(driver_voices + at, 0);
    }
    rdram.write_u32(note_offsets_u32_8019C6A0.address, driver_note_offsets);
    rdram.write_u32(program_tunings_u32_8019C6A4.address, driver_tunings);
    rdram.write_u32(sound_streams_u32_8019C6A8.address, driver_sound_streams);
    rdram.write_u32(program_waves_u32_8019C6B0.address, driver_wave_tables);
    rdram.write_u32(program_count_s32_8019C6C4.address, driver_programs);
    for (std::uint32_t p = 0; p < driver_programs; ++p) {
        rdram.write_u8(driver_note_offsets + p, 0);
        rdram.write_f32(driver_tunings + 4 * p, 0.0f);
        rdram.write_u32(driver_wave_tables + 4 * p, wave_table);
    }
    rdram.write_u32(steps_per_second_s32_8019C6B4.address, static_cast<std::uint32_t>(steps_per_second));
    rdram.write_u16(effects_master_volume_u16_8019C6B8.address, 0x7FFF);
    rdram.write_u16(music_master_volume_u16_8019C6BA.address, 0x7FFF);
    rdram.write_u32(next_sound_handle_s32_8019C6BC.address, 1);
    rdram.write_u32(sound_random_seed_u32_8019C6C0.address, 0x12345678);
    rdram.write_u32(driver_step_counter_s32_8019C6C8.address, 0);
    rdram.write_u16(mono_output_u16_8019C6D0.address, 0);
    rdram.write_u16(driver_stopped_u16_8019C6D2.address, 0);

    // Entry k belongs to byte 0x80 + k: end_track (0x80) takes entry 0 and set_program (0x81)
    // entry 1. Entries beyond the listed routines are set to 0.
    for (std::uint32_t k = 0; k < sequence_commands_u32_800A8040.count; ++k) {
        rdram.write_u32(sequence_commands_u32_800A8040[k].address, k < std::size(command_routines) ? command_routines[k] : 0);
    }
    for (std::uint32_t v = 0; v < velocity_curve_u8_800A80E4.count; ++v) {
        rdram.write_u8(velocity_curve_u8_800A80E4[v].address, static_cast<std::uint8_t>(v));
    }
    rdram.write_f64(semitone_exponent_f64_800AD540.address, std::numbers::ln2 / 12.0);
    rdram.write_f64(vibrato_phase_f64_800AD548.address, std::numbers::pi);
    // Divided by k + 1 on each pass, this runs through 1, 1/2, 1/6, 1/24, 1/120 and 1/720. The
    // series' constant term 1 is not stored, and both tables receive the same positive values.
    double coefficient = 1.0;
    for (std::uint32_t k = 0; k < 6; ++k) {
        coefficient /= static_cast<double>(k + 1);
        rdram.write_f64(exp_positive_coefficients_f64_800AD550[k].address, coefficient);
        rdram.write_f64(exp_negative_coefficients_f64_800AD580[k].address, coefficient);
    }
    rdram.write_f32(reset_track_pitch_f32_800AD5B0.address, reset_pitch);
}

// No terminator is added, so the list itself must hold the command that ends or loops the stream.
std::uint32_t write_stream(testsupport::Rdram& rdram, std::uint32_t address, std::initializer_list<std::uint8_t> bytes) {
    std::uint32_t at = address;
    for (const std::uint8_t byte : bytes) {
        rdram.write_u8(at++, byte);
    }
    return address;
}

}  // namespace sound_test
