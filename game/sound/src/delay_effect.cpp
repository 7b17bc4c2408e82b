// The delay-line effect between the aux bus and the main bus: the voices' wet sends, summed to
// mono, are written into a circular delay line in RDRAM, and the effect's result is built from
// taps of that line through its sections (feed forward and back between two taps, a chorus
// sweeping the output tap through a resample, a one-pole low-pass, a gain into the result). The
// result replaces both aux buffers. Its parameters come from a preset of the game image or the
// configuration's custom list.

#include <cmath>
#include <cstdint>
#include <utility>

#include "game/addresses.h"
#include "game/call.h"
#include "game/synthesizer.h"
#include "vantor/console_math.h"
#include "vantor/rdram.h"

using namespace game;

namespace {

using namespace game::audio;

// The aux sends summed to mono at about 0.7071 each: left x (1 - 0.2929) + right x 0.7071.
constexpr std::int16_t send_keep_gain = static_cast<std::int16_t>(0xDA83);  // -9597 / 32768
constexpr std::int16_t send_add_gain = 0x5A82;                             // 23170 / 32768
// The sections' two work buffers.
constexpr std::uint32_t work_a = dmem::voice_output;
constexpr std::uint32_t work_b = dmem::voice_input;
// The buffer the sections add their output into.
constexpr std::uint32_t result_buffer = dmem::aux_right;

// What effect_set_delay_param sets of a section, by the parameter code's low three bits.
enum class SectionField : std::uint32_t {
    input_tap = 0,
    output_tap = 1,
    feedback = 2,
    feed_forward = 3,
    gain = 4,
    chorus_rate = 5,
    chorus_depth = 6,
    cutoff = 7,
};

// The effect parameters of an effect type.
std::uint32_t preset_for(const SynthConfig& config) {
    switch (config.effect_type().get()) {
        case 1:
            return effect_preset_type1_800A9D00;
        case 2:
            return effect_preset_type2_800A9D68;
        case 3:
            return effect_preset_type3_800A9E18;
        case 4:
            return effect_preset_type4_800A9E40;
        case 5:
            return effect_preset_type5_800A9DF0;
        case 6:
            return config.custom_effect().get();
        default:
            return effect_preset_null_800A9E68;
    }
}

// A chorus's modulator step per sample from its rate parameter, at the output rate.
float chorus_rate(std::int32_t value, std::int32_t output_rate) {
    return static_cast<float>(static_cast<double>(static_cast<float>(value) / 1000.0f) * 2.0 /
                              static_cast<double>(output_rate));
}

// A chorus's depth in samples from its parameter, over the distance between the section's taps.
float chorus_depth(std::int32_t value, double divisor, const DelaySection& section) {
    const std::uint32_t distance = section.output_tap().get() - section.input_tap().get();
    return static_cast<float>(static_cast<double>(static_cast<float>(value)) / divisor * static_cast<double>(distance));
}

// A span of `samples` of the delay line from `position`, moved up by the line's length when a
// tap took it below the base; it wraps when it runs past the line's end.
struct LineSpan {
    std::uint32_t base;
    std::uint32_t end;
    std::uint32_t position;
    std::uint32_t after;

    bool wraps() const { return end < after; }
};

LineSpan line_span(const EffectUnit& effect, std::uint32_t position, std::int32_t samples) {
    const std::uint32_t base = effect.delay_line().get();
    const std::uint32_t line_bytes = 2 * effect.length().get();
    if (position < base) {
        position += line_bytes;
    }
    return {base, base + line_bytes, position, position + 2 * static_cast<std::uint32_t>(samples)};
}

enum class LineDirection { save, load };

// save_delay_line and load_delay_line (a0 effect, a1 position, a2 DMEM buffer, a3 samples, stack
// word the command address): a span within the line is one save or load, a span past its end one
// up to the end and one from the base, after which the count is set back to the whole span. A
// load leaves that count behind in either case.
std::uint32_t transfer_line(std::uint8_t* rdram, vantor::RegisterContext* ctx, LineDirection direction) {
    const auto [effect_address, position, buffer, samples, commands] =
        arguments<std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t, std::uint32_t>(rdram, ctx);
    const LineSpan span = line_span({rdram, effect_address}, position, samples);
    const std::uint32_t bytes = 2 * static_cast<std::uint32_t>(samples) & 0xFFFE;
    CommandWriter writer{rdram, commands};
    const auto part = [&](std::uint32_t dmem_buffer, std::uint32_t count, std::uint32_t address) {
        if (direction == LineDirection::save) {
            writer.set_buffer(0, dmem_buffer, count);
            writer.save(physical_address(rdram, ctx, address));
        } else {
            writer.set_buffer(dmem_buffer, 0, count);
            writer.load(physical_address(rdram, ctx, address));
        }
    };
    if (span.wraps()) {
        const std::uint32_t first = (span.end - span.position) & ~1u;
        part(buffer, first, span.position);
        part(buffer + first, (span.after - span.end) & ~1u, span.base);
        writer.set_buffer(0, 0, bytes);
    } else {
        part(buffer, bytes, span.position);
        if (direction == LineDirection::load) {
            writer.set_buffer(0, 0, bytes);
        }
    }
    return writer.position();
}

std::uint32_t save_line(std::uint8_t* rdram, vantor::RegisterContext* ctx, const EffectUnit& effect,
                        std::uint32_t position, std::uint32_t buffer, std::int32_t samples, std::uint32_t commands) {
    return call(rdram, ctx, save_delay_line, effect.address(), position, buffer, samples, commands);
}

std::uint32_t load_line(std::uint8_t* rdram, vantor::RegisterContext* ctx, const EffectUnit& effect,
                        std::uint32_t position, std::uint32_t buffer, std::int32_t samples, std::uint32_t commands) {
    return call(rdram, ctx, load_delay_line, effect.address(), position, buffer, samples, commands);
}

// Sets section `index` up from its eight parameter words, with its chorus and low-pass when it
// asks for them.
void build_section(std::uint8_t* rdram, vantor::RegisterContext* ctx, const EffectUnit& effect, std::uint32_t index,
                   const EffectParameters::Section& parameters, const SynthConfig& config, std::uint32_t heap) {
    const DelaySection section = effect.section(index);
    section.input_tap().set(static_cast<std::uint32_t>(parameters.input_tap().get()));
    section.output_tap().set(static_cast<std::uint32_t>(parameters.output_tap().get()));
    section.feedback().set(static_cast<std::int16_t>(parameters.feedback().get()));
    section.feed_forward().set(static_cast<std::int16_t>(parameters.feed_forward().get()));
    section.gain().set(static_cast<std::int16_t>(parameters.gain().get()));
    if (const std::int32_t rate = parameters.chorus_rate().get(); rate != 0) {
        section.chorus_rate().set(chorus_rate(rate, config.output_rate().get()));
        section.modulator().set(1.0f);
        section.chorus_drift().set(0);
        section.chorus_depth().set(
            chorus_depth(parameters.chorus_depth().get(), chorus_depth_divisor_f64_800AD8C8.get(rdram), section));
        const Resampler chorus{rdram, allocate_from_heap(rdram, ctx, heap, 1, Resampler::size)};
        section.chorus().set(chorus.address());
        chorus.state().set(allocate_from_heap(rdram, ctx, heap, 1, Resampler::state_size));
        chorus.carry().set(0.0f);
        chorus.first().set(1);
    } else {
        section.chorus().set(0);
    }
    if (const std::int32_t cutoff = parameters.cutoff().get(); cutoff != 0) {
        const LowPass lowpass{rdram, allocate_from_heap(rdram, ctx, heap, 1, LowPass::size)};
        section.lowpass().set(lowpass.address());
        lowpass.state().set(allocate_from_heap(rdram, ctx, heap, 1, LowPass::state_size));
        lowpass.cutoff().set(static_cast<std::int16_t>(cutoff));
        call(rdram, ctx, init_lowpass, lowpass.address());
    } else {
        section.lowpass().set(0);
    }
}

}  // namespace

// Derives a low-pass's gain and its 16 pole coefficients from its cutoff value, and has it start
// from a cleared state.
GAME_FUNCTION(init_lowpass) {
    const LowPass lowpass{rdram, argument(rdram, ctx, 0)};
    const std::int32_t pole = (std::int32_t{lowpass.cutoff().get()} * 16384) >> 15;
    lowpass.gain().set(static_cast<std::int16_t>(16384 - pole));
    lowpass.first().set(1);
    for (std::uint32_t i = 0; i < 8; ++i) {
        lowpass.coefficient(i).set(0);
    }
    lowpass.coefficient(8).set(static_cast<std::int16_t>(pole));
    // The pole's powers: its impulse response.
    const double fraction = static_cast<double>(pole) / 16384.0;
    double power = fraction;
    for (std::uint32_t i = 9; i < LowPass::coefficient_count; ++i) {
        power *= fraction;
        lowpass.coefficient(i).set(static_cast<std::int16_t>(vantor::trunc_to_s32(power * 16384.0)));
    }
}

// Builds the delay-line effect a0 of the configuration a1 from the heap a2: its sections from the
// effect type's parameters, and a silent delay line.
GAME_FUNCTION(init_effect) {
    const auto [effect_address, config_address, heap] = arguments<std::uint32_t, std::uint32_t, std::uint32_t>(rdram, ctx);
    const EffectUnit effect{rdram, effect_address};
    const SynthConfig config{rdram, config_address};
    call(rdram, ctx, init_filter, effect.address(), 0, address::effect_set_param, FilterKind::effect);
    effect.pull_handler().set(address::effect_pull);
    effect.section_param_handler().set(address::effect_set_delay_param);

    const EffectParameters parameters{rdram, preset_for(config)};
    effect.section_count().set(static_cast<std::uint8_t>(parameters.section_count().get()));
    effect.length().set(static_cast<std::uint32_t>(parameters.length().get()));
    effect.sections().set(allocate_from_heap(rdram, ctx, heap, effect.section_count().get(), DelaySection::size));
    effect.delay_line().set(
        allocate_from_heap(rdram, ctx, heap, static_cast<std::int32_t>(effect.length().get()), sizeof(std::int16_t)));
    effect.write_position().set(effect.delay_line().get());
    // The game counts the samples cleared in 16 bits, which never reaches a length of 65536 or
    // more: the whole line is cleared instead.
    for (std::uint32_t k = 0; k < effect.length().get(); ++k) {
        vantor::write_u16(rdram, effect.delay_line().get() + 2 * k, 0);
    }
    for (std::uint32_t i = 0; i < effect.section_count().get(); ++i) {
        build_section(rdram, ctx, effect, i, parameters.section(i), config, heap);
    }
}

// Advances a chorus section's sawtooth modulator over a1 samples; f0 = the tap's modulation in
// samples (the depth times the triangle between -1 and 1).
GAME_FUNCTION(modulate_chorus) {
    const DelaySection section{rdram, argument(rdram, ctx, 0)};
    const auto samples = static_cast<std::int32_t>(argument(rdram, ctx, 1));
    section.modulator().set(section.modulator().get() + section.chorus_rate().get() * static_cast<float>(samples));
    if (static_cast<double>(section.modulator().get()) > 2.0) {
        section.modulator().set(static_cast<float>(static_cast<double>(section.modulator().get()) - 4.0));
    }
    const float triangle = static_cast<float>(static_cast<double>(std::fabs(section.modulator().get())) - 1.0);
    set_result_f32(ctx, section.chorus_depth().get() * triangle);
}

// Writes a low-pass's three commands over a2 samples of the DMEM buffer a1 at a3: the filter's
// coefficients and the pole filter in place; v0 = a3 + 24.
GAME_FUNCTION(emit_lowpass) {
    const auto [lowpass_address, buffer, samples, commands] =
        arguments<std::uint32_t, std::uint32_t, std::int32_t, std::uint32_t>(rdram, ctx);
    const LowPass lowpass{rdram, lowpass_address};
    CommandWriter writer{rdram, commands};
    writer.set_buffer(buffer, buffer, 2 * static_cast<std::uint32_t>(samples));
    writer.load_table(2 * LowPass::coefficient_count, physical_address(rdram, ctx, lowpass.coefficient(0).address()));
    writer.pole_filter(static_cast<std::uint32_t>(lowpass.first().get()), lowpass.gain().get(),
                       physical_address(rdram, ctx, lowpass.state().get()));
    lowpass.first().set(0);
    set_result(ctx, writer.position());
}

// Writes the commands that save a3 samples of the DMEM buffer a2 into the delay line of effect
// a0 at the position a1, in two parts where they run past the line's end; v0 = the address after.
GAME_FUNCTION(save_delay_line) { set_result(ctx, transfer_line(rdram, ctx, LineDirection::save)); }

// Writes the commands that load a3 samples of the delay line of effect a0 from the position a1
// into the DMEM buffer a2, in two parts where they run past the line's end; v0 = the address after.
GAME_FUNCTION(load_delay_line) { set_result(ctx, transfer_line(rdram, ctx, LineDirection::load)); }

// Writes the commands that load a3 samples of section a1's output tap of effect a0 into the DMEM
// buffer a2: straight from the line, or swept by the chorus, which resamples a span around the
// drifting tap; v0 = the address after.
GAME_FUNCTION(load_delay_output) {
    const auto [effect_address, section_address, buffer, samples, commands] =
        arguments<std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t, std::uint32_t>(rdram, ctx);
    const EffectUnit effect{rdram, effect_address};
    const DelaySection section{rdram, section_address};
    const std::uint32_t write_position = effect.write_position().get();
    const Resampler chorus{rdram, section.chorus().get()};
    if (chorus.address() == 0) {
        set_result(ctx, load_line(rdram, ctx, effect, write_position - 2 * section.output_tap().get(), buffer, samples,
                                  commands));
        return;
    }
    const auto distance = static_cast<std::int32_t>(section.output_tap().get() - section.input_tap().get());
    const float modulation = call_f32(rdram, ctx, modulate_chorus, section.address(), samples);
    const std::int32_t step = vantor::trunc_to_s32((modulation / static_cast<float>(distance)) * 32768.0f);
    const auto ratio = static_cast<float>(1.0 - static_cast<double>(static_cast<float>(step) / 32768.0f));
    const float wanted = chorus.carry().get() + static_cast<float>(samples) * ratio;
    const std::int32_t whole = vantor::trunc_to_s32(wanted);
    chorus.carry().set(wanted - static_cast<float>(whole));

    const std::uint32_t position =
        write_position - 2 * (section.output_tap().get() - static_cast<std::uint32_t>(section.chorus_drift().get()));
    const std::uint32_t misalignment = position & 6;
    const auto skipped = static_cast<std::int32_t>((position & 7) >> 1);
    CommandWriter writer{rdram, load_line(rdram, ctx, effect, position & ~6u, dmem::chorus_span, whole + skipped,
                                          commands)};
    writer.set_buffer(misalignment + dmem::chorus_span, buffer, 2 * static_cast<std::uint32_t>(samples));
    writer.resample(static_cast<std::uint32_t>(chorus.first().get()),
                    static_cast<std::uint32_t>(vantor::trunc_to_s32(ratio * 32768.0f)),
                    physical_address(rdram, ctx, chorus.state().get()));
    chorus.first().set(0);
    section.chorus_drift().set(section.chorus_drift().get() + whole - samples);
    set_result(ctx, writer.position());
}

// Changes one parameter of a section: code a1 picks the section ((a1 - 2) / 8) and its field
// ((a1 - 2) & 7), a2 is the address of the new value; v0 = 0.
GAME_FUNCTION(effect_set_delay_param) {
    const auto [effect_address, code, value_address] = arguments<std::uint32_t, std::int32_t, std::uint32_t>(rdram, ctx);
    const EffectUnit effect{rdram, effect_address};
    // Truncated toward zero, so codes 0 and 1 reach fields 6 and 7 of section 0.
    const DelaySection section = effect.section(static_cast<std::uint32_t>((code - 2) / 8));
    const auto value = static_cast<std::int32_t>(vantor::read_u32(rdram, value_address));
    switch (static_cast<SectionField>(static_cast<std::uint32_t>(code - 2) & 7)) {
        case SectionField::input_tap:
            section.input_tap().set(static_cast<std::uint32_t>(value) & ~7u);
            break;
        case SectionField::output_tap:
            section.output_tap().set(static_cast<std::uint32_t>(value) & ~7u);
            break;
        case SectionField::feedback:
            section.feedback().set(static_cast<std::int16_t>(value));
            break;
        case SectionField::feed_forward:
            section.feed_forward().set(static_cast<std::int16_t>(value));
            break;
        case SectionField::gain:
            section.gain().set(static_cast<std::int16_t>(value));
            break;
        case SectionField::chorus_rate:
            section.chorus_rate().set(
                chorus_rate(value, SynthDriver{rdram, synth_driver_u32_800A9BB0.get(rdram)}.output_rate().get()));
            break;
        case SectionField::chorus_depth:
            section.chorus_depth().set(chorus_depth(value, chorus_depth_update_divisor_f64_800AD9F0.get(rdram), section));
            break;
        case SectionField::cutoff:
            if (const LowPass lowpass{rdram, section.lowpass().get()}; lowpass.address() != 0) {
                lowpass.cutoff().set(static_cast<std::int16_t>(value));
                call(rdram, ctx, init_lowpass, lowpass.address());
            }
            break;
    }
    set_result(ctx, 0);
}

// The effect's parameters: its source only (its sections change through
// effect_set_delay_param).
GAME_FUNCTION(effect_set_param) {
    if (static_cast<FilterParam>(argument(rdram, ctx, 1)) == FilterParam::set_source) {
        EffectUnit{rdram, argument(rdram, ctx, 0)}.source().set(argument(rdram, ctx, 2));
    }
    set_result(ctx, 0);
}

// Pulls the aux bus, sums its sends to mono into the delay line, and builds the effect's result
// from the sections' taps into both aux buffers; v0 = the address after its commands.
GAME_FUNCTION(effect_pull) {
    const PullArguments pull = pull_arguments(rdram, ctx);
    const EffectUnit effect{rdram, pull.filter};
    const std::int32_t samples = pull.samples;
    const std::uint32_t bytes = pull.bytes();
    std::uint32_t commands =
        pull_filter(rdram, ctx, effect.source().get(), pull.offset_address, samples, pull.sample_offset, pull.commands);
    CommandWriter writer{rdram, commands};
    writer.set_buffer(0, 0, bytes);
    writer.mix(send_keep_gain, dmem::aux_left, dmem::aux_left);
    writer.mix(send_add_gain, dmem::aux_right, dmem::aux_left);
    commands = save_line(rdram, ctx, effect, effect.write_position().get(), dmem::aux_left, samples, writer.position());
    writer = CommandWriter{rdram, commands};
    writer.clear(result_buffer, bytes);

    std::uint32_t input_buffer = work_a;
    std::uint32_t output_buffer = work_b;
    std::uint32_t previous_output = 0;
    const std::uint32_t write_position = effect.write_position().get();
    for (std::uint32_t i = 0; i < effect.section_count().get(); ++i) {
        const DelaySection section = effect.section(i);
        const std::uint32_t input = write_position - 2 * section.input_tap().get();
        const std::uint32_t output = write_position - 2 * section.output_tap().get();
        const bool chorus = section.chorus().get() != 0;
        const bool lowpass = section.lowpass().get() != 0;
        commands = writer.position();
        if (input == previous_output) {
            // The previous section's output is this one's input, already in its buffer.
            std::swap(input_buffer, output_buffer);
        } else {
            commands = load_line(rdram, ctx, effect, input, input_buffer, samples, commands);
        }
        commands = call(rdram, ctx, load_delay_output, effect.address(), section.address(), output_buffer, samples,
                        commands);
        writer = CommandWriter{rdram, commands};
        if (const std::int16_t feed_forward = section.feed_forward().get(); feed_forward != 0) {
            writer.mix(feed_forward, input_buffer, output_buffer);
            if (!chorus && !lowpass) {
                writer = CommandWriter{
                    rdram, save_line(rdram, ctx, effect, output, output_buffer, samples, writer.position())};
            }
        }
        if (const std::int16_t feedback = section.feedback().get(); feedback != 0) {
            writer.mix(feedback, output_buffer, input_buffer);
            writer = CommandWriter{rdram, save_line(rdram, ctx, effect, input, input_buffer, samples, writer.position())};
        }
        if (lowpass) {
            writer = CommandWriter{rdram, call(rdram, ctx, emit_lowpass, section.lowpass().get(), output_buffer,
                                               samples, writer.position())};
        }
        if (!chorus) {
            writer = CommandWriter{rdram, save_line(rdram, ctx, effect, output, output_buffer, samples, writer.position())};
        }
        if (const std::int16_t gain = section.gain().get(); gain != 0) {
            writer.mix(gain, output_buffer, result_buffer);
        }
        // Added, as the game does: for taps below 2^30 this is the next section's input only
        // when both of these taps are 0.
        previous_output = write_position + 2 * section.output_tap().get();
    }
    const std::uint32_t advanced = write_position + bytes;
    effect.write_position().set(advanced > effect.line_end() ? advanced - 2 * effect.length().get() : advanced);
    writer.dmem_move(result_buffer, dmem::aux_left, bytes);
    set_result(ctx, writer.position());
}
