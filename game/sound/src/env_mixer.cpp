// The envelope mixer, every voice's last filter and its entry for changes: it walks the voice's
// queue of timed updates, pulls the voice span by span up to each update's sample time, applies
// the update there, and mixes each span into the main buffers (dry, panned) and the aux buffers
// (wet) with volume ramps that the audio task runs per sample. Its ramps are 16.16 factors per 8
// samples, worked out in doubles from the game image's logarithm table.

#include <cmath>
#include <cstdint>

#include "game/addresses.h"
#include "game/call.h"
#include "game/synthesizer.h"
#include "vantor/console_math.h"

using namespace game;

namespace {

using namespace game::audio;

constexpr double two_to_30 = 1073741824.0;

std::int16_t equal_power_gain(const std::uint8_t* rdram, std::int32_t index) {
    return equal_power_gains_s16_800A9E90[static_cast<std::uint32_t>(index)].get(rdram);
}

// A Q15 level: gain x volume.
std::int16_t q15(std::int16_t gain, std::int16_t volume) {
    return static_cast<std::int16_t>((std::int32_t{gain} * volume) >> 15);
}

std::int16_t left_target(const std::uint8_t* rdram, const EnvMixer& mixer) {
    return q15(equal_power_gain(rdram, mixer.pan().get()), mixer.volume().get());
}
std::int16_t right_target(const std::uint8_t* rdram, const EnvMixer& mixer) {
    return q15(equal_power_gain(rdram, 127 - mixer.pan().get()), mixer.volume().get());
}

// The dry and wet amounts of an effect mix (0..127).
void set_effect_mix(const std::uint8_t* rdram, const EnvMixer& mixer, std::int32_t mix) {
    mixer.dry().set(equal_power_gain(rdram, mix));
    mixer.wet().set(equal_power_gain(rdram, 127 - mix));
}

// A volume from a level: its square, as the ear hears loudness.
std::int16_t squared_volume(std::int32_t level) {
    const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(level) * static_cast<std::uint32_t>(level));
    return static_cast<std::int16_t>(product >> 15);
}

// compute_ramp_rate takes its arguments in a0, f14, f16 and s1 (the caller keeps a
// SavedRegisters); stores the ramp's rate and target on one side.
void send_ramp(std::uint8_t* rdram, vantor::RegisterContext* ctx, const EnvMixer& mixer, const VolumeRamp& ramp,
               std::int16_t target, std::int16_t level) {
    ramp.target().set(target);
    ctx->f14.d = target;
    ctx->f16.d = level;
    ctx->r17 = vantor::sign_extend32(ramp.rate_fraction().address());
    ramp.rate().set(static_cast<std::int16_t>(call(rdram, ctx, compute_ramp_rate, mixer.ramp_length().get())));
}

// Where a running ramp has brought a side's level after the ramp's samples so far.
std::int16_t ramped_level(std::uint8_t* rdram, vantor::RegisterContext* ctx, const EnvMixer& mixer,
                          const VolumeRamp& ramp, std::int16_t level) {
    // ramp_volume takes the level in f12 after its three words.
    ctx->f12.fl = static_cast<float>(level);
    const float ramped = call_f32(rdram, ctx, ramp_volume, mixer.ramp_position().get(),
                                  std::int32_t{ramp.rate().get()}, std::uint32_t{ramp.rate_fraction().get()});
    return static_cast<std::int16_t>(vantor::trunc_to_s32(ramped));
}

// The pull's two DMEM offsets, which env_mixer_pull_chunk advances: where the voice's samples
// for the next span are placed, and the span's place in the mix buffers.
struct SpanOffsets {
    Field<std::int16_t> input;
    Field<std::int16_t> output;
};

// Has env_mixer_pull_chunk write one span; it takes its arguments in s3, s6, s0, s5, a3 and t0
// (the caller keeps a SavedRegisters).
std::uint32_t mix_span(std::uint8_t* rdram, vantor::RegisterContext* ctx, const EnvMixer& mixer,
                       const SpanOffsets& offsets, std::int32_t samples, std::int32_t sample_offset,
                       std::uint32_t commands) {
    ctx->r19 = vantor::sign_extend32(mixer.address());
    ctx->r22 = vantor::sign_extend32(offsets.input.address());
    ctx->r16 = vantor::sign_extend32(offsets.output.address());
    ctx->r21 = samples;
    ctx->r7 = sample_offset;
    ctx->r8 = vantor::sign_extend32(commands);
    return call(rdram, ctx, env_mixer_pull_chunk);
}

// A volume, pan or effect-mix change: the levels reached so far become the start of a new ramp,
// never 0 (the ramp's rate is a factor).
void change_levels(std::uint8_t* rdram, vantor::RegisterContext* ctx, const EnvMixer& mixer,
                   const ParamUpdate& update) {
    if (mixer.ramp_position().get() < mixer.ramp_length().get()) {
        mixer.left_level().set(ramped_level(rdram, ctx, mixer, mixer.left_ramp(), mixer.left_level().get()));
        mixer.right_level().set(ramped_level(rdram, ctx, mixer, mixer.right_ramp(), mixer.right_level().get()));
    } else {
        mixer.left_ramp().target().set(left_target(rdram, mixer));
        mixer.right_ramp().target().set(right_target(rdram, mixer));
        mixer.ramp_position().set(mixer.ramp_length().get());
        mixer.left_level().set(mixer.left_ramp().target().get());
        mixer.right_level().set(mixer.right_ramp().target().get());
    }
    for (const Field<std::int16_t>& level : {mixer.left_level(), mixer.right_level()}) {
        if (level.get() == 0) {
            level.set(1);
        }
    }
    const std::uint32_t value = update.data(0).get();
    switch (static_cast<FilterParam>(update.code().get())) {
        case FilterParam::set_pan:
            mixer.pan().set(static_cast<std::int16_t>(value));
            break;
        case FilterParam::set_volume:
            mixer.ramp_position().set(0);
            mixer.volume().set(squared_volume(static_cast<std::int32_t>(value)));
            mixer.ramp_length().set(static_cast<std::int32_t>(update.data(1).get()));
            break;
        default:  // SetEffectMix
            set_effect_mix(rdram, mixer, static_cast<std::int32_t>(value));
            break;
    }
    mixer.first().set(1);
}

// Starts the voice on the update's wave table, at unity pitch when the update asks for it.
void start_voice(std::uint8_t* rdram, vantor::RegisterContext* ctx, const EnvMixer& mixer, const ParamUpdate& update,
                 std::uint32_t wave_table) {
    if (update.unity_pitch().get() != 0) {
        set_filter_param(rdram, ctx, mixer.address(), FilterParam::set_unity_pitch, 0);
    }
    set_filter_param(rdram, ctx, mixer.address(), FilterParam::set_wave_table, wave_table);
    set_filter_param(rdram, ctx, mixer.address(), FilterParam::start, 0);
}

// A start with its pitch, volume, pan, effect mix and attack: without an attack the levels are
// there at once, with one they rise from 1.
void start_voice_with_params(std::uint8_t* rdram, vantor::RegisterContext* ctx, const EnvMixer& mixer,
                             const ParamUpdate& update) {
    start_voice(rdram, ctx, mixer, update, update.data(3).get());
    const auto attack = static_cast<std::int32_t>(update.data(2).get());
    mixer.first().set(1);
    mixer.ramp_position().set(0);
    mixer.ramp_length().set(attack);
    mixer.volume().set(squared_volume(update.start_volume().get()));
    mixer.pan().set(update.start_pan().get());
    set_effect_mix(rdram, mixer, update.start_effect_mix().get());
    mixer.left_level().set(attack == 0 ? left_target(rdram, mixer) : std::int16_t{1});
    mixer.right_level().set(attack == 0 ? right_target(rdram, mixer) : std::int16_t{1});
    if (const std::uint32_t source = mixer.source().get(); source != 0) {
        set_filter_param(rdram, ctx, source, FilterParam::set_pitch, update.data(0).get());
    }
}

// Takes the applied update off the head of the queue and gives it back to the driver.
void dequeue(std::uint8_t* rdram, vantor::RegisterContext* ctx, const EnvMixer& mixer, const ParamUpdate& update) {
    if (const std::uint32_t next = update.next().get(); next != 0) {
        mixer.queue_head().set(next);
    } else {
        mixer.queue_head().set(0);
        mixer.queue_tail().set(0);
    }
    call(rdram, ctx, free_param_update, update.address());
}

}  // namespace

// Sets an envelope mixer up from the heap: stopped, silent but for levels of 1, panned left,
// with nothing queued.
GAME_FUNCTION(init_env_mixer) {
    const EnvMixer mixer{rdram, argument(rdram, ctx, 0)};
    const std::uint32_t heap = argument(rdram, ctx, 1);
    call(rdram, ctx, init_filter, mixer.address(), address::env_mixer_pull, address::env_mixer_set_param,
         FilterKind::env_mixer);
    mixer.state().set(allocate_from_heap(rdram, ctx, heap, 1, EnvMixer::state_size));
    mixer.first().set(1);
    mixer.motion().set(0);
    mixer.volume().set(1);
    mixer.left_ramp().target().set(1);
    mixer.right_ramp().target().set(1);
    mixer.left_level().set(1);
    mixer.right_level().set(1);
    mixer.dry().set(0);
    mixer.wet().set(0);
    mixer.left_ramp().rate().set(1);
    mixer.left_ramp().rate_fraction().set(0);
    mixer.ramp_position().set(0);
    mixer.ramp_length().set(0);
    mixer.pan().set(0);
    mixer.queue_head().set(0);
    mixer.queue_tail().set(0);
    mixer.reserved().set(0);
}

// x times 2 to the power k (a2, taken modulo 32 in a 32-bit integer); nothing calls it.
GAME_FUNCTION(scale_by_power_of_two) {
    const auto [x, k] = arguments<double, std::uint32_t>(rdram, ctx);
    if (k == 0) {
        set_result_f64(ctx, x);
        return;
    }
    set_result_f64(ctx, static_cast<double>(static_cast<std::int32_t>(1u << (k & 31))) * x);
}

// Splits x (f12) into a mantissa of magnitude 0.5 to 1 (f0) and a power of two, stored at a2.
GAME_FUNCTION(split_exponent) {
    const auto [x, exponent_address] = arguments<double, std::uint32_t>(rdram, ctx);
    const Field<std::int32_t> exponent{rdram, exponent_address};
    exponent.set(0);
    if (x == 0.0) {
        set_result_f64(ctx, x);
        return;
    }
    double mantissa = std::fabs(x);
    std::int32_t power = 0;
    while (mantissa >= 1.0) {
        mantissa *= 0.5;
        ++power;
    }
    while (mantissa < 0.5) {
        mantissa = mantissa + mantissa;
        --power;
    }
    exponent.set(power);
    set_result_f64(ctx, x < 0.0 ? -mantissa : mantissa);
}

// The envelope mixer's parameters: its source, the queue of timed updates, Reset (stopped,
// silent) and Start (playing), both passed on; every other code goes to the source.
GAME_FUNCTION(env_mixer_set_param) {
    const EnvMixer mixer{rdram, argument(rdram, ctx, 0)};
    const auto code = static_cast<FilterParam>(argument(rdram, ctx, 1));
    const std::uint32_t value = argument(rdram, ctx, 2);
    const auto pass_on = [&] {
        if (const std::uint32_t source = mixer.source().get(); source != 0) {
            set_filter_param(rdram, ctx, source, code, value);
        }
    };
    switch (code) {
        case FilterParam::set_source:
            mixer.source().set(value);
            break;
        case FilterParam::add_update:
            // The update's own link is already 0.
            if (const std::uint32_t tail = mixer.queue_tail().get(); tail != 0) {
                ParamUpdate{rdram, tail}.next().set(value);
            } else {
                mixer.queue_head().set(value);
            }
            mixer.queue_tail().set(value);
            break;
        case FilterParam::reset:
            mixer.first().set(1);
            mixer.motion().set(0);
            mixer.volume().set(1);
            pass_on();
            break;
        case FilterParam::start:
            mixer.motion().set(1);
            pass_on();
            break;
        default:
            pass_on();
            break;
    }
    set_result(ctx, 0);
}

// The rate of a ramp from the level f16 to the level f14 (doubles) over a0 samples, as a 16.16
// factor per 8 samples: v0 = the integer part, the fraction stored at s1. Without a length the
// level jumps up (the largest factor) or down (factor 0).
GAME_FUNCTION(compute_ramp_rate) {
    const auto length = static_cast<std::int32_t>(ctx->r4);
    double target = ctx->f14.d;
    double level = ctx->f16.d;
    const Field<std::uint16_t> fraction{rdram, static_cast<std::uint32_t>(ctx->r17)};
    if (length == 0) {
        const bool rising = target >= level;
        fraction.set(rising ? 0xFFFF : 0);
        set_result(ctx, rising ? 0x7FFF : 0);
        return;
    }
    if (target < 1.0) {
        target = 1.0;
    }
    if (!(level > 0.0)) {
        level = 1.0;
    }
    const std::int32_t inverse = vantor::trunc_to_s32((1.0 / length) * two_to_30);
    // The per-sample factor is 2^(log2(target / level) / length): log2 from the mantissa's table
    // entry and the exponent, the power by squaring.
    StackFrame frame{ctx, 0x18};
    const Field<std::int32_t> exponent{rdram, frame.address(0x10)};
    const double mantissa = call_f64(rdram, ctx, split_exponent, target / level, exponent.address());
    const std::int32_t index = vantor::trunc_to_s32(mantissa * 16.0);
    const double log2_ratio =
        ramp_log2_mantissas_f64_800A9F90[static_cast<std::uint32_t>(index - 8)].get(rdram) + exponent.get();
    double rate = 1.0;
    if (inverse != 0) {
        double power = log2_ratio * ramp_log_factor_f64_800AD910.get(rdram) / two_to_30 + 1.0;
        for (auto bits = static_cast<std::uint32_t>(inverse); bits != 0; bits >>= 1) {
            if ((bits & 1) != 0) {
                rate *= power;
            }
            power *= power;
        }
    }
    for (int squaring = 0; squaring < 3; ++squaring) {  // per sample to per 8 samples
        rate *= rate;
    }
    const auto integer = static_cast<std::int16_t>(vantor::trunc_to_s32(rate));
    fraction.set(static_cast<std::uint16_t>(
        vantor::trunc_to_s32((rate - integer) * ramp_fraction_scale_f64_800AD918.get(rdram))));
    set_result(ctx, static_cast<std::uint32_t>(std::int32_t{integer}));
}

// Writes one span of s5 samples of the mixer s3 at the command address t0 (v0 = the address
// after): the voice pulled to the DMEM offset at s6, mixed at the offset at s0 of the four mix
// buffers; after a change the levels, targets, rates and amounts go first. A stopped voice or an
// empty span writes nothing.
GAME_FUNCTION(env_mixer_pull_chunk) {
    const EnvMixer mixer{rdram, static_cast<std::uint32_t>(ctx->r19)};
    const Field<std::int16_t> input{rdram, static_cast<std::uint32_t>(ctx->r22)};
    const Field<std::int16_t> output{rdram, static_cast<std::uint32_t>(ctx->r16)};
    const auto samples = static_cast<std::int32_t>(ctx->r21);
    const auto sample_offset = static_cast<std::int32_t>(ctx->r7);
    const auto commands = static_cast<std::uint32_t>(ctx->r8);
    if (mixer.motion().get() != 1 || samples == 0) {
        set_result(ctx, commands);
        return;
    }
    const SavedRegisters saved{ctx};
    CommandWriter writer{rdram,
                         pull_filter(rdram, ctx, mixer.source().get(), input.address(), samples, sample_offset, commands)};
    const auto out = static_cast<std::uint32_t>(std::int32_t{output.get()});
    writer.set_buffer(static_cast<std::uint32_t>(std::int32_t{input.get()}), out + dmem::main_left,
                      2 * static_cast<std::uint32_t>(samples));
    writer.set_aux_buffers(out + dmem::main_right, out + dmem::aux_left, out + dmem::aux_right);
    std::uint32_t flags = flag_aux;
    if (mixer.first().get() != 0) {
        mixer.first().set(0);
        const VolumeRamp left = mixer.left_ramp();
        const VolumeRamp right = mixer.right_ramp();
        send_ramp(rdram, ctx, mixer, left, left_target(rdram, mixer), mixer.left_level().get());
        send_ramp(rdram, ctx, mixer, right, right_target(rdram, mixer), mixer.right_level().get());
        const auto rate_word = [](const VolumeRamp& ramp) {
            return static_cast<std::uint32_t>(std::int32_t{ramp.rate().get()}) << 16 | ramp.rate_fraction().get();
        };
        writer.set_volume(VolumeSetting::left_level, static_cast<std::uint16_t>(mixer.left_level().get()), 0);
        writer.set_volume(VolumeSetting::right_level, static_cast<std::uint16_t>(mixer.right_level().get()), 0);
        writer.set_volume(VolumeSetting::left_target, static_cast<std::uint16_t>(left.target().get()), rate_word(left));
        writer.set_volume(VolumeSetting::right_target, static_cast<std::uint16_t>(right.target().get()),
                          rate_word(right));
        writer.set_volume(VolumeSetting::dry_wet, static_cast<std::uint16_t>(mixer.dry().get()),
                          static_cast<std::uint16_t>(mixer.wet().get()));
        flags |= flag_first;
    }
    writer.envelope_mix(flags, physical_address(rdram, ctx, mixer.state().get()));
    input.set(static_cast<std::int16_t>(input.get() + 2 * samples));
    mixer.ramp_position().set(mixer.ramp_position().get() + samples);
    set_result(ctx, writer.position());
}

// The level f12 after a0 samples of a ramp whose factor per 8 samples is a1 + a2 / 65536 (f0).
GAME_FUNCTION(ramp_volume) {
    const auto [samples, rate, fraction] = arguments<std::int32_t, std::int16_t, std::uint16_t>(rdram, ctx);
    const float level = ctx->f12.fl;
    std::int32_t steps = samples >> 3;
    if (steps == 0) {
        set_result_f32(ctx, level);
        return;
    }
    float factor = (static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(rate) << 16)) +
                    static_cast<float>(fraction)) *
                   (1.0f / 65536.0f);
    float product = 1.0f;
    for (int round = 0; round < 32; ++round) {
        if ((steps & 1) != 0) {
            product *= factor;
        }
        if (steps == 0 || steps == 1) {
            break;
        }
        steps >>= 1;
        factor *= factor;
    }
    set_result_f32(ctx, product * level);
}

// Writes a2 samples of the voice into the mix buffers, span by span up to each queued update due
// within them, applying each at its sample time: starts, stops and frees, level changes (whose
// ramps begin there) and the resampler's and loader's own codes. An update due later stays
// queued.
GAME_FUNCTION(env_mixer_pull) {
    const PullArguments pull = pull_arguments(rdram, ctx);
    const EnvMixer mixer{rdram, pull.filter};
    const SavedRegisters saved{ctx};
    StackFrame frame{ctx, 0x18};
    const SpanOffsets offsets{{rdram, frame.address(0x10)}, {rdram, frame.address(0x12)}};
    offsets.input.set(0);
    offsets.output.set(0);
    std::uint32_t commands = pull.commands;
    const auto span_up_to = [&](std::int32_t samples) {
        commands = mix_span(rdram, ctx, mixer, offsets, samples, pull.sample_offset, commands);
    };
    std::int32_t last = pull.sample_offset;
    std::int32_t rest = pull.samples;
    for (std::uint32_t head = mixer.queue_head().get(); head != 0; head = mixer.queue_head().get()) {
        const ParamUpdate update{rdram, head};
        // The walk takes the updates' times as they come; one due before the previous update or
        // the chunk would make a negative span, so it is applied where the walk stands.
        std::int32_t span = clock_difference(update.time().get(), last);
        if (span < 0) {
            span = 0;
        } else {
            last = update.time().get();
        }
        if (span > rest) {
            break;
        }
        const std::uint16_t code = update.code().get();
        switch (static_cast<FilterParam>(code)) {
            case FilterParam::free_voice: {
                const PhysicalVoice voice{rdram, update.data(0).get()};
                voice.start_offset().set(0);
                call(rdram, ctx, release_voice, synth_driver_u32_800A9BB0.get(rdram), voice.address());
                break;
            }
            case FilterParam::set_volume:
            case FilterParam::set_pan:
            case FilterParam::set_effect_mix:
                span_up_to(span);
                change_levels(rdram, ctx, mixer, update);
                break;
            case FilterParam::start_voice_with_params:
                start_voice_with_params(rdram, ctx, mixer, update);
                break;
            case FilterParam::start_voice:
                start_voice(rdram, ctx, mixer, update, update.data(0).get());
                break;
            case FilterParam::stop_voice:
                span_up_to(span);
                set_filter_param(rdram, ctx, mixer.address(), FilterParam::reset, 0);
                break;
            default:
                span_up_to(span);
                set_filter_param(rdram, ctx, mixer.address(), static_cast<FilterParam>(code), update.data(0).get());
                break;
        }
        // FreeVoice and the starts pull nothing: the voice adds nothing before them.
        offsets.output.set(static_cast<std::int16_t>(offsets.output.get() + 2 * span));
        rest -= span;
        dequeue(rdram, ctx, mixer, update);
    }
    span_up_to(rest);
    if (mixer.ramp_length().get() < mixer.ramp_position().get()) {
        mixer.ramp_position().set(mixer.ramp_length().get());
    }
    set_result(ctx, commands);
}
