#pragma once

// The stage for tests of the sound driver: its globals, tables and constants planted, a command
// table that maps the bytes of `Cmd` to the command routines, and streams written from bytes.
// The game's own command table is game data; the tests' one is an order of their choosing, and
// every command still goes through the table and the function lookup.

#include <cstdint>
#include <initializer_list>
#include <numbers>

#include "game/addresses.h"
#include "game/sound_driver.h"
#include "testsupport/rdram.h"

namespace sound_test {

// The driver's memory in the fixture, clear of the audio library's.
inline constexpr std::uint32_t driver_tracks = 0x80600000;  // SoundTrack::size apart
inline constexpr std::uint32_t driver_voices = 0x80602000;  // SynthVoice::size apart
inline constexpr std::uint32_t driver_note_offsets = 0x80603000;
inline constexpr std::uint32_t driver_tunings = 0x80603100;
inline constexpr std::uint32_t driver_sound_streams = 0x80603400;
inline constexpr std::uint32_t driver_wave_tables = 0x80603800;
inline constexpr std::uint32_t driver_programs = 4;
// Room for the tests' streams and sequence headers.
inline constexpr std::uint32_t driver_data = 0x80610000;

#define SOUND_TEST_COMMANDS(X)                                                                                    \
    X(end_track) X(set_program) X(set_glide) X(glide_off) X(set_envelope) X(set_tempo) X(gate_before_end)          \
    X(gate_after_start) X(vibrato) X(vibrato_inverted) X(vibrato_off) X(fixed_length) X(read_length_once)         \
    X(set_transpose) X(skip_transpose_once) X(fine_tune) X(envelope_by_index) X(envelope_hold_on)                  \
    X(envelope_hold_off) X(legato_on) X(legato_off) X(loop_start) X(loop_end) X(trill) X(trill_off)                \
    X(velocity_in_data) X(velocity_in_data_off) X(default_velocity) X(set_pan) X(skip_two) X(drum_map)            \
    X(drum_map_off) X(no_result) X(jump) X(effect_level) X(random_transpose) X(random_volume) X(random_pan)       \
    X(set_volume) X(start_sound) X(bend_range)

// The command bytes of the planted table, from 0x80 on.
enum Cmd : std::uint8_t {
    first_command = 0x7F,
#define SOUND_TEST_COMMAND_BYTE(name) name,
    SOUND_TEST_COMMANDS(SOUND_TEST_COMMAND_BYTE)
#undef SOUND_TEST_COMMAND_BYTE
};

inline constexpr std::uint32_t command_routines[] = {
#define SOUND_TEST_COMMAND_ROUTINE(name) game::address::seq_cmd_##name,
    SOUND_TEST_COMMANDS(SOUND_TEST_COMMAND_ROUTINE)
#undef SOUND_TEST_COMMAND_ROUTINE
};

// A note length held for ever, as its two data bytes.
inline constexpr std::uint8_t held_high = 0xFF, held_low = 0xFF;

// The driver's globals for `tracks` tracks at `steps_per_second`, as driver start leaves them
// (tracks and voices zeroed, master volumes 0x7FFF, handle 1, the random seed), with
// `driver_programs` programs whose note offsets and tunings are 0 and whose wave tables are
// `wave_table`; the command table, a velocity curve that keeps the velocity, and the constants:
// the exponent factor ln 2 / 12 and the coefficients 1/k! (so that a pitch of P semitones gives
// a ratio close to 2^(P/12)), the vibrato factor pi and the reset pitch `reset_pitch`.
void plant_driver(testsupport::Rdram& rdram, std::int32_t tracks, std::int32_t steps_per_second = 60,
                  std::uint32_t wave_table = 0, float reset_pitch = -1000.0f);

inline game::SoundTrack track_at(testsupport::Rdram& rdram, std::int32_t index) {
    return game::sound_track(rdram.base(), index);
}

// Writes bytes at `address`; returns it.
std::uint32_t write_stream(testsupport::Rdram& rdram, std::uint32_t address, std::initializer_list<std::uint8_t> bytes);

}  // namespace sound_test
