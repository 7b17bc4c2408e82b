#include "zorv/rsp.h"

#include "zorv/gbi.h"
#include "zorv/state.h"

namespace Zorv {

RSP::RSP(State* state) : state(state) {}

void RSP::reset() {
    modelViewCount = 1;
    modelViewStack[0] = {};
    modelViewSegmentedAddresses[0] = 0;
    modelViewAddresses[0] = 0;
    projectionCount = 1;
    projectionStack[0] = {};
    viewportCount = 1;
    viewports[0] = {};
    clipRatios = {1, 1, -1, -1};
    otherModeCount = 1;
    otherModeStack[0] = {0, defaultOtherModeHigh};
    geometryModeCount = 1;
    geometryModeStack[0] = defaultGeometryMode;

    vertices = {};
    vertexIndices.fill(0);
    usedVertices.reset();
    lights = {};
    lightCount = 0;
    pushedFogIndex = 0;
    pushedLightIndex = 0;
    pushedLightCount = 0;
    pushedLookAtIndex = 0;
    colorTableAddress = 0;
    lookAtX = {};
    lookAtY = {};
    segments.fill(0);
    textureTile = 0;
    textureLevels = 0;
    textureOn = 0;
    textureScaleS = 0;
    textureScaleT = 0;
    fogMultiplier = 0.0f;
    fogOffset = 0.0f;

    viewProjIndex = 0;
    worldIndex = 0;
    fogIndex = 0;
    lightIndex = 0;
    lookAtIndex = 0;
    vertexLightCount = 0;
    projectionChanged = 0;
    projectionInverseValid = 0;
    viewportChanged = 0;
    modelViewProjection = {};
    modelViewProjectionDirty = 0;
    modelViewProjectionForced = 0;
    currentProjection = -1;
    fogDirty = 1;
    lookAtDirty = 1;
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
