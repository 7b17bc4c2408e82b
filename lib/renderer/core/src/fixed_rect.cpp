#include "zorv/fixed_rect.h"

#include <cmath>

namespace Zorv {

namespace {

// Four times a whole number of pixels, back in quarter pixels. Edges that leave the 32-bit range
// (those of the null rectangle, say) saturate, so a scaled null rectangle stays null.
int32_t toQuarterPixels(float pixels) {
    const double quarters = static_cast<double>(pixels) * 4.0;
    if (quarters >= 2147483647.0) return FixedRect::nullMin;
    if (quarters <= -2147483648.0) return FixedRect::nullMax;
    if (std::isnan(quarters)) return 0;
    return static_cast<int32_t>(quarters);
}

}  // namespace

FixedRect FixedRect::scaled(float sx, float sy) const {
    return {toQuarterPixels(std::floor(static_cast<float>(left(false)) * sx)),
            toQuarterPixels(std::floor(static_cast<float>(top(false)) * sy)),
            toQuarterPixels(std::ceil(static_cast<float>(right(true)) * sx)),
            toQuarterPixels(std::ceil(static_cast<float>(bottom(true)) * sy))};
}

}  // namespace Zorv
