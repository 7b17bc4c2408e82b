#pragma once

// Console arithmetic for translated game code and for code generated for mods: integer division
// that never traps, float-to-integer conversions with the console's rounding and its results
// for NaN and out-of-range values, compares, and the 32-bit sign extension of register results.
// Keep translated code free of fast-math, or the compares and conversions below lose meaning.

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vantor {

// A 32-bit result as a 64-bit register holds it.
constexpr std::int64_t sign_extend32(std::uint32_t value) { return static_cast<std::int32_t>(value); }
constexpr std::int64_t sign_extend32(std::int32_t value) { return value; }

// Integer division as the R4300 leaves it in LO (quotient) and HI (remainder). The hardware
// never traps; the game's compiler puts its own checks (break instructions) around divisions.
//   signed, divisor 0:    quotient = -1 for a dividend >= 0, +1 for a negative one; remainder = dividend
//   unsigned, divisor 0:  quotient = all ones; remainder = dividend
//   signed MIN / -1:      quotient = MIN; remainder = 0
// 32-bit quotients and remainders go to their registers sign-extended (see sign_extend32).

constexpr std::int32_t div_s32(std::int32_t dividend, std::int32_t divisor) {
    if (divisor == 0) {
        return dividend < 0 ? 1 : -1;
    }
    if (divisor == -1) {
        return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(dividend));
    }
    return dividend / divisor;
}
constexpr std::int32_t rem_s32(std::int32_t dividend, std::int32_t divisor) {
    if (divisor == 0) {
        return dividend;
    }
    if (divisor == -1) {
        return 0;
    }
    return dividend % divisor;
}
constexpr std::uint32_t div_u32(std::uint32_t dividend, std::uint32_t divisor) {
    return divisor == 0 ? UINT32_MAX : dividend / divisor;
}
constexpr std::uint32_t rem_u32(std::uint32_t dividend, std::uint32_t divisor) {
    return divisor == 0 ? dividend : dividend % divisor;
}

constexpr std::int64_t div_s64(std::int64_t dividend, std::int64_t divisor) {
    if (divisor == 0) {
        return dividend < 0 ? 1 : -1;
    }
    if (divisor == -1) {
        return static_cast<std::int64_t>(0u - static_cast<std::uint64_t>(dividend));
    }
    return dividend / divisor;
}
constexpr std::int64_t rem_s64(std::int64_t dividend, std::int64_t divisor) {
    if (divisor == 0) {
        return dividend;
    }
    if (divisor == -1) {
        return 0;
    }
    return dividend % divisor;
}
constexpr std::uint64_t div_u64(std::uint64_t dividend, std::uint64_t divisor) {
    return divisor == 0 ? UINT64_MAX : dividend / divisor;
}
constexpr std::uint64_t rem_u64(std::uint64_t dividend, std::uint64_t divisor) {
    return divisor == 0 ? dividend : dividend % divisor;
}

// Float-to-integer conversions. A single converts exactly to a double, so each takes a double
// and serves both source widths. NaN, infinities and values whose rounded result does not fit
// give the console's "invalid" result (the invalid-operation exception is masked):
// 0x7FFFFFFF for 32-bit results and 0x7FFFFFFFFFFFFFFF for 64-bit ones. x86 would give the
// opposite sign bit, hence the explicit range checks.

inline constexpr std::int32_t invalid_s32 = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int64_t invalid_s64 = std::numeric_limits<std::int64_t>::max();

namespace detail {
inline std::int32_t rounded_to_s32(double rounded) {
    // False for NaN as well.
    if (rounded >= -2147483648.0 && rounded <= 2147483647.0) {
        return static_cast<std::int32_t>(rounded);
    }
    return invalid_s32;
}
inline std::int64_t rounded_to_s64(double rounded) {
    if (rounded >= -0x1p63 && rounded < 0x1p63) {
        return static_cast<std::int64_t>(rounded);
    }
    return invalid_s64;
}
// To nearest, ties to even, whatever the current rounding mode. Clang before 15 lacks the builtin;
// without SSE4.1 it calls the C library's roundeven, which mingw-w64's lacks.
inline double round_half_even(double value) {
#if defined(__has_builtin) && __has_builtin(__builtin_roundeven) && !defined(_WIN32)
    return __builtin_roundeven(value);
#else
    // From the whole part, moved one step away from zero past a half, or at a half when it is odd.
    // The fraction is exact; std::round is not trusted (mingw-w64's rounds 0.49999999999999994 up).
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    const bool up = fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0);
    return up ? whole + std::copysign(1.0, value) : whole;
#endif
}
}  // namespace detail

// cvt.w / cvt.l: in the current rounding mode (round to nearest even unless the game set another).
inline std::int32_t convert_to_s32(double value) { return detail::rounded_to_s32(std::nearbyint(value)); }
inline std::int64_t convert_to_s64(double value) { return detail::rounded_to_s64(std::nearbyint(value)); }
// round.w / round.l: to nearest, ties to even, whatever the current mode.
inline std::int32_t round_to_s32(double value) { return detail::rounded_to_s32(detail::round_half_even(value)); }
inline std::int64_t round_to_s64(double value) { return detail::rounded_to_s64(detail::round_half_even(value)); }
// trunc.w / trunc.l: toward zero.
inline std::int32_t trunc_to_s32(double value) { return detail::rounded_to_s32(std::trunc(value)); }
inline std::int64_t trunc_to_s64(double value) { return detail::rounded_to_s64(std::trunc(value)); }
// The game's conversion to an unsigned word (truncation, then a check of the result): a result
// below 0, one that does not fit and NaN give all ones, which a halfword store keeps as 0xFFFF.
inline std::uint32_t trunc_to_u32(double value) {
    const double truncated = std::trunc(value);
    // False for NaN as well; -0.5 truncates to zero and is no negative result.
    if (truncated >= 0.0 && truncated < 4294967296.0) {
        return static_cast<std::uint32_t>(truncated);
    }
    return UINT32_MAX;
}
// ceil.w / ceil.l: toward +infinity.
inline std::int32_t ceil_to_s32(double value) { return detail::rounded_to_s32(std::ceil(value)); }
inline std::int64_t ceil_to_s64(double value) { return detail::rounded_to_s64(std::ceil(value)); }
// floor.w / floor.l: toward -infinity.
inline std::int32_t floor_to_s32(double value) { return detail::rounded_to_s32(std::floor(value)); }
inline std::int64_t floor_to_s64(double value) { return detail::rounded_to_s64(std::floor(value)); }

// c.eq, c.lt, c.le: false when either operand is NaN (unordered); c.un tells that case apart.
template <typename Float>
constexpr bool fp_equal(Float a, Float b) {
    return a == b;
}
template <typename Float>
constexpr bool fp_less(Float a, Float b) {
    return a < b;
}
template <typename Float>
constexpr bool fp_less_equal(Float a, Float b) {
    return a <= b;
}
template <typename Float>
constexpr bool fp_unordered(Float a, Float b) {
    return a != a || b != b;
}

// The rounding-mode field of the console's float control register (bits 0-1), carried by the
// host floating-point environment: 0 to nearest, 1 toward zero, 2 toward +infinity, 3 toward
// -infinity. Only the low two bits of the value are used. Inline, so that the mod code
// translator, which the runtime library depends on, can hand generated code the same routines.
inline void set_fp_rounding_mode(std::uint32_t field) {
    constexpr int modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    std::fesetround(modes[field & 3u]);
}
inline std::uint32_t get_fp_rounding_mode() {
    switch (std::fegetround()) {
        case FE_TOWARDZERO: return 1;
        case FE_UPWARD: return 2;
        case FE_DOWNWARD: return 3;
        default: return 0;
    }
}

}  // namespace vantor
