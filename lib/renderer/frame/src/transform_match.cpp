#include "zorv/transform_match.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame_match_maths.h"
#include "zorv/four_lanes.h"

namespace Zorv {
namespace {

Vector3 xyz(Vector4 v) { return {v.x, v.y, v.z}; }
Vector4 row(const Matrix4x4& m, int r) { return {m[r][0], m[r][1], m[r][2], m[r][3]}; }

using Math::Lanes;

// Of a Matrix3x3, or of four 3x3 matrices (Lanes[3][3]) in the same steps.
template <class Matrix>
auto determinant3x3(const Matrix& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Rows 0 to 2 of the upper-left 3x3 of four matrices, each divided by its length: m[r][c] holds
// element (r, c) of the four.
struct UnitRowLanes {
    Lanes m[3][3];
};

UnitRowLanes unitRowLanes(const Matrix4x4* const matrices[4]) {
    UnitRowLanes rows;
    for (int r = 0; r < 3; r++) {
        Lanes columns[4];
        Math::transposeRow((*matrices[0])[r], (*matrices[1])[r], (*matrices[2])[r], (*matrices[3])[r], columns);
        const Lanes x = columns[0], y = columns[1], z = columns[2];
        const Lanes rowLength = Math::squareRoot(x * x + y * y + z * z);
        rows.m[r][0] = x / rowLength;
        rows.m[r][1] = y / rowLength;
        rows.m[r][2] = z / rowLength;
    }
    return rows;
}

// trace(inverse(P) · C) of the unit-row rotations P and C of four pairs of transforms, each lane
// in the steps of the one-by-one form: rows divided by their lengths, the inverse by cofactors
// over the determinant (a singular P gives non-finite values), the trace summed row by row.
void relativeRotationTraces(const RotationDecision* decisions, float traces[4]) {
    const Matrix4x4* previous[4];
    const Matrix4x4* current[4];
    for (int i = 0; i < 4; i++) {
        previous[i] = decisions[i].previous;
        current[i] = decisions[i].current;
    }
    const UnitRowLanes p = unitRowLanes(previous);
    const UnitRowLanes c = unitRowLanes(current);
    const auto& m = p.m;
    const Lanes k = Math::splat(1.0f) / determinant3x3(m);
    Lanes inverse[3][3];
    inverse[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * k;
    inverse[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
    inverse[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
    inverse[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * k;
    inverse[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
    inverse[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
    inverse[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * k;
    inverse[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
    inverse[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
    Lanes sum = Math::splat(0.0f);
    for (int i = 0; i < 3; i++)
        sum = sum + (inverse[i][0] * c.m[0][i] + inverse[i][1] * c.m[1][i] + inverse[i][2] * c.m[2][i]);
    _mm_storeu_ps(traces, sum.v);
}

float relativeRotationTrace(const Matrix4x4& previous, const Matrix4x4& current) {
    const RotationDecision pair{nullptr, &previous, &current};
    const RotationDecision four[4] = {pair, pair, pair, pair};
    float traces[4];
    relativeRotationTraces(four, traces);
    return traces[0];
}

// What decideRotation decides for a mode-2 rotation once the relative rotation's trace is known.
// Rounding can take the cosine just past 1 for an unchanged rotation.
void decideFromTrace(TransformMatch& match, float trace, uint8_t scaMode, uint8_t skewMode) {
    match.interpolateScale = scaMode == 1 || scaMode == 2;
    match.interpolateSkew = skewMode == 1 || skewMode == 2;
    match.rotationAngle = std::acos(std::clamp((trace - 1.0f) * 0.5f, -1.0f, 1.0f));
    match.interpolateRotation = 1;
}

// Quaternions as (x, y, z, w).
Vector4 multiplyQuaternions(Vector4 a, Vector4 b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

using MatchMaths::norm;

// A mirrored transform's decomposition flips the sign of one axis; re-expressing `from`'s rotation
// by a half turn about the axis that keeps it closest to `to` keeps the blend continuous.
void alignMirroredRotation(Math::DecomposedTransform& from, const Math::DecomposedTransform& to) {
    constexpr float one = 0.9999999f;
    const Vector4 halfTurns[3] = {{one, 0, 0, 0}, {0, one, 0, 0}, {0, 0, one, 0}};
    float best = std::fabs(dot(from.orientation, to.orientation));
    int chosen = -1;
    Vector4 candidates[3];
    for (int axis = 0; axis < 3; axis++) {
        candidates[axis] = multiplyQuaternions(from.orientation, halfTurns[axis]);
        const float closeness = std::fabs(dot(candidates[axis], to.orientation));
        if (closeness > best) {
            best = closeness;
            chosen = axis;
        }
    }
    if (chosen < 0) return;
    from.orientation = candidates[chosen];
    // The two scale axes other than the turn's own change sign with it.
    for (int axis = 0; axis < 3; axis++)
        if (axis != chosen) from.scale[axis] = -from.scale[axis];
}

}  // namespace

void TransformMatch::continueFrom(const TransformMatch& older) {
    // The next advance overwrites the other slot.
    decompositions[older.currentSlot] = older.decompositions[older.currentSlot];
    lastTranslationDelta = older.lastTranslationDelta;
    rotationAngle = older.rotationAngle;
    currentSlot = older.currentSlot;
    interpolateTranslation = older.interpolateTranslation;
    interpolateRotation = older.interpolateRotation;
    interpolateScale = older.interpolateScale;
    interpolateSkew = older.interpolateSkew;
    interpolatePerspective = older.interpolatePerspective;
    decompose = older.decompose;
}

void TransformMatch::decideTranslation(const Matrix4x4& previous, const Matrix4x4& current, uint8_t posMode) {
    if (posMode != 2) {
        interpolateTranslation = posMode == 1;
        lastTranslationDelta = {};
        return;
    }
    constexpr float tiny = 1e-6f;
    const Vector4 delta = row(current, 3) - row(previous, 3);
    const float len = norm(xyz(delta));
    const float lastLen = norm(xyz(lastTranslationDelta));
    const Vector3 direction = xyz(delta) * (1.0f / std::max(len, tiny));
    const Vector3 lastDirection = xyz(lastTranslationDelta) * (1.0f / std::max(lastLen, tiny));
    const float cosine = dot(lastDirection, direction);
    // A reversal or a first movement (cosine at most 0) makes the ratio huge: only a tiny step
    // passes.
    const float ratio = len / std::max(cosine, tiny);
    interpolateTranslation = ratio < 5.0f || ratio / std::max(lastLen, tiny) < 10.0f;
    lastTranslationDelta = delta;
}

void TransformMatch::decideRotation(const Matrix4x4& previous, const Matrix4x4& current, uint8_t rotMode,
                                    uint8_t scaMode, uint8_t skewMode) {
    interpolateScale = scaMode == 1;
    interpolateSkew = skewMode == 1;
    if (rotMode != 2) {
        interpolateRotation = rotMode == 1;
        rotationAngle = 0.0f;
        return;
    }
    // The angle of the relative rotation inverse(previous) · current, from its trace.
    decideFromTrace(*this, relativeRotationTrace(previous, current), scaMode, skewMode);
}

void decideRotations(const RotationDecision* decisions, size_t count) {
    // The mode-2 rotations four at a time, the others (and the rest) one by one.
    const RotationDecision* batch[4];
    int filled = 0;
    for (size_t i = 0; i < count; i++) {
        const RotationDecision& d = decisions[i];
        if (d.rotMode != 2) {
            d.match->decideRotation(*d.previous, *d.current, d.rotMode, d.scaMode, d.skewMode);
            continue;
        }
        batch[filled++] = &d;
        if (filled < 4) continue;
        const RotationDecision four[4] = {*batch[0], *batch[1], *batch[2], *batch[3]};
        float traces[4];
        relativeRotationTraces(four, traces);
        for (int k = 0; k < 4; k++) decideFromTrace(*four[k].match, traces[k], four[k].scaMode, four[k].skewMode);
        filled = 0;
    }
    for (int k = 0; k < filled; k++) {
        const RotationDecision& d = *batch[k];
        d.match->decideRotation(*d.previous, *d.current, d.rotMode, d.scaMode, d.skewMode);
    }
}

void TransformMatch::decidePerspective(const Matrix4x4&, const Matrix4x4&, uint8_t perspMode) {
    interpolatePerspective = perspMode == 1;
}

void TransformMatch::pushDecomposition(const Matrix4x4& current, uint8_t decomposeMode) {
    if (Math::DecomposedTransform* slot = advanceDecomposition(decomposeMode)) *slot = Math::DecomposedTransform(current);
}

Math::DecomposedTransform* TransformMatch::advanceDecomposition(uint8_t decomposeMode) {
    currentSlot ^= 1;
    decompose = decomposeMode;
    if (decomposeMode != 0) return &decompositions[currentSlot];
    decompositions[currentSlot] = Math::DecomposedTransform();
    return nullptr;
}

Matrix4x4 TransformMatch::interpolate(float weight, const Matrix4x4& previous, const Matrix4x4& current,
                                      bool slerp) const {
    if (decompose == 1 && decompositions[0].valid && decompositions[1].valid) {
        Math::DecomposedTransform from = decompositions[currentSlot ^ 1];
        const Math::DecomposedTransform& to = decompositions[currentSlot];
        if (from.negativeDeterminant != to.negativeDeterminant) alignMirroredRotation(from, to);
        const Math::DecomposedTransform blended =
            Math::interpolateComponents(from, to, weight, interpolateTranslation, interpolateRotation,
                                        interpolateScale, interpolateSkew, interpolatePerspective, slerp);
        return Math::rebuildInterpolated(blended.orientation, blended.scale, blended.skew, blended.translation,
                                         blended.perspective);
    }
    return Math::interpolateTransform(previous, current, weight, interpolateTranslation, interpolateRotation,
                                      interpolatePerspective);
}

namespace Math {

float upperLeftDeterminant(const Matrix4x4& m) { return determinant3x3(upperLeft3x3(m)); }

float rotationDifference(const Matrix4x4& a, const Matrix4x4& b) {
    return MatchMaths::rotationDifference(MatchMaths::unitColumns(a), MatchMaths::unitColumns(b));
}

TransformDistance transformDistance(const Matrix4x4& currentWorld, const Matrix4x4& currentViewProj,
                                    const Matrix4x4& previousWorld, const Matrix4x4& previousViewProj,
                                    const TransformMatch* older) {
    TransformDistance distance;
    if (upperLeftDeterminant(previousWorld) * upperLeftDeterminant(currentWorld) < 0.0f)
        return distance;
    Vector4 expected = row(previousWorld, 3);
    if (older != nullptr) expected = expected + older->lastTranslationDelta;
    distance.translationDistance = norm(xyz(row(currentWorld, 3) - expected));
    distance.rotationDifference = rotationDifference(currentWorld, previousWorld);
    const auto project = [](const Matrix4x4& world, const Matrix4x4& viewProj) {
        Vector4 projected = MatchMaths::transformed4(world[3], viewProj);
        if (std::fabs(projected.w) >= 1e-6f) projected = projected * (1.0f / projected.w);
        return projected;
    };
    distance.projectedDistance =
        norm(xyz(project(currentWorld, currentViewProj) - project(previousWorld, previousViewProj)));
    distance.valid = true;
    return distance;
}

}  // namespace Math
}  // namespace Zorv
