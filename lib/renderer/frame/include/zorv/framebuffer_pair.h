#pragma once

// A framebuffer pair is one stretch of drawing into one colour image and one depth image; it
// holds projections, runs of draw calls under one transform and viewport (or one rectangle mode).
// Like every workload record they only grow: resets set counts to 0 and keep the elements, which
// are overwritten as they are reused, so a vector may hold more (stale) elements than its count.

#include <cstdint>
#include <vector>

#include "zorv/draw_call.h"
#include "zorv/fixed_rect.h"
#include "zorv/framebuffer_operation.h"
#include "zorv/scene_light_estimator.h"

namespace Zorv {

inline constexpr uint32_t projectionTypePerspective = 1;
inline constexpr uint32_t projectionTypeOrthographic = 2;
inline constexpr uint32_t projectionTypeRectangle = 3;
inline constexpr uint32_t projectionTypeTriangle = 4;  // screen-space triangles

// Why a pair was closed; the inspector shows a text for each.
inline constexpr uint32_t flushReasonSamplesColor = 1;
inline constexpr uint32_t flushReasonSamplesDepth = 2;
inline constexpr uint32_t flushReasonColorImageChanged = 3;
inline constexpr uint32_t flushReasonDepthImageChanged = 4;
inline constexpr uint32_t flushReasonEndOfFrame = 5;

struct Projection {
    uint32_t type = 0;
    uint32_t transformIndex = 0;  // of its viewport and matrices; 0 without a viewport
    std::vector<DrawCall> drawCalls;
    uint32_t drawCallCount = 0;
    SceneLightEstimator lightEstimator;
    std::vector<LightRecord> lightEstimates;
    uint32_t lightEstimateCount = 0;
    FixedRect scissor;  // union of its draw calls' scissors that are not null
    uint8_t flag = 0;

    void reset();
    // Copies the draw call in.
    void addDrawCall(const DrawCall& drawCall);
    void addLightEstimate(const LightRecord& light);
    // RSP triangles, whose vertices the viewport transforms; the others take the rectangle vectors.
    bool usesViewport() const { return type == projectionTypePerspective || type == projectionTypeOrthographic; }
};

struct FramebufferPair {
    uint32_t colorAddress = 0;
    uint8_t colorFormat = 0;
    uint8_t colorSiz = 0;
    uint16_t colorWidth = 0;
    uint8_t colorChanged = 0;
    uint32_t depthAddress = 0;
    uint8_t depthChanged = 0;
    // Bit 0: only fills rectangles into a 16-bit image that the next pair uses as its depth image.
    uint8_t clearsNextDepth = 0;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    std::vector<Projection> projections;
    uint32_t projectionCount = 0;
    uint32_t drawCallCount = 0;
    uint8_t depthRead = 0;
    uint8_t depthWrite = 0;
    // Captured from the port at the first depth-using draw call for which it has them; the first
    // value stays 0 until then.
    float viewValues[5] = {};
    uint8_t cameraCaptured = 0;
    double motionBlurCamera[3] = {};
    // The pair was drawn while the port showed a full-screen race view, whose cracks the frame
    // fills.
    uint8_t crackFill = 0;
    uint8_t syncRequired = 0;
    uint8_t fillRectanglesOnly = 1;
    std::vector<uint32_t> reloadAddresses;
    std::vector<FramebufferOperation> startOperations;
    std::vector<FramebufferOperation> endOperations;
    // Draw calls per RGB dither mode: magic square, Bayer, noise, disabled.
    uint32_t ditherCounts[4] = {};
    FixedRect drawArea;       // scissors in force while it drew
    FixedRect drawColorArea;  // drawn areas after scissoring
    FixedRect drawDepthArea;  // those of draws that update depth
    uint32_t flushReason = 0;

    void reset();
    bool isEmpty() const { return drawCallCount == 0 && startOperations.empty() && endOperations.empty(); }
    // Appends a reset projection; returns its index.
    uint32_t addProjection(uint32_t transformIndex, uint32_t type);
    // True, with its index, when the last projection has this transform index and type.
    bool findLastProjection(uint32_t transformIndex, uint32_t type, uint32_t& index) const;
    // Appends the draw call to the last projection, which must exist, and updates the pair's
    // summaries; the first depth-using draw calls capture the port's camera and view values.
    void addDrawCall(const DrawCall& drawCall);
    // False when the pair's one draw call is a rectangle that blends the blend colour over memory
    // alpha: such a pair cannot stand for the screen.
    bool isRectangleBlendSafe() const;
};

// Raises the logical count by one and gives the element it now covers, reusing a stale one when
// the vector holds it and doubling the capacity when it must grow.
template <class T>
T& appendReusing(std::vector<T>& items, uint32_t& count) {
    count++;
    if (items.capacity() < count) items.reserve(size_t{count} * 2);
    if (items.size() < count) items.resize(count);
    return items[count - 1];
}

}  // namespace Zorv
