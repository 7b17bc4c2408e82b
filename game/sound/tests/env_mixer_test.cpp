// The envelope mixer: its walk of the timed updates span by span, what each update changes, the
// levels, targets and rates it sends after a change, and the ramp arithmetic behind them.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "synth_harness.h"

namespace {

using namespace sound_test;
using game::FilterParam;

constexpr auto code(FilterParam param) { return static_cast<std::uint16_t>(param); }

// The ramp routines take registers the calling convention does not place.
struct Rate {
    // The factor is integer + fraction / 65536, applied once per 8 samples: {1, 0x8000} is 1.5 and
    // {0, 0x8000} halves the level. The fraction is unsigned, so it adds to the integer part.
    std::int16_t integer;
    std::uint16_t fraction;
    bool operator==(const Rate&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rate& r) { return out << r.integer << " + " << r.fraction << "/65536"; }

// Wraps the two ramp routines so that a Rate computed by one can be handed straight to the other.
class RampTest : public SynthTest {
protected:
    static constexpr std::uint32_t fraction_address = 0x80330000;

    RampTest() : SynthTest(VoiceFilters::real) {}

    // Target and level go in f14 and f16 as doubles, and r17 holds the address the fraction is
    // written to; the call itself places just the length. The integer part comes back as the
    // result, so the call has to finish before the fraction is read from memory.
    Rate rate(std::int32_t length, double target, double level) {
        ctx.f14.d = target;
        ctx.f16.d = level;
        ctx.r17 = static_cast<std::int32_t>(fraction_address);
        const auto integer = static_cast<std::int16_t>(call(compute_ramp_rate, {length}));
        return {integer, rdram.read_u16(fraction_address)};
    }
    // The level goes in f12 in single precision, unlike the doubles that rate() passes.
    float ramped(std::int32_t samples, Rate r, float level) {
        ctx.f12.fl = level;
        return call_f32(ramp_volume, {samples, std::int32_t{r.integer}, std::uint32_t{r.fraction}});
    }
};

// With no steps to spread the change over, the rate is one of two extremes: the largest factor the
// two fields hold, just under 32768, or a factor of 0. An equal target counts as upward.
TEST_F(RampTest, without_a_length_a_ramp_jumps_up_to_a_higher_or_equal_target_and_down_to_a_lower_one) {
    EXPECT_EQ(rate(0, 1000.0, 500.0), (Rate{0x7FFF, 0xFFFF}));
    EXPECT_EQ(rate(0, 500.0, 500.0), (Rate{0x7FFF, 0xFFFF}));
    EXPECT_EQ(rate(0, 100.0, 500.0), (Rate{0, 0}));
}

TEST_F(RampTest, a_ramp_reaches_its_target_in_its_length) {
    const struct {
        std::int32_t length;
        double target;
        double level;
        double reached;  // the target, or 1 for the targets below it
    } cases[] = {
        {800, 16000.0, 1000.0, 16000.0}, {800, 1000.0, 16000.0, 1000.0}, {160, 30000.0, 1.0, 30000.0},
        {4096, 2.0, 32767.0, 2.0},       {800, 0.0, 1000.0, 1.0},        {800, 5000.0, 0.0, 5000.0},
    };
    // A length gives length / 8 steps. For 1000 to 16000 over 800 samples that is 100 steps for a
    // ratio of 16, or 4 octaves, so an exact factor would be 2^0.04, about 1.028.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " to " << c.target << " over " << c.length);
        const Rate r = rate(c.length, c.target, c.level);
        // A level of 0 counts as 1. The logarithm of the ratio's mantissa is taken in sixteenths,
        // rounded down: a ramp ends up to a factor 9/8 below its target, never above it (the
        // audio task stops a falling one at its target).
        const double from = c.level > 0 ? c.level : 1.0;
        const double factor = r.integer + r.fraction / 65536.0;
        // The distance from the target in octaves, 0 being an exact hit. Since log2(9/8) is about
        // 0.17, the two checks below accept -0.18 to 0.01.
        const double reached = std::log2(from * std::pow(factor, c.length / 8.0) / c.reached);
        EXPECT_LE(reached, 0.01);
        EXPECT_GE(reached, -std::log2(9.0 / 8.0) - 0.01);
        // Started from the adjusted level, because a ramp multiplies and would stay at 0 for ever
        // if it began there. The tolerance is relative, as the levels range from 1 to 30000.
        const float level = ramped(c.length, r, static_cast<float>(from));
        EXPECT_NEAR(level / (from * std::pow(factor, c.length / 8.0)), 1.0, 1e-3) << "ramp_volume agrees";
    }
}

TEST_F(RampTest, ramp_volume_applies_the_factor_once_per_8_samples) {
    const struct {
        std::int32_t samples;
        Rate rate;
        float level;
        float expected;
    } cases[] = {
        {7, {0, 0x8000}, 1000.0f, 1000.0f},     // less than 8 samples: unchanged
        {16, {0, 0x8000}, 1000.0f, 250.0f},     // halved twice
        {24, {2, 0}, 10.0f, 80.0f},             // doubled three times
        {88, {1, 0x8000}, 1.0f, 86.49755859375f},  // 1.5^11, by squares
    };
    // The number of steps is samples / 8 rounded down, so 7 samples give none and 88 give 11. As
    // 11 is 8 + 2 + 1, the last case multiplies together the factor's first, second and eighth
    // powers.
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(ramped(c.samples, c.rate, c.level), c.expected) << c.samples;
    }
}

// The mantissa's size lies in 0.5 to 1, with 1 excluded, and it keeps the sign: 40000 is
// 0.6103515625 * 2^16 and -3 is -0.75 * 2^2. Zero has no such form and gives 0 with exponent 0.
TEST_F(RampTest, split_exponent_and_scale_by_power_of_two_are_inverse) {
    const struct {
        double x;
        double mantissa;
        std::int32_t exponent;
    } cases[] = {{0.0, 0.0, 0}, {1.0, 0.5, 1}, {0.75, 0.75, 0}, {-3.0, -0.75, 2}, {0.1, 0.8, -3}, {40000.0, 0.6103515625, 16}};
    constexpr std::uint32_t exponent_address = 0x80330010;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        // Filled with a pattern first, so that an expected exponent of 0 passes only if the
        // routine really stored it.
        rdram.write_u32(exponent_address, 0x12345678);
        const double mantissa = call_f64(split_exponent, {c.x, exponent_address});
        EXPECT_DOUBLE_EQ(mantissa, c.mantissa);
        EXPECT_EQ(rdram.read_s32(exponent_address), c.exponent);
        // Negative exponents are left out because the scaling takes the power modulo 32: -3 would
        // act as 29 and not bring 0.8 back to 0.1.
        if (c.exponent >= 0) {
            EXPECT_DOUBLE_EQ(call_f64(scale_by_power_of_two, {mantissa, c.exponent}), c.x);
        }
    }
    // 33 modulo 32 is 1, so 1.5 is doubled once. In the next check 2^31 does not fit a signed
    // 32-bit integer and comes out negative.
    EXPECT_DOUBLE_EQ(call_f64(scale_by_power_of_two, {1.5, 33}), 3.0) << "the power modulo 32";
    EXPECT_DOUBLE_EQ(call_f64(scale_by_power_of_two, {1.0, 31}), -2147483648.0) << "in 32-bit integers";
}

// A started envelope mixer over a recording source that writes nothing.
class EnvMixerTest : public SynthTest {
protected:
    static constexpr std::uint32_t source = 0x80330100;
    static constexpr std::uint32_t source_pull = 0x80400300;
    static constexpr std::uint32_t source_set_param = 0x80400310;

    struct SourcePull {
        std::int32_t samples;
        std::int16_t input;  // the DMEM offset it is asked to fill
        std::int32_t sample_offset;
        bool operator==(const SourcePull&) const = default;
    };

    // The fake pull notes its arguments and returns the fifth, the command list position,
    // unchanged, so the commands a test sees are the mixer's own. The mixer is started here
    // because the tests need a playing voice, and the recorded calls are cleared last so that
    // source_params() reports just what the test itself causes.
    EnvMixerTest() : SynthTest(VoiceFilters::real) {
        fakes.bind(source_pull, "source pull", [this](std::uint8_t* memory, vantor::RegisterContext* ctx) {
            pulls.push_back({static_cast<std::int32_t>(ctx->r6), rdram.read_s16(static_cast<std::uint32_t>(ctx->r5)),
                             static_cast<std::int32_t>(ctx->r7)});
            game::set_result(ctx, game::argument(memory, ctx, 4));
        });
        fakes.bind(source_set_param, "source set",
                   [](std::uint8_t*, vantor::RegisterContext* ctx) { game::set_result(ctx, 0); });
        create(1, 16);
        call(init_filter, {source, source_pull, source_set_param, 0});
        mixer().source().set(source);
        set_param(FilterParam::start, 0);
        fakes.calls.clear();
    }

    game::EnvMixer mixer() { return voice(0).env_mixer(); }
    void set_param(FilterParam param, std::uint32_t value) {
        call(env_mixer_set_param, {mixer().address(), static_cast<std::uint32_t>(param), value});
    }

    // Queues an update, as the voice calls do.
    game::ParamUpdate queue(FilterParam param, std::int32_t time, std::uint32_t data0 = 0, std::uint32_t data1 = 0) {
        // The mixer queues this very record, not a copy, so fields set after queue() returns still
        // count until a pull applies them. unity_pitch is cleared here because a start update's
        // effect on the source depends on it; fields that are not set here must be filled in by
        // the caller.
        const game::ParamUpdate update{rdram.base(), call(new_param_update)};
        EXPECT_NE(update.address(), 0u);
        update.time().set(time);
        update.code().set(code(param));
        update.unity_pitch().set(0);
        update.data(0).set(data0);
        update.data(1).set(data1);
        set_param(FilterParam::add_update, update.address());
        return update;
    }

    std::vector<std::string> pull(std::int32_t samples, std::int32_t sample_offset) {
        // Each pull writes from list_address again, replacing the previous list. The mixer returns
        // the position after its last command, and a command takes 8 bytes.
        const std::uint32_t end =
            call(env_mixer_pull, {mixer().address(), 0x80330200, samples, sample_offset, list_address});
        return command_list_text(rdram, list_address, (end - list_address) / 8);
    }
    // The set-buffer and aux set-buffer of a span, its envelope mix continuing the ramp.
    std::vector<std::string> steady_span(std::uint32_t in, std::uint32_t out, std::uint32_t samples) {
        // Here in and out are byte offsets while samples is a count, hence the doubling. The four
        // output buffers lie 0x140 bytes apart, room for 160 samples of 2 bytes. The envelope mix
        // has its lowest flag bit clear; after a change it is set (0x0309) and five more commands
        // come before it.
        return {command_text(0x08000000 | in, (0x440 + out) << 16 | 2 * samples),
                command_text(0x08080000 | (0x580 + out), (0x6C0 + out) << 16 | (0x800 + out)),
                command_text(0x03080000, physical(mixer().state().get()))};
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> source_params() {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> params;
        // The first recorded argument is the filter itself, so the pairs are the second and third:
        // parameter code and value, in call order.
        for (const auto& c : fakes.calls_to("source set")) {
            params.emplace_back(c.a[1], c.a[2]);
        }
        return params;
    }

    std::vector<SourcePull> pulls;
};

TEST_F(EnvMixerTest, a_volume_change_sends_levels_targets_rates_and_amounts_before_its_span) {
    // Pan 0, dry amount 0: the left target at full volume, the right one 0.
    queue(FilterParam::set_volume, 0, 0x7FFF, 0);
    // The volume is squared before the pan gain is applied: (0x7FFF * 0x7FFF) >> 15 is 0x7FFE, so
    // full volume loses one unit.
    const std::int32_t left = (equal_power_gain(0) * ((0x7FFF * 0x7FFF) >> 15)) >> 15;
    EXPECT_EQ(pull(160, 0), (std::vector<std::string>{
                                command_text(0x08000000, 0x04400140),
                                command_text(0x08080580, 0x06C00800),
                                command_text(0x09060001, 0),  // the levels: never 0
                                command_text(0x09040001, 0),
                                command_text(0x09020000 | static_cast<std::uint32_t>(left), 0x7FFFFFFF),  // up at once
                                command_text(0x09000000, 0),  // down at once
                                command_text(0x09080000, 0),
                                command_text(0x03090000, physical(mixer().state().get())),
                            }));
    EXPECT_EQ(pulls, (std::vector<SourcePull>{{160, 0x000, 0}}));
    // Once the levels have been sent the flag drops, and the following span needs three commands
    // instead of eight.
    EXPECT_EQ(mixer().first().get(), 0);
    EXPECT_EQ(pull(160, 160), steady_span(0, 0, 160)) << "the ramp goes on";

    // The ramp has ended: a pan change starts the next one from the targets, a zero one raised.
    queue(FilterParam::set_pan, 320, 127);
    pull(160, 320);
    // Both ramps had length 0, so the levels now stand at their targets. The right one was 0 and
    // becomes 1, since a ramp that multiplies could not climb away from 0.
    EXPECT_EQ(mixer().left_level().get(), left);
    EXPECT_EQ(mixer().right_level().get(), 1);
}

TEST_F(EnvMixerTest, a_change_mid_ramp_starts_from_the_level_the_ramp_has_reached) {
    queue(FilterParam::set_pan, 0, 64);
    queue(FilterParam::set_volume, 0, 0x7FFF, 800);  // up from 1 over 800 samples
    pull(160, 0);
    const game::VolumeRamp ramp = mixer().left_ramp();
    const double factor = ramp.rate().get() + ramp.rate_fraction().get() / 65536.0;
    // Due exactly at the end of the coming chunk, so the whole chunk is played on the old ramp and
    // the update is applied after it. The level is then worked out from 320 / 8 = 40 steps.
    queue(FilterParam::set_effect_mix, 320, 0);
    pull(160, 160);
    EXPECT_NEAR(mixer().left_level().get(), std::pow(factor, 40), 1.0) << "40 steps of 8 samples from 1";
    // The position keeps counting from the start of the ramp: an effect mix change alters the dry
    // and wet amounts but does not restart the volume's timing.
    EXPECT_EQ(mixer().ramp_position().get(), 320);
    EXPECT_EQ(mixer().dry().get(), equal_power_gain(0));
    EXPECT_EQ(mixer().wet().get(), equal_power_gain(127));
}

TEST_F(EnvMixerTest, updates_are_applied_at_their_times_in_queue_order_and_later_ones_wait) {
    queue(FilterParam::set_pan, 32, 10);
    queue(FilterParam::set_pan, 32, 20);   // the same time: a span of 0, no commands
    queue(FilterParam::set_pan, 160, 30);  // at the chunk's end: applied, nothing after it
    const game::ParamUpdate later = queue(FilterParam::set_pan, 200, 40);
    const std::vector<std::string> commands = pull(160, 0);
    // The walk splits the chunk at 32, giving 32 and 128 samples. The second input offset is 32 *
    // 2 = 0x40 bytes, while the sample offset passed down stays that of the chunk.
    EXPECT_EQ(pulls, (std::vector<SourcePull>{{32, 0x000, 0}, {128, 0x040, 0}}));
    EXPECT_EQ(commands.at(0), command_text(0x08000000, 0x04400040));
    EXPECT_EQ(commands.at(8), command_text(0x08000040, 0x04800100)) << "the second span, after the first";
    EXPECT_EQ(commands.size(), 16u);
    EXPECT_EQ(mixer().pan().get(), 30);
    // Head and tail both name the one update left, as 200 lies beyond the chunk's end at 160.
    EXPECT_EQ(mixer().queue_head().get(), later.address());
    EXPECT_EQ(mixer().queue_tail().get(), later.address());

    pulls.clear();
    pull(160, 160);
    // The waiting update falls 200 - 160 = 40 samples into this chunk, and the second span begins
    // at byte 0x50. With the queue drained, both ends must return to 0.
    EXPECT_EQ(pulls, (std::vector<SourcePull>{{40, 0x000, 160}, {120, 0x050, 160}}));
    EXPECT_EQ(mixer().pan().get(), 40);
    EXPECT_EQ(mixer().queue_head().get(), 0u);
    EXPECT_EQ(mixer().queue_tail().get(), 0u);
}

TEST_F(EnvMixerTest, an_update_due_before_the_walk_stands_is_applied_where_it_stands) {
    queue(FilterParam::set_pan, 100, 10);
    queue(FilterParam::set_pan, 40, 20);   // before the previous update
    queue(FilterParam::set_pan, -50, 30);  // before the chunk
    queue(FilterParam::set_pan, 120, 40);
    const std::vector<std::string> commands = pull(160, 0);
    // The queue is not sorted. The updates for 40 and -50 come up when the walk is already at 100
    // and are applied there with no span between them; the one for 120 then gives 20 samples,
    // leaving 40. The input offsets are 200 and 240 bytes.
    EXPECT_EQ(pulls, (std::vector<SourcePull>{{100, 0x000, 0}, {20, 0x0C8, 0}, {40, 0x0F0, 0}}));
    EXPECT_EQ(mixer().pan().get(), 40);
    EXPECT_EQ(commands.size(), 3u * 8u);
}

TEST_F(EnvMixerTest, a_stopped_voice_writes_nothing_but_its_updates_keep_their_times) {
    queue(FilterParam::stop_voice, 64);
    queue(FilterParam::set_pan, 100, 50);
    const std::vector<std::string> commands = pull(160, 0);
    EXPECT_EQ(pulls, (std::vector<SourcePull>{{64, 0x000, 0}})) << "played up to the stop";
    EXPECT_EQ(commands.size(), 8u);
    EXPECT_EQ(mixer().motion().get(), 0);
    EXPECT_EQ(mixer().volume().get(), 1);
    // The pan update at 100 falls after the stop at 64 and still takes effect, so the walk goes on
    // through the silent part.
    EXPECT_EQ(mixer().pan().get(), 50);
    EXPECT_EQ(source_params(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4, 0}}));
    EXPECT_TRUE(pull(160, 160).empty());
}

TEST_F(EnvMixerTest, starts_pass_the_sample_down_and_set_the_levels_by_their_attack) {
    constexpr std::uint32_t wave_table = 0x80380000;
    const struct {
        std::int32_t attack;
        std::uint16_t unity;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> passed;
    } cases[] = {
        {0, 0, {{5, wave_table}, {9, 0}, {7, std::bit_cast<std::uint32_t>(1.25f)}}},
        {400, 1, {{8, 0}, {5, wave_table}, {9, 0}, {7, std::bit_cast<std::uint32_t>(1.25f)}}},
    };
    // A non-zero unity field puts one more call, {8, 0}, ahead of the others; the rest of the
    // sequence is the same in both cases. The order of the calls is part of the check.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attack);
        fakes.calls.clear();
        // Queued before its start fields are filled in, which works because nothing reads the
        // record until the pull below.
        const game::ParamUpdate update = queue(FilterParam::start_voice_with_params, 0);
        update.unity_pitch().set(c.unity);
        update.data(0).set(std::bit_cast<std::uint32_t>(1.25f));
        update.start_volume().set(0x4000);
        update.start_pan().set(64);
        update.start_effect_mix().set(32);
        update.data(2).set(static_cast<std::uint32_t>(c.attack));
        update.data(3).set(wave_table);
        // An empty chunk is enough: an update due at the chunk's end is applied, and here start
        // and end are both 0.
        pull(0, 0);
        EXPECT_EQ(source_params(), c.passed);
        // The volume is squared here too, 0x4000 becoming 0x2000. The complementary gains use 127
        // minus the value: 95 for a mix of 32 and 63 for a pan of 64.
        const std::int16_t volume = (0x4000 * 0x4000) >> 15;
        EXPECT_EQ(mixer().volume().get(), volume);
        EXPECT_EQ(mixer().pan().get(), 64);
        EXPECT_EQ(mixer().dry().get(), equal_power_gain(32));
        EXPECT_EQ(mixer().wet().get(), equal_power_gain(95));
        EXPECT_EQ(mixer().ramp_length().get(), c.attack);
        EXPECT_EQ(mixer().motion().get(), 1);
        // Without an attack the levels begin at their targets, pan gain times volume; with one
        // they begin at 1 and the ramp climbs from there.
        const std::int16_t left = c.attack == 0 ? static_cast<std::int16_t>((equal_power_gain(64) * volume) >> 15) : 1;
        const std::int16_t right = c.attack == 0 ? static_cast<std::int16_t>((equal_power_gain(63) * volume) >> 15) : 1;
        EXPECT_EQ(mixer().left_level().get(), left);
        EXPECT_EQ(mixer().right_level().get(), right);
    }
}

TEST_F(EnvMixerTest, a_free_voice_update_releases_the_voice_at_its_time) {
    const game::PhysicalVoice v = voice(0);
    // Made non-zero so that the 0 found afterwards shows that the release cleared it.
    v.start_offset().set(0x200);
    queue(FilterParam::free_voice, 48, v.address());
    queue(FilterParam::set_pan, 48, 5);
    const std::vector<std::string> commands = pull(160, 0);
    EXPECT_EQ(pulls, (std::vector<SourcePull>{{112, 0x000, 0}})) << "the voice added nothing before the free";
    // The output moves on by 48 samples, 0x60 bytes, from 0x440 to 0x4A0, and the remaining 112
    // samples are 0xE0 bytes. The input offset stays 0 because nothing was pulled for the skipped
    // part.
    EXPECT_EQ(commands.at(0), command_text(0x08000000, 0x04A000E0)) << "the span moved on all the same";
    EXPECT_EQ(v.start_offset().get(), 0);
    // The freed voice is found at the head of the driver's released list.
    EXPECT_EQ(driver().released_voices().next().get(), v.address());
}

}  // namespace
