// The RSP's matrices, viewports and clip ratios, the extension matrices, and the transforms and
// projection records that vertices and triangles refer to in the workload.

#include <bit>
#include <cmath>

#include "four_wide.h"
#include "zorv/port_values.h"
#include "zorv/rdp.h"
#include "zorv/renderer_math.h"
#include "zorv/rsp.h"
#include "zorv/rsp_matrix.h"
#include "zorv/state.h"

namespace Zorv {
namespace {

// The perspective projection with its far plane moved out by `factor`, and the fog factors
// that keep the fog where the original far plane put it.
struct FarPlane {
    // The defaults describe an unchanged projection: a fog scale of 1 and an offset of 0 leave fog
    // as it is.
    bool extended = false;
    float m22 = 0.0f;
    float m32 = 0.0f;
    float fogScale = 1.0f;
    float fogOffset = 0.0f;
};

// Recovers near and far from the depth terms, then rebuilds those terms for factor * far. With m22
// = -2, m32 = -300 and factor 2, near is 100, far is 300 and the new far is 600. The new terms are
// m22 = -1.4 and m32 = -240, with a fog scale of 1.25 and a fog offset of 0.25.
FarPlane extendFarPlane(const Matrix4x4& m, float factor) {
    FarPlane result;
    // Accepts a perspective matrix whose w is -z and whose far plane is finite; other shapes are
    // returned as not extended. The negated comparisons also turn away NaN.
    if (!(factor > 1.0f) || m[0][2] != 0.0f || m[1][2] != 0.0f || m[2][3] != -1.0f || m[3][3] != 0.0f ||
        !(m[2][2] < -1.0f) || !(m[3][2] < 0.0f)) {
        return result;
    }
    const double m22 = m[2][2];
    const double m32 = m[3][2];
    const double near = m32 / (m22 - 1.0);
    const double far = m32 / (m22 + 1.0);
    if (!(near > 0.0) || !(near < far)) return result;
    const double extendedFar = factor * far;
    const double newM32 = 2.0 * near * extendedFar / (near - extendedFar);
    const double newM22 = (extendedFar + near) / (near - extendedFar);
    // For a point at one distance, old depth = k * new depth + fogOffset. In the example above, a
    // point at distance 300 has a new depth of 0.6, and 1.25 * 0.6 + 0.25 gives back the old depth
    // of 1.
    const double k = m32 / newM32;
    result.extended = true;
    result.m22 = static_cast<float>(newM22);
    result.m32 = static_cast<float>(newM32);
    result.fogScale = static_cast<float>(k);
    result.fogOffset = static_cast<float>(k * newM22 - m22);
    return result;
}

}  // namespace

// Passes on the address as given, not the translated one, because matrix() records both forms.
void RSP::matrixFixed(uint32_t address, uint32_t parameters) {
    const uint32_t physical = fromSegmentedMasked(address);
    uint8_t words[64];
    state->rdram.copy(physical, words, sizeof words);
    matrix(decodeFixedMatrix(words), address, parameters);
}

void RSP::matrixFloat(uint32_t address, uint32_t parameters) {
    const uint32_t physical = fromSegmentedMasked(address);
    Matrix4x4 m;
    for (int k = 0; k < 16; k++) m[k / 4][k % 4] = std::bit_cast<float>(state->rdram.readWord(physical + 4u * k));
    matrix(m, address, parameters);
}

// Applies one matrix command to the top of the projection or model-view stack. A product puts the
// new matrix on the left, so it acts on a vertex before what the stack already held. Nothing is
// filed in the workload here; the flags set here make updateTransforms() do that at the next
// vertex load.
void RSP::matrix(const Matrix4x4& input, uint32_t address, uint32_t parameters) {
    const uint32_t p = parameters & 0xFF;
    const bool projection = (p & projectionMask) != 0;
    const bool load = (p & loadMask) != 0;
    Matrix4x4 m = input;

    // The far plane is reconsidered when a projection is loaded; a multiplied matrix leaves the
    // earlier decision standing.
    if (projection && load) {
        PortValues& values = port();
        const FarPlane far = extendFarPlane(m, values.get_draw_distance_factor());
        farPlaneExtended = far.extended;
        if (far.extended) {
            m[2][2] = far.m22;
            m[2][3] = -1.0f;
            m[3][2] = far.m32;
        }
        values.publish_draw_distance_values(far.m22, far.m32);
        // Marking fog dirty makes the next fogged vertex load append a new entry, so this is done
        // when the factors really change.
        if (far.fogScale != farFogScale || far.fogOffset != farFogOffset) {
            farFogScale = far.fogScale;
            farFogOffset = far.fogOffset;
            fogDirty = 1;
        }
    }

    if (projection) {
        ProjectionLevel& level = projectionStack[projectionCount - 1];
        if (load) {
            level.full = m;
            // The full matrix is kept beside its two parts: vertices are transformed with
            // level.full, while addProjection() files the view and the projection separately as
            // well.
            if (Math::hasNonUnitW(m)) {
                Math::splitProjection(m, level.view, level.projection);
            } else {
                level.projection = m;
                level.view = Matrix4x4::identity();
            }
        } else {
            level.full = FourWide::multiply(m, level.full);
            // An affine matrix other than the identity moves the camera; anything else shapes the
            // projection.
            Matrix4x4& part = !Math::isOrthographic(m) || Math::isIdentity(m) ? level.projection : level.view;
            part = FourWide::multiply(m, part);
        }
        level.segmentedAddress = address;
        // addProjection() files this physical address, and matrixGroup() later finds the record by
        // it.
        level.address = fromSegmentedMasked(address);
        projectionChanged = 1;
        // The cached inverse belongs to the old matrix; updateTransforms() would otherwise divide
        // the wrong projection out of a forced matrix.
        projectionInverseValid = 0;
    } else {
        // The top is copied before it is changed, so a multiply starts from the parent matrix and
        // a pop brings the parent back. On a full stack the push is skipped and the top itself is
        // changed.
        if ((p & pushMask) != 0 && modelViewCount < static_cast<int32_t>(modelViewLevels)) {
            modelViewCount++;
            modelViewStack[modelViewCount - 1] = modelViewStack[modelViewCount - 2];
        }
        const int32_t top = modelViewCount - 1;
        modelViewStack[top] = load ? m : FourWide::multiply(m, modelViewStack[top]);
        modelViewSegmentedAddresses[top] = address;
        modelViewAddresses[top] = fromSegmentedMasked(address);
    }
    // Needed for both kinds of matrix, as the combined one is the product of the two stack tops.
    modelViewProjectionDirty = 1;
}

// The bottom matrix cannot be popped, and a pop that changes nothing leaves the combined matrix
// valid.
void RSP::popMatrix(uint32_t count) {
    for (uint32_t i = 0; i < count && modelViewCount > 1; i++) {
        modelViewCount--;
        modelViewProjectionDirty = 1;
    }
}

// No flag is set, because the new top equals the old one.
void RSP::pushProjectionMatrix() {
    if (projectionCount > static_cast<int32_t>(stackLevels) - 1) return;
    projectionStack[projectionCount] = projectionStack[projectionCount - 1];
    projectionCount++;
}

void RSP::popProjectionMatrix() {
    if (projectionCount <= 1) return;
    projectionCount--;
    modelViewProjectionDirty = 1;
    // The restored level needs a projection record of its own. The validity flag is shared by all
    // levels, so it has to be cleared along with the change of level.
    projectionChanged = 1;
    projectionInverseValid = 0;
}

// Overwrites two neighbouring elements, either their integer or their fraction halves. Offsets 0
// to 0x3F address the combined matrix, 0xFF80 to 0xFFBF the model-view and 0xFFC0 to 0xFFFF the
// projection. An edit to either of the last two reaches the combined matrix when it is next
// recomputed.
void RSP::insertMatrix(uint16_t offset, uint32_t value) {
    // A word that does not start a pair of elements would put its second half past the row.
    if ((offset & 3) != 0) return;
    // Adding 0x80 with 16-bit wrapping lays the three matrices end to end from 0: model-view,
    // projection at 0x40, combined at 0x80.
    uint32_t d = (offset + 0x80u) & 0xFFFF;
    if (d > 0xBF) return;
    Matrix4x4* target = &modelViewStack[modelViewCount - 1];
    if (d >= 0x80) {
        d -= 0x80;
        target = &modelViewProjection;
        modelViewProjectionForced = 1;
    } else if (d >= 0x40) {
        d -= 0x40;
        target = &projectionStack[projectionCount - 1].full;
        projectionChanged = 1;
        projectionInverseValid = 0;
    }
    // The first 32 bytes of a matrix hold integer halves, the next 32 fractions, at two bytes an
    // element and eight a row. Offset 0x24 is 4 bytes into the fractions, so it sets row 0,
    // columns 2 and 3.
    const bool integer = d < 0x20;
    const uint32_t e = integer ? d : d - 0x20;
    const int row = static_cast<int>(e / 8);
    const int column = static_cast<int>((e / 2) & 3);
    if (integer) {
        setMatrixIntegerPart(*target, row, column, static_cast<int16_t>(value >> 16));
        setMatrixIntegerPart(*target, row, column + 1, static_cast<int16_t>(value));
    } else {
        setMatrixFractionPart(*target, row, column, static_cast<uint16_t>(value >> 16));
        setMatrixFractionPart(*target, row, column + 1, static_cast<uint16_t>(value));
    }
}

// Clearing the dirty flag keeps updateTransforms() from replacing this matrix with the stack
// product; the forced flag makes it derive a world matrix instead.
void RSP::forceMatrix(uint32_t address) {
    uint8_t words[64];
    state->rdram.copy(fromSegmentedMasked(address), words, sizeof words);
    modelViewProjection = decodeFixedMatrix(words);
    modelViewProjectionDirty = 0;
    modelViewProjectionForced = 1;
}

// Replaces a forced or edited combined matrix with the product of the stack tops, in the order
// updateTransforms() uses.
void RSP::computeModelViewProjection() {
    modelViewProjection =
        FourWide::multiply(modelViewStack[modelViewCount - 1], projectionStack[projectionCount - 1].full);
    modelViewProjectionDirty = 0;
    modelViewProjectionForced = 0;
}

void RSP::setExtensionMatrixA(uint32_t address) { loadExtensionMatrix(address, extensionA, inverseA); }

void RSP::setExtensionMatrixB(uint32_t address) { loadExtensionMatrix(address, extensionB, inverseB); }

// Both references are to members, so the product AB below already includes the matrix just read.
// World matrices are filed multiplied by AB and the view-projection by its inverse, so the two
// cancel in the final position.
void RSP::loadExtensionMatrix(uint32_t address, Matrix4x4& matrix, Matrix4x4& inverseMatrix) {
    const uint32_t physical = fromSegmentedMasked(address);
    for (int k = 0; k < 16; k++) {
        matrix[k / 4][k % 4] = std::bit_cast<float>(state->rdram.readWord(physical + 4u * k));
    }
    inverseMatrix = inverse(matrix);
    extensionAB = FourWide::multiply(extensionA, extensionB);
    // Directions are turned but not moved, so the translation row is left out and the fourth
    // column is zeroed.
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 4; c++) extensionABRows[r][c] = c < 3 ? extensionAB[r][c] : 0.0f;
    }
    inverseAB = inverse(extensionAB);
    // Projection records, world transforms, lights and look-at vectors all have the extension
    // matrices worked in, so each must be filed again.
    projectionChanged = 1;
    modelViewProjectionDirty = 1;
    lightsDirty = 1;
    lookAtDirty = 1;
}

void RSP::setViewport(uint32_t address) {
    setViewportWithOrigin(address, defaultViewportOrigin, defaultViewportOffsetX, defaultViewportOffsetY);
}

// Reads three signed halfwords of scale at offset 0 and three of translation at offset 8. X and y
// are in quarter pixels, so 640 means 160 pixels. Z is divided by 1024, which branchZ() multiplies
// back.
void RSP::setViewportWithOrigin(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY) {
    const uint32_t physical = fromSegmentedMasked(address);
    const auto half = [this, physical](uint32_t offset) {
        return static_cast<int16_t>(state->rdram.readHalf(physical + offset));
    };
    RSPViewport& top = viewports[viewportCount - 1];
    top.scale[0] = half(0) / 4.0f;
    top.scale[1] = half(2) / 4.0f;
    top.scale[2] = half(4) / 1024.0f;
    // The origin and offset are applied in quarter pixels, before the division.
    top.translate[0] = static_cast<float>(state->rdp->applyOrigin(half(8), origin) + offsetX) / 4.0f;
    top.translate[1] = static_cast<float>(half(10) + offsetY) / 4.0f;
    top.translate[2] = half(12) / 1024.0f;
    if (farPlaneExtended) port().publish_view_pair(top.scale[2], top.translate[2]);
    viewportOrigins[viewportCount - 1] = origin;
    viewportChanged = 1;
}

// Changes what later setViewport() calls use; the viewport already on the stack stays as it is.
void RSP::setViewportOrigin(uint16_t origin, int16_t offsetX, int16_t offsetY) {
    defaultViewportOrigin = origin;
    defaultViewportOffsetX = offsetX;
    defaultViewportOffsetY = offsetY;
}

void RSP::pushViewport() {
    if (viewportCount > static_cast<int32_t>(stackLevels) - 1) return;
    viewports[viewportCount] = viewports[viewportCount - 1];
    viewportOrigins[viewportCount] = viewportOrigins[viewportCount - 1];
    viewportCount++;
}

void RSP::popViewport() {
    if (viewportCount <= 1) return;
    viewportCount--;
    viewportChanged = 1;
}

// The clip ratios are filed with the viewport in each new projection record, hence the viewport
// flag. An index past the end is ignored.
void RSP::setClipRatio(uint32_t index, int16_t value) {
    if (index >= clipRatios.size()) return;
    clipRatios[index] = value;
    viewportChanged = 1;
}

// The order is two positive limits, then their negatives. For -32768 the negated value does not
// fit 16 bits and converts back to -32768.
void RSP::setClipRatios(int16_t r) {
    clipRatios = {r, r, static_cast<int16_t>(-r), static_cast<int16_t>(-r)};
    viewportChanged = 1;
}

// A zero in the last corner means w has no constant part. The test on p[1][1] keeps a matrix
// without vertical scale, such as an all-zero one, from counting as perspective.
uint32_t RSP::projectionType() const {
    const Matrix4x4& p = projectionStack[projectionCount - 1].projection;
    return p[3][3] == 0.0f && std::fabs(p[1][1]) > 1e-6f ? projectionTypePerspective : projectionTypeOrthographic;
}

// Files whatever changed since the last vertex load, so matrices replaced before a vertex uses
// them leave no record. The group goes first because the world record stores its index.
void RSP::updateTransforms() {
    Workload& workload = state->currentWorkload();
    DrawData& data = workload.drawData;
    if (modelViewGroups.dirty) {
        modelViewGroups.pushedIndex = static_cast<uint32_t>(data.transformGroups.size());
        data.transformGroups.push_back(modelViewGroups.groups[modelViewGroups.count - 1]);
        modelViewGroups.dirty = 0;
    }

    const int32_t top = modelViewCount - 1;
    const Matrix4x4& modelView = modelViewStack[top];
    ProjectionLevel& level = projectionStack[projectionCount - 1];
    bool worldAppended = false;
    // A pending product takes precedence over a forced matrix, and clears that flag too.
    if (modelViewProjectionDirty) {
        modelViewProjection = FourWide::multiply(modelView, level.full);
        modelViewProjectionDirty = 0;
        modelViewProjectionForced = 0;
        worldIndex = static_cast<uint16_t>(data.worldTransforms.size());
        data.worldTransforms.push_back(FourWide::multiply(modelView, extensionAB));
        worldAppended = true;
    } else if (modelViewProjectionForced) {
        // The world matrix of a combined matrix loaded as it is: the projection divided out.
        if (!projectionInverseValid) {
            // The combined matrix is world times projection, so multiplying by the projection's
            // inverse leaves the world matrix. The inverse is kept until the projection changes.
            level.inverse = inverse(level.full);
            projectionInverseValid = 1;
        }
        modelViewProjectionForced = 0;
        worldIndex = static_cast<uint16_t>(data.worldTransforms.size());
        data.worldTransforms.push_back(
            FourWide::multiply(FourWide::multiply(modelViewProjection, level.inverse), extensionAB));
        worldAppended = true;
    }
    // These vectors run parallel to worldTransforms and must each gain one entry per world matrix.
    // The first-vertex entry is the current vertex count, because the load appends its vertices
    // after this call.
    if (worldAppended) {
        workload.matrixGroupAddresses.push_back(
            {modelViewAddresses[top], static_cast<uint32_t>(data.worldGroupIndices.size())});
        data.worldGroupIndices.push_back(modelViewGroups.pushedIndex);
        data.worldMatrixSegmentedAddresses.push_back(modelViewSegmentedAddresses[top]);
        data.worldMatrixPhysicalAddresses.push_back(modelViewAddresses[top]);
        data.worldFirstVertexIndices.push_back(static_cast<uint32_t>(data.worldIndices.size()));
    }

    if (currentProjection < 0 || projectionChanged || viewportChanged) {
        // The gathered triangles belong to the previous projection, so they are submitted before a
        // new one becomes current.
        state->submitDrawCall();
        addProjection(projectionType());
    }
}

// Also called by drawIndexedTriangle() when the current framebuffer pair has no matching
// projection.
void RSP::addProjection(uint32_t type) {
    Workload& workload = state->currentWorkload();
    DrawData& data = workload.drawData;
    if (projectionGroups.dirty) {
        projectionGroups.pushedIndex = static_cast<uint32_t>(data.transformGroups.size());
        data.transformGroups.push_back(projectionGroups.groups[projectionGroups.count - 1]);
        projectionGroups.dirty = 0;
    }
    // If neither changed, the transforms already filed are reused through viewProjIndex and just
    // the pair gains an entry.
    if (projectionChanged || viewportChanged) {
        const ProjectionLevel& level = projectionStack[projectionCount - 1];
        viewProjIndex = static_cast<uint16_t>(data.viewProjTransforms.size());
        workload.matrixGroupAddresses.push_back(
            {level.address, static_cast<uint32_t>(data.projectionGroupIndices.size())});
        // The inverses undo the extension matrices that updateTransforms() multiplied into the
        // world matrix.
        data.viewTransforms.push_back(FourWide::multiply(inverseA, level.view));
        data.projTransforms.push_back(FourWide::multiply(inverseB, level.projection));
        data.viewProjTransforms.push_back(FourWide::multiply(inverseAB, level.full));
        data.projectionGroupIndices.push_back(projectionGroups.pushedIndex);
        data.rspViewports.push_back(viewport());
        data.clipRatios.insert(data.clipRatios.end(), clipRatios.begin(), clipRatios.end());
        data.viewportOrigins.push_back(viewportOrigins[viewportCount - 1]);
        projectionChanged = 0;
        viewportChanged = 0;
    }
    FramebufferPair& pair = workload.framebufferPairs[workload.currentFramebufferPairIndex()];
    currentProjection = static_cast<int32_t>(pair.addProjection(viewProjIndex, type));
}

}  // namespace Zorv
