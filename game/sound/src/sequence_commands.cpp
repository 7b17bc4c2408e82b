// The sequence command set: the small routines that a stream's command bytes select through the
// game's command table. Each reads its argument bytes after the command byte, changes the track,
// and returns where the stream goes on (0 ends the track). Most commands only store an argument
// or a flag in one field; those share one routine each.

#include <cstdint>

#include "event_stream.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/sound_driver.h"
#include "vantor/console_math.h"
#include "vantor/rdram.h"

using namespace game;
using game::sound_driver::EventReader;

namespace {

struct Command {
    SoundTrack track;
    EventReader arguments;
};

Command command(std::uint8_t* rdram, const vantor::RegisterContext* ctx) {
    return {{rdram, argument(rdram, ctx, 0)}, {rdram, argument(rdram, ctx, 1)}};
}

template <typename T>
using TrackField = Field<T> (SoundTrack::*)() const;

// A command that stores its argument byte in one field.
template <typename T>
void store_argument_byte(std::uint8_t* rdram, vantor::RegisterContext* ctx, TrackField<T> field) {
    auto [track, arguments] = command(rdram, ctx);
    (track.*field)().set(static_cast<T>(arguments.byte()));
    set_result(ctx, arguments.position());
}

// A command that stores its 1-or-2-byte number in one field.
void store_argument_number(std::uint8_t* rdram, vantor::RegisterContext* ctx, TrackField<std::uint16_t> field) {
    auto [track, arguments] = command(rdram, ctx);
    (track.*field)().set(arguments.number());
    set_result(ctx, arguments.position());
}

// A command without arguments that sets a flag or clears a field.
template <typename T>
void store_value(std::uint8_t* rdram, vantor::RegisterContext* ctx, TrackField<T> field, T value) {
    const auto [track, arguments] = command(rdram, ctx);
    (track.*field)().set(value);
    set_result(ctx, arguments.position());
}

// The envelope's lengths and period are at least one step.
std::uint8_t at_least_one(std::uint8_t value) { return value == 0 ? 1 : value; }

float reciprocal(std::uint8_t steps) { return static_cast<float>(1.0 / static_cast<double>(static_cast<float>(steps))); }

// The vibrato commands: delay and period in ticks, then the depth in fiftieths of a semitone.
void set_vibrato(std::uint8_t* rdram, vantor::RegisterContext* ctx, bool inverted) {
    auto [track, arguments] = command(rdram, ctx);
    track.vibrato_delay().set(arguments.byte());
    track.vibrato_period().set(arguments.byte());
    const float depth = static_cast<float>(arguments.byte());
    track.vibrato_depth().set(static_cast<float>(static_cast<double>(inverted ? -depth : depth) / 50.0));
    set_result(ctx, arguments.position());
}

// The random commands: the field gets sound_random(range) + base, as a byte.
template <typename T>
void store_random(std::uint8_t* rdram, vantor::RegisterContext* ctx, TrackField<T> field) {
    auto [track, arguments] = command(rdram, ctx);
    const std::uint8_t range = arguments.byte();
    const std::uint8_t base = arguments.byte();
    const std::uint32_t value = call(rdram, ctx, sound_random, range) + base;
    (track.*field)().set(static_cast<T>(static_cast<std::uint8_t>(value)));
    set_result(ctx, arguments.position());
}

}  // namespace

// Ends the track: it forgets its side streams, its sequence, its sound id and its handle.
GAME_FUNCTION(seq_cmd_end_track) {
    const SoundTrack track{rdram, argument(rdram, ctx, 0)};
    track.volume_stream().read().set(0);
    track.bend_stream().read().set(0);
    track.header().set(0);
    track.sound_id().set(0);
    track.handle().set(0);
    set_result(ctx, 0);
}

// Chooses the program (instrument) of the next notes.
GAME_FUNCTION(seq_cmd_set_program) { store_argument_number(rdram, ctx, &SoundTrack::program); }

// Makes each note glide from the previous note's pitch over the given ticks.
GAME_FUNCTION(seq_cmd_set_glide) { store_argument_byte(rdram, ctx, &SoundTrack::glide_time); }

// Ends gliding.
GAME_FUNCTION(seq_cmd_glide_off) { store_value<std::uint8_t>(rdram, ctx, &SoundTrack::glide_time, 0); }

// Loads the envelope of the next notes from a 7-byte record: step period, start level, attack
// steps, peak level, decay steps, sustain level, release steps.
GAME_FUNCTION(seq_cmd_set_envelope) {
    auto [track, arguments] = command(rdram, ctx);
    track.envelope_period().set(at_least_one(arguments.byte()));
    track.envelope_start().set(arguments.byte());
    track.attack_steps().set(at_least_one(arguments.byte()));
    track.attack_reciprocal().set(reciprocal(track.attack_steps().get()));
    track.envelope_peak().set(arguments.byte());
    track.decay_steps().set(at_least_one(arguments.byte()));
    track.decay_reciprocal().set(reciprocal(track.decay_steps().get()));
    track.envelope_sustain().set(arguments.byte());
    track.release_steps().set(at_least_one(arguments.byte()));
    track.release_reciprocal().set(reciprocal(track.release_steps().get()));
    set_result(ctx, arguments.position());
}

// Sets the tempo in beats per minute (48 ticks a beat): on a sound effect for its own track, on
// music for every track of the sequence, scaled by this track's tempo scale.
GAME_FUNCTION(seq_cmd_set_tempo) {
    auto [track, arguments] = command(rdram, ctx);
    const std::uint32_t beats_per_minute = arguments.byte();
    const auto per_minute = static_cast<std::int32_t>(vantor::div_u32(beats_per_minute * 0x6000u, 120u));
    const std::int32_t base = vantor::div_s32(per_minute, steps_per_second_s32_8019C6B4.get(rdram));
    const std::int32_t scaled =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(track.tempo_scale().get()) * static_cast<std::uint32_t>(base)) >> 7;
    if (track.sound_id().get() != 0) {
        track.tempo().set(static_cast<std::uint16_t>(base));
    } else {
        for (std::int32_t k = 0; k < track_count_s32_8019C698.get(rdram); ++k) {
            const SoundTrack other = sound_track(rdram, k);
            if (other.header().get() == track.header().get()) {
                other.base_tempo().set(static_cast<std::uint16_t>(base));
                other.tempo().set(static_cast<std::uint16_t>(scaled));
            }
        }
    }
    set_result(ctx, arguments.position());
}

// Releases each note the given ticks before its end.
GAME_FUNCTION(seq_cmd_gate_before_end) {
    auto [track, arguments] = command(rdram, ctx);
    track.gate_before_end().set(arguments.byte());
    track.gate_after_start().set(0);
    set_result(ctx, arguments.position());
}

// Releases each note the given ticks (16 bits) after its start.
GAME_FUNCTION(seq_cmd_gate_after_start) {
    auto [track, arguments] = command(rdram, ctx);
    track.gate_after_start().set(arguments.big_endian16());
    track.gate_before_end().set(0);
    set_result(ctx, arguments.position());
}

// Starts a vibrato: its delay and period in ticks and its depth.
GAME_FUNCTION(seq_cmd_vibrato) { set_vibrato(rdram, ctx, false); }

// Starts a vibrato that begins downwards.
GAME_FUNCTION(seq_cmd_vibrato_inverted) { set_vibrato(rdram, ctx, true); }

// Ends the vibrato and its offset.
GAME_FUNCTION(seq_cmd_vibrato_off) {
    const auto [track, arguments] = command(rdram, ctx);
    track.vibrato_period().set(0);
    track.vibrato_offset().set(0.0f);
    set_result(ctx, arguments.position());
}

// Gives every following note the same length, so that the notes carry none (0: they do again).
GAME_FUNCTION(seq_cmd_fixed_length) { store_argument_number(rdram, ctx, &SoundTrack::fixed_length); }

// Makes the next note carry its own length even under a fixed length.
GAME_FUNCTION(seq_cmd_read_length_once) { store_value<std::uint8_t>(rdram, ctx, &SoundTrack::read_length_once, 1); }

// Transposes the following notes by signed semitones.
GAME_FUNCTION(seq_cmd_set_transpose) { store_argument_byte(rdram, ctx, &SoundTrack::transpose); }

// Leaves the transposition out of the next pitch update.
GAME_FUNCTION(seq_cmd_skip_transpose_once) {
    store_value<std::uint8_t>(rdram, ctx, &SoundTrack::skip_transpose_once, 1);
}

// Tunes the track by signed hundredths of a semitone.
GAME_FUNCTION(seq_cmd_fine_tune) {
    auto [track, arguments] = command(rdram, ctx);
    const float cents = static_cast<float>(arguments.signed_byte());
    track.fine_tune().set(static_cast<float>(static_cast<double>(cents) / 100.0));
    set_result(ctx, arguments.position());
}

// Loads envelope number n of the sequence's envelope table.
GAME_FUNCTION(seq_cmd_envelope_by_index) {
    auto [track, arguments] = command(rdram, ctx);
    const SequenceHeader header{rdram, track.header().get()};
    call(rdram, ctx, seq_cmd_set_envelope, track.address(), header.envelope(arguments.number()));
    set_result(ctx, arguments.position());
}

// Lets new notes keep the running envelope.
GAME_FUNCTION(seq_cmd_envelope_hold_on) { store_value<std::uint8_t>(rdram, ctx, &SoundTrack::envelope_hold, 1); }

// Makes every new note start its envelope again.
GAME_FUNCTION(seq_cmd_envelope_hold_off) { store_value<std::uint8_t>(rdram, ctx, &SoundTrack::envelope_hold, 0); }

// Plays the following notes legato: the voice goes on and only its pitch and volume change.
GAME_FUNCTION(seq_cmd_legato_on) { store_value<std::uint8_t>(rdram, ctx, &SoundTrack::legato, 1); }

// Restarts the voice at every note again.
GAME_FUNCTION(seq_cmd_legato_off) { store_value<std::uint8_t>(rdram, ctx, &SoundTrack::legato, 0); }

// Opens a loop whose body follows, to run the given number of times (0 and 0xFF: for ever); it
// remembers the side streams' places, holds and values for each pass. A loop start with all five
// levels open opens none, so that the loop stack stays inside the track.
GAME_FUNCTION(seq_cmd_loop_start) {
    auto [track, arguments] = command(rdram, ctx);
    const std::uint32_t level = track.loop_depth().get();
    const std::uint8_t count = arguments.byte();
    if (level < SoundTrack::loop_levels) {
        track.loop_count(level).set(count);
        track.loop_return(level).set(arguments.position());
        for (const SideStream& stream : {track.volume_stream(), track.bend_stream()}) {
            stream.loop_read(level).set(stream.read().get());
            stream.loop_value(level).set(stream.value().get());
            stream.loop_hold(level).set(stream.hold().get());
        }
        track.loop_depth().set(static_cast<std::uint8_t>(level + 1));
    }
    set_result(ctx, arguments.position());
}

// Ends a pass of the innermost loop: runs the body again, with the side streams as they were at
// its start, or closes the loop after its last pass. Without an open loop the stream goes on.
GAME_FUNCTION(seq_cmd_loop_end) {
    const auto [track, arguments] = command(rdram, ctx);
    if (track.loop_depth().get() == 0) {
        set_result(ctx, arguments.position());
        return;
    }
    const std::uint32_t level = track.loop_depth().get() - 1u;
    std::uint8_t count = track.loop_count(level).get();
    if (count != SoundTrack::endless_loop) {
        // A count of 0 becomes endless here.
        count = static_cast<std::uint8_t>(count - 1);
        if (count == 0) {
            track.loop_count(level).set(0);
            track.loop_depth().set(static_cast<std::uint8_t>(level));
            set_result(ctx, arguments.position());
            return;
        }
        track.loop_count(level).set(count);
    }
    for (const SideStream& stream : {track.volume_stream(), track.bend_stream()}) {
        stream.read().set(stream.loop_read(level).get());
        stream.value().set(stream.loop_value(level).get());
        stream.hold().set(stream.loop_hold(level).get());
    }
    set_result(ctx, track.loop_return(level).get());
}

// Starts a trill: its interval in signed semitones, then the ticks on the raised and on the base
// pitch.
GAME_FUNCTION(seq_cmd_trill) {
    auto [track, arguments] = command(rdram, ctx);
    track.trill_interval().set(arguments.signed_byte());
    track.trill_raised_time().set(arguments.byte());
    track.trill_base_time().set(arguments.byte());
    set_result(ctx, arguments.position());
}

// Ends the trill.
GAME_FUNCTION(seq_cmd_trill_off) { store_value<std::uint8_t>(rdram, ctx, &SoundTrack::trill_raised_time, 0); }

// Makes every note carry a velocity byte.
GAME_FUNCTION(seq_cmd_velocity_in_data) { store_value<std::uint8_t>(rdram, ctx, &SoundTrack::velocity_in_data, 1); }

// Plays the notes at the default velocity again.
GAME_FUNCTION(seq_cmd_velocity_in_data_off) {
    store_value<std::uint8_t>(rdram, ctx, &SoundTrack::velocity_in_data, 0);
}

// Sets the velocity of the following notes, which then carry none.
GAME_FUNCTION(seq_cmd_default_velocity) {
    auto [track, arguments] = command(rdram, ctx);
    track.velocity_in_data().set(0);
    track.default_velocity().set(arguments.byte());
    set_result(ctx, arguments.position());
}

// Pans the track (0..255, kept at half).
GAME_FUNCTION(seq_cmd_set_pan) {
    auto [track, arguments] = command(rdram, ctx);
    track.pan().set(static_cast<std::uint8_t>(arguments.byte() >> 1));
    set_result(ctx, arguments.position());
}

// Skips two bytes that the driver has no use for.
GAME_FUNCTION(seq_cmd_skip_two) { set_result(ctx, argument(rdram, ctx, 1) + 2); }

// Plays the following notes through drum map n of the sequence: each note picks a program, an
// envelope, a pan and the note to play.
GAME_FUNCTION(seq_cmd_drum_map) {
    auto [track, arguments] = command(rdram, ctx);
    const SequenceHeader header{rdram, track.header().get()};
    track.drum_map().set(header.drum_map(arguments.byte()));
    set_result(ctx, arguments.position());
}

// Plays the notes as they are again.
GAME_FUNCTION(seq_cmd_drum_map_off) { store_value<std::uint32_t>(rdram, ctx, &SoundTrack::drum_map, 0); }

// A routine of the set that only keeps its arguments in its caller's argument area; it gives no
// next event, so v0 stays as it was.
GAME_FUNCTION(seq_cmd_no_result) {
    const auto sp = static_cast<std::uint32_t>(ctx->r29);
    vantor::write_u32(rdram, sp + 0x00, argument(rdram, ctx, 0));
    vantor::write_u32(rdram, sp + 0x04, argument(rdram, ctx, 1));
}

// Jumps within the track: the main stream and both side streams go on at offsets (16 bits each)
// from their starts; values, clocks and loops stay as they are.
GAME_FUNCTION(seq_cmd_jump) {
    auto [track, arguments] = command(rdram, ctx);
    const std::uint16_t main_offset = arguments.big_endian16();
    for (const SideStream& stream : {track.volume_stream(), track.bend_stream()}) {
        stream.read().set(stream.start().get() + arguments.big_endian16());
        stream.hold().set(1);
    }
    set_result(ctx, track.stream_start().get() + main_offset);
}

// Sets the track's effect (aux bus) level.
GAME_FUNCTION(seq_cmd_effect_level) { store_argument_byte(rdram, ctx, &SoundTrack::effect_level); }

// Transposes by a random number of semitones around a base.
GAME_FUNCTION(seq_cmd_random_transpose) { store_random(rdram, ctx, &SoundTrack::transpose); }

// Sets a random volume around a base.
GAME_FUNCTION(seq_cmd_random_volume) { store_random(rdram, ctx, &SoundTrack::volume); }

// Sets a random pan around a base.
GAME_FUNCTION(seq_cmd_random_pan) { store_random(rdram, ctx, &SoundTrack::pan); }

// Sets the track's volume (0..127).
GAME_FUNCTION(seq_cmd_set_volume) { store_argument_byte(rdram, ctx, &SoundTrack::volume); }

// Starts another sound at this track's volume and pan and ties it to this track's handle, so that
// it stops, fades and changes with the sound that started it. This track's priority is raised
// for the start, so that the start cannot take this track.
GAME_FUNCTION(seq_cmd_start_sound) {
    auto [track, arguments] = command(rdram, ctx);
    const std::uint16_t sound = arguments.number();
    const std::int32_t priority = track.priority().get();
    track.priority().set(priority + 1);
    const auto handle = static_cast<std::int32_t>(call(rdram, ctx, address::start_sound, std::uint32_t{sound},
                                                       std::uint32_t{track.volume().get()},
                                                       std::uint32_t{track.pan().get()}, 0, priority, 0.0f, 0));
    track.priority().set(track.priority().get() - 1);
    if (handle != 0) {
        for (std::int32_t k = 0; k < track_count_s32_8019C698.get(rdram); ++k) {
            const SoundTrack other = sound_track(rdram, k);
            if (other.handle().get() == handle) {
                other.handle().set(track.handle().get());
            }
        }
    }
    set_result(ctx, arguments.position());
}

// Sets how many semitones the pitch bend reaches at full deflection.
GAME_FUNCTION(seq_cmd_bend_range) { store_argument_byte(rdram, ctx, &SoundTrack::bend_range); }

// The driver's random numbers: the seed steps eight times through a shift register, and v0 is the
// seed as a fraction of 2^32 times a0, between -a0/2 and a0/2.
GAME_FUNCTION(sound_random) {
    const auto range = static_cast<std::int32_t>(argument(rdram, ctx, 0));
    std::uint32_t seed = sound_random_seed_u32_8019C6C0.get(rdram);
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t previous = seed;
        seed = previous << 1;
        // The game tests two taps (bits 30 and 27) for the patterns 11 and 01: only bit 27 feeds
        // back.
        if ((previous & 0x48000000) == 0x48000000 || (previous & 0x48000000) == 0x08000000) {
            seed |= 1;
        }
    }
    sound_random_seed_u32_8019C6C0.set(rdram, seed);
    const float fraction = static_cast<float>(static_cast<std::int32_t>(seed)) * 0x1p-16f * 0x1p-16f;
    set_result(ctx, static_cast<std::uint32_t>(vantor::trunc_to_s32(fraction * static_cast<float>(range))));
}
