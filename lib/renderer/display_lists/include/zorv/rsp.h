#pragma once

// The renderer's model of the console's geometry processor (RSP) as display-list commands leave
// it. This holds what the display-list entry needs: the segment table, the clip ratios, the
// look-at directions, the fog factors, the sprite microcode's object state and the constants of
// the installed microcode. The matrix stacks, viewports, lights and vertices join it with the
// geometry commands.

#include <array>
#include <cstdint>

#include "zorv/matrix.h"

namespace Zorv {

class State;
struct GBI;

class RSP {
public:
    explicit RSP(State* state);

    // Start of every graphics task. The object render mode and the microcode constants stay.
    void reset();

    // A segmented address as RDRAM offset: segment (bits 24-27) base plus bits 0-23, or with
    // extended addressing an address whose bit 31 is set, unchanged.
    uint32_t fromSegmented(uint32_t address) const;
    // The same, reduced to 24 bits on an 8-byte boundary (31 bits for an extended address).
    uint32_t fromSegmentedMasked(uint32_t address) const;
    void setSegment(uint32_t index, uint32_t base) { segments[index & 15] = base; }

    // Clip ratios (r, r, -r, -r).
    void setClipRatios(int16_t r);
    void setLookAtVectors(const Vector3& x, const Vector3& y);
    void setFog(int16_t multiplier, int16_t offset);
    // The masks and flags of the microcode just installed.
    void setGBIConstants(const GBI& gbi);

    State* state;
    std::array<uint32_t, 16> segments = {};
    std::array<int16_t, 4> clipRatios = {1, 1, -1, -1};
    uint8_t viewportChanged = 0;
    Vector3 lookAtX;
    Vector3 lookAtY;
    uint8_t lookAtDirty = 1;
    float fogMultiplier = 0.0f;
    float fogOffset = 0.0f;
    uint8_t fogDirty = 1;
    // The sprite microcodes' object state: render mode, the object records copied last, and the
    // four texture status words.
    uint32_t objRenderMode = 0;
    std::array<uint8_t, 256> objectArea = {};
    std::array<uint32_t, 4> objectTextureStatus = {};
    // From the microcode's constants and flags.
    uint8_t noNearClipping = 0;
    uint32_t cullBothMask = 0;
    uint32_t cullFrontMask = 0;
    uint32_t projectionMask = 0;
    uint32_t loadMask = 0;
    uint32_t pushMask = 0;
    uint32_t shadingSmoothMask = 0;
};

}  // namespace Zorv
