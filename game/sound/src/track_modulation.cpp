// A track's envelope, vibrato and trill, stepped once per driver step, and the pitch ratio,
// volume and pan they give, sent to the track's voice only when they differ from the last values
// sent. The arithmetic is the game's: singles unless a double is named, in the order written.

#include <cstdint>

#include "event_stream.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/sound_driver.h"
#include "vantor/console_math.h"

using namespace game;
using game::sound_driver::call_track_voice;
using Phase = game::SoundTrack::Phase;

namespace {

constexpr std::uint32_t highest_volume = 0x7FFF;
constexpr std::uint8_t centre_pan = 0x40;
constexpr float highest_pitch_ratio = 2.0f;

Phase phase_of(const SoundTrack& track) { return static_cast<Phase>(track.envelope_phase().get()); }
void set_phase(const SoundTrack& track, Phase phase) { track.envelope_phase().set(static_cast<std::uint8_t>(phase)); }

// The envelope's step period. A track that plays notes before any envelope command has period 0;
// it steps as with period 1, as the envelope commands store 0 (the game divides by it and would
// stop the program).
std::uint8_t envelope_period(const SoundTrack& track) {
    const std::uint8_t period = track.envelope_period().get();
    return period == 0 ? 1 : period;
}

// The level `steps` envelope steps into a segment from `from` towards `to`, which it reaches
// after 1 / `reciprocal` steps.
std::uint8_t segment_level(float reciprocal, std::int32_t from, std::int32_t to, std::uint32_t steps) {
    const float level = reciprocal * static_cast<float>(to - from) * static_cast<float>(steps) + static_cast<float>(from);
    return static_cast<std::uint8_t>(vantor::trunc_to_s32(level));
}

// c1 x + c2 x^2 + ... + c6 x^6 + 1 for x >= 0, the powers in singles and the sum in doubles.
double exp_series(const std::uint8_t* rdram, float x, GlobalArray<double> coefficients) {
    const float x2 = x * x;
    const float x3 = x * x2;
    const float x4 = x2 * x2;
    const float x5 = x * x4;
    const float x6 = x4 * x2;
    double sum = coefficients[0].get(rdram) * x + 1.0;
    sum += coefficients[1].get(rdram) * x2;
    sum += coefficients[2].get(rdram) * x3;
    sum += coefficients[3].get(rdram) * x4;
    sum += coefficients[4].get(rdram) * x5;
    sum += coefficients[5].get(rdram) * x6;
    return sum;
}

}  // namespace

// Sends the track's volume (its volume, envelope level, velocity, gain, master volume and fade),
// ramped over one step, and unless a2 is 1 its pan, each only when it changed.
GAME_FUNCTION(update_track_volume_pan) {
    const SoundTrack track{rdram, argument(rdram, ctx, 0)};
    const auto index = static_cast<std::int32_t>(argument(rdram, ctx, 1));
    const auto volume_only = static_cast<std::uint16_t>(argument(rdram, ctx, 2));

    const std::uint32_t levels = std::uint32_t{track.volume().get()} * track.envelope_level().get() *
                                 track.velocity_value().get();
    std::uint32_t volume = (levels * static_cast<std::uint32_t>(std::int32_t{track.gain().get()})) >> 13;
    if (volume >= 0x8000) {
        volume = highest_volume;
    }
    const std::uint16_t master = track.sound_id().get() == 0 ? music_master_volume_u16_8019C6BA.get(rdram)
                                                             : effects_master_volume_u16_8019C6B8.get(rdram);
    volume = (volume * master) >> 15;
    if (track.fade_count().get() != -1) {
        volume = vantor::div_u32(static_cast<std::uint32_t>(track.fade_count().get()) * volume, track.fade_length().get());
    }
    if (volume != track.last_volume().get()) {
        track.last_volume().set(static_cast<std::uint16_t>(volume));
        const std::int32_t step_microseconds = vantor::div_s32(1000000, steps_per_second_s32_8019C6B4.get(rdram));
        call_track_voice(rdram, ctx, address::set_voice_volume, index, static_cast<std::int16_t>(volume),
                         step_microseconds);
    }

    if (volume_only == 0) {
        const std::int32_t scaled = std::int32_t{track.pan_scale().get()} * track.pan().get();
        const auto pan = static_cast<std::uint8_t>((scaled >> 7) & 0x7F);
        if (pan != track.last_pan().get()) {
            track.last_pan().set(pan);
            const std::uint8_t sent = mono_output_u16_8019C6D0.get(rdram) != 0 ? centre_pan : pan;
            call_track_voice(rdram, ctx, address::set_voice_pan, index, std::uint32_t{sent});
        }
    }
}

// Sends the track's pitch ratio when its pitch changed: the note after the glide, transposition,
// vibrato, fine tune, trill, the program's tuning, the bend and the sound's pitch offset, in
// semitones. A ratio above 2 is sent as 2 and silences the note.
GAME_FUNCTION(update_track_pitch) {
    const SoundTrack track{rdram, argument(rdram, ctx, 0)};
    const auto index = static_cast<std::int32_t>(argument(rdram, ctx, 1));

    float note = static_cast<float>(track.pitch_note().get());
    const std::uint8_t glide = track.glide_time().get();
    if (glide != 0 && track.note_ticks().get() <= glide) {
        const float start = track.glide_start().get();
        note = track.note_ticks_float().get() * ((note - start) / static_cast<float>(glide)) + start;
    }
    track.pitch_now().set(note);
    const float transpose = static_cast<float>(track.transpose().get()) *
                            static_cast<float>(1 - std::int32_t{track.skip_transpose_once().get()});
    track.skip_transpose_once().set(0);

    const float semitones =
        transpose + track.vibrato_offset().get() + track.fine_tune().get() + static_cast<float>(track.trill_offset().get()) + note;
    const float tuning = load<float>(rdram, program_tunings_u32_8019C6A4.get(rdram) + 4u * track.program().get());
    const float tuned = tuning + semitones;
    const double bent = (static_cast<double>(static_cast<float>(track.bend().get())) - 64.0) *
                            (static_cast<double>(static_cast<float>(track.bend_range().get())) * 0.015625) +
                        static_cast<double>(tuned);
    const float pitch = track.pitch_offset().get() + static_cast<float>(bent);
    if (pitch == track.last_pitch().get()) {
        return;
    }
    track.last_pitch().set(pitch);

    const auto exponent = static_cast<float>(static_cast<double>(pitch) * semitone_exponent_f64_800AD540.get(rdram));
    float ratio = call_f32(rdram, ctx, exp_polynomial, exponent);
    if (ratio < 0.0f) {
        ratio = 0.0f;
    }
    if (static_cast<double>(ratio) > 2.0) {
        ratio = highest_pitch_ratio;
        track.velocity_value().set(0);
    }
    call_track_voice(rdram, ctx, address::set_voice_pitch, index, ratio);
}

// Starts a note's envelope at its start level and sets the note's release time: never for a
// held note, else by the gate, after the note's start or before its end.
GAME_FUNCTION(start_track_envelope) {
    const SoundTrack track{rdram, argument(rdram, ctx, 0)};
    if (track.note_length().get() == SoundTrack::held_note) {
        track.release_time().set(0x7FFFFFFF);
    } else if (track.gate_after_start().get() == 0) {
        track.release_time().set(track.next_event_time().get() - (std::uint32_t{track.gate_before_end().get()} << 8));
    } else {
        track.release_time().set(track.note_start_time().get() + (std::uint32_t{track.gate_after_start().get()} << 8));
    }
    set_phase(track, Phase::attack);
    track.envelope_level().set(track.envelope_start().get());
    track.envelope_countdown().set(envelope_period(track));
}

// Steps the envelope: the release begins when the clock reaches the release time, from the
// level of that moment; every period the level moves along its attack, decay or release.
GAME_FUNCTION(step_track_envelope) {
    const SoundTrack track{rdram, argument(rdram, ctx, 0)};
    if (phase_of(track) == Phase::off) {
        return;
    }
    if (track.clock().get() >= track.release_time().get() && phase_of(track) <= Phase::sustain) {
        set_phase(track, Phase::release);
        track.envelope_countdown().set(1);
        track.release_level().set(track.envelope_level().get());
    }
    const auto countdown = static_cast<std::uint8_t>(track.envelope_countdown().get() - 1);
    if (countdown != 0) {
        track.envelope_countdown().set(countdown);
        return;
    }
    const std::uint32_t period = envelope_period(track);
    track.envelope_countdown().set(static_cast<std::uint8_t>(period));
    const std::uint32_t ticks = (track.clock().get() - track.note_start_time().get()) >> 8;
    const std::int32_t start = track.envelope_start().get();
    const std::int32_t peak = track.envelope_peak().get();
    const std::int32_t sustain = track.envelope_sustain().get();
    switch (phase_of(track)) {
    case Phase::attack:
        if (const std::uint32_t steps = ticks / period; steps < track.attack_steps().get()) {
            track.envelope_level().set(segment_level(track.attack_reciprocal().get(), start, peak, steps));
        } else {
            set_phase(track, Phase::decay);
            track.envelope_level().set(static_cast<std::uint8_t>(peak));
        }
        break;
    case Phase::decay:
        if (const std::uint32_t steps = (ticks - track.attack_steps().get()) / period; steps < track.decay_steps().get()) {
            track.envelope_level().set(segment_level(track.decay_reciprocal().get(), peak, sustain, steps));
        } else {
            set_phase(track, Phase::sustain);
            track.envelope_level().set(static_cast<std::uint8_t>(sustain));
        }
        break;
    case Phase::release: {
        const std::uint32_t steps = ((track.clock().get() - track.release_time().get()) >> 8) / period;
        if (steps < track.release_steps().get()) {
            const float from = static_cast<float>(track.release_level().get());
            const float level = from - track.release_reciprocal().get() * from * static_cast<float>(steps);
            track.envelope_level().set(static_cast<std::uint8_t>(vantor::trunc_to_s32(level)));
        } else {
            set_phase(track, Phase::finished);
            track.envelope_level().set(0);
        }
        break;
    }
    default:
        break;
    }
}

// Steps the trill: once its countdown runs out, the note alternates between the raised pitch and
// its base pitch, each for its number of ticks.
GAME_FUNCTION(step_track_trill) {
    const SoundTrack track{rdram, argument(rdram, ctx, 0)};
    const auto countdown = static_cast<std::uint8_t>(track.trill_countdown().get() - 1);
    if (countdown != 0) {
        track.trill_countdown().set(countdown);
        return;
    }
    track.trill_countdown().set(0);
    if (track.trill_raised_time().get() != 0) {
        if (track.trill_offset().get() == 0) {
            track.trill_countdown().set(track.trill_raised_time().get());
            track.trill_offset().set(track.trill_interval().get());
        } else {
            track.trill_offset().set(0);
            track.trill_countdown().set(track.trill_base_time().get());
        }
    }
}

// Steps the vibrato: after its delay, the offset is the depth times the sine of the ticks past
// the delay, one period per vibrato period.
GAME_FUNCTION(step_track_vibrato) {
    const SoundTrack track{rdram, argument(rdram, ctx, 0)};
    const std::uint8_t period = track.vibrato_period().get();
    const std::int32_t ticks = std::int32_t{track.note_ticks().get()} - track.vibrato_delay().get();
    if (period == 0 || ticks <= 0) {
        return;
    }
    const float half_periods = static_cast<float>(ticks) / static_cast<float>(period) * 2.0f;
    const auto phase = static_cast<float>(static_cast<double>(half_periods) * vibrato_phase_f64_800AD548.get(rdram));
    track.vibrato_offset().set(track.vibrato_depth().get() * call_f32(rdram, ctx, address::game_sinf, phase));
}

// e^x as the driver's pitch ratios use it: a polynomial of degree 6 from the game's coefficients,
// for a negative (or not-a-number) x the reciprocal of the one for -x.
GAME_FUNCTION(exp_polynomial) {
    const float x = ctx->f12.fl;
    if (x == 0.0f) {
        set_result_f32(ctx, 1.0f);
    } else if (x > 0.0f) {
        set_result_f32(ctx, static_cast<float>(exp_series(rdram, x, exp_positive_coefficients_f64_800AD550)));
    } else {
        set_result_f32(ctx, static_cast<float>(1.0 / exp_series(rdram, -x, exp_negative_coefficients_f64_800AD580)));
    }
}
