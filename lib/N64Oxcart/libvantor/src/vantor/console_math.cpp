/*
 * Translates between the console's two-bit rounding field and the host's floating-point rounding
 * mode, which belongs to the calling thread.
 */
#include "vantor/console_math.h"

#include <cfenv>

namespace vantor {

namespace {
// Indexed by the console's rounding-mode field.
constexpr int fp_rounding_mode_table[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
}  // namespace

// The mask keeps the index in range: a field of 5 selects entry 1.
void set_fp_rounding_mode(std::uint32_t field) { std::fesetround(fp_rounding_mode_table[field & 3u]); }

std::uint32_t get_fp_rounding_mode() {
    switch (std::fegetround()) {
        case FE_TOWARDZERO:
            return 1;
        case FE_UPWARD:
            return 2;
        case FE_DOWNWARD:
            return 3;
        default:
            return 0;
    }
}

}  // namespace vantor
