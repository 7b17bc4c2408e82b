#pragma once

// What the frame's close works out per draw call: what the blender of its other mode asks of the
// raster shaders (whether the fast standard path can stand for it, and which approximation of a
// non-standard two-cycle blender to use), and the light records of its presets.

#include <cstdint>

namespace Zorv {

struct LightDescription;
struct LightRecord;

struct BlenderAnalysis {
    struct Cycle {
        uint8_t passthrough = 0;           // passes its first input through unchanged
        uint8_t numeratorCanOverflow = 0;  // a second factor can make the sum exceed one
        uint8_t usesFramebufferColor = 0;
    };

    Cycle cycles[2];
    uint8_t simpleEmulation = 0;
    uint32_t approximation = 0;  // 0 none, 1 or 2

    // `otherMode`: omL in the low word, omH in the high word.
    static BlenderAnalysis analyze(uint64_t otherMode);
};

// A preset's light as the shaders read it.
LightRecord lightRecord(const LightDescription& light);

}  // namespace Zorv
