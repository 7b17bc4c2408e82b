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
void relativeRotationTraces(const MatchDecision* const decisions[4], float traces[4]) {
    const Matrix4x4* previous[4];
    const Matrix4x4* current[4];
    for (int i = 0; i < 4; i++) {
        previous[i] = decisions[i]->previous;
        current[i] = decisions[i]->current;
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
    const MatchDecision pair{nullptr, &previous, &current};
    const MatchDecision* const four[4] = {&pair, &pair, &pair, &pair};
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

// decideTranslation's mode-2 rule for four matches at once, in the steps of the one-by-one form.
void decideFourTranslations(const MatchDecision* const four[4]) {
    Lanes previous[4], current[4], last[4];
    transposeRow((*four[0]->previous)[3], (*four[1]->previous)[3], (*four[2]->previous)[3], (*four[3]->previous)[3],
                 previous);
    transposeRow((*four[0]->current)[3], (*four[1]->current)[3], (*four[2]->current)[3], (*four[3]->current)[3],
                 current);
    float lastDeltas[4][4];
    for (int k = 0; k < 4; k++) {
        const Vector4& d = four[k]->match->lastTranslationDelta;
        lastDeltas[k][0] = d.x, lastDeltas[k][1] = d.y, lastDeltas[k][2] = d.z, lastDeltas[k][3] = d.w;
    }
    transposeRow(lastDeltas[0], lastDeltas[1], lastDeltas[2], lastDeltas[3], last);
    // As std::max(value, tiny): a NaN stays.
    const Lanes tiny = Math::splat(1e-6f);
    const auto atLeastTiny = [&](Lanes value) { return Lanes{_mm_max_ps(tiny.v, value.v)}; };
    const Lanes dx = current[0] - previous[0], dy = current[1] - previous[1], dz = current[2] - previous[2];
    const Lanes dw = current[3] - previous[3];
    const Lanes len = Math::squareRoot(dx * dx + dy * dy + dz * dz);
    const Lanes lastLen = Math::squareRoot(last[0] * last[0] + last[1] * last[1] + last[2] * last[2]);
    const Lanes scale = Math::splat(1.0f) / atLeastTiny(len);
    const Lanes lastScale = Math::splat(1.0f) / atLeastTiny(lastLen);
    const Lanes cosine = (last[0] * lastScale) * (dx * scale) + (last[1] * lastScale) * (dy * scale) +
                         (last[2] * lastScale) * (dz * scale);
    const Lanes ratio = len / atLeastTiny(cosine);
    const int interpolated = _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(ratio.v, _mm_set1_ps(5.0f)),
                                                       _mm_cmplt_ps((ratio / atLeastTiny(lastLen)).v, _mm_set1_ps(10.0f))));
    const Math::Stored x(dx), y(dy), z(dz), w(dw);
    for (int k = 0; k < 4; k++) {
        four[k]->match->interpolateTranslation = (interpolated >> k) & 1;
        four[k]->match->lastTranslationDelta = {x[k], y[k], z[k], w[k]};
    }
}

}  // namespace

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

namespace {

// `four` for the decisions that `batched` picks, four at a time; `one` for the others and for
// the last few.
template <class Batched, class One, class Four>
void inFours(const MatchDecision* decisions, size_t count, Batched batched, One one, Four four) {
    const MatchDecision* batch[4];
    int filled = 0;
    for (size_t i = 0; i < count; i++) {
        const MatchDecision& d = decisions[i];
        if (!batched(d)) {
            one(d);
            continue;
        }
        batch[filled++] = &d;
        if (filled < 4) continue;
        four(batch);
        filled = 0;
    }
    for (int k = 0; k < filled; k++) one(*batch[k]);
}

}  // namespace

void decideTranslations(const MatchDecision* decisions, size_t count) {
    inFours(
        decisions, count, [](const MatchDecision& d) { return d.posMode == 2; },
        [](const MatchDecision& d) { d.match->decideTranslation(*d.previous, *d.current, d.posMode); },
        decideFourTranslations);
}

void decideRotations(const MatchDecision* decisions, size_t count) {
    inFours(
        decisions, count, [](const MatchDecision& d) { return d.rotMode == 2; },
        [](const MatchDecision& d) {
            d.match->decideRotation(*d.previous, *d.current, d.rotMode, d.scaMode, d.skewMode);
        },
        [](const MatchDecision* const four[4]) {
            float traces[4];
            relativeRotationTraces(four, traces);
            for (int k = 0; k < 4; k++)
                decideFromTrace(*four[k]->match, traces[k], four[k]->scaMode, four[k]->skewMode);
        });
}

void TransformMatch::pushDecomposition(const Matrix4x4& current, uint8_t decomposeMode) {
    if (Math::DecomposedTransform* slot = advanceDecomposition(decomposeMode)) *slot = Math::DecomposedTransform(current);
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
