#pragma once

// A plain interpreter of the console CPU, written from the R4300 manual's description of each
// instruction, against which translated code is compared. It runs on the synthetic RDRAM of the
// test support, fetching instructions from it, in the float register mode the console starts in
// (FR clear: 32 single-precision words, a double in an even/odd pair). Where the manual leaves a
// result undefined it gives the console's: non-trapping division, the invalid-conversion result
// 0x7FFFFFFF (or its 64-bit form), and a float control register of which only the rounding
// field is kept.

#include <cstdint>

#include "testsupport/rdram.h"

namespace reference {

struct State {
    std::int64_t gpr[32] = {};
    std::uint32_t fpr[32] = {};  // float register words
    std::int64_t hi = 0;
    std::int64_t lo = 0;
    bool condition = false;
    std::uint32_t rounding = 0;  // the float control register's rounding field

    std::uint64_t double_bits(unsigned even) const { return (std::uint64_t{fpr[even + 1]} << 32) | fpr[even]; }
    void set_double_bits(unsigned even, std::uint64_t bits) {
        fpr[even] = static_cast<std::uint32_t>(bits);
        fpr[even + 1] = static_cast<std::uint32_t>(bits >> 32);
    }
};

// Where a call returns to: the function has returned when the program counter reaches it.
inline constexpr std::uint32_t return_sentinel = 0x80FFFFF0u;

// Runs the function at `entry` until it returns to `return_sentinel`, which it puts in $ra.
// False, with a gtest failure, for an instruction it does not know or a run that never ends.
bool call(testsupport::Rdram& memory, State& state, std::uint32_t entry);

}  // namespace reference
