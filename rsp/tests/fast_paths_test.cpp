// The commands' SSE2 paths against the program's general lane arithmetic, over random DMEM with
// the full 16-bit range in every element.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "adpcm_resample.h"
#include "mixer_commands.h"
#include "testsupport/audio_microcode_data.h"

namespace {

// DMEM of random bytes under the usual constant vectors (the coefficient rows stay random).
// `extreme` fills it with -32768 instead, the one product that saturates.
void fill_dmem(std::mt19937& random, bool extreme) {
    // DMEM keeps its big-endian bytes in host word order, so the byte at address a is at index a ^
    // 3. The high byte of a halfword therefore has an odd index, and 0x00, 0x80 in memory reads as
    // 0x8000, which is -32768.
    for (std::uint32_t i = 0; i < rsp::dmem_size; ++i) {
        rsp::dmem[i] = extreme ? (i % 2 == 0 ? 0x00 : 0x80) : static_cast<std::uint8_t>(random());
    }
    const std::vector<std::uint8_t> image = testsupport::audio_microcode::microcode_data();
    // The constants must go in after the fill, which overwrites them. The image is in plain
    // big-endian order, hence the index swap on the DMEM side alone.
    for (std::uint32_t i = 0x040; i < testsupport::audio_microcode::coefficient_table; ++i) {
        rsp::dmem[i ^ 3u] = image[i];
    }
}

// Runs the general blocks and the direct path from the same DMEM and compares both the returned
// end state and the whole memory, so a stray write outside the output fails too. The seed is
// fixed, so a failing trial number can be reproduced.
TEST(FastPaths, resampling_with_the_usual_constants_matches_the_general_blocks) {
    std::mt19937 random(11);
    std::uint8_t general[rsp::dmem_size];
    for (int trial = 0; trial < 3000; ++trial) {
        fill_dmem(random, trial % 100 == 0);
        // The general blocks take their constants as an argument, so these are read after
        // fill_dmem has put them in place.
        const rsp::ResampleConstants c = rsp::resample_constants();
        ASSERT_TRUE(rsp::resample_constants_are_usual());
        // Input from 0x200 (word-aligned or not), output right after it or from 0xA00.
        const auto history = static_cast<std::int16_t>(0x200 + 2 * (random() % 64));
        const auto fraction = static_cast<std::uint16_t>(random());
        // One trial in seven uses the largest pitch, which moves through the input fastest.
        const auto pitch = static_cast<std::uint16_t>(trial % 7 == 0 ? 0xFFFF : random());
        // The count runs from -16 to 383, so negative, zero and partial-block counts are compared
        // as well.
        const auto count = static_cast<std::int32_t>(random() % 400) - 16;
        const std::uint32_t out = trial % 2 == 0 ? 0x600 : 0xA00 + 2 * (random() % 8);
        std::uint8_t before[rsp::dmem_size];
        std::memcpy(before, rsp::dmem, sizeof before);

        const rsp::ResampleEnd expected = rsp::resample_blocks(c, history, fraction, pitch, count, out);
        std::memcpy(general, rsp::dmem, sizeof general);
        // The general run has written its output into DMEM. The direct path must start from the
        // bytes it started from, or a difference could come from the input and not from the
        // arithmetic.
        std::memcpy(rsp::dmem, before, sizeof before);
        rsp::ResampleEnd end{};
        ASSERT_TRUE(rsp::resample_blocks_direct(history, fraction, pitch, count, out, end));
        ASSERT_EQ(end.next, expected.next) << trial;
        ASSERT_EQ(end.fraction, expected.fraction) << trial;
        ASSERT_EQ(std::memcmp(rsp::dmem, general, sizeof general), 0) << trial;
    }
}

TEST(FastPaths, resampling_declines_where_the_output_overlaps_its_samples_or_the_samples_wrap) {
    std::mt19937 random(12);
    // This also installs the usual constants, so the last check fails to find them only because of
    // the byte changed just before it.
    fill_dmem(random, false);
    rsp::ResampleEnd end{};
    EXPECT_FALSE(rsp::resample_blocks_direct(0x400, 0, 0x8000, 64, 0x408, end));   // over the samples
    EXPECT_FALSE(rsp::resample_blocks_direct(0x400, 0, 0x8000, 64, 0x100, end));   // over the rows
    // The samples start 16 bytes before the end of the 4096-byte DMEM, so reading for 64 bytes of
    // output runs past it.
    EXPECT_FALSE(rsp::resample_blocks_direct(0x0FF0, 0, 0x8000, 64, 0x600, end));  // samples wrap
    EXPECT_FALSE(rsp::resample_blocks_direct(0x401, 0, 0x8000, 64, 0x600, end));   // odd samples
    // Byte 0x050 is the high byte of its halfword, so one changed byte is enough to make the
    // constants unusual.
    rsp::dmem[0x050 ^ 3u] = 2;  // other lane steps take the general blocks
    EXPECT_FALSE(rsp::resample_constants_are_usual());
}

std::int16_t random_element(std::mt19937& random) {
    // Mostly uniform, with the edges of the range often enough to meet each other.
    constexpr std::int16_t edges[] = {-32768, -32767, -1, 0, 1, 32767};
    // One draw in four is an edge value, so two given elements are both edges in about one trial
    // of 16. Uniform draws alone would hardly ever bring -32768 together with -32768.
    return random() % 4 == 0 ? edges[random() % 6] : static_cast<std::int16_t>(random());
}

// Checks the vector forms lane by lane against mix_lane and mulf. The <false> form of mix_lanes is
// held to the same result only where the scale is not -32768.
TEST(FastPaths, the_lane_mix_and_mulf_match_their_scalar_lanes) {
    std::mt19937 random(13);
    for (int trial = 0; trial < 200000; ++trial) {
        rsp::Vector d, scale, x, gain;
        for (int k = 0; k < rsp::lanes; ++k) {
            d[k] = random_element(random);
            scale[k] = random_element(random);
            x[k] = random_element(random);
            gain[k] = random_element(random);
        }
        // Each product is then 2^30 and their sum 2^31, one more than a signed 32-bit lane holds.
        // Random draws would seldom hit this, so trial 0 forces it.
        if (trial == 0) {  // the one sum that leaves 32 bits
            d.fill(-32768), scale.fill(-32768), x.fill(-32768), gain.fill(-32768);
        }
        const rsp::Vector mixed = rsp::from_lanes(
            rsp::mix_lanes(rsp::to_lanes(d), rsp::to_lanes(scale), rsp::to_lanes(x), rsp::to_lanes(gain)));
        const rsp::Vector unwrapped = rsp::from_lanes(
            rsp::mix_lanes<false>(rsp::to_lanes(d), rsp::to_lanes(scale), rsp::to_lanes(x), rsp::to_lanes(gain)));
        const rsp::Vector product = rsp::from_lanes(rsp::mulf_lanes(rsp::to_lanes(d), rsp::to_lanes(x)));
        for (int k = 0; k < rsp::lanes; ++k) {
            ASSERT_EQ(mixed[k], rsp::mix_lane(d[k], scale[k], x[k], gain[k])) << d[k] << " " << x[k];
            // The sum reaches 2^31 only if both products are 2^30, which takes -32768 in all four
            // operands. Excluding that scale therefore excludes the overflow.
            if (scale[k] != -32768) {
                ASSERT_EQ(unwrapped[k], mixed[k]) << d[k] << " " << x[k];
            }
            ASSERT_EQ(product[k], rsp::mulf(d[k], x[k])) << d[k] << " " << x[k];
        }
    }
}

// One lane of the envelope's rate multiplication as the accumulator computes it.
void reference_envelope_step(std::int16_t& volume, std::uint16_t& fraction, std::uint16_t rate_low,
                             std::int16_t rate_high) {
    // Volume and fraction form one 16.16 number, as do the two halves of the rate, and the four
    // partial products are added with 16 fraction bits kept. Volume 0x4000 at rate 1.5 (high 1,
    // low 0x8000) gives 0x20000000 + 0x40000000 = 0x60000000, so the new volume is 0x6000 and the
    // fraction 0. The terms are 64-bit because 0xFFFF * 0xFFFF already overflows an int.
    const std::int64_t accumulator = ((std::int64_t{fraction} * rate_low) >> 16) + std::int64_t{volume} * rate_low +
                                     std::int64_t{fraction} * rate_high + std::int64_t{volume} * rate_high * 65536;
    const std::int64_t high = accumulator >> 16;
    volume = static_cast<std::int16_t>(std::clamp<std::int64_t>(high, -32768, 32767));
    // The fraction saturates together with the volume: 0 below the range and 0xFFFF above it. In
    // range it is the low 16 bits of the accumulator.
    fraction = high < -32768 ? 0 : high > 32767 ? 0xFFFF : static_cast<std::uint16_t>(accumulator);
}

TEST(FastPaths, the_envelope_step_matches_the_accumulator_in_64_bits) {
    std::mt19937 random(14);
    for (int trial = 0; trial < 100000; ++trial) {
        rsp::Envelope envelope{};
        for (int k = 0; k < rsp::lanes; ++k) {
            envelope.volume[k] = random_element(random);
            // Fractions are unsigned but stored in signed lanes, so the comparison below casts
            // both sides back to 16 unsigned bits.
            envelope.fraction[k] = random_element(random);
        }
        envelope.rate_high = random_element(random);
        envelope.rate_low = static_cast<std::uint16_t>(random_element(random));
        rsp::EnvelopeLanes lanes = rsp::envelope_lanes(envelope);
        rsp::envelope_step(lanes);
        // The lanes are held in DMEM's word order.
        const rsp::Vector volume = rsp::from_lanes(rsp::swap_halfwords(lanes.volume));
        const rsp::Vector fraction = rsp::from_lanes(rsp::swap_halfwords(lanes.fraction));
        for (int k = 0; k < rsp::lanes; ++k) {
            // The reference updates its arguments in place, so it works on copies of the starting
            // values and leaves the envelope as it was.
            std::int16_t expected_volume = envelope.volume[k];
            auto expected_fraction = static_cast<std::uint16_t>(envelope.fraction[k]);
            reference_envelope_step(expected_volume, expected_fraction, envelope.rate_low, envelope.rate_high);
            ASSERT_EQ(volume[k], expected_volume) << trial;
            ASSERT_EQ(static_cast<std::uint16_t>(fraction[k]), expected_fraction) << trial;
        }
    }
}

// Half an ADPCM frame as the accumulator sums it, one output at a time.
rsp::Vector reference_adpcm_half(const rsp::Vector& a, const rsp::Vector& b, std::int16_t input_scale,
                                 std::int16_t output_scale, std::int16_t p6, std::int16_t p7, const rsp::Vector& x) {
    rsp::Vector out;
    for (int k = 0; k < rsp::lanes; ++k) {
        // The sum wraps modulo 2^32. It is kept unsigned because signed overflow is undefined in
        // C++; the individual products fit in 32 bits, being at most 2^30 in size.
        auto sum =
            static_cast<std::uint32_t>(std::int32_t{a[k]} * p6) + static_cast<std::uint32_t>(std::int32_t{b[k]} * p7);
        // Earlier inputs of the same half feed later outputs through b, the nearest one with the
        // lowest index: output 2 adds b[1] * x[0] + b[0] * x[1].
        for (int j = 0; j < k; ++j) {
            sum += static_cast<std::uint32_t>(std::int32_t{b[k - 1 - j]} * x[j]);
        }
        sum += static_cast<std::uint32_t>(std::int32_t{input_scale} * x[k]);
        // The wrapped sum is read as signed before scaling. With input scale 2048 and output scale
        // 0x20, an input of 100 gives 204800 * 32 >> 16 = 100, so these two scales cancel.
        const std::int64_t scaled = (std::int64_t{static_cast<std::int32_t>(sum)} * output_scale) >> 16;
        out[k] = static_cast<std::int16_t>(std::clamp<std::int64_t>(scaled, -32768, 32767));
    }
    return out;
}

TEST(FastPaths, the_adpcm_half_frame_matches_the_accumulator_sums) {
    std::mt19937 random(15);
    for (int trial = 0; trial < 100000; ++trial) {
        rsp::Vector a, b, x, previous;
        for (int k = 0; k < rsp::lanes; ++k) {
            a[k] = random_element(random);
            b[k] = random_element(random);
            x[k] = random_element(random);
            previous[k] = random_element(random);
        }
        const std::int16_t input_scale = random_element(random);
        // Half the trials use 0x20, and the others cover scales that are negative, zero or not a
        // power of two.
        const std::int16_t output_scale = trial % 2 == 0 ? std::int16_t{0x20} : random_element(random);
        const rsp::AdpcmPage page = rsp::adpcm_page(rsp::to_lanes(a), rsp::to_lanes(b), input_scale);
        const rsp::Vector out = rsp::from_lanes(
            rsp::adpcm_half(page, _mm_set1_epi16(output_scale), rsp::to_lanes(previous), rsp::to_lanes(x)));
        // The reference gets just the last two samples of the previous half, so the other six
        // lanes, which are random, must not influence the result.
        ASSERT_EQ(out, reference_adpcm_half(a, b, input_scale, output_scale, previous[6], previous[7], x)) << trial;
    }
}

TEST(FastPaths, the_shifted_adpcm_half_frame_matches_the_accumulator_sums_for_every_power_of_two_scale) {
    std::mt19937 random(16);
    // Multiplying by 2^k and shifting right by 16 equals one right shift by 16 - k, so 0x20 (k =
    // 5) becomes a shift by 11. The loop stops at 14 because 1 << 15 is -32768 as a signed
    // halfword, which is in the declined list below.
    for (int k = 0; k <= 14; ++k) {
        const auto output_scale = static_cast<std::int16_t>(1 << k);
        ASSERT_EQ(rsp::adpcm_output_shift(output_scale), 16 - k);
        const __m128i shift = _mm_cvtsi32_si128(16 - k);
        for (int trial = 0; trial < 5000; ++trial) {
            rsp::Vector a, b, x, previous;
            for (int e = 0; e < rsp::lanes; ++e) {
                a[e] = random_element(random);
                b[e] = random_element(random);
                x[e] = random_element(random);
                previous[e] = random_element(random);
            }
            const std::int16_t input_scale = random_element(random);
            const rsp::AdpcmPage page = rsp::adpcm_page(rsp::to_lanes(a), rsp::to_lanes(b), input_scale);
            const rsp::Vector out =
                rsp::from_lanes(rsp::adpcm_half_shifted(page, shift, rsp::to_lanes(previous), rsp::to_lanes(x)));
            ASSERT_EQ(out, reference_adpcm_half(a, b, input_scale, output_scale, previous[6], previous[7], x))
                << "scale " << output_scale << ", trial " << trial;
        }
    }
    // Zero, negative values and 0x30, which has two bits set, cannot be replaced by one right
    // shift.
    for (const std::int16_t other : {std::int16_t{0}, std::int16_t{-32768}, std::int16_t{-32}, std::int16_t{0x30}}) {
        EXPECT_FALSE(rsp::adpcm_output_shift(other)) << other;
    }
}

// The AVX2 envelope mix against the SSE2 one from the same DMEM, where the processor has AVX2:
// rising and falling envelopes, with and without interpolation and aux buffers, the wrapping
// scale and another, over whole and partial blocks.
TEST(FastPaths, the_wide_envelope_mix_matches_the_sse2_one) {
    // The AVX2 function would fault on a processor without those instructions, so the test is
    // skipped there.
    if (!rsp::wide_vectors()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 random(17);
    std::uint8_t start[rsp::dmem_size];
    std::uint8_t narrow[rsp::dmem_size];
    for (int trial = 0; trial < 4000; ++trial) {
        fill_dmem(random, trial % 97 == 0);
        std::memcpy(start, rsp::dmem, sizeof start);
        auto envelope = [&] {
            rsp::Envelope e{};
            for (int k = 0; k < rsp::lanes; ++k) {
                e.volume[k] = random_element(random);
                e.fraction[k] = random_element(random);
            }
            e.target = random_element(random);
            e.rate_high = random_element(random);
            e.rate_low = static_cast<std::uint16_t>(random_element(random));
            return e;
        };
        const rsp::Envelope left = envelope();
        const rsp::Envelope right = envelope();
        const bool aux = trial % 2 == 0;
        rsp::EnvmixerBlocks blocks;
        blocks.in = 0x5C0 + 16 * (random() % 8);
        blocks.dry_left = 0x700 + 16 * (random() % 8);
        blocks.dry_right = 0x860 + 16 * (random() % 8);
        // Without aux both wet outputs point at the one sink and the step of 0 keeps them there,
        // so block after block overwrites the same bytes. The comparison of DMEM thus also checks
        // that both versions leave the same last write in the sink.
        blocks.wet_left = aux ? 0x9C0 : rsp::mem::wet_sink;
        blocks.wet_right = aux ? 0xB20 : rsp::mem::wet_sink;
        blocks.wet_step = aux ? 16 : 0;
        blocks.count = static_cast<std::int32_t>(random() % 321);
        blocks.interpolate = trial % 3 == 0;
        blocks.dry_gain = random_element(random);
        blocks.wet_gain = random_element(random);
        blocks.scale = trial % 4 == 1 ? std::int16_t{-32768} : random_element(random);

        rsp::envmixer_blocks(blocks, rsp::envelope_lanes(left), rsp::envelope_lanes(right));
        std::memcpy(narrow, rsp::dmem, sizeof narrow);
        // Both versions add into their output buffers, so the second must start from the saved
        // DMEM and from freshly built envelope lanes.
        std::memcpy(rsp::dmem, start, sizeof start);
        rsp::envmixer_blocks_avx2(blocks, rsp::envelope_lanes(left), rsp::envelope_lanes(right));
        ASSERT_EQ(std::memcmp(narrow, rsp::dmem, sizeof narrow), 0) << "trial " << trial;
    }
}

}  // namespace
