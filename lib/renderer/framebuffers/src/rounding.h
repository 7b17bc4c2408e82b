#pragma once

#include <cmath>
#include <cstdint>

namespace Zorv {

// lroundf of the value, clamped to [low, high]; values past either end (and NaN) never reach
// lroundf, whose result would be undefined there.
inline uint32_t roundClamped(float value, uint32_t low, uint32_t high) {
    if (!(value < static_cast<float>(high))) return high;
    if (!(value > static_cast<float>(low))) return low;
    const long rounded = std::lround(value);
    return rounded < static_cast<long>(low) ? low : rounded > static_cast<long>(high) ? high : static_cast<uint32_t>(rounded);
}

}  // namespace Zorv
