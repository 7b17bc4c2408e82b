#pragma once

// The console's fourteen video-interface registers as one snapshot, and the history of the last
// three pictures from which the game's frame rate is measured. What the registers mean for the
// picture comes with the screen update.

#include <array>
#include <cstdint>

namespace Zorv {

struct VI {
    uint32_t status = 0;
    uint32_t origin = 0;
    uint32_t width = 0;
    uint32_t intr = 0;
    uint32_t current = 0;
    uint32_t burst = 0;
    uint32_t vSync = 0;
    uint32_t hSync = 0;
    uint32_t leap = 0;
    uint32_t hStart = 0;
    uint32_t vStart = 0;
    uint32_t vBurst = 0;
    uint32_t xScale = 0;
    uint32_t yScale = 0;
};

struct VIHistory {
    struct Entry {
        VI vi;
        uint32_t width = 0;  // the picture's output width
    };

    std::array<Entry, 3> entries = {};
    std::array<uint32_t, 3> fieldPeriods = {};
    uint32_t viIndex = 0;  // rings, modulo 3
    uint32_t periodIndex = 0;
};

}  // namespace Zorv
