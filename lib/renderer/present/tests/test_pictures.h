#pragma once

// VI register sets of a plain 16-bit picture for the present stage's tests.

#include <cstdint>

#include "zorv/vi.h"

namespace Zorv {

// A 16-bit picture `width` pixels wide from `address`, `lines` lines tall before the VI's rounding
// to a multiple of 4 (238 lines show as 240, 22 as 24).
inline VI picture16(uint32_t address, uint32_t width, uint32_t lines) {
    VI vi;
    vi.status = 2;
    vi.origin = address + width * 2;  // the VI reads one line ahead
    vi.width = width;
    vi.hStart = (108u << 16) | 748u;
    vi.vStart = (37u << 16) | (37u + 2 * lines);
    vi.xScale = 1024;
    vi.yScale = 1024;
    return vi;
}

}  // namespace Zorv
