// The delay-line effect: its sections built from a preset, their parameters, the wrapped saves and
// loads of the line, the chorus's sweep and the commands of one chunk.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "synth_harness.h"

namespace {

using namespace sound_test;

constexpr std::uint32_t custom_preset = 0x80330400;
constexpr std::uint32_t effect_config = 0x80330600;
// Parameters are handed over by address, so a test writes the value here and passes this address.
constexpr std::uint32_t value_address = 0x80330700;
// The two divisors differ on purpose of the checks: a depth of 20 over a tap distance of 504 gives
// 5040 with the one used at creation and would give 2520 with the one used by later updates.
constexpr double creation_divisor = 2.0;
constexpr double update_divisor = 4.0;

class EffectTest : public SynthTest {
protected:
    EffectTest() : SynthTest(VoiceFilters::real) {
        rdram.write_f64(game::chorus_depth_divisor_f64_800AD8C8.address, creation_divisor);
        rdram.write_f64(game::chorus_depth_update_divisor_f64_800AD9F0.address, update_divisor);
    }

    // Negative values keep their two's complement bits, which is how the game reads signed preset
    // fields.
    void plant(std::uint32_t at, const std::vector<std::int32_t>& words) {
        for (std::uint32_t i = 0; i < words.size(); ++i) {
            rdram.write_u32(at + 4 * i, static_cast<std::uint32_t>(words[i]));
        }
    }
    // A synthesiser whose effect is built from `preset` as effect type 1.
    game::EffectUnit effect_from(const std::vector<std::int32_t>& preset) {
        plant(game::effect_preset_type1_800A9D00, preset);
        create(1, 8, 1);
        return {rdram.base(), driver().aux_bus(0).effect_address()};
    }

    // Expected commands are built as words and go through the same text function as the real list,
    // so a comparison covers every bit and not just the wording.
    static std::string set_buffer(std::uint32_t in, std::uint32_t out, std::uint32_t bytes) {
        return command_text(0x08000000 | in, out << 16 | bytes);
    }
    static std::string save(std::uint32_t address) { return command_text(0x06000000, physical(address)); }
    static std::string load(std::uint32_t address) { return command_text(0x04000000, physical(address)); }
    static std::string mix(std::uint32_t gain, std::uint32_t in, std::uint32_t out) {
        return command_text(0x0C000000 | gain, in << 16 | out);
    }
    // The game's builders return the address just past their last command; the distance from the
    // list's start, at eight bytes a command, gives the count. A builder that adds nothing yields
    // an empty list.
    std::vector<std::string> listed(std::uint32_t end) const {
        return command_list_text(rdram, list_address, (end - list_address) / 8);
    }
};

TEST_F(EffectTest, sections_are_built_from_the_preset_with_their_chorus_and_low_pass) {
    const game::EffectUnit effect = effect_from({
        2, 1000,
        8, 512, 0x1000, 0x2000, 0x3000, 500, 20, 0,     // a chorus
        0, 256, 0, 0, 0x7FFF, 0, 0, 0x4000,              // a low-pass
    });
    EXPECT_EQ(effect.kind().get(), static_cast<std::int32_t>(game::FilterKind::effect));
    EXPECT_EQ(effect.pull_handler().get(), game::address::effect_pull);
    EXPECT_EQ(effect.set_param_handler().get(), game::address::effect_set_param);
    EXPECT_EQ(effect.section_param_handler().get(), game::address::effect_set_delay_param);
    EXPECT_EQ(effect.source().get(), driver().aux_bus(0).address());
    EXPECT_EQ(effect.section_count().get(), 2);
    EXPECT_EQ(effect.length().get(), 1000u);
    // A new line is written from its first sample on.
    EXPECT_EQ(effect.write_position().get(), effect.delay_line().get());

    const game::DelaySection chorused = effect.section(0);
    EXPECT_EQ(chorused.input_tap().get(), 8u);
    EXPECT_EQ(chorused.output_tap().get(), 512u);
    EXPECT_EQ(chorused.feedback().get(), 0x1000);
    EXPECT_EQ(chorused.feed_forward().get(), 0x2000);
    EXPECT_EQ(chorused.gain().get(), 0x3000);
    // The preset's rate counts in thousandths: 500 becomes 0.5, which is doubled and divided by
    // the output rate to give the modulator's step per sample.
    EXPECT_EQ(chorused.chorus_rate().get(), static_cast<float>(0.5 * 2.0 / output_rate));
    // At 1.0 the folded modulator contributes nothing, so a new chorus starts its sweep from the
    // unshifted tap.
    EXPECT_EQ(chorused.modulator().get(), 1.0f);
    EXPECT_EQ(chorused.chorus_drift().get(), 0);
    // The depth scales with the distance between the taps: 512 - 8 = 504, and 20 / 2 * 504 = 5040.
    EXPECT_EQ(chorused.chorus_depth().get(), static_cast<float>(20.0 / creation_divisor * 504.0));
    EXPECT_EQ(chorused.lowpass().get(), 0u);
    const game::Resampler chorus{rdram.base(), chorused.chorus().get()};
    EXPECT_NE(chorus.state().get(), 0u);
    EXPECT_EQ(chorus.carry().get(), 0.0f);
    // While this is set, the next resample command carries the init flag; the low-pass keeps a
    // mark of the same kind for its pole filter.
    EXPECT_EQ(chorus.first().get(), 1);

    const game::DelaySection filtered = effect.section(1);
    // Zero in the rate and depth words means no chorus is made, as a zero cutoff means no low-pass
    // in section 0.
    EXPECT_EQ(filtered.chorus().get(), 0u);
    const game::LowPass lowpass{rdram.base(), filtered.lowpass().get()};
    EXPECT_EQ(lowpass.cutoff().get(), 0x4000);
    EXPECT_EQ(lowpass.gain().get(), 0x2000) << "16384 less the pole, half the cutoff";
    EXPECT_EQ(lowpass.first().get(), 1);
    EXPECT_NE(lowpass.state().get(), 0u);
    // The first eight entries are zero and the rest are successive powers of the pole, with 16384
    // standing for 1. The cutoff 0x4000 gives the pole 0x2000, or 0.5, so every entry is half the
    // one before: 8192, 4096, down to 64.
    const std::int16_t coefficients[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x2000, 4096, 2048, 1024, 512, 256, 128, 64};
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(lowpass.coefficient(i).get(), coefficients[i]) << i;
    }
}

TEST_F(EffectTest, each_effect_type_takes_its_preset_and_every_other_the_null_one) {
    const struct {
        std::uint8_t type;
        std::uint32_t preset;
    } cases[] = {
        {1, game::effect_preset_type1_800A9D00}, {2, game::effect_preset_type2_800A9D68},
        {3, game::effect_preset_type3_800A9E18}, {4, game::effect_preset_type4_800A9E40},
        {5, game::effect_preset_type5_800A9DF0}, {6, custom_preset},
        {7, game::effect_preset_null_800A9E68},  {0xFF, game::effect_preset_null_800A9E68},
    };
    // No sections, and a length that tells the lists apart.
    const auto length_of = [](std::uint32_t preset) { return (preset >> 4) & 0xFFF; };
    for (const auto& c : cases) {
        plant(c.preset, {0, static_cast<std::int32_t>(length_of(c.preset))});
    }
    const game::SynthConfig config{rdram.base(), effect_config};
    config.output_rate().set(output_rate);
    config.custom_effect().set(custom_preset);
    create(0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // Types 7 and 0xFF have no preset of their own and must both end at the null one, while
        // type 6 follows the pointer in the configuration.
        config.effect_type().set(c.type);
        constexpr std::uint32_t effect = 0x80330800;
        call(init_effect, {effect, effect_config, heap_address});
        EXPECT_EQ(game::EffectUnit(rdram.base(), effect).length().get(), length_of(c.preset));
    }
}

TEST_F(EffectTest, a_line_of_65536_samples_or_more_is_cleared_whole) {
    constexpr std::uint32_t big_heap = 0x80330900;
    constexpr std::uint32_t big_block = 0x80600000;
    // More than 16 bits can hold: a length cut to 16 bits would be 70000 - 65536 = 4464, and most
    // of the line would stay uncleared.
    constexpr std::int32_t length = 70000;
    plant(custom_preset, {0, length});
    const game::SynthConfig config{rdram.base(), effect_config};
    config.effect_type().set(6);
    config.custom_effect().set(custom_preset);
    // The line alone takes 140000 bytes, so it gets a heap of its own with 0x30000, or 196608,
    // bytes.
    call(init_sound_heap, {big_heap, big_block, 0x30000});
    constexpr std::uint32_t effect = 0x80330800;
    call(init_effect, {effect, effect_config, big_heap});
    const game::EffectUnit unit{rdram.base(), effect};
    // With no sections to allocate first, the line sits at the very start of the block, which lets
    // the loop below address it directly.
    EXPECT_EQ(unit.delay_line().get(), big_block);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(length); ++i) {
        // An assertion, so that an uncleared line stops at its first bad sample instead of
        // reporting thousands.
        ASSERT_EQ(rdram.read_u16(big_block + 2 * i), 0u) << i;
    }
    // The line's 140000 bytes are a multiple of 16, so this word follows the last sample directly,
    // with no padding between them.
    EXPECT_EQ(rdram.read_u32(big_block + 2 * length), testsupport::poison_word) << "nothing past it";
}

TEST_F(EffectTest, a_delay_parameter_code_picks_a_section_and_its_field) {
    const game::EffectUnit effect = effect_from({
        2, 4000,
        8, 512, 1, 2, 3, 500, 20, 0,
        16, 1024, 4, 5, 6, 0, 0, 0x4000,
    });
    const game::DelaySection s0 = effect.section(0);
    const game::DelaySection s1 = effect.section(1);
    const game::LowPass lowpass{rdram.base(), s1.lowpass().get()};
    // The rows fit section (code - 2) / 8, rounded towards zero, and field (code - 2) & 7. Code 17
    // gives 15, so section 1 and field 7, the low-pass; code 10 gives section 1 and field 0, the
    // input tap. Codes 0 and 1 come out as -2 and -1, which select fields 6 and 7 of section 0.
    const struct {
        std::int32_t code;
        std::int32_t value;
        std::function<bool()> holds;
    } cases[] = {
        {2, 0x1234, [&] { return s0.input_tap().get() == 0x1230; }},
        {3, 0x1234, [&] { return s0.output_tap().get() == 0x1230; }},
        {4, 0x12345, [&] { return s0.feedback().get() == 0x2345; }},
        {5, -2, [&] { return s0.feed_forward().get() == -2; }},
        {6, 0x7FFF, [&] { return s0.gain().get() == 0x7FFF; }},
        {7, 1000, [&] { return s0.chorus_rate().get() == static_cast<float>(1.0 * 2.0 / output_rate); }},
        {8, 30, [&] { return s0.chorus_depth().get() == static_cast<float>(30.0 / update_divisor * 0.0); }},
        {0, 30, [&] { return s0.chorus_depth().get() == static_cast<float>(30.0 / update_divisor * 0.0); }},
        {9, 0x2000, [&] { return s0.lowpass().get() == 0; }},  // without a low-pass nothing happens
        {10, 0x77, [&] { return s1.input_tap().get() == 0x70; }},
        {17, 0x2000, [&] { return lowpass.cutoff().get() == 0x2000 && lowpass.gain().get() == 0x3000; }},
        {1, 0x6000, [&] { return s0.lowpass().get() == 0 && lowpass.cutoff().get() == 0x2000; }},
    };
    // Row order counts, since all rows change the same effect. Taps are rounded down to a multiple
    // of 8, so 0x1234 becomes 0x1230, and feedback keeps its low 16 bits. The last row aims at
    // section 0, which has no low-pass, so section 1 must still hold the 0x2000 set by the row
    // before.
    for (const auto& c : cases) {
        rdram.write_u32(value_address, static_cast<std::uint32_t>(c.value));
        EXPECT_EQ(call(effect_set_delay_param, {effect.address(), c.code, value_address}), 0u);
        EXPECT_TRUE(c.holds()) << "code " << c.code;
    }
    // The taps were both set to 0x1230 above, so the depth's distance is 0; with taps apart it counts.
    s0.input_tap().set(100);
    rdram.write_u32(value_address, 30);
    call(effect_set_delay_param, {effect.address(), 0, value_address});
    EXPECT_EQ(s0.chorus_depth().get(), static_cast<float>(30.0 / update_divisor * (0x1230 - 100)));
}

TEST_F(EffectTest, saves_and_loads_split_where_they_pass_the_lines_end) {
    // The line is 1000 samples, or 2000 bytes, and each transfer 160 samples, or 320 bytes. A save
    // at 1800 puts 200 bytes before the end and 120 at the base, the second part coming from 0x6C0
    // + 200 = 0x788. A load at 1680 ends exactly at 2000 and needs no split. A position below the
    // base has 2000 added: -200 becomes 1800.
    const game::EffectUnit effect = effect_from({0, 1000});
    const std::uint32_t base = effect.delay_line().get();
    const struct {
        const char* scenario;
        vantor::GameFunction* transfer;
        std::uint32_t position;
        std::vector<std::string> commands;
    } cases[] = {
        {"save inside", save_delay_line, base + 200, {set_buffer(0, 0x6C0, 320), save(base + 200)}},
        {"save across the end",
         save_delay_line,
         base + 1800,
         {set_buffer(0, 0x6C0, 200), save(base + 1800), set_buffer(0, 0x788, 120), save(base), set_buffer(0, 0, 320)}},
        {"load inside", load_delay_line, base + 1680, {set_buffer(0x6C0, 0, 320), load(base + 1680), set_buffer(0, 0, 320)}},
        {"load from below the base",
         load_delay_line,
         base - 200,
         {set_buffer(0x6C0, 0, 200), load(base + 1800), set_buffer(0x788, 0, 120), load(base), set_buffer(0, 0, 320)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        // The closing set_buffer in the split and load rows puts the full 320 bytes back, because
        // the split changed the count and later commands rely on it.
        EXPECT_EQ(listed(call(c.transfer, {effect.address(), c.position, 0x6C0, 160, list_address})), c.commands);
    }
}

TEST_F(EffectTest, a_chunk_saves_the_mono_send_and_builds_the_result_from_the_sections) {
    // Section 0 feeds forward between two taps at the write position; section 1 reads that output
    // as its input (its buffer swapped in, not loaded), feeds back from 128 samples behind and
    // low-passes.
    const game::EffectUnit effect = effect_from({
        2, 1000,
        0, 0, 0, 0x1000, 0, 0, 0, 0,
        0, 128, 0x0800, 0, 0x2000, 0, 0, 0x4000,
    });
    const std::uint32_t base = effect.delay_line().get();
    const game::LowPass lowpass{rdram.base(), effect.section(1).lowpass().get()};
    const std::uint32_t end =
        call(effect_pull, {effect.address(), 0x80330200, 160, 0, list_address});
    // The first two mixes make the mono send: 0xDA83 is about -0.293, so adding the left buffer to
    // itself leaves 0.707 of it, and 0x5A82 adds 0.707 of the right. Section 1's tap lies 256
    // bytes behind the write position, at 2000 - 256 = 1744, so it is split into 256 and 64 bytes.
    // Buffer 0x800 collects the section gains and is moved to 0x6C0 last; section 0 has gain 0 and
    // adds no mix.
    EXPECT_EQ(listed(end), (std::vector<std::string>{
                               command_text(0x020006C0, 320),  // the aux bus
                               command_text(0x02000800, 320),
                               set_buffer(0, 0, 320),
                               mix(0xDA83, 0x6C0, 0x6C0),
                               mix(0x5A82, 0x800, 0x6C0),
                               set_buffer(0, 0x6C0, 320),
                               save(base),
                               command_text(0x02000800, 320),
                               // Section 0.
                               set_buffer(0x000, 0, 320),
                               load(base),
                               set_buffer(0, 0, 320),
                               set_buffer(0x140, 0, 320),
                               load(base),
                               set_buffer(0, 0, 320),
                               mix(0x1000, 0x000, 0x140),
                               set_buffer(0, 0x140, 320),
                               save(base),
                               set_buffer(0, 0x140, 320),
                               save(base),
                               // Section 1, its buffers swapped.
                               set_buffer(0x000, 0, 256),
                               load(base + 1744),
                               set_buffer(0x100, 0, 64),
                               load(base),
                               set_buffer(0, 0, 320),
                               mix(0x0800, 0x000, 0x140),
                               set_buffer(0, 0x140, 320),
                               save(base),
                               set_buffer(0x000, 0x000, 320),
                               command_text(0x0B000020, physical(lowpass.coefficient(0).address())),
                               command_text(0x0E012000, physical(lowpass.state().get())),
                               set_buffer(0, 0x000, 256),
                               save(base + 1744),
                               set_buffer(0, 0x100, 64),
                               save(base),
                               set_buffer(0, 0, 320),
                               mix(0x2000, 0x000, 0x800),
                               command_text(0x0A000800, 0x06C00140),
                           }));
    EXPECT_EQ(effect.write_position().get(), base + 320);
    // The pole filter has run once, so later chunks continue from its saved state without the init
    // flag.
    EXPECT_EQ(lowpass.first().get(), 0);
    // Six more chunks make seven, 7 * 320 = 2240 bytes, which passes the 2000-byte line and leaves
    // the position at 240. The list is overwritten each time, as just the position matters here.
    for (int chunk = 1; chunk < 7; ++chunk) {
        call(effect_pull, {effect.address(), 0x80330200, 160, 0, list_address});
    }
    EXPECT_EQ(effect.write_position().get(), base + 2240 - 2000) << "round the line";
}

TEST_F(EffectTest, a_section_whose_input_is_the_previous_output_tap_still_loads_it) {
    // Section 1 reads 64 samples behind, where section 0 wrote its output. The game compares the
    // write position plus (not minus) twice the output tap, so it loads the tap into its own
    // input buffer rather than taking section 0's output buffer.
    const game::EffectUnit effect = effect_from({
        2, 1000,
        0, 64, 0, 0, 0x7FFF, 0, 0, 0,
        64, 128, 0, 0, 0x7FFF, 0, 0, 0,
    });
    const std::uint32_t base = effect.delay_line().get();
    const std::vector<std::string> commands =
        listed(call(effect_pull, {effect.address(), 0x80330200, 160, 0, list_address}));
    // 64 samples are 128 bytes, so the tap lies at 2000 - 128 = 1872; 128 bytes reach the line's
    // end and the other 192 come from its base.
    const std::vector<std::string> section1_input = {set_buffer(0x000, 0, 128), load(base + 1872),
                                                     set_buffer(0x080, 0, 192), load(base), set_buffer(0, 0, 320)};
    // The input's commands must appear together and in this order; their place in the list is left
    // open.
    EXPECT_NE(std::search(commands.begin(), commands.end(), section1_input.begin(), section1_input.end()),
              commands.end());
    // The last command moves the result out, so the one before it is section 1's gain mix. Reading
    // from 0x140 shows that the buffers were not swapped; after a swap it would read from 0x000.
    EXPECT_EQ(commands.at(commands.size() - 2), mix(0x7FFF, 0x140, 0x800)) << "its output in its own buffer";
}

TEST_F(EffectTest, a_chorus_sweeps_its_output_tap_by_resampling_a_span_around_it) {
    // Rate and depth are 1 merely to have the chorus built, since zeros would leave it out; the
    // values used for the sweep are set directly below.
    const game::EffectUnit effect = effect_from({1, 2000, 0, 400, 0, 0, 0x7FFF, 1, 1, 0});
    const std::uint32_t base = effect.delay_line().get();
    const game::DelaySection section = effect.section(0);
    const game::Resampler chorus{rdram.base(), section.chorus().get()};
    section.chorus_rate().set(0.001f);
    section.chorus_depth().set(40.0f);
    // The first argument lands in the lowest flag bit, the init flag, so the first call expects 1
    // and the next 0.
    const auto resample = [&](std::uint32_t first, std::uint32_t pitch) {
        return command_text(0x05000000 | first << 16 | pitch, physical(chorus.state().get()));
    };

    // The modulator rises from 1.0 to 1.16: 6.4 samples of modulation over the 400 between the
    // taps, a ratio of 1 - 524/32768, 157.44 samples for 160.
    effect.write_position().set(base + 800);
    // The pitch is 32768 - 524 = 32244, or 0x7DF4. The span of 157.44 samples is loaded as 157
    // whole ones, 314 bytes, and the fraction is carried over. The drift is 157 - 160 = -3.
    EXPECT_EQ(listed(call(load_delay_output, {effect.address(), section.address(), 0x140, 160, list_address})),
              (std::vector<std::string>{
                  set_buffer(0x280, 0, 314),
                  load(base),
                  set_buffer(0, 0, 314),
                  set_buffer(0x280, 0x140, 320),
                  resample(1, 0x7DF4),
              }));
    EXPECT_EQ(chorus.carry().get(), 0.44140625f);
    EXPECT_EQ(section.chorus_drift().get(), -3);

    // The tap has drifted 3 samples: its span starts one sample past an 8-byte boundary.
    effect.write_position().set(base + 1120);
    // The modulator is now 1.32: 40 * 0.32 = 12.8 samples over 400 give 1048, so the pitch is
    // 0x7BE8. The span is 154.88 plus the carried 0.44, or 155.32 samples. The tap starts at 320 -
    // 6 = 314 bytes, loaded from 312, which makes 2 + 310 = 312 bytes and moves the resampler's
    // input to 0x282. The drift becomes -3 + 155 - 160 = -8.
    EXPECT_EQ(listed(call(load_delay_output, {effect.address(), section.address(), 0x140, 160, list_address})),
              (std::vector<std::string>{
                  set_buffer(0x280, 0, 312),
                  load(base + 312),
                  set_buffer(0, 0, 312),
                  set_buffer(0x282, 0x140, 320),
                  resample(0, 0x7BE8),
              }));
    EXPECT_EQ(chorus.carry().get(), 0.32421875f);
    EXPECT_EQ(section.chorus_drift().get(), -8);
}

TEST_F(EffectTest, the_chorus_modulator_is_a_sawtooth_between_minus_2_and_2_folded_to_a_triangle) {
    const game::EffectUnit effect = effect_from({1, 2000, 0, 400, 0, 0, 0x7FFF, 1, 1, 0});
    const game::DelaySection section = effect.section(0);
    section.chorus_depth().set(10.0f);
    // The modulator first moves on by rate * samples, then gives depth * (|modulator| - 1). From
    // 1.9, 20 samples at 0.01 reach 2.1, which wraps to -1.9 and gives 10 * 0.9 = 9; a modulator
    // of 0 gives the lowest value, -10.
    const struct {
        float start;
        float rate;
        std::int32_t samples;
        float modulator;
        float modulation;
    } cases[] = {
        {1.0f, 0.01f, 50, 1.5f, 5.0f},
        {1.9f, 0.01f, 20, -1.9f, 9.0f},  // past 2: down by 4
        {-1.0f, 0.05f, 20, 0.0f, -10.0f},
    };
    for (const auto& c : cases) {
        // Both fields are set anew for each row, so the rows don't depend on each other, unlike
        // the two chunks of the sweep test.
        section.modulator().set(c.start);
        section.chorus_rate().set(c.rate);
        EXPECT_NEAR(call_f32(modulate_chorus, {section.address(), c.samples}), c.modulation, 1e-4) << c.start;
        EXPECT_NEAR(section.modulator().get(), c.modulator, 1e-6);
    }
}

}  // namespace
