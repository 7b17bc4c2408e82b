// The lane arithmetic of the vector unit against the accumulator's definitions in 64 bits.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "vector_unit.h"

namespace {

// The reference clamp, kept in 64 bits so that the expected values never overflow before clamping.
std::int64_t clamp16(std::int64_t v) { return std::clamp<std::int64_t>(v, -32768, 32767); }

TEST(VectorArithmetic, mulf_and_the_accumulating_mix_match_the_accumulator_exactly) {
    // -32768 matters most: -32768 * -32768 gives 32768 after rounding and must saturate to 32767.
    const std::int16_t edges[] = {-32768, -32767, -16384, -2, -1, 0, 1, 2, 16383, 16384, 32766, 32767};
    std::vector<std::int16_t> values(std::begin(edges), std::end(edges));
    std::mt19937 random(7);
    for (int i = 0; i < 20; ++i) {
        values.push_back(static_cast<std::int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(random)));
    }
    for (const std::int16_t a : values) {
        for (const std::int16_t b : values) {
            ASSERT_EQ(rsp::mulf(a, b), clamp16((2 * std::int64_t{a} * b + 0x8000) >> 16)) << a << " * " << b;
            for (const std::int16_t x : values) {
                // Trying every value as a gain too would multiply the work by eight; these four
                // still include all factors at -32768, where the sum passes 32 bits and must clamp
                // to 32767.
                for (const std::int16_t g : {std::int16_t{-32768}, std::int16_t{-1}, std::int16_t{0x7FFF}, b}) {
                    const std::int64_t accumulator = 2 * std::int64_t{a} * b + 0x8000 + 2 * std::int64_t{x} * g;
                    ASSERT_EQ(rsp::mix_lane(a, b, x, g), clamp16(accumulator >> 16))
                        << a << " " << b << " " << x << " " << g;
                }
            }
        }
    }
}

TEST(VectorArithmetic, madn_keeps_the_low_part_only_inside_32_signed_bits) {
    EXPECT_EQ(rsp::madn_result(0x7FFF1234), 0x1234);
    // This is 0x80001234 as a 32-bit pattern, so a negative value in range keeps its low half too.
    EXPECT_EQ(rsp::madn_result(-0x7FFFEDCC), 0x1234);
    EXPECT_EQ(rsp::madn_result(0x80000000LL), -1);
    EXPECT_EQ(rsp::madn_result(-0x80000001LL), 0);
    // The lowest value in range: its own low half is zero, the same as the result just below it.
    EXPECT_EQ(rsp::madn_result(-0x80000000LL), 0);
}

TEST(VectorArithmetic, the_split_accumulator_reads_like_the_48_bit_one) {
    std::mt19937 random(11);
    auto element = [&] { return std::uniform_int_distribution<int>(-32768, 32767)(random); };
    for (int round = 0; round < 2000; ++round) {
        rsp::Accumulator split;
        std::int64_t exact = 0;
        const int terms = 1 + round % 4;
        for (int t = 0; t < terms; ++t) {
            // Odd rounds use an unsigned second factor, 0 to 65535, and the product still fits 32
            // signed bits.
            const std::int32_t product = element() * (round % 2 == 0 ? element() : element() + 32768);
            split.add(0, product);
            exact += product;
        }
        // Every third round also adds a term 16 bits up, which can push the sum past 32 bits and
        // exercise the clamps.
        if (round % 3 == 0) {
            const std::int32_t high = element() * element();
            split.add_high(0, high);
            exact += std::int64_t{high} * 65536;
        }
        // Low halves pile up unsettled: 0xFFFF twice is 0x1FFFE, whose carry must reach `high`
        // before either half is read.
        split.settle(0);
        ASSERT_EQ(split.upper(0), clamp16(exact >> 16)) << exact;
        ASSERT_EQ(split.lower(0), rsp::madn_result(exact)) << exact;
    }
}

}  // namespace
