#pragma once

// The game's sound driver: a fixed set of tracks, each reading one event stream (with two side
// streams for volume and pitch bend) and owning one synthesiser voice; the sequence player that
// the synthesiser calls once per driver step; the sequence command set that the streams' command
// bytes select through the game's command table; and the tracks' envelope, vibrato, trill,
// pitch and volume, sent to the voices through the voice calls of game/synthesizer.h. Every
// offset of the records below is binding: the sound interface and mods read the same tracks.

#include <cstdint>

#include "game/function.h"
#include "game/globals.h"
#include "game/synth_records.h"

namespace game {

// The driver's globals, set by driver start.
inline constexpr std::uint32_t sound_player_8019C670 = 0x8019C670;  // its SynthPlayer
inline constexpr std::uint32_t sound_heap_8019C688 = 0x8019C688;    // its SoundHeap
inline constexpr GlobalS32 track_count_s32_8019C698{0x8019C698};
inline constexpr GlobalU32 synth_voices_u32_8019C69C{0x8019C69C};      // SynthVoice i belongs to track i
inline constexpr GlobalU32 note_offsets_u32_8019C6A0{0x8019C6A0};      // a byte per program
inline constexpr GlobalU32 program_tunings_u32_8019C6A4{0x8019C6A4};   // a float per program, semitones
inline constexpr GlobalU32 sound_streams_u32_8019C6A8{0x8019C6A8};     // a stream address per sound id
inline constexpr GlobalU32 sound_priorities_u32_8019C6AC{0x8019C6AC};  // read by the sound interface
inline constexpr GlobalU32 program_waves_u32_8019C6B0{0x8019C6B0};     // a WaveTable address per program
inline constexpr GlobalS32 steps_per_second_s32_8019C6B4{0x8019C6B4};  // 60, or 50 on a PAL console
inline constexpr GlobalU16 effects_master_volume_u16_8019C6B8{0x8019C6B8};
inline constexpr GlobalU16 music_master_volume_u16_8019C6BA{0x8019C6BA};
inline constexpr GlobalS32 next_sound_handle_s32_8019C6BC{0x8019C6BC};
inline constexpr GlobalU32 sound_random_seed_u32_8019C6C0{0x8019C6C0};
inline constexpr GlobalS32 program_count_s32_8019C6C4{0x8019C6C4};
inline constexpr GlobalS32 driver_step_counter_s32_8019C6C8{0x8019C6C8};
inline constexpr GlobalU16 mono_output_u16_8019C6D0{0x8019C6D0};     // while set, every pan is sent centred
inline constexpr GlobalU16 driver_stopped_u16_8019C6D2{0x8019C6D2};  // set by the audio manager for good
inline constexpr std::uint32_t sound_synth_driver_8019C910 = 0x8019C910;  // the SynthDriver
inline constexpr GlobalU32 sound_tracks_u32_8019E9AC{0x8019E9AC};

// Game-image data of the driver, read at each use.
// The handler of command byte 0x80 + k is word k. The game's streams use the first 41 words; the
// velocity curve follows them.
inline constexpr GlobalArray<std::uint32_t> sequence_commands_u32_800A8040{0x800A8040, 128};
inline constexpr GlobalArray<std::uint8_t> velocity_curve_u8_800A80E4{0x800A80E4, 256};
// Semitones to the exponent of the pitch ratio; vibrato ticks (in half periods) to radians.
inline constexpr GlobalF64 semitone_exponent_f64_800AD540{0x800AD540};
inline constexpr GlobalF64 vibrato_phase_f64_800AD548{0x800AD548};
// exp_polynomial's coefficients c1..c6, for positive arguments and for negated negative ones.
inline constexpr GlobalArray<double> exp_positive_coefficients_f64_800AD550{0x800AD550, 6};
inline constexpr GlobalArray<double> exp_negative_coefficients_f64_800AD580{0x800AD580, 6};
// The last pitch sent of a reset track.
inline constexpr GlobalF32 reset_track_pitch_f32_800AD5B0{0x800AD5B0};

// What the player and the commands read of a music sequence's header, whose offsets music start
// has turned into addresses.
class SequenceHeader : public RecordView {
public:
    using RecordView::RecordView;

    Field<std::int32_t> track_count() const { return field<std::int32_t>(0x00); }
    Field<std::uint32_t> main_streams() const { return field<std::uint32_t>(0x04); }  // a word per track
    Field<std::uint32_t> volume_streams() const { return field<std::uint32_t>(0x08); }
    Field<std::uint32_t> bend_streams() const { return field<std::uint32_t>(0x0C); }
    Field<std::uint32_t> envelopes() const { return field<std::uint32_t>(0x10); }  // 7-byte records
    // Words that stay offsets from the header's own address.
    Field<std::uint32_t> drum_maps() const { return field<std::uint32_t>(0x14); }

    Field<std::uint32_t> main_stream(std::uint32_t track) const { return {rdram(), main_streams().get() + 4 * track}; }
    std::uint32_t envelope(std::uint32_t index) const { return envelopes().get() + 7 * index; }
    std::uint32_t drum_map(std::uint32_t index) const {
        return address() + load<std::uint32_t>(rdram(), drum_maps().get() + 4 * index);
    }
};

// One of a track's two side streams (0 volume, 1 pitch bend): entries of a value and a hold,
// read on the track's clock, and the loop stack's copies of the stream's place.
class SideStream : public RecordView {
public:
    SideStream(std::uint8_t* rdram, std::uint32_t track, std::uint32_t index)
        : RecordView(rdram, track), index_(index) {}

    Field<std::uint32_t> clock() const { return field<std::uint32_t>(0x04 + 4 * index_); }
    Field<std::uint32_t> read() const { return field<std::uint32_t>(0x60 + 8 * index_); }  // 0 = none
    Field<std::uint32_t> start() const { return field<std::uint32_t>(0x64 + 8 * index_); }
    Field<std::uint16_t> hold() const { return field<std::uint16_t>(0xC8 + 2 * index_); }  // ticks left
    Field<std::uint8_t> value() const { return field<std::uint8_t>(0xEF + index_); }
    // Saved at the start of loop `level`.
    Field<std::uint32_t> loop_read(std::uint32_t level) const { return field<std::uint32_t>(0x88 + 0x14 * index_ + 4 * level); }
    Field<std::uint16_t> loop_hold(std::uint32_t level) const { return field<std::uint16_t>(0xCE + 0xA * index_ + 2 * level); }
    Field<std::uint8_t> loop_value(std::uint32_t level) const { return field<std::uint8_t>(0x112 + 5 * index_ + level); }

private:
    std::uint32_t index_;
};

// A track of the driver: one event stream, one voice. Times are on the track clock (1/256 tick);
// pitches are in semitones.
class SoundTrack : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 0x120;
    static constexpr std::uint32_t loop_levels = 5;
    static constexpr std::uint16_t held_note = 0x7FFF;  // a note length: no further event is read
    static constexpr std::uint8_t endless_loop = 0xFF;

    enum class Phase : std::uint8_t { off = 0, attack = 1, decay = 2, sustain = 3, release = 4, finished = 5 };

    Field<std::uint32_t> clock() const { return field<std::uint32_t>(0x00); }
    Field<std::uint32_t> next_event_time() const { return field<std::uint32_t>(0x0C); }
    Field<std::uint32_t> note_start_time() const { return field<std::uint32_t>(0x10); }
    Field<std::int32_t> handle() const { return field<std::int32_t>(0x14); }  // of the sound that owns the track
    Field<std::int32_t> fade_count() const { return field<std::int32_t>(0x18); }  // -1 = no fade
    Field<std::uint32_t> fade_length() const { return field<std::uint32_t>(0x1C); }
    Field<std::int32_t> priority() const { return field<std::int32_t>(0x20); }
    Field<float> last_pitch() const { return field<float>(0x24); }
    Field<float> note_length_ticks() const { return field<float>(0x28); }
    Field<float> fine_tune() const { return field<float>(0x2C); }
    // 1 / the attack, decay and release lengths.
    Field<float> attack_reciprocal() const { return field<float>(0x30); }
    Field<float> decay_reciprocal() const { return field<float>(0x34); }
    Field<float> release_reciprocal() const { return field<float>(0x38); }
    Field<float> glide_start() const { return field<float>(0x3C); }
    Field<float> note_ticks_float() const { return field<float>(0x40); }  // note_ticks as a float
    Field<float> vibrato_depth() const { return field<float>(0x44); }
    Field<float> vibrato_offset() const { return field<float>(0x48); }
    Field<float> pitch_now() const { return field<float>(0x4C); }  // the note's pitch after the glide
    Field<float> pitch_offset() const { return field<float>(0x50); }  // given at the sound's start
    Field<std::uint32_t> header() const { return field<std::uint32_t>(0x54); }  // 0 on sound-effect tracks
    Field<std::uint32_t> stream() const { return field<std::uint32_t>(0x58); }  // read address; 0 = idle
    Field<std::uint32_t> stream_start() const { return field<std::uint32_t>(0x5C); }
    Field<std::uint32_t> drum_map() const { return field<std::uint32_t>(0x70); }  // 0 = none
    Field<std::uint32_t> loop_return(std::uint32_t level) const { return field<std::uint32_t>(0x74 + 4 * level); }
    Field<std::int16_t> gain() const { return field<std::int16_t>(0xB0); }         // 0x80 = unity
    Field<std::int16_t> pan_scale() const { return field<std::int16_t>(0xB2); }    // 0x80 = unity
    Field<std::int16_t> tempo_scale() const { return field<std::int16_t>(0xB4); }  // 0x80 = unity
    Field<std::uint16_t> last_volume() const { return field<std::uint16_t>(0xB6); }
    Field<std::uint16_t> tempo() const { return field<std::uint16_t>(0xB8); }  // clock units per step
    Field<std::uint16_t> base_tempo() const { return field<std::uint16_t>(0xBA); }  // before the tempo scale
    Field<std::uint16_t> note_length() const { return field<std::uint16_t>(0xBC); }  // ticks
    Field<std::uint16_t> sound_id() const { return field<std::uint16_t>(0xBE); }  // 0 = music (or none)
    Field<std::uint16_t> fixed_length() const { return field<std::uint16_t>(0xC0); }  // 0 = lengths in the data
    // The release comes this many ticks after the note's start, or (when that is 0) this many
    // before its end.
    Field<std::uint16_t> gate_after_start() const { return field<std::uint16_t>(0xC2); }
    Field<std::uint16_t> gate_before_end() const { return field<std::uint16_t>(0xC4); }
    Field<std::uint16_t> note_ticks() const { return field<std::uint16_t>(0xC6); }  // whole ticks since the note's start
    Field<std::uint16_t> program() const { return field<std::uint16_t>(0xCC); }
    Field<std::uint8_t> last_effect_level() const { return field<std::uint8_t>(0xE2); }
    Field<std::uint8_t> last_pan() const { return field<std::uint8_t>(0xE3); }
    Field<std::uint8_t> voice_active() const { return field<std::uint8_t>(0xE4); }  // kept by a reset
    Field<std::uint8_t> legato() const { return field<std::uint8_t>(0xE5); }  // new notes do not restart the voice
    Field<std::uint8_t> read_length_once() const { return field<std::uint8_t>(0xE6); }
    Field<std::uint8_t> skip_transpose_once() const { return field<std::uint8_t>(0xE7); }
    Field<std::uint8_t> envelope_hold() const { return field<std::uint8_t>(0xE8); }  // new notes keep the envelope
    Field<std::uint8_t> vibrato_period() const { return field<std::uint8_t>(0xE9); }  // ticks; 0 = off
    Field<std::uint8_t> glide_time() const { return field<std::uint8_t>(0xEA); }  // ticks; 0 = off
    Field<std::uint8_t> trill_raised_time() const { return field<std::uint8_t>(0xEB); }  // ticks; 0 = off
    Field<std::uint8_t> loop_depth() const { return field<std::uint8_t>(0xEC); }
    Field<std::uint8_t> velocity_in_data() const { return field<std::uint8_t>(0xED); }
    Field<std::uint8_t> default_velocity() const { return field<std::uint8_t>(0xEE); }
    Field<std::uint8_t> volume() const { return volume_stream().value(); }  // 0..127
    Field<std::uint8_t> bend() const { return bend_stream().value(); }  // 0x40 = centre
    Field<std::uint8_t> bend_range() const { return field<std::uint8_t>(0xF1); }  // semitones at full bend
    Field<std::uint8_t> pan() const { return field<std::uint8_t>(0xF2); }  // 0..127, 0x40 = centre
    Field<std::uint8_t> effect_level() const { return field<std::uint8_t>(0xF3); }
    Field<std::uint8_t> start_effect_level() const { return field<std::uint8_t>(0xF4); }  // 0 = none
    // The envelope: a level stepped every `envelope_period` driver steps through attack (start to
    // peak), decay (peak to sustain), sustain and release (to 0), lengths in envelope steps.
    Field<std::uint8_t> envelope_period() const { return field<std::uint8_t>(0xF5); }
    Field<std::uint8_t> envelope_start() const { return field<std::uint8_t>(0xF6); }
    Field<std::uint8_t> envelope_peak() const { return field<std::uint8_t>(0xF7); }
    Field<std::uint8_t> envelope_sustain() const { return field<std::uint8_t>(0xF8); }
    Field<std::uint8_t> envelope_phase() const { return field<std::uint8_t>(0xF9); }  // a Phase
    Field<std::uint8_t> envelope_level() const { return field<std::uint8_t>(0xFA); }
    Field<std::uint8_t> envelope_countdown() const { return field<std::uint8_t>(0xFB); }
    Field<std::uint8_t> attack_steps() const { return field<std::uint8_t>(0xFC); }
    Field<std::uint8_t> decay_steps() const { return field<std::uint8_t>(0xFD); }
    Field<std::uint8_t> release_steps() const { return field<std::uint8_t>(0xFE); }
    Field<std::uint8_t> note() const { return field<std::uint8_t>(0xFF); }
    Field<std::int8_t> pitch_note() const { return field<std::int8_t>(0x100); }  // note + program offset - 5
    Field<std::uint32_t> release_time() const { return field<std::uint32_t>(0x104); }
    Field<std::uint8_t> release_level() const { return field<std::uint8_t>(0x108); }  // the level when it began
    Field<std::uint8_t> vibrato_delay() const { return field<std::uint8_t>(0x109); }  // ticks
    Field<std::uint8_t> trill_base_time() const { return field<std::uint8_t>(0x10A); }  // ticks
    Field<std::uint8_t> trill_countdown() const { return field<std::uint8_t>(0x10B); }
    Field<std::uint8_t> velocity_value() const { return field<std::uint8_t>(0x10C); }
    Field<std::uint8_t> loop_count(std::uint32_t level) const { return field<std::uint8_t>(0x10D + level); }
    Field<std::int8_t> transpose() const { return field<std::int8_t>(0x11C); }
    Field<std::int8_t> trill_interval() const { return field<std::int8_t>(0x11D); }
    Field<std::int8_t> trill_offset() const { return field<std::int8_t>(0x11E); }  // now: 0 or the interval

    SideStream volume_stream() const { return {rdram(), address(), 0}; }
    SideStream bend_stream() const { return {rdram(), address(), 1}; }
};

GAME_HELPER SoundTrack sound_track(std::uint8_t* rdram, std::int32_t index) {
    return {rdram, sound_tracks_u32_8019E9AC.get(rdram) + SoundTrack::size * static_cast<std::uint32_t>(index)};
}

// Driver voice `index`, the one of track `index`.
GAME_HELPER std::uint32_t track_voice(const std::uint8_t* rdram, std::int32_t index) {
    return synth_voices_u32_8019C69C.get(rdram) + SynthVoice::size * static_cast<std::uint32_t>(index);
}

}  // namespace game

// The sequence command set: a0 the track, a1 the address of the command's first argument byte;
// v0 the address of the next event, or 0 to end the track.
GAME_FUNCTION(seq_cmd_end_track);
GAME_FUNCTION(seq_cmd_set_program);
GAME_FUNCTION(seq_cmd_set_glide);
GAME_FUNCTION(seq_cmd_glide_off);
GAME_FUNCTION(seq_cmd_set_envelope);
GAME_FUNCTION(seq_cmd_set_tempo);
GAME_FUNCTION(seq_cmd_gate_before_end);
GAME_FUNCTION(seq_cmd_gate_after_start);
GAME_FUNCTION(seq_cmd_vibrato);
GAME_FUNCTION(seq_cmd_vibrato_inverted);
GAME_FUNCTION(seq_cmd_vibrato_off);
GAME_FUNCTION(seq_cmd_fixed_length);
GAME_FUNCTION(seq_cmd_read_length_once);
GAME_FUNCTION(seq_cmd_set_transpose);
GAME_FUNCTION(seq_cmd_skip_transpose_once);
GAME_FUNCTION(seq_cmd_fine_tune);
GAME_FUNCTION(seq_cmd_envelope_by_index);
GAME_FUNCTION(seq_cmd_envelope_hold_on);
GAME_FUNCTION(seq_cmd_envelope_hold_off);
GAME_FUNCTION(seq_cmd_legato_on);
GAME_FUNCTION(seq_cmd_legato_off);
GAME_FUNCTION(seq_cmd_loop_start);
GAME_FUNCTION(seq_cmd_loop_end);
GAME_FUNCTION(seq_cmd_trill);
GAME_FUNCTION(seq_cmd_trill_off);
GAME_FUNCTION(seq_cmd_velocity_in_data);
GAME_FUNCTION(seq_cmd_velocity_in_data_off);
GAME_FUNCTION(seq_cmd_default_velocity);
GAME_FUNCTION(seq_cmd_set_pan);
GAME_FUNCTION(seq_cmd_skip_two);
GAME_FUNCTION(seq_cmd_drum_map);
GAME_FUNCTION(seq_cmd_drum_map_off);
GAME_FUNCTION(seq_cmd_no_result);
GAME_FUNCTION(seq_cmd_jump);
GAME_FUNCTION(seq_cmd_effect_level);
GAME_FUNCTION(seq_cmd_random_transpose);
GAME_FUNCTION(seq_cmd_random_volume);
GAME_FUNCTION(seq_cmd_random_pan);
GAME_FUNCTION(seq_cmd_set_volume);
GAME_FUNCTION(seq_cmd_start_sound);
GAME_FUNCTION(seq_cmd_bend_range);
GAME_FUNCTION(sound_random);

// The sequence player and the tracks.
GAME_FUNCTION(sound_player_tick);
GAME_FUNCTION(process_track_event);
GAME_FUNCTION(step_volume_stream);
GAME_FUNCTION(step_bend_stream);
GAME_FUNCTION(reset_sound_track);
GAME_FUNCTION(choose_music_track);
GAME_FUNCTION(start_sound_track);

// The tracks' envelope, vibrato, trill, pitch and volume.
GAME_FUNCTION(update_track_volume_pan);
GAME_FUNCTION(update_track_pitch);
GAME_FUNCTION(start_track_envelope);
GAME_FUNCTION(step_track_envelope);
GAME_FUNCTION(step_track_trill);
GAME_FUNCTION(step_track_vibrato);
GAME_FUNCTION(exp_polynomial);
