// The sequence player and the tracks: one step of the driver advances every playing track's
// clock, runs the events that fell due (notes, rests and commands), advances the side streams and
// the fade, and has the track's envelope, vibrato, trill, pitch and volume sent to its voice.
// Also a track's reset, the choice of a track for a music stream and a sound effect's start.

#include <cstdint>

#include "event_stream.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/sound_driver.h"
#include "game/synthesizer.h"
#include "vantor/console_math.h"
#include "vantor/rdram.h"

using namespace game;
using game::sound_driver::call_track_voice;
using game::sound_driver::EventReader;

namespace {

// The default tempo, 96 ticks a second, in clock units per step.
constexpr std::uint32_t ticks_per_second_units = 0x6000;
constexpr std::uint8_t unset_pan = 0xFF;
constexpr std::uint16_t unset_volume = 0xFFFF;

bool driver_stopped(const std::uint8_t* rdram) { return driver_stopped_u16_8019C6D2.get(rdram) != 0; }

// Reads a side stream's entries for every whole tick it lags behind the track clock: a value
// byte below 0x80 holds for one tick; a value byte with bit 7 set is followed by a hold count
// (1 or 2 bytes) of that many ticks plus 2.
void step_side_stream(std::uint8_t* rdram, const SoundTrack& track, const SideStream& stream) {
    while (stream.clock().get() < track.clock().get()) {
        stream.clock().set(stream.clock().get() + 0x100);
        std::uint16_t hold = static_cast<std::uint16_t>(stream.hold().get() - 1);
        if (hold == 0) {
            EventReader entry{rdram, stream.read().get()};
            const std::uint8_t value = entry.byte();
            hold = 1;
            if (value >= 0x80) {
                hold = static_cast<std::uint16_t>(entry.number() + 2);
            }
            stream.value().set(value & 0x7F);
            stream.read().set(entry.position());
        }
        stream.hold().set(hold);
    }
}

// The track's stream has ended: it goes idle and its voice stops.
void end_track(std::uint8_t* rdram, vantor::RegisterContext* ctx, const SoundTrack& track, std::int32_t index) {
    track.stream().set(0);
    if (track.voice_active().get() != 0) {
        track.voice_active().set(0);
        call_track_voice(rdram, ctx, address::stop_synth_voice, index);
    }
}

}  // namespace

// The driver's step, called by the synthesiser: advances every playing track by its tempo, runs
// its due events, side streams, fade and modulation; v0 = the microseconds to the next step.
GAME_FUNCTION(sound_player_tick) {
    if (driver_stopped(rdram)) {
        set_result(ctx, 0);
        return;
    }
    for (std::int32_t i = 0; i < track_count_s32_8019C698.get(rdram); ++i) {
        const SoundTrack track = sound_track(rdram, i);
        if (track.stream().get() == 0) {
            continue;
        }
        track.clock().set(track.clock().get() + track.tempo().get());
        if (track.note_length().get() != SoundTrack::held_note && track.next_event_time().get() < track.clock().get()) {
            do {
                call(rdram, ctx, process_track_event, track.address(), i);
            } while (track.stream().get() != 0 && track.next_event_time().get() < track.clock().get());
        }
        if (track.stream().get() == 0) {
            continue;
        }
        if (track.volume_stream().read().get() != 0) {
            call(rdram, ctx, step_volume_stream, track.address());
        }
        if (track.bend_stream().read().get() != 0) {
            call(rdram, ctx, step_bend_stream, track.address());
        }
        if (track.fade_count().get() != -1) {
            track.fade_count().set(track.fade_count().get() - 1);
            if (track.fade_count().get() == -1) {
                track.stream().set(call(rdram, ctx, seq_cmd_end_track, track.address(), 0));
                if (track.voice_active().get() != 0) {
                    track.voice_active().set(0);
                    call_track_voice(rdram, ctx, address::stop_synth_voice, i);
                }
            }
        }
        if (track.voice_active().get() != 0) {
            call(rdram, ctx, step_track_envelope, track.address());
            call(rdram, ctx, step_track_vibrato, track.address());
            call(rdram, ctx, step_track_trill, track.address());
            call(rdram, ctx, update_track_pitch, track.address(), i);
            call(rdram, ctx, update_track_volume_pan, track.address(), i, 0);
            const std::uint8_t effect = track.start_effect_level().get();
            if (effect != 0 && effect != track.last_effect_level().get()) {
                track.last_effect_level().set(effect);
                call_track_voice(rdram, ctx, address::set_voice_effect_mix, i, std::uint32_t{effect});
            }
        }
        const auto ticks = static_cast<std::uint16_t>((track.clock().get() - track.note_start_time().get()) >> 8);
        track.note_ticks().set(ticks);
        track.note_ticks_float().set(static_cast<float>(ticks));
    }
    driver_step_counter_s32_8019C6C8.set(rdram, driver_step_counter_s32_8019C6C8.get(rdram) + 1);
    set_result(ctx, static_cast<std::uint32_t>(vantor::div_s32(1000000, steps_per_second_s32_8019C6B4.get(rdram))));
}

// Runs the next event of track a0 (index a1): its commands, then a note (which starts the voice,
// the envelope, the pitch and the volume) or a rest (which releases the note). A command that
// gives no next event ends the track.
GAME_FUNCTION(process_track_event) {
    const SoundTrack track{rdram, argument(rdram, ctx, 0)};
    const auto index = static_cast<std::int32_t>(argument(rdram, ctx, 1));
    if (driver_stopped(rdram)) {
        return;
    }
    std::uint32_t at = track.stream().get();
    while (at != 0 && vantor::read_u8(rdram, at) >= 0x80) {
        const std::uint32_t handler = sequence_commands_u32_800A8040[vantor::read_u8(rdram, at) - 0x80u].get(rdram);
        at = call(rdram, ctx, handler, track.address(), at + 1);
    }
    if (at == 0) {
        end_track(rdram, ctx, track, index);
        return;
    }

    EventReader event{rdram, at};
    track.glide_start().set(track.pitch_now().get());
    track.note().set(event.byte());
    const std::uint8_t velocity = track.velocity_in_data().get() != 0 ? event.byte() : track.default_velocity().get();
    track.velocity_value().set(velocity_curve_u8_800A80E4[velocity].get(rdram));
    if (const std::uint16_t fixed = track.fixed_length().get(); fixed != 0) {
        track.note_length().set(fixed);
        track.note_length_ticks().set(static_cast<float>(fixed));
    }
    if (track.read_length_once().get() != 0 || track.fixed_length().get() == 0) {
        track.read_length_once().set(0);
        const std::uint16_t length = event.number();
        track.note_length().set(length);
        track.note_length_ticks().set(static_cast<float>(length));
    }
    track.stream().set(event.position());

    track.note_start_time().set(track.next_event_time().get());
    track.next_event_time().set(track.next_event_time().get() + (std::uint32_t{track.note_length().get()} << 8));
    track.note_ticks().set(0);
    track.trill_offset().set(0);
    track.note_ticks_float().set(0.0f);
    track.trill_countdown().set(track.trill_base_time().get());

    if (track.note().get() == 0) {
        // A rest releases the note at once.
        if (track.envelope_phase().get() < static_cast<std::uint8_t>(SoundTrack::Phase::release)) {
            track.envelope_phase().set(static_cast<std::uint8_t>(SoundTrack::Phase::release));
            track.envelope_countdown().set(1);
            track.release_time().set(track.clock().get());
            track.release_level().set(track.envelope_level().get());
        }
        if (track.gain().get() != 0x80) {
            call(rdram, ctx, update_track_volume_pan, track.address(), index, 1);
        }
        return;
    }

    if (const std::uint32_t drum_map = track.drum_map().get(); drum_map != 0) {
        // The map's entries start at note 12: program, envelope number, pan, note to play.
        const std::uint32_t entry = drum_map + 4 * std::uint32_t{track.note().get()} - 0x30;
        track.program().set(vantor::read_u8(rdram, entry));
        track.pan().set(static_cast<std::uint8_t>(vantor::read_u8(rdram, entry + 2) >> 1));
        const SequenceHeader header{rdram, track.header().get()};
        call(rdram, ctx, seq_cmd_set_envelope, track.address(), header.envelope(vantor::read_u8(rdram, entry + 1)));
        track.note().set(vantor::read_u8(rdram, entry + 3));
    }

    const std::int32_t program =
        std::int32_t{track.program().get()} < program_count_s32_8019C6C4.get(rdram) ? track.program().get() : 0;
    if (track.legato().get() == 0) {
        if (track.voice_active().get() != 0) {
            call_track_voice(rdram, ctx, address::stop_synth_voice, index);
        }
        track.voice_active().set(1);
        track.last_volume().set(unset_volume);
        track.last_pan().set(unset_pan);
        const std::uint32_t wave_table = load<std::uint32_t>(rdram, program_waves_u32_8019C6B0.get(rdram) + 4 * program);
        call_track_voice(rdram, ctx, address::start_synth_voice, index, wave_table);
    }
    const std::uint8_t note_offset = vantor::read_u8(rdram, note_offsets_u32_8019C6A0.get(rdram) + program);
    track.pitch_note().set(static_cast<std::int8_t>(note_offset + track.note().get() - 5));
    if (track.envelope_hold().get() == 0) {
        track.envelope_phase().set(static_cast<std::uint8_t>(SoundTrack::Phase::off));
        track.envelope_level().set(track.envelope_start().get());
        call(rdram, ctx, start_track_envelope, track.address());
    }
    call(rdram, ctx, update_track_pitch, track.address(), index);
    call(rdram, ctx, update_track_volume_pan, track.address(), index, 0);
    const std::uint8_t effect =
        track.start_effect_level().get() != 0 ? track.start_effect_level().get() : track.effect_level().get();
    track.last_effect_level().set(effect);
    call_track_voice(rdram, ctx, address::set_voice_effect_mix, index, std::uint32_t{effect});
}

// Reads the track's volume stream up to its clock.
GAME_FUNCTION(step_volume_stream) {
    const SoundTrack track{rdram, argument(rdram, ctx, 0)};
    step_side_stream(rdram, track, track.volume_stream());
}

// Reads the track's pitch-bend stream up to its clock.
GAME_FUNCTION(step_bend_stream) {
    const SoundTrack track{rdram, argument(rdram, ctx, 0)};
    step_side_stream(rdram, track, track.bend_stream());
}

// Makes a track idle and clears it (its voice-active flag stays, so that its voice is stopped at
// its next note) to the defaults: unity gain and scales, centred pan and bend, full volume, the
// default tempo, no fade.
GAME_FUNCTION(reset_sound_track) {
    const SoundTrack track{rdram, argument(rdram, ctx, 0)};
    track.stream().set(0);
    const std::uint8_t voice_active = track.voice_active().get();
    for (std::uint32_t offset = 0; offset < SoundTrack::size; offset += 4) {
        vantor::write_u32(rdram, track.address() + offset, 0);
    }
    track.voice_active().set(voice_active);

    track.fade_count().set(-1);
    track.last_pitch().set(reset_track_pitch_f32_800AD5B0.get(rdram));
    track.gain().set(0x80);
    track.pan_scale().set(0x80);
    track.tempo_scale().set(0x80);
    track.last_volume().set(unset_volume);
    const auto tempo = static_cast<std::uint16_t>(
        vantor::div_s32(ticks_per_second_units, steps_per_second_s32_8019C6B4.get(rdram)));
    track.tempo().set(tempo);
    track.base_tempo().set(tempo);
    track.note_length().set(1);
    track.volume_stream().hold().set(1);
    track.bend_stream().hold().set(1);
    track.last_pan().set(unset_pan);
    track.default_velocity().set(0x7F);
    track.volume().set(0x7F);
    track.bend().set(0x40);
    track.bend_range().set(2);
    track.pan().set(0x40);
}

// The track for stream a1 of music sequence a0: an idle one; else track 0 when it plays other
// music; else the one that already plays this stream; else stream number modulo the tracks.
GAME_FUNCTION(choose_music_track) {
    const SequenceHeader header{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t stream = argument(rdram, ctx, 1);
    for (std::int32_t k = 0; k < track_count_s32_8019C698.get(rdram); ++k) {
        if (sound_track(rdram, k).stream().get() == 0) {
            set_result(ctx, static_cast<std::uint32_t>(k));
            return;
        }
    }
    const SoundTrack first = sound_track(rdram, 0);
    if (first.sound_id().get() == 0 && first.header().get() != header.address()) {
        set_result(ctx, 0);
        return;
    }
    for (std::int32_t k = 0; k < track_count_s32_8019C698.get(rdram); ++k) {
        const SoundTrack track = sound_track(rdram, k);
        if (track.header().get() == header.address() && track.stream_start().get() == header.main_stream(stream).get()) {
            set_result(ctx, static_cast<std::uint32_t>(k));
            return;
        }
    }
    set_result(ctx, vantor::rem_u32(stream, static_cast<std::uint32_t>(track_count_s32_8019C698.get(rdram))));
}

// Starts sound effect a1 on track a0 with a gain (a2), a pan scale (a3), a priority, a pitch
// offset in semitones and an effect level; v0 = the sound's new handle.
GAME_FUNCTION(start_sound_track) {
    const auto [track_address, sound, gain, pan_scale, priority, pitch_offset, effect_level] =
        arguments<std::uint32_t, std::uint32_t, std::int16_t, std::int16_t, std::int32_t, float, std::uint8_t>(rdram,
                                                                                                               ctx);
    const SoundTrack track{rdram, track_address};
    call(rdram, ctx, reset_sound_track, track.address());
    track.handle().set(next_sound_handle_s32_8019C6BC.get(rdram));
    next_sound_handle_s32_8019C6BC.set(rdram, track.handle().get() + 1);
    track.sound_id().set(static_cast<std::uint16_t>(sound));
    track.gain().set(gain);
    track.pan_scale().set(pan_scale);
    track.priority().set(priority);
    track.start_effect_level().set(effect_level);
    track.pitch_offset().set(pitch_offset);
    const std::uint32_t stream = load<std::uint32_t>(rdram, sound_streams_u32_8019C6A8.get(rdram) + 4u * sound);
    track.stream_start().set(stream);
    track.stream().set(stream);
    set_result(ctx, static_cast<std::uint32_t>(track.handle().get()));
}
