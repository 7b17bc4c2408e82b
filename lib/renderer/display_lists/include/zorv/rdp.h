#pragma once

// The renderer's model of the console's rasteriser (RDP) as display-list commands leave it. This
// holds what the display-list entry needs; the images, tiles, TMEM, combiner, modes and colour
// stacks join it with the RDP state.

#include <cstdint>

namespace Zorv {

class State;

class RDP {
public:
    explicit RDP(State* state) : state(state) {}

    State* state;
    // 1 while the installed microcode is S2DEX or S2DEX2.
    uint8_t s2dexMicrocode = 0;
};

}  // namespace Zorv
