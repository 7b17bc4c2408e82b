#pragma once

// The game's sound interface: the start of the sound driver at boot and the sound thread, the
// cartridge reader that the sound code and the loader share, the one music player, the eight
// sound-effect slots with their sources and lockouts, the car sounds (engine voices, the surface
// sound, the sound of the nearest car), and the driver's entries below them (starting a sound on
// a track, and the entries that change every track of a handle). The interface, the sound thread
// and the audio manager share the records below without locks: game threads run one at a time.

#include <cstdint>

#include "game/function.h"
#include "game/globals.h"

namespace game {

// ---- Start-up

inline constexpr std::uint32_t sound_thread_801653D0 = 0x801653D0;
inline constexpr std::int32_t sound_thread_id = 40;
inline constexpr std::int32_t sound_thread_priority = 70;
// The sound thread's stack top; its message queue record lies there too, with 8 slots.
inline constexpr std::uint32_t sound_stack_80167580 = 0x80167580;
inline constexpr std::uint32_t sound_queue_slots_80167598 = 0x80167598;
inline constexpr std::uint32_t sound_queue_capacity = 8;
// Completion queue of the sound layer's cartridge reads, one slot.
inline constexpr std::uint32_t rom_dma_reply_queue_801675B8 = 0x801675B8;
inline constexpr std::uint32_t rom_dma_reply_slot_801675D0 = 0x801675D0;
inline constexpr std::uint32_t rom_dma_piece = 4096;
// The driver's heap, the music buffer and the sound bank's header, one after the other.
inline constexpr std::uint32_t sound_heap_block_801675D8 = 0x801675D8;
inline constexpr std::uint32_t sound_heap_length = 0x29EB4;
inline constexpr std::uint32_t music_buffer_80191490 = 0x80191490;
inline constexpr std::uint32_t sound_bank_header_80196850 = 0x80196850;
inline constexpr std::uint32_t sound_bank_header_size = 0x37A0;
// Cartridge addresses of the bank's header and of its samples, which follow it.
inline constexpr std::uint32_t sound_bank_rom = 0x92B700;
inline constexpr std::uint32_t sound_samples_rom = 0x92EEA0;
inline constexpr GlobalU32 sound_bank_header_u32_8019C6CC{0x8019C6CC};

// Game-image tables of the driver's configuration: per-program note offsets and tunings, and per
// sound its stream and its priority.
inline constexpr std::uint32_t config_note_offsets_80095530 = 0x80095530;
inline constexpr std::uint32_t config_tunings_80095580 = 0x80095580;
inline constexpr std::uint32_t sound_streams_80095218 = 0x80095218;
inline constexpr std::uint32_t sound_priorities_800952E0 = 0x800952E0;
// The program tables in force while no music plays.
inline constexpr std::uint32_t default_note_offsets_800953A8 = 0x800953A8;
inline constexpr std::uint32_t default_tunings_800953F8 = 0x800953F8;

// The sound driver's configuration, built on the stack by init_sound.
class SoundDriverConfig : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 0x44;

    Field<std::int32_t> track_count() const { return field<std::int32_t>(0x00); }
    Field<std::uint32_t> scheduler() const { return field<std::uint32_t>(0x04); }
    Field<std::int32_t> priority() const { return field<std::int32_t>(0x08); }  // the manager's and every voice's
    Field<std::uint32_t> heap_base() const { return field<std::uint32_t>(0x0C); }
    Field<std::uint32_t> heap_length() const { return field<std::uint32_t>(0x10); }
    Field<std::uint32_t> bank_header() const { return field<std::uint32_t>(0x14); }
    Field<std::uint32_t> sample_rom() const { return field<std::uint32_t>(0x18); }
    Field<std::uint32_t> note_offsets() const { return field<std::uint32_t>(0x1C); }
    Field<std::uint32_t> tunings() const { return field<std::uint32_t>(0x20); }
    Field<std::uint32_t> streams() const { return field<std::uint32_t>(0x24); }
    Field<std::uint32_t> priorities() const { return field<std::uint32_t>(0x28); }
    Field<std::int32_t> update_count() const { return field<std::int32_t>(0x2C); }
    // The three words handed to the audio manager: output rate, retraces per frame, list capacity.
    Field<std::int32_t> output_rate() const { return field<std::int32_t>(0x30); }
    Field<std::int32_t> list_capacity() const { return field<std::int32_t>(0x34); }
    Field<std::int32_t> fields_per_frame() const { return field<std::int32_t>(0x38); }
    Field<std::int32_t> dma_buffer_count() const { return field<std::int32_t>(0x3C); }
    Field<std::int32_t> dma_buffer_size() const { return field<std::int32_t>(0x40); }
};

// The bank header read from the cartridge: its program count and the offsets of the programs'
// WaveTables from the header's start.
class SoundBankHeader : public RecordView {
public:
    using RecordView::RecordView;

    Field<std::int32_t> program_count() const { return field<std::int32_t>(0x10); }
    Field<std::uint32_t> program_offset(std::uint32_t program) const { return field<std::uint32_t>(0x14 + 4 * program); }
};

// ---- The interface's state

// One of the two cars' engine voices.
class EngineVoice : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 28;
    // The state word.
    static constexpr std::uint32_t running = 1u << 31;
    static constexpr std::uint32_t restart_pending = 1u << 30;
    static constexpr std::uint32_t alternate_sound = 1u << 29;
    static constexpr std::uint32_t no_sound = 0x1FF;

    Field<std::uint32_t> state() const { return field<std::uint32_t>(0x00); }
    Field<std::int16_t> engine_step() const { return field<std::int16_t>(0x04); }
    Field<float> pitch_offset() const { return field<float>(0x08); }  // semitones
    Field<float> engine_value() const { return field<float>(0x0C); }  // after clamping
    Field<std::int32_t> handle() const { return field<std::int32_t>(0x10); }
    Field<std::uint32_t> sound_record() const { return field<std::uint32_t>(0x14); }  // its EngineSoundRecord
    Field<std::uint8_t> effect_level() const { return field<std::uint8_t>(0x18); }
    Field<std::uint8_t> volume_boost() const { return field<std::uint8_t>(0x19); }

    bool is_running() const { return (state().get() & running) != 0; }
    std::uint32_t sound_id() const { return state().get() >> 20 & no_sound; }
    std::uint32_t volume_part() const { return state().get() >> 8 & 0xFF; }
};

// What the music, the effects and the car sounds share.
inline constexpr std::uint32_t sound_state_80199FF0 = 0x80199FF0;
class SoundState : public RecordView {
public:
    explicit SoundState(std::uint8_t* rdram) : RecordView(rdram, sound_state_80199FF0) {}
    static constexpr std::int32_t slot_count = 8;
    static constexpr std::int16_t held = 255;  // a lockout that never runs down

    Field<std::int16_t> slot7_group() const { return field<std::int16_t>(0x00); }  // the car-effect group it plays
    Field<std::uint16_t> loaded_music() const { return field<std::uint16_t>(0x02); }  // 0 = none
    Field<std::uint16_t> music_players() const { return field<std::uint16_t>(0x04); }  // not read
    Field<std::uint16_t> effect_slots() const { return field<std::uint16_t>(0x06); }   // not read
    Field<std::uint16_t> engine_voices() const { return field<std::uint16_t>(0x08); }  // not read
    // Bit 7 set while the music plays; the interface tests it as the sign of the halfword.
    Field<std::uint8_t> music_flags() const { return field<std::uint8_t>(0x0A); }
    Field<std::int16_t> music_flags_half() const { return field<std::int16_t>(0x0A); }
    Field<std::uint8_t> music_player() const { return field<std::uint8_t>(0x0B); }  // 0 when none plays
    Field<std::int32_t> music_handle() const { return field<std::int32_t>(0x0C); }
    Field<std::uint32_t> slot_word(std::int32_t slot) const { return field<std::uint32_t>(0x10 + 4 * index(slot)); }
    Field<std::int16_t> slot_lockout(std::int32_t slot) const { return field<std::int16_t>(0x30 + 2 * index(slot)); }
    Field<std::int32_t> slot_handle(std::int32_t slot) const { return field<std::int32_t>(0x40 + 4 * index(slot)); }
    EngineVoice engine_voice(std::int32_t car) const { return record<EngineVoice>(0x60 + EngineVoice::size * index(car)); }
    Field<std::int16_t> car_sounds_suspended() const { return field<std::int16_t>(0x98); }
    Field<std::int16_t> replay_effect_24() const { return field<std::int16_t>(0x9A); }
    // The surface sound's cycle.
    Field<std::uint8_t> surface_type() const { return field<std::uint8_t>(0x9C); }  // highest reported
    Field<std::uint8_t> surface_cars() const { return field<std::uint8_t>(0x9D); }  // registered: bit c = car c
    Field<std::uint8_t> surface_reports() const { return field<std::uint8_t>(0x9E); }
    Field<std::int16_t> surface_target() const { return field<std::int16_t>(0xA0); }
    Field<std::int16_t> surface_gain() const { return field<std::int16_t>(0xA2); }
    // The program tables of the loaded music.
    Field<std::uint32_t> music_note_offsets() const { return field<std::uint32_t>(0xA4); }
    Field<std::uint32_t> music_tunings() const { return field<std::uint32_t>(0xA8); }

    bool music_playing() const { return music_flags_half().get() < 0; }

private:
    static std::uint32_t index(std::int32_t i) { return static_cast<std::uint32_t>(i); }
};

// An effect slot's word: bit 31 a sound was started in it; bits 24..30 the sources that hold it;
// bits 16..23 its priority; bits 1..10 its effect id (0 = free).
inline constexpr std::uint32_t slot_started = 1u << 31;
inline constexpr std::uint32_t slot_sources = 0x7F000000u;
inline constexpr std::uint32_t slot_effect_bits = 0x7FEu;
GAME_HELPER std::uint32_t slot_source(std::int32_t source) { return 1u << (24 + source); }
GAME_HELPER std::int32_t slot_effect(std::uint32_t word) { return static_cast<std::int32_t>(word >> 1 & 0x3FF); }
GAME_HELPER std::uint32_t slot_priority(std::uint32_t word) { return word >> 16 & 0xFF; }
// Freeing keeps bit 31, the priority and the lockout.
GAME_HELPER std::uint32_t freed_slot(std::uint32_t word) { return word & ~(slot_effect_bits | slot_sources); }

// The rumble thread's pending probe requests, sent one per port and retrace by the sound thread.
inline constexpr std::uint32_t rumble_probe_request = 0;

// ---- Game data of the interface

// The effect table: per effect id the driver sound, the slot priority, the gain and the lockout.
class EffectEntry : public RecordView {
public:
    EffectEntry(std::uint8_t* rdram, std::int32_t effect)
        : RecordView(rdram, table + 4 * static_cast<std::uint32_t>(effect)) {}
    static constexpr std::uint32_t table = 0x800958D0;

    Field<std::uint8_t> sound_id() const { return field<std::uint8_t>(0x00); }
    Field<std::uint8_t> priority() const { return field<std::uint8_t>(0x01); }
    Field<std::uint8_t> gain() const { return field<std::uint8_t>(0x02); }
    Field<std::uint8_t> lockout() const { return field<std::uint8_t>(0x03); }  // retraces; 255 = held
};

// The music table (music numbers 1..8) and the place of each music in the music buffer.
class MusicEntry : public RecordView {
public:
    MusicEntry(std::uint8_t* rdram, std::int32_t music)
        : RecordView(rdram, table + 16 * static_cast<std::uint32_t>(music - 1)) {}
    static constexpr std::uint32_t table = 0x80095840;

    Field<std::uint32_t> rom_start() const { return field<std::uint32_t>(0x00); }
    Field<std::uint32_t> rom_end() const { return field<std::uint32_t>(0x04); }  // exclusive
    Field<std::uint32_t> note_offsets() const { return field<std::uint32_t>(0x08); }
    Field<std::uint32_t> tunings() const { return field<std::uint32_t>(0x0C); }
};
inline constexpr GlobalArray<std::int16_t> music_offsets_s16_800958C0{0x800958C0, 8};  // words into the buffer
// Music 4 brings music 2's data along.
inline constexpr std::uint32_t music_2_rom_with_4 = 0xB3B3F0;
inline constexpr std::uint32_t music_2_size_with_4 = 0x1BD0;

// The engine sounds: per engine type its volume and its step table.
class EngineSoundRecord : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t table = 0x80095A0C;
    static constexpr std::uint32_t size = 12;

    Field<float> volume_base() const { return field<float>(0x00); }
    Field<float> volume_per_step() const { return field<float>(0x04); }
    Field<std::uint32_t> steps() const { return field<std::uint32_t>(0x08); }
};

// A step of the engine sound, chosen by the engine value's step.
class EngineSoundStep : public RecordView {
public:
    using RecordView::RecordView;
    static constexpr std::uint32_t size = 12;
    static constexpr std::int32_t most = 64;

    Field<std::uint8_t> threshold() const { return field<std::uint8_t>(0x00); }
    Field<std::uint8_t> sound_id() const { return field<std::uint8_t>(0x01); }
    Field<std::uint8_t> alternate_sound_id() const { return field<std::uint8_t>(0x02); }
    Field<std::uint8_t> volume_add() const { return field<std::uint8_t>(0x03); }
    Field<float> pitch_base() const { return field<float>(0x04); }  // semitones
    Field<float> pitch_per_step() const { return field<float>(0x08); }
};

// The car-effect sound per group of the nearest car, and the keys that make two groups alike.
inline constexpr GlobalArray<std::int16_t> car_effect_ids_s16_80095A54{0x80095A54, 7};
inline constexpr GlobalArray<std::int16_t> car_effect_keys_s16_80095A64{0x80095A64, 7};
inline constexpr GlobalF64 engine_value_limit_f64_800AD510{0x800AD510};
inline constexpr GlobalF32 engine_value_above_limit_f32_800AD518{0x800AD518};
inline constexpr GlobalF64 engine_step_numerator_f64_800AD520{0x800AD520};
inline constexpr GlobalF64 engine_step_denominator_f64_800AD528{0x800AD528};
inline constexpr GlobalF64 car_effect_distance_f64_800AD530{0x800AD530};
inline constexpr GlobalF64 car_effect_distance_factor_f64_800AD538{0x800AD538};

}  // namespace game

// Start-up, the sound thread, the cartridge reader.
GAME_FUNCTION(init_sound);
GAME_FUNCTION(sound_thread);
GAME_FUNCTION(read_rom_dma);
GAME_FUNCTION(post_rumble_ticks);
GAME_FUNCTION(start_sound_driver);
GAME_FUNCTION(load_sound_programs);
GAME_FUNCTION(set_master_volume);

// Music.
GAME_FUNCTION(load_music);
GAME_FUNCTION(start_music);
GAME_FUNCTION(stop_music);
GAME_FUNCTION(set_music_volume);
GAME_FUNCTION(start_music_sequence);
GAME_FUNCTION(set_program_tables);

// Sound effects and pausing.
GAME_FUNCTION(play_sound_effect);
GAME_FUNCTION(play_sound_effect_in_slot);
GAME_FUNCTION(start_effect_slot);
GAME_FUNCTION(stop_sound_effect);
GAME_FUNCTION(stop_all_sound_effects);
GAME_FUNCTION(query_sound_effect);
GAME_FUNCTION(stop_all_sounds);
GAME_FUNCTION(resume_sounds);
GAME_FUNCTION(set_sound_mono);
GAME_FUNCTION(set_sound_effect_volume);
GAME_FUNCTION(set_sound_effect_pitch);
GAME_FUNCTION(release_held_effects);

// The driver's sound entries.
GAME_FUNCTION(start_sound_with_defaults);
GAME_FUNCTION(start_sound);
GAME_FUNCTION(fade_sounds_by_kind);
GAME_FUNCTION(count_active_tracks);
GAME_FUNCTION(fade_out_sound);
GAME_FUNCTION(count_sound_tracks);
GAME_FUNCTION(set_sound_gain);
GAME_FUNCTION(set_sound_pan_scale);
GAME_FUNCTION(set_sound_pitch_offset);
GAME_FUNCTION(set_sound_tempo_scale);
GAME_FUNCTION(set_mono_output);
GAME_FUNCTION(set_sound_effect_level);

// Car sounds.
GAME_FUNCTION(start_car_engine_sound);
GAME_FUNCTION(update_car_engine_sound);
GAME_FUNCTION(stop_car_engine_sound);
GAME_FUNCTION(stop_engine_voices);
GAME_FUNCTION(update_car_sound_state);
GAME_FUNCTION(reset_car_sound_slot);
GAME_FUNCTION(update_car_surface_sound);
GAME_FUNCTION(update_car_effect_sound);
