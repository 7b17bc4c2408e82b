// The RSP's triangles: which projection record and draw call they join, their face indices, and
// the bounds they add to the framebuffer pair; the vertex-test-Z markers; the geometry-mode and
// other-mode stacks. Culling itself is the GPU's: the CPU only keeps back faces out of the bounds.

#include <algorithm>
#include <cmath>
#include <limits>

#include "zorv/rdp.h"
#include "zorv/rsp.h"
#include "zorv/state.h"

namespace Zorv {
namespace {

constexpr uint32_t depthUpdateBit = 0x20;  // of the other mode's low word

// A screen position grows the triangle's quarter-pixel box. One that is not finite, or does not
// fit the box's integers (a vertex at w = 0, or far outside the screen), is left out.
void addToBox(FixedRect& box, float x, float y) {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    // NaN fails this comparison too and goes to the slower path, where the range test rejects it.
    constexpr float nearby = 268435456.0f;  // 2^28: every edge of such a position fits
    if (std::fabs(x) < nearby && std::fabs(y) < nearby) {
        // Left and top are cut to a quarter pixel while right and bottom go up to a whole pixel: x
        // = 10.3 gives 41 and 44.
        left = static_cast<int32_t>(4.0f * x);
        top = static_cast<int32_t>(4.0f * y);
        right = 4 * static_cast<int32_t>(std::ceil(x));
        bottom = 4 * static_cast<int32_t>(std::ceil(y));
    } else {
        const double edges[4] = {std::trunc(4.0 * x), std::trunc(4.0 * y), 4.0 * std::ceil(double{x}),
                                 4.0 * std::ceil(double{y})};
        constexpr double lowest = std::numeric_limits<int32_t>::min();
        constexpr double highest = std::numeric_limits<int32_t>::max();
        // All four edges are checked before the box is touched, so a rejected position cannot grow
        // it part way. A coordinate of 3e8 still passes, as 1.2e9 fits an int32_t.
        for (const double edge : edges) {
            if (!(edge >= lowest && edge <= highest)) return;
        }
        left = static_cast<int32_t>(edges[0]);
        top = static_cast<int32_t>(edges[1]);
        right = static_cast<int32_t>(edges[2]);
        bottom = static_cast<int32_t>(edges[3]);
    }
    box.ulx = std::min(box.ulx, left);
    box.uly = std::min(box.uly, top);
    box.lrx = std::max(box.lrx, right);
    box.lry = std::max(box.lry, bottom);
}

}  // namespace

// Adds one triangle to the current draw call. The corners are vertex slots, or workload vertex
// indices when raw is set.
void RSP::drawIndexedTriangle(uint32_t a, uint32_t b, uint32_t c, bool raw) {
    const uint32_t g = geometryMode();
    // With both cull bits set nothing could be seen, so the triangle is dropped before any state
    // changes.
    if ((cullBothMask & ~g) == 0) return;

    uint32_t i0 = a;
    uint32_t i1 = b;
    uint32_t i2 = c;
    if (!raw) {
        if (a >= vertexSlots || b >= vertexSlots || c >= vertexSlots) return;
        i0 = vertexIndices[a];
        i1 = vertexIndices[b];
        i2 = vertexIndices[c];
    }
    // Slots not loaded in this workload, or a tested vertex of an earlier one, name no vertex.
    const size_t vertexCount = state->currentWorkload().drawData.worldIndices.size();
    if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) return;

    // Image changes are applied before the framebuffer pair is looked up, so the triangle is filed
    // with the pair that is current afterwards.
    state->rdp->applyImageChanges();
    Workload& workload = state->currentWorkload();
    DrawData& data = workload.drawData;
    const uint32_t type = projectionType();
    uint32_t found = 0;
    if (!workload.framebufferPairs[workload.currentFramebufferPairIndex()].findLastProjection(viewProjIndex, type,
                                                                                              found)) {
        state->submitDrawCall();
        addProjection(type);
    }

    DrawCall& call = state->drawCall;
    // Texture settings are compared here, not in setTexture(), so settings that no triangle used
    // do not split draw calls.
    if (call.textureOn != textureOn || call.textureTile != textureTile || call.textureLevels != textureLevels) {
        call.textureOn = textureOn;
        call.textureTile = textureTile;
        call.textureLevels = textureLevels;
        state->markAttribute(DrawAttribute::Texture);
    }
    // Must come before the indices are added and the bounds grown, so that this triangle counts
    // toward the new draw call and not the flushed one.
    if (state->flushDrawCall()) state->updateDrawCall();

    // With front faces culled, swapping two corners reverses the winding, so the same back-face
    // test serves both modes.
    if ((cullBothMask & g) == cullFrontMask) std::swap(i0, i2);
    // Marking the slots makes modifyVertex() copy these vertices instead of changing what this
    // triangle refers to.
    if (!raw) {
        usedVertices.set(a);
        usedVertices.set(b);
        usedVertices.set(c);
    }
    for (const uint32_t index : {i0, i1, i2}) {
        state->rdp->extendTextureBounds(data.texcoords[2 * size_t{index}], data.texcoords[2 * size_t{index} + 1]);
        const uint16_t world = data.worldIndices[index];
        call.minWorldIndex = std::min(call.minWorldIndex, world);
        call.maxWorldIndex = std::max(call.maxWorldIndex, world);
    }
    data.faceIndices.push_back(i0);
    data.faceIndices.push_back(i1);
    data.faceIndices.push_back(i2);

    const float* p0 = &data.screenPositions[4 * size_t{i0}];
    const float* p1 = &data.screenPositions[4 * size_t{i1}];
    const float* p2 = &data.screenPositions[4 * size_t{i2}];
    // Tests the sign of the screen-space area. (0,0), (0,10), (10,0) gives 100 and is visible;
    // swapping the last two gives -100. Zero area passes, while NaN fails unless culling is off.
    const bool visible =
        (g & cullBothMask) == 0 || (p1[1] - p0[1]) * (p2[0] - p0[0]) - (p2[1] - p0[1]) * (p1[0] - p0[0]) >= 0.0f;
    const FixedRect& scissor = state->rdp->scissorStack.top().rect;
    if (visible && !scissor.isNull()) {
        FramebufferPair& pair = workload.framebufferPairs[workload.currentFramebufferPairIndex()];
        // The draw area takes the whole scissor; the colour and depth areas take just the part of
        // it the triangle's box covers.
        pair.drawArea.merge(scissor);
        FixedRect box;
        for (const float* p : {p0, p1, p2}) addToBox(box, p[0], p[1]);
        const FixedRect drawn = box.intersection(scissor);
        if (!drawn.isNull()) {
            pair.drawColorArea.merge(drawn);
            if ((otherMode().low & depthUpdateBit) != 0) pair.drawDepthArea.merge(drawn);
        }
    }
    // Hidden triangles count as well, since their indices have already been added.
    call.triangleCount++;
}

// Draws one vertex as a triangle of three equal corners that carries mode 1. The Extended
// attribute is marked on both changes of mode, so the marker does not share its state with
// neighbouring triangles.
void RSP::vertexTestZ(uint32_t slot) {
    if (slot >= vertexSlots) return;
    vertexTestZMode = 1;
    // The workload index is kept, not the slot, so endVertexTestZ() names the same vertex even if
    // the slot is reloaded in between.
    testedVertex = vertexIndices[slot];
    state->markAttribute(DrawAttribute::Extended);
    drawIndexedTriangle(slot, slot, slot, false);
    vertexTestZMode = 0;
    state->markAttribute(DrawAttribute::Extended);
}

void RSP::endVertexTestZ() {
    vertexTestZMode = 2;
    state->markAttribute(DrawAttribute::Extended);
    // Raw, because testedVertex is already a workload index.
    drawIndexedTriangle(testedVertex, testedVertex, testedVertex, true);
    vertexTestZMode = 0;
    state->markAttribute(DrawAttribute::Extended);
}

void RSP::setGeometryMode(uint32_t bits) { modifyGeometryMode(0xFFFFFFFF, bits); }

void RSP::clearGeometryMode(uint32_t bits) { modifyGeometryMode(~bits, 0); }

// Bits are cleared before they are set, so a bit in both ends up set. Mode 5 with keepMask ~1 and
// setBits 2 becomes 6.
void RSP::modifyGeometryMode(uint32_t keepMask, uint32_t setBits) {
    uint32_t& mode = geometryModeStack[geometryModeCount - 1];
    mode = setBits | (mode & keepMask);
    state->markAttribute(DrawAttribute::GeometryMode);
}

void RSP::pushGeometryMode() {
    if (geometryModeCount > static_cast<int32_t>(stackLevels) - 1) return;
    geometryModeStack[geometryModeCount] = geometryModeStack[geometryModeCount - 1];
    geometryModeCount++;
}

void RSP::popGeometryMode() {
    if (geometryModeCount < 2) return;
    geometryModeCount--;
    state->markAttribute(DrawAttribute::GeometryMode);
}

// The stack keeps its own copy beside the RDP's, so popOtherMode() can restore it. The record
// holds the low word first, unlike the arguments.
void RSP::setOtherMode(uint32_t high, uint32_t low) {
    otherModeStack[otherModeCount - 1] = {low, high};
    state->rdp->setOtherMode(high, low);
}

void RSP::setOtherModeL(uint32_t length, uint32_t shift, uint32_t data) {
    setOtherModeBits(&OtherMode::low, length, shift, data);
}

void RSP::setOtherModeH(uint32_t length, uint32_t shift, uint32_t data) {
    setOtherModeBits(&OtherMode::high, length, shift, data);
}

void RSP::setOtherModeBits(uint32_t OtherMode::*word, uint32_t length, uint32_t shift, uint32_t data) {
    // Lengths and shifts reach 255 in the older families: the mask is made in 64 bits and what
    // lies beyond the word is dropped.
    const uint64_t ones = length >= 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
    // Length 2 and shift 4 give mask 0x30. Shifts of 64 or more are handled apart because C++
    // leaves them undefined.
    const auto mask = static_cast<uint32_t>(shift >= 64 ? 0 : ones << shift);
    OtherMode& top = otherModeStack[otherModeCount - 1];
    // The data is not shifted or masked here: it must arrive already in its place in the word.
    top.*word = data | (top.*word & ~mask);
    state->rdp->setOtherMode(top.high, top.low);
}

void RSP::pushOtherMode() {
    if (otherModeCount > static_cast<int32_t>(stackLevels) - 1) return;
    otherModeStack[otherModeCount] = otherModeStack[otherModeCount - 1];
    otherModeCount++;
}

void RSP::popOtherMode() {
    if (otherModeCount <= 1) return;
    otherModeCount--;
    const OtherMode& top = otherModeStack[otherModeCount - 1];
    // The RDP has no part in this stack, so the restored mode has to be sent to it again.
    state->rdp->setOtherMode(top.high, top.low);
}

void RSP::setObjRenderMode(uint32_t mode) {
    objRenderMode = mode;
    state->markAttribute(DrawAttribute::ObjRenderMode);
}

}  // namespace Zorv
