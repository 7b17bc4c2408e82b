// Envelope mixer, mixer and pole filter of the audio microcode.

#include <gtest/gtest.h>

#include <algorithm>

#include "audio_task_fixture.h"

namespace {

using namespace rsp_test;

std::int16_t clamp16(std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767)); }

// VMULF, and the accumulating mix: VMULF of the destination by C000[6], then VMACF of input and gain.
std::int16_t mulf(std::int16_t a, std::int16_t b) { return clamp16((2 * std::int64_t{a} * b + 0x8000) >> 16); }
// Both products are summed at full width with one rounding term, and the clamp comes last.
// Destination 0, input 10000 and gain 0x4000 give (327680000 + 32768) >> 16 = 5000.
std::int16_t mix(std::int16_t d, std::int16_t x, std::int16_t gain) {
    return clamp16((2 * std::int64_t{d} * mix_scale + 0x8000 + 2 * std::int64_t{x} * gain) >> 16);
}

// --- MIXER ------------------------------------------------------------------------------------

struct MixCase {
    std::int16_t destination;
    std::int16_t input;
    // A signed fraction of 32768: 0x4000 is one half, and 0x7FFF just under 1.
    std::int16_t gain;
    std::int16_t expected;
};

class MixerTest : public AudioTaskTest, public testing::WithParamInterface<MixCase> {};

// Fills 16 samples of destination and input with one value, so a lane that is treated differently
// stands out.
TEST_P(MixerTest, adds_the_input_times_the_gain_with_rounding_and_saturation) {
    const MixCase c = GetParam();
    set_dmem_samples(0x800 + 1, std::vector<std::int16_t>(16, c.destination));  // odd addresses work too
    set_dmem_samples(0x900, std::vector<std::int16_t>(16, c.input));
    // The last word holds the input and destination offsets from 0x5C0: 0x340 gives 0x900 and
    // 0x241 gives 0x801. A count of 32 bytes is the 16 samples set above.
    run({setbuff(0, 0, 32), command(op_mixer, 0, static_cast<std::uint16_t>(c.gain), 0x03400241)});
    EXPECT_EQ(dmem_samples(0x801, 16), std::vector<std::int16_t>(16, c.expected));
    // The envelope mixer tests take their expected values from mix, so the numbers written out in
    // the table also check that formula.
    EXPECT_EQ(mix(c.destination, c.input, c.gain), c.expected) << "the case table agrees with the formula";
}

INSTANTIATE_TEST_SUITE_P(Samples, MixerTest,
                         testing::Values(MixCase{1000, 5000, 0, 1000},  // gain 0 only rescales
                                         MixCase{-1000, 5000, 0, -1000}, MixCase{0, 10000, 0x4000, 5000},
                                         MixCase{100, -3, 0x7FFF, 97},
                                         MixCase{30000, 30000, 0x7FFF, 32767},     // saturates up
                                         MixCase{-30000, -30000, 0x7FFF, -32768},  // and down
                                         MixCase{-32768, -32768, -32768, 1},
                                         MixCase{32767, 0, 0, 32766},  // the scale C000[6] attenuates
                                         MixCase{12345, 1, -1, 12345}));

// This uses the parameterized fixture without a parameter, so it must not call GetParam.
TEST_F(MixerTest, count_33_processes_64_bytes_and_count_0_nothing) {
    set_dmem_samples(0x800, std::vector<std::int16_t>(48, 0));
    set_dmem_samples(0x900, std::vector<std::int16_t>(48, 10000));
    run({setbuff(0, 0, 33), command(op_mixer, 0, 0x4000, 0x03400240)});
    const std::vector<std::int16_t> out = dmem_samples(0x800, 48);
    // 33 bytes round up to the next multiple of 32, so 32 samples become 5000 and the 16 after
    // them keep their 0.
    EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 32), std::vector<std::int16_t>(32, 5000));
    EXPECT_EQ(std::vector<std::int16_t>(out.begin() + 32, out.end()), std::vector<std::int16_t>(16, 0));

    // The destination already holds 5000s, and mixing once more would nearly double them. Finding
    // them unchanged shows that count 0 does not process a first block.
    run({setbuff(0, 0, 0), command(op_mixer, 0, 0x4000, 0x03400240)});
    EXPECT_EQ(dmem_samples(0x800, 48), out);
}

// --- ENVMIXER ---------------------------------------------------------------------------------

class EnvmixerTest : public AudioTaskTest {
protected:
    static constexpr std::uint32_t state_address = 0x350000;
    static constexpr std::uint16_t in = 0x000;
    // Offsets from 0x5C0, like the input. The four outputs are 64 bytes apart, room for 32 samples
    // each.
    static constexpr std::uint16_t dry_left = 0x100, dry_right = 0x140, wet_left = 0x180, wet_right = 0x1C0;
    static constexpr std::int16_t x = 1000;

    void SetUp() override {
        // The base fixture is set up first, so that nothing it prepares can overwrite the buffers
        // filled here.
        AudioTaskTest::SetUp();
        set_dmem_samples(0x5C0 + in, std::vector<std::int16_t>(48, x));
        // The 0x100 bytes cover the four outputs. Starting from 0 removes the destination's share
        // from the mix, which is why the expected values below use mix(0, x, ...).
        fill_dmem(0x5C0 + dry_left, 0x100, 0);
    }

    // A state with the same volume in every lane, no fraction, and the given envelope on both channels.
    void write_state(std::int16_t volume, std::int16_t target, std::int16_t rate_high, std::uint16_t rate_low,
                     std::int16_t dry, std::int16_t wet) {
        // The saved state is 40 halfwords: eight left volumes, eight left fractions, the same for
        // the right channel, then eight parameters. The fractions at 8 and 24 keep the 0 given
        // here.
        std::vector<std::int16_t> state(40, 0);
        std::fill(state.begin(), state.begin() + 8, volume);
        std::fill(state.begin() + 16, state.begin() + 24, volume);
        // Target, rate high and rate low for left, then for right, then the dry and wet gains. The
        // init test below expects the command to save them in this order.
        const std::int16_t parameters[8] = {target, rate_high, static_cast<std::int16_t>(rate_low),
                                            target, rate_high, static_cast<std::int16_t>(rate_low),
                                            dry,    wet};
        std::copy(parameters, parameters + 8, state.begin() + 32);
        write_rdram_samples(state_address, state);
    }

    std::vector<Command> buffers(std::uint16_t count) {
        return {setbuff(in, dry_left, count), setbuff_aux(dry_right, wet_left, wet_right)};
    }
};

// Flags 0x09 start from the setvol values and use the aux buffers. Although 16 bytes are one block
// of eight samples, 16 samples are written to each output. At rate 1.0 the volumes stay put, so
// both blocks have the same value.
TEST_F(EnvmixerTest, init_with_count_16_mixes_two_blocks) {
    std::vector<Command> list = buffers(16);
    list.push_back(command(op_setvol, 0x06, 0x4000, 0));           // left volume
    list.push_back(command(op_setvol, 0x04, 0x2000, 0));           // right volume
    list.push_back(command(op_setvol, 0x02, 0x7FFF, 0x00010000));  // left target, rate 1.0
    list.push_back(command(op_setvol, 0x00, 0x7FFF, 0x00010000));  // right target, rate 1.0
    list.push_back(command(op_setvol, 0x08, 0x7FFF, 0x4000));      // dry and wet gains
    list.push_back(command(op_envmixer, 0x09, 0, state_address));
    run(list);

    // The gain is volume times dry or wet gain, and the sample is x times that. With x = 1000 the
    // four outputs come to 500, 250, 250 and 125, so swapped channels or gains would mostly show.
    const std::pair<std::uint16_t, std::int16_t> outputs[] = {
        {dry_left, mix(0, x, mulf(0x4000, 0x7FFF))},
        {dry_right, mix(0, x, mulf(0x2000, 0x7FFF))},
        {wet_left, mix(0, x, mulf(0x4000, 0x4000))},
        {wet_right, mix(0, x, mulf(0x2000, 0x4000))},
    };
    for (const auto& [buffer, sample] : outputs) {
        const std::vector<std::int16_t> out = dmem_samples(0x5C0 + buffer, 24);
        EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 16), std::vector<std::int16_t>(16, sample));
        // The next eight samples are still 0, so no third block was mixed.
        EXPECT_EQ(std::vector<std::int16_t>(out.begin() + 16, out.end()), std::vector<std::int16_t>(8, 0));
    }

    const std::vector<std::int16_t> state = rdram_samples(state_address, 40);
    EXPECT_EQ(std::vector<std::int16_t>(state.begin(), state.begin() + 8), std::vector<std::int16_t>(8, 0x4000));
    EXPECT_EQ(std::vector<std::int16_t>(state.begin() + 16, state.begin() + 24), std::vector<std::int16_t>(8, 0x2000));
    // The rate 0x00010000 is stored as its high half 1 and low half 0, for left and then right,
    // followed by the two gains.
    EXPECT_EQ(std::vector<std::int16_t>(state.begin() + 32, state.end()),
              (std::vector<std::int16_t>{0x7FFF, 1, 0, 0x7FFF, 1, 0, 0x7FFF, 0x4000}));
}

TEST_F(EnvmixerTest, init_interpolates_the_first_block_towards_volume_times_rate) {
    std::vector<Command> list = buffers(16);
    list.push_back(command(op_setvol, 0x06, 0x2000, 0));
    list.push_back(command(op_setvol, 0x02, 0x7FFF, 0x00018000));  // rate 1.5
    list.push_back(command(op_setvol, 0x08, 0x7FFF, 0));
    list.push_back(command(op_envmixer, 0x09, 0, state_address));
    run(list);
    // Weights (k + 1) / 8 of the way from 0x2000 to 0x3000 (the last lane's weight is 0xFFFF).
    const std::int16_t volumes[8] = {0x2200, 0x2400, 0x2600, 0x2800, 0x2A00, 0x2C00, 0x2E00, 0x2FFF};
    const std::vector<std::int16_t> out = dmem_samples(0x5C0 + dry_left, 8);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(out[k], mix(0, x, mulf(volumes[k], 0x7FFF))) << "lane " << k;
    }
}

struct EnvelopeCase {
    std::int16_t volume;
    // In these cases a rate below 1.0 (rate_high 0) makes the target a floor, and a rate of 1.0 or
    // more makes it a ceiling.
    std::int16_t target;
    std::int16_t rate_high;
    std::uint16_t rate_low;
    std::int16_t expected;
};

class EnvelopeStepTest : public EnvmixerTest, public testing::WithParamInterface<EnvelopeCase> {};

// Both channels get the same envelope, so both saved volumes are compared with the one expected
// value.
TEST_P(EnvelopeStepTest, multiplies_each_block_by_the_rate_and_stops_at_the_target) {
    const EnvelopeCase c = GetParam();
    write_state(c.volume, c.target, c.rate_high, c.rate_low, 0x7FFF, 0);
    std::vector<Command> list = buffers(16);
    // Without the init bit, 16 bytes are a single block and the rate is applied once: 0x4000 at
    // 0.75 ends at 0x3000, where a second step would give 0x2400.
    list.push_back(command(op_envmixer, 0x08, 0, state_address));
    run(list);
    const std::vector<std::int16_t> state = rdram_samples(state_address, 24);
    EXPECT_EQ(std::vector<std::int16_t>(state.begin(), state.begin() + 8), std::vector<std::int16_t>(8, c.expected));
    EXPECT_EQ(std::vector<std::int16_t>(state.begin() + 16, state.end()), std::vector<std::int16_t>(8, c.expected));
    // The block is mixed with the volume after the step, not with the one loaded from the state.
    EXPECT_EQ(dmem_samples(0x5C0 + dry_left, 8), std::vector<std::int16_t>(8, mix(0, x, mulf(c.expected, 0x7FFF))));
}

INSTANTIATE_TEST_SUITE_P(Envelopes, EnvelopeStepTest,
                         testing::Values(EnvelopeCase{0x1000, 0x3000, 0, 0x8000,
                                                      0x3000},  // falling, below the target: jumps to it
                                         EnvelopeCase{0x4000, 0x1000, 0, 0xC000, 0x3000},  // falling, above the target
                                         EnvelopeCase{0x4000, 0x7FFF, 1, 0x0000, 0x4000},  // rate 1.0 keeps the volume
                                         EnvelopeCase{0x6000, 0x5000, 1, 0x0000, 0x5000},  // ... clamped from above
                                         EnvelopeCase{0x4000, -1, 1, 0x8000, 0x6000},  // unsigned: 0xFFFF caps nothing
                                         EnvelopeCase{0x6000, 0x7FFF, 1, 0x8000, 0x7FFF}));  // saturates

TEST_F(EnvmixerTest, without_aux_the_wet_outputs_go_to_the_sink) {
    // The wet gain is not 0, so a wet output sent to the named buffers by mistake would leave 250s
    // there and fail the checks for 0.
    write_state(0x4000, 0x7FFF, 1, 0, 0x7FFF, 0x4000);
    // The pattern makes a write to the sink visible. The test asks just that the bytes changed,
    // not what they became.
    fill_dmem(0xFE0, 16, 0x5A);
    // The wet variables still name buffers; they must stay untouched.
    std::vector<Command> list = buffers(32);
    list.push_back(command(op_envmixer, 0x00, 0, state_address));
    run(list);
    EXPECT_EQ(dmem_samples(0x5C0 + dry_left, 16), std::vector<std::int16_t>(16, mix(0, x, mulf(0x4000, 0x7FFF))));
    EXPECT_EQ(dmem_samples(0x5C0 + dry_right, 16), std::vector<std::int16_t>(16, mix(0, x, mulf(0x4000, 0x7FFF))));
    EXPECT_EQ(dmem_samples(0x5C0 + wet_left, 16), std::vector<std::int16_t>(16, 0));
    EXPECT_EQ(dmem_samples(0x5C0 + wet_right, 16), std::vector<std::int16_t>(16, 0));
    EXPECT_NE(dmem_bytes(0xFE0, 16), std::vector<std::uint8_t>(16, 0x5A));
}

// --- POLEF ------------------------------------------------------------------------------------

class PolefTest : public AudioTaskTest {
protected:
    static constexpr std::uint32_t state_address = 0x360000;
    static constexpr std::uint16_t in = 0x000, out = 0x100;

    void SetUp() override {
        AudioTaskTest::SetUp();
        fill_dmem(0x5C0 + out, 64, 0x5A);
        // The last two values are the history the filter uses: 1000 is the output before last and
        // -2000 the last one.
        write_rdram_samples(state_address, {0, 0, 1000, -2000});
    }
};

TEST_F(PolefTest, count_0_touches_neither_input_nor_state) {
    // This is the second coefficient row, which the command otherwise scales by the gain in place.
    // Here gain 0x1000 would turn it into 0x400, so finding 0x1000 shows that the scaling did not
    // happen either.
    set_dmem_samples(0x4D0, std::vector<std::int16_t>(8, 0x1000));
    run({setbuff(in, out, 0), command(op_polef, 0, 0x1000, state_address)});
    EXPECT_EQ(dmem_bytes(0x5C0 + out, 64), std::vector<std::uint8_t>(64, 0x5A));
    EXPECT_EQ(rdram_samples(state_address, 4), (std::vector<std::int16_t>{0, 0, 1000, -2000}));
    EXPECT_EQ(dmem_samples(0x4D0, 8), std::vector<std::int16_t>(8, 0x1000));
}

TEST_F(PolefTest, unit_gain_without_poles_passes_the_input_and_saves_the_last_four_samples) {
    std::vector<std::int16_t> input(16);
    for (int i = 0; i < 16; ++i) {
        // Values from -9000 to 7665, no two alike, so a shifted or swapped sample cannot pass.
        input[i] = static_cast<std::int16_t>(i * 1111 - 9000);
    }
    set_dmem_samples(0x5C0 + in, input);
    // Gain 0x4000 is 1.0, because the sum is shifted right by 14. The rows at 0x4C0 and 0x4D0 must
    // be 0 here, or the nonzero history would show in the output.
    run({setbuff(in, out, 24), command(op_polef, 0, 0x4000, state_address)});  // 24 bytes: two blocks
    EXPECT_EQ(dmem_samples(0x5C0 + out, 16), input);
    // 24 bytes round up to 32, so the second half of the 64 patterned bytes must be untouched.
    EXPECT_EQ(dmem_bytes(0x5C0 + out + 32, 32), std::vector<std::uint8_t>(32, 0x5A));
    EXPECT_EQ(rdram_samples(state_address, 4), std::vector<std::int16_t>(input.end() - 4, input.end()));
}

TEST_F(PolefTest, feeds_back_the_history_and_scales_the_second_row_by_the_gain) {
    for (const bool init : {false, true}) {
        // The rows are written again for each pass because the command leaves row 2 scaled in
        // DMEM.
        set_dmem_samples(0x4C0, std::vector<std::int16_t>(8, 2048));  // row 1
        set_dmem_samples(0x4D0, std::vector<std::int16_t>(8, 4096));  // row 2
        std::vector<std::int16_t> input(16, 0);
        input[0] = 4000;
        set_dmem_samples(0x5C0 + in, input);
        run({setbuff(in, out, 32), command(op_polef, init ? 0x01 : 0x00, 0x1000, state_address)});

        // y_k = (row1 y-2 + row2 y-1 + (row2 gain / 16384) x_(k-1) + gain x_k) >> 14
        const std::vector<std::int16_t> y = dmem_samples(0x5C0 + out, 16);
        // With the history, (2048 * 1000 - 4096 * 2000 + 4096 * 4000) >> 14 = 625. With init the
        // history counts as 0, and 16384000 >> 14 = 1000 remains.
        EXPECT_EQ(y[0], init ? 1000 : 625);
        // The input now acts through the scaled row, 1024 * 4000 >> 14 = 250, and the history
        // takes off 375. The row is constant, so output 7 is the same.
        EXPECT_EQ(y[1], init ? 250 : -125);
        EXPECT_EQ(y[7], init ? 250 : -125);
        // Both fed-back outputs are equal, so this is 250 * 6144 >> 14 = 93, or -125 * 6144 >> 14
        // = -47. The shift rounds down, so -46.875 becomes -47.
        EXPECT_EQ(y[8], init ? 93 : -47) << "the second block feeds back the first's last two outputs";
        EXPECT_EQ(dmem_samples(0x4D0, 8), std::vector<std::int16_t>(8, 1024)) << "the scaled row stays in DMEM";
        // The run has saved its own outputs over the state. Putting the history back lets the init
        // pass start from the same nonzero values, so its different results come from ignoring
        // them.
        write_rdram_samples(state_address, {0, 0, 1000, -2000});
    }
}

}  // namespace
