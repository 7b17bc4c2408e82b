#include "zorv/rsp.h"

#include "zorv/gbi.h"
#include "zorv/state.h"

namespace Zorv {

RSP::RSP(State* state) : state(state) {}

void RSP::reset() {
    segments.fill(0);
    clipRatios = {1, 1, -1, -1};
    viewportChanged = 0;
    lookAtX = {};
    lookAtY = {};
    lookAtDirty = 1;
    fogMultiplier = 0.0f;
    fogOffset = 0.0f;
    fogDirty = 1;
}

uint32_t RSP::fromSegmented(uint32_t address) const {
    if ((address & 0x80000000) != 0 && state->extendedRDRAMAddressing) return address;
    return (address & 0xFFFFFF) + segments[(address >> 24) & 15];
}

uint32_t RSP::fromSegmentedMasked(uint32_t address) const {
    const uint32_t translated = fromSegmented(address);
    if ((translated & 0x80000000) != 0 && state->extendedRDRAMAddressing) return translated & 0x7FFFFFFF;
    return translated & 0xFFFFF8;
}

void RSP::setClipRatios(int16_t r) {
    clipRatios = {r, r, static_cast<int16_t>(-r), static_cast<int16_t>(-r)};
    viewportChanged = 1;
}

void RSP::setLookAtVectors(const Vector3& x, const Vector3& y) {
    lookAtX = x;
    lookAtY = y;
    lookAtDirty = 1;
}

void RSP::setFog(int16_t multiplier, int16_t offset) {
    fogMultiplier = multiplier;
    fogOffset = offset;
    fogDirty = 1;
}

void RSP::setGBIConstants(const GBI& gbi) {
    cullBothMask = gbi.constant(GBIConstant::CullBoth);
    cullFrontMask = gbi.constant(GBIConstant::CullFront);
    projectionMask = gbi.constant(GBIConstant::MatrixProjection);
    loadMask = gbi.constant(GBIConstant::MatrixLoad);
    pushMask = gbi.constant(GBIConstant::MatrixPush);
    shadingSmoothMask = gbi.constant(GBIConstant::ShadingSmooth);
    noNearClipping = gbi.databaseFlags[gbiFlagNoN];
}

}  // namespace Zorv
