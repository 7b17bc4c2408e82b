/*
 * Sets the RSP state to its starting values and translates the addresses that display lists name.
 * Other RSP methods read this state later: addresses pass through the segment table before RDRAM
 * or the RDP sees them, and the constants of the current GBI tell the matrix and triangle code
 * which bits to test. Transform groups wait on two stacks and are filed in the workload when a
 * matrix that uses them is filed. An edit can still reach a group after that, through the address
 * its matrix came from.
 */
#include "zorv/rsp.h"

#include "zorv/gbi.h"
#include "zorv/rdp.h"
#include "zorv/state.h"

// The RSP record's lifecycle, segments and images, the microcode's constants and the transform
// groups. Matrices and viewports, vertices and lighting, and triangles and modes have files of
// their own.

namespace Zorv {

// Sets the extended state alone; the stacks, modes, lights and indices get their starting values
// from reset().
RSP::RSP(State* state) : state(state) { resetExtendedState(); }

// Leaves the transform groups, extension matrices and vertex overrides as they are;
// resetExtendedState() restores those. Each stack count starts at 1 because the top is read at
// count - 1.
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
    // A negative value makes the next updateTransforms() call addProjection() even when neither
    // changed flag is set.
    currentProjection = -1;
    // The pushed indices restart at 0, so the next load that needs fog or look-at must append its
    // own entry before naming one.
    fogDirty = 1;
    lookAtDirty = 1;
    // The lights were cleared: a lit vertex must not name a light set of another task, which may
    // not exist in this workload.
    lightsDirty = 1;
}

void RSP::resetExtendedState() {
    for (TransformGroupStack* stack : {&modelViewGroups, &projectionGroups}) {
        stack->groups[0] = TransformGroup{};
        stack->count = 1;
        // With nothing dirty and pushedIndex at 0, matrices are filed under transform group 0
        // until matrixGroup() changes the stack.
        stack->dirty = 0;
        stack->pushedIndex = 0;
    }
    defaultViewportOrigin = noOrigin;
    defaultViewportOffsetX = 0;
    defaultViewportOffsetY = 0;
    viewportOrigins[0] = noOrigin;
    vertexTestZMode = 0;
    testedVertex = 0;
    extensionA = Matrix4x4::identity();
    extensionB = Matrix4x4::identity();
    extensionAB = Matrix4x4::identity();
    // The upper three rows of extensionAB with the fourth column zeroed. It must agree with
    // extensionAB, since lights and look-at vectors are turned by it.
    extensionABRows = {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}}};
    inverseA = Matrix4x4::identity();
    inverseB = Matrix4x4::identity();
    inverseAB = Matrix4x4::identity();
    positionOverride = {};
    velocityOverride = {};
    forceBranch = 0;
}

// Bits 24 to 27 choose the segment and the low 24 bits are the offset. With segments[6] =
// 0x200000, address 0x06001000 becomes 0x201000.
uint32_t RSP::fromSegmented(uint32_t address) const {
    if ((address & 0x80000000) != 0 && state->extendedRDRAMAddressing) return address;
    return (address & 0xFFFFFF) + segments[(address >> 24) & 15];
}

// The mask is applied after the segment base is added, since the sum can pass the masked range. An
// extended address loses its top bit but is not masked.
uint32_t RSP::fromSegmentedMasked(uint32_t address, uint32_t mask) const {
    const uint32_t translated = fromSegmented(address);
    if ((translated & 0x80000000) != 0 && state->extendedRDRAMAddressing) return translated & 0x7FFFFFFF;
    return translated & mask;
}

void RSP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    state->rdp->setColorImage(fmt, siz, width, fromSegmented(address));
}

void RSP::setDepthImage(uint32_t address) { state->rdp->setDepthImage(fromSegmented(address)); }

void RSP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    state->rdp->setTextureImage(fmt, siz, width, fromSegmented(address));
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

void RSP::setNoNearClipping(bool flag) {
    if ((noNearClipping != 0) == flag) return;
    // The triangles gathered so far are submitted before the flag changes, so they keep the old
    // setting.
    state->submitDrawCall();
    noNearClipping = flag;
}

// With both edit switches set, group.id is read as a matrix address and filed records are changed.
// Otherwise the group goes on the stack, and a push onto a full stack replaces the top.
void RSP::matrixGroup(const TransformGroup& group, bool push, bool projection, bool editSwitchA, bool editSwitchB) {
    if (!(editSwitchA && editSwitchB)) {
        TransformGroupStack& stack = projection ? projectionGroups : modelViewGroups;
        if (push && stack.count < static_cast<int32_t>(groupLevels)) stack.count++;
        stack.groups[stack.count - 1] = group;
        stack.dirty = 1;
        return;
    }
    // An edit of the groups already filed for the matrix at that address.
    Workload& workload = state->currentWorkload();
    DrawData& data = workload.drawData;
    const uint32_t address = fromSegmentedMasked(group.id);
    // The walk goes on after a match, because a matrix loaded several times from one address has
    // several entries.
    for (const MatrixGroupAddress& entry : workload.matrixGroupAddresses) {
        if (entry.address != address) continue;
        const uint32_t value = entry.index;
        size_t record = 0;
        if (projection && value < data.projectionGroupIndices.size()) {
            record = data.projectionGroupIndices[value];
        } else if (value < data.worldGroupIndices.size()) {
            record = data.worldGroupIndices[value];
        } else {
            continue;
        }
        if (record >= data.transformGroups.size()) continue;
        TransformGroup& filed = data.transformGroups[record];
        if (filed.edit != 1) continue;
        // The incoming id was the address used for the search, so the record's own id is put back
        // after the copy.
        const uint32_t id = filed.id;
        filed = group;
        filed.id = id;
    }
}

// The bottom group stays: a count of 5 on a stack of three pops two.
void RSP::popMatrixGroup(uint8_t count, bool projection) {
    TransformGroupStack& stack = projection ? projectionGroups : modelViewGroups;
    for (uint32_t i = 0; i < count && stack.count >= 2; i++) {
        stack.count--;
        stack.dirty = 1;
    }
}

}  // namespace Zorv
