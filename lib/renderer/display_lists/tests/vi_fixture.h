#pragma once

// The console's default NTSC mode: a 320 x 240 16-bit image at `address`, the VI's origin one
// line after it.

#include <cstdint>

#include "zorv/vi.h"

namespace Zorv::testing {

inline VI ntscShowing(uint32_t address) {
    VI vi;
    vi.status = 0x3202;
    vi.origin = address + 640;
    vi.width = 320;
    vi.hStart = 0x006C02EC;
    vi.vStart = 0x002501FF;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

}  // namespace Zorv::testing
