/*
 * Collects the draw calls of a framebuffer pair, grouped into projections, and keeps a running
 * summary of them: depth use, dither modes, camera values and whether only fill rectangles were
 * drawn. A projection must be added before the first draw call, which goes to the latest one.
 * Resetting sets counts to zero while the projection and draw call lists keep their storage, so
 * only elements below a count are valid.
 */
#include "zorv/framebuffer_pair.h"

#include "zorv/port_values.h"

namespace Zorv {
namespace {

// Other-mode bits the pair summarises.
constexpr uint32_t depthCompare = 1u << 4;  // omL Z_CMP
constexpr uint32_t depthUpdate = 1u << 5;   // omL Z_UPD
constexpr uint32_t forceBlend = 1u << 14;   // omL FORCE_BL
constexpr uint32_t cycleType(uint32_t omH) { return (omH >> 20) & 3; }
constexpr uint32_t cycleTypeOne = 0;
constexpr uint32_t cycleTypeTwo = 1;
constexpr uint32_t cycleTypeFill = 3;
constexpr uint32_t ditherMode(uint32_t omH) { return (omH >> 6) & 3; }

// Whether a blender cycle of the draw call's other mode puts the blend colour over memory alpha.
bool blendsBlendColorOverMemoryAlpha(const DrawCall& call) {
    const uint32_t type = cycleType(call.omH);
    // Counts the blender cycles to test: one or two by cycle type, none for the other types.
    // Without force blend the last one drops out, so a two-cycle call is then tested on its first
    // cycle alone.
    int cycles = type == cycleTypeOne ? 1 : type == cycleTypeTwo ? 2 : 0;
    if ((call.omL & forceBlend) == 0) cycles--;
    if (cycles >= 1 && (call.omL & 0x0CCC0000) == 0x0C840000) return true;
    // The same pattern as above moved two bits down, where the second cycle has its fields: 0x0C84
    // >> 2 = 0x0321.
    return cycles >= 2 && (call.omL & 0x03330000) == 0x03210000;
}

}  // namespace

void Projection::reset() {
    type = 0;
    transformIndex = 0;
    drawCallCount = 0;
    lightEstimateCount = 0;
    flag = 0;
    scissor.reset();
    lightEstimator.reset();
}

void Projection::addDrawCall(const DrawCall& drawCall) {
    appendReusing(drawCalls, drawCallCount) = drawCall;
    // A null scissor is kept out of the merged area, though its draw call is still stored.
    if (!drawCall.scissor.isNull()) scissor.merge(drawCall.scissor);
}

void Projection::addLightEstimate(const LightRecord& light) {
    appendReusing(lightEstimates, lightEstimateCount) = light;
}

void FramebufferPair::reset() {
    clearsNextDepth = 0;
    flushReason = 0;
    displayListAddress = 0;
    displayListCounter = 0;
    // Clearing the first value is enough, since addDrawCall takes a first value that is not
    // positive to mean that no view has been captured.
    viewValues[0] = 0.0f;
    cameraCaptured = 0;
    crackFill = 0;
    projectionCount = 0;
    drawCallCount = 0;
    depthRead = 0;
    depthWrite = 0;
    for (uint32_t& count : ditherCounts) count = 0;
    syncRequired = 0;
    // Starts at 1 because each draw call is ANDed into it, so a pair without draw calls also reads
    // 1.
    fillRectanglesOnly = 1;
    drawArea.reset();
    drawColorArea.reset();
    drawDepthArea.reset();
    reloadAddresses.clear();
    startOperations.clear();
    endOperations.clear();
}

uint32_t FramebufferPair::addProjection(uint32_t transformIndex, uint32_t type) {
    Projection& projection = appendReusing(projections, projectionCount);
    // The element may be a reused one that still carries counts and a scissor from earlier, so it
    // is reset before its fields are set.
    projection.reset();
    projection.transformIndex = transformIndex;
    projection.type = type;
    return projectionCount - 1;
}

// Compares only the latest projection, so a match further back is not reused and draw calls stay
// in submission order. On false, index is left unwritten.
bool FramebufferPair::findLastProjection(uint32_t transformIndex, uint32_t type, uint32_t& index) const {
    if (projectionCount == 0) return false;
    const Projection& last = projections[projectionCount - 1];
    if (last.type != type || last.transformIndex != transformIndex) return false;
    index = projectionCount - 1;
    return true;
}

void FramebufferPair::addDrawCall(const DrawCall& drawCall) {
    // Needs an addProjection since the last reset; with a count of 0 the index would wrap around.
    Projection& projection = projections[projectionCount - 1];
    projection.addDrawCall(drawCall);
    depthRead |= (drawCall.omL & depthCompare) != 0;
    PortValues& values = port();
    if (values.get_view_flag() && values.get_race_flag()) crackFill = 1;
    if ((drawCall.omL & (depthCompare | depthUpdate)) != 0) {
        // A failed query leaves cameraCaptured at 0, so the next perspective draw call that uses
        // depth tries again; after a success the camera stays fixed until reset.
        if (!cameraCaptured && projection.type == projectionTypePerspective) {
            std::array<double, 3> camera{};
            cameraCaptured = values.get_motion_blur_camera(camera);
            for (int i = 0; i < 3; i++) motionBlurCamera[i] = camera[i];
        }
        // Written as a negation so that NaN also counts as not captured.
        if (!(viewValues[0] > 0.0f)) {
            std::array<float, 5> view{};
            if (values.get_view_values(view)) {
                for (int i = 0; i < 5; i++) viewValues[i] = view[i];
            }
        }
    }
    depthWrite |= (drawCall.omL & depthUpdate) != 0;
    // One draw call of another kind turns this off until the next reset.
    fillRectanglesOnly =
        fillRectanglesOnly && projection.type == projectionTypeRectangle && cycleType(drawCall.omH) == cycleTypeFill;
    drawCallCount++;
    ditherCounts[ditherMode(drawCall.omH)]++;
}

// Returns false only when the pair's single draw call is a rectangle that blends the blend colour
// over memory alpha. Pairs with no draw call or with several return true unchecked.
bool FramebufferPair::isRectangleBlendSafe() const {
    if (drawCallCount != 1) return true;
    for (uint32_t i = 0; i < projectionCount; i++) {
        const Projection& projection = projections[i];
        // The count has to be tested before drawCalls[0] is read, because an empty projection may
        // have no element there or one left from earlier use.
        if (projection.type == projectionTypeRectangle && projection.drawCallCount > 0 &&
            blendsBlendColorOverMemoryAlpha(projection.drawCalls[0])) {
            return false;
        }
    }
    return true;
}

}  // namespace Zorv
