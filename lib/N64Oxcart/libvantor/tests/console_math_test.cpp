/*
 * Checks the arithmetic, conversion and compare helpers of the console's processor against tables
 * of inputs and expected results, above all where plain C++ would leave the result undefined:
 * division by zero, the smallest number divided by -1, and a double that does not fit its integer
 * type. Each table row goes through a group of related helpers, so quotient and remainder, or the
 * four rounding directions, are checked on the same input. The tests are independent but for the
 * one that sets the floating-point rounding mode, which is state that outlasts the call and is put
 * back at the end.
 */
#include "vantor/console_math.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace {

constexpr std::int32_t s32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t s32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t s64_min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t s64_max = std::numeric_limits<std::int64_t>::max();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// One row for both helpers of a width. With a divisor other than zero, quotient * divisor +
// remainder gives the dividend back, modulo the width; with a zero divisor the remainder is the
// dividend itself.
template <typename Int>
struct DivisionCase {
    Int dividend;
    Int divisor;
    Int quotient;
    Int remainder;
};

// A remainder takes the sign of the dividend: -7 / 2 is -3 with -1 left, 7 / -2 is -3 with 1 left.
// For a zero divisor the quotient depends on the dividend's sign, -1 from zero up and 1 below
// zero. s32_min / -1 has no 32-bit answer and would be undefined in C++; here it wraps to s32_min
// with remainder 0.
TEST(ConsoleDivision, signed_32_bit_gives_the_console_results_for_every_divisor) {
    const DivisionCase<std::int32_t> cases[] = {
        {7, 2, 3, 1},
        {-7, 2, -3, -1},
        {7, -2, -3, 1},
        {-7, -2, 3, -1},
        {5, 0, -1, 5},
        {0, 0, -1, 0},
        {-5, 0, 1, -5},
        {s32_min, 0, 1, s32_min},
        {s32_min, -1, s32_min, 0},
        {s32_max, -1, -s32_max, 0},
        {s32_min, 1, s32_min, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vantor::div_s32(c.dividend, c.divisor), c.quotient) << c.dividend << " / " << c.divisor;
        EXPECT_EQ(vantor::rem_s32(c.dividend, c.divisor), c.remainder) << c.dividend << " % " << c.divisor;
    }
}

TEST(ConsoleDivision, unsigned_32_bit_gives_all_ones_for_a_zero_divisor) {
    // The last row has the same bits as s32_min / -1 in the signed table, but as unsigned numbers
    // the divisor is the larger one, so the quotient is 0 and the whole dividend remains.
    const DivisionCase<std::uint32_t> cases[] = {
        {7, 2, 3, 1},           {0xFFFFFFFFu, 2, 0x7FFFFFFFu, 1},           {5, 0, 0xFFFFFFFFu, 5},
        {0, 0, 0xFFFFFFFFu, 0}, {0x80000000u, 0xFFFFFFFFu, 0, 0x80000000u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vantor::div_u32(c.dividend, c.divisor), c.quotient) << c.dividend << " / " << c.divisor;
        EXPECT_EQ(vantor::rem_u32(c.dividend, c.divisor), c.remainder) << c.dividend << " % " << c.divisor;
    }
    // As they reach their 64-bit registers.
    EXPECT_EQ(vantor::sign_extend32(vantor::div_u32(5, 0)), -1);
    // The remainder by zero is the dividend, 0x80000000. Its bit 31 is set, so widening fills the
    // upper half with ones although the word was computed as unsigned.
    EXPECT_EQ(vantor::sign_extend32(vantor::rem_u32(0x80000000u, 0)), static_cast<std::int64_t>(0xFFFFFFFF80000000ull));
}

TEST(ConsoleDivision, signed_64_bit_gives_the_console_results_for_every_divisor) {
    // The last row needs the full width: 0x100000000 is 4294967296, or 3 * 1431655765 + 1, while
    // its low 32 bits alone are zero and would give 0 with remainder 0.
    const DivisionCase<std::int64_t> cases[] = {
        {7, 2, 3, 1},
        {-7, 2, -3, -1},
        {5, 0, -1, 5},
        {-5, 0, 1, -5},
        {s64_min, -1, s64_min, 0},
        {s64_max, -1, -s64_max, 0},
        {s64_min, 0, 1, s64_min},
        {0x100000000ll, 3, 0x55555555ll, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vantor::div_s64(c.dividend, c.divisor), c.quotient) << c.dividend << " / " << c.divisor;
        EXPECT_EQ(vantor::rem_s64(c.dividend, c.divisor), c.remainder) << c.dividend << " % " << c.divisor;
    }
}

TEST(ConsoleDivision, unsigned_64_bit_gives_all_ones_for_a_zero_divisor) {
    const DivisionCase<std::uint64_t> cases[] = {
        {7, 2, 3, 1},
        {5, 0, UINT64_MAX, 5},
        {UINT64_MAX, UINT64_MAX, 1, 0},
        {0x8000000000000000ull, UINT64_MAX, 0, 0x8000000000000000ull},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vantor::div_u64(c.dividend, c.divisor), c.quotient) << c.dividend << " / " << c.divisor;
        EXPECT_EQ(vantor::rem_u64(c.dividend, c.divisor), c.remainder) << c.dividend << " % " << c.divisor;
    }
}

TEST(ConsoleConversion, to_32_bit_rounds_each_way_and_gives_the_invalid_pattern_outside_the_range) {
    struct Case {
        double value;
        std::int32_t round, trunc, ceil, floor;
    };
    // The same bits as s32_max, so a result of 0x7FFFFFFF can be a real value or the invalid
    // pattern; the input decides which.
    constexpr std::int32_t bad = 0x7FFFFFFF;
    // The range applies to the rounded result, not to the source: -2147483648.6 truncates to
    // s32_min, which fits, but rounds to -2147483649, which does not. 0.49999999999999994 is the
    // double just below one half; rounding it by adding 0.5 and taking the floor would give 1,
    // because the sum itself rounds up to 1.0.
    const Case cases[] = {
        {1.5, 2, 1, 2, 1},
        {2.5, 2, 2, 3, 2},  // ties go to even
        {-1.5, -2, -1, -1, -2},
        {-2.5, -2, -2, -2, -3},
        {-0.0, 0, 0, 0, 0},
        {0.49999999999999994, 0, 0, 1, 0},
        {2147483647.4, s32_max, s32_max, bad, s32_max},
        {-2147483648.6, bad, s32_min, s32_min, bad},
        {-2147483648.0, s32_min, s32_min, s32_min, s32_min},
        {2147483648.0, bad, bad, bad, bad},
        {nan, bad, bad, bad, bad},
        {inf, bad, bad, bad, bad},
        {-inf, bad, bad, bad, bad},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vantor::round_to_s32(c.value), c.round) << c.value;
        EXPECT_EQ(vantor::trunc_to_s32(c.value), c.trunc) << c.value;
        EXPECT_EQ(vantor::ceil_to_s32(c.value), c.ceil) << c.value;
        EXPECT_EQ(vantor::floor_to_s32(c.value), c.floor) << c.value;
    }
    // Single-precision sources convert exactly to double first.
    EXPECT_EQ(vantor::round_to_s32(0.5f), 0);
    EXPECT_EQ(vantor::trunc_to_s32(-3.75f), -3);
}

TEST(ConsoleConversion, to_an_unsigned_word_truncates_and_gives_all_ones_for_a_negative_result_or_no_fit) {
    // Here too truncation comes before the range check, so 4294967295.9 still fits as 0xFFFFFFFF,
    // and 2147483648.5 must work although it lies above the signed range.
    const std::pair<double, std::uint32_t> cases[] = {
        {3.9, 3},
        {-0.5, 0},  // truncates to zero, which is not negative
        {-1.0, 0xFFFFFFFF},
        {-3.75, 0xFFFFFFFF},
        {2147483648.5, 0x80000000},
        {4294967295.9, 0xFFFFFFFF},
        {4294967296.0, 0xFFFFFFFF},
        {nan, 0xFFFFFFFF},
        {inf, 0xFFFFFFFF},
        {-inf, 0xFFFFFFFF},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(vantor::trunc_to_u32(value), expected) << value;
    }
    // A negative source does not wrap: the word is all ones, so its low half is 0xFFFF, where
    // keeping the low 16 bits of the integer -90 would give 0xFFA6.
    EXPECT_EQ(static_cast<std::uint16_t>(vantor::trunc_to_u32(-90.0f)), 0xFFFF) << "as a halfword";
}

TEST(ConsoleConversion, to_64_bit_rounds_each_way_and_gives_the_invalid_pattern_outside_the_range) {
    struct Case {
        double value;
        std::int64_t round, trunc, ceil, floor;
    };
    constexpr std::int64_t bad = 0x7FFFFFFFFFFFFFFFll;
    // The first value is 2^52 - 0.5, where a double can still hold a half; the tie goes to the
    // even 2^52. 0x1p63 is one more than s64_max, which a double cannot hold exactly, so a bound
    // compared as a double has to exclude 2^63 itself, while -0x1p63 is exact and fits.
    const Case cases[] = {
        {4503599627370495.5, 4503599627370496ll, 4503599627370495ll, 4503599627370496ll, 4503599627370495ll},
        {-2.5, -2, -2, -2, -3},
        {3000000000.5, 3000000000ll, 3000000000ll, 3000000001ll, 3000000000ll},
        {-0x1p63, s64_min, s64_min, s64_min, s64_min},
        {0x1p63, bad, bad, bad, bad},
        {nan, bad, bad, bad, bad},
        {-inf, bad, bad, bad, bad},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vantor::round_to_s64(c.value), c.round) << c.value;
        EXPECT_EQ(vantor::trunc_to_s64(c.value), c.trunc) << c.value;
        EXPECT_EQ(vantor::ceil_to_s64(c.value), c.ceil) << c.value;
        EXPECT_EQ(vantor::floor_to_s64(c.value), c.floor) << c.value;
    }
}

TEST(ConsoleConversion, the_plain_conversion_follows_the_rounding_mode_the_game_set) {
    struct Case {
        std::uint32_t field;
        std::int32_t up_half, down_half;  // results for 2.5 and -2.5
    };
    // The halves show the direction: field 2 rounds up (3 and -2), field 3 rounds down (2 and -3),
    // and field 1 drops the fraction.
    const Case cases[] = {{0, 2, -2}, {1, 2, -2}, {2, 3, -2}, {3, 2, -3}};
    // Values the compiler cannot fold under its default rounding.
    volatile double up_half = 2.5;
    volatile double down_half = -2.5;
    volatile double huge = 1e300;
    for (const Case& c : cases) {
        vantor::set_fp_rounding_mode(c.field | 0xFCu);  // only the low two bits count
        // The other bits must not come back: for field 2 the setter is given 0xFE and the getter
        // has to return 2.
        EXPECT_EQ(vantor::get_fp_rounding_mode(), c.field);
        EXPECT_EQ(vantor::convert_to_s32(up_half), c.up_half) << "mode " << c.field;
        EXPECT_EQ(vantor::convert_to_s64(down_half), c.down_half) << "mode " << c.field;
        EXPECT_EQ(vantor::convert_to_s32(huge), 0x7FFFFFFF);
    }
    // The mode stays in force after the test, so it goes back to 0, rounding to nearest, before
    // other tests in the process do floating-point work.
    vantor::set_fp_rounding_mode(0);
}

TEST(ConsoleCompare, ordered_compares_are_false_when_an_operand_is_nan) {
    EXPECT_TRUE(vantor::fp_less(1.0, 2.0));
    EXPECT_TRUE(vantor::fp_less_equal(2.0f, 2.0f));
    EXPECT_TRUE(vantor::fp_equal(-0.0, 0.0));
    // NaN stands on the left, on the right and on both sides, since a compare written as the
    // negation of its opposite, such as !(b < a), would come out true for it.
    for (const auto& [a, b] : {std::pair{nan, 1.0}, std::pair{1.0, nan}, std::pair{nan, nan}}) {
        EXPECT_FALSE(vantor::fp_less(a, b));
        EXPECT_FALSE(vantor::fp_less_equal(a, b));
        EXPECT_FALSE(vantor::fp_equal(a, b));
        EXPECT_TRUE(vantor::fp_unordered(a, b));
    }
    EXPECT_FALSE(vantor::fp_less(static_cast<float>(nan), 1.0f));
    // Infinity has a place in the order, so it must not be taken for NaN.
    EXPECT_FALSE(vantor::fp_unordered(1.0, inf));
}

}  // namespace
