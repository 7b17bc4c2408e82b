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

// What decideRotation decides for a mode-2 rotation once the relative rotation's angle is known.
// The angle is acos of the cosine, and acos(1) is +0 in IEEE arithmetic: an unturned transform
// needs no call.
void decideFromAngle(TransformMatch& match, float angle, uint8_t scaMode, uint8_t skewMode) {
    match.interpolateScale = scaMode == 1 || scaMode == 2;
    match.interpolateSkew = skewMode == 1 || skewMode == 2;
    match.rotationAngle = angle;
    match.interpolateRotation = 1;
}

// What the batched decisions need beyond the lane operators of four_lanes.h: a batch of `width`
// transforms, a value in every lane, the float rows of a batch four at a time, and compares.
template <class L>
struct DecisionBatch;

template <>
struct DecisionBatch<Lanes> {
    static constexpr int width = 4;
    static Lanes same(float value) { return Math::splat(value); }
    // rows[k], one row a register.
    static Lanes quad(const float* const rows[], int k) { return {_mm_loadu_ps(rows[k])}; }
    static void store(Lanes quad, float* const rows[], int k) { _mm_storeu_ps(rows[k], quad.v); }
    // Values 0 to 2 of four such registers, one row a lane.
    static void transposed(const Lanes quads[4], Lanes columns[3]) {
        __m128 q0 = quads[0].v, q1 = quads[1].v, q2 = quads[2].v, q3 = quads[3].v;
        _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
        columns[0] = {q0};
        columns[1] = {q1};
        columns[2] = {q2};
    }
    // b unless a is the larger (the smaller): a NaN b stays.
    static Lanes maximum(Lanes a, Lanes b) { return {_mm_max_ps(a.v, b.v)}; }
    static Lanes minimum(Lanes a, Lanes b) { return {_mm_min_ps(a.v, b.v)}; }
    // The lanes where a < b (a == b), a bit each.
    static int below(Lanes a, Lanes b) { return _mm_movemask_ps(_mm_cmplt_ps(a.v, b.v)); }
    static int equal(Lanes a, Lanes b) { return _mm_movemask_ps(_mm_cmpeq_ps(a.v, b.v)); }
    static void store(float* values, Lanes a) { _mm_storeu_ps(values, a.v); }
};

#include "decision_batch.inc"

float relativeRotationTrace(const Matrix4x4& previous, const Matrix4x4& current) {
    const Matrix4x4* const previousFour[4] = {&previous, &previous, &previous, &previous};
    const Matrix4x4* const currentFour[4] = {&current, &current, &current, &current};
    return _mm_cvtss_f32(relativeRotationTraces<Lanes>(previousFour, currentFour).v);
}

#if ZORV_LANES_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")

template <>
struct DecisionBatch<Math::WideLanes> {
    using WideLanes = Math::WideLanes;
    static constexpr int width = 8;
    static WideLanes same(float value) { return {_mm256_set1_ps(value)}; }
    // rows[k] and rows[k + 4], the two halves of a register.
    static WideLanes quad(const float* const rows[], int k) {
        return {_mm256_set_m128(_mm_loadu_ps(rows[k + 4]), _mm_loadu_ps(rows[k]))};
    }
    static void store(WideLanes quad, float* const rows[], int k) {
        _mm_storeu_ps(rows[k], _mm256_castps256_ps128(quad.v));
        _mm_storeu_ps(rows[k + 4], _mm256_extractf128_ps(quad.v, 1));
    }
    // Values 0 to 2 of four such registers, one row a lane: rows 0 to 3 low, 4 to 7 high.
    static void transposed(const WideLanes quads[4], WideLanes columns[3]) {
        __m256 q[4] = {quads[0].v, quads[1].v, quads[2].v, quads[3].v};
        Math::transposeHalves(q);
        for (int c = 0; c < 3; c++) columns[c] = {q[c]};
    }
    static WideLanes maximum(WideLanes a, WideLanes b) { return {_mm256_max_ps(a.v, b.v)}; }
    static WideLanes minimum(WideLanes a, WideLanes b) { return {_mm256_min_ps(a.v, b.v)}; }
    // Ordered, as the four-wide compare: false for a NaN.
    static int below(WideLanes a, WideLanes b) { return _mm256_movemask_ps(_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)); }
    static int equal(WideLanes a, WideLanes b) { return _mm256_movemask_ps(_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)); }
    static void store(float* values, WideLanes a) { _mm256_storeu_ps(values, a.v); }
};

namespace avx2 {

#include "decision_batch.inc"

void decideTranslations(const MatchDecision* decisions, size_t count) {
    inBatches<Math::WideLanes, Translations>(decisions, count);
}

void decideRotations(const MatchDecision* decisions, size_t count) {
    inBatches<Math::WideLanes, Rotations>(decisions, count);
}

}  // namespace avx2

#pragma GCC pop_options
#endif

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
    // The angle of the relative rotation inverse(previous) · current, from its trace. Rounding
    // can take the cosine just past 1 for an unchanged rotation.
    const float cosine = std::clamp((relativeRotationTrace(previous, current) - 1.0f) * 0.5f, -1.0f, 1.0f);
    decideFromAngle(*this, cosine == 1.0f ? 0.0f : std::acos(cosine), scaMode, skewMode);
}

// Eight at a time where the processor has AVX2, for AVX-512 as well.
void decideTranslations(const MatchDecision* decisions, size_t count,
                        [[maybe_unused]] Math::BatchInstructions instructions) {
#if ZORV_LANES_AVX2
    if (instructions != Math::BatchInstructions::sse2 && Math::hasBatchInstructions(Math::BatchInstructions::avx2))
        return avx2::decideTranslations(decisions, count);
#endif
    inBatches<Lanes, Translations>(decisions, count);
}

void decideRotations(const MatchDecision* decisions, size_t count,
                     [[maybe_unused]] Math::BatchInstructions instructions) {
#if ZORV_LANES_AVX2
    if (instructions != Math::BatchInstructions::sse2 && Math::hasBatchInstructions(Math::BatchInstructions::avx2))
        return avx2::decideRotations(decisions, count);
#endif
    inBatches<Lanes, Rotations>(decisions, count);
}

void TransformMatch::pushDecomposition(const Matrix4x4& current, uint8_t decomposeMode) {
    if (Math::DecomposedTransform* slot = advanceDecomposition(decomposeMode))
        *slot = Math::DecomposedTransform(current);
}

Matrix4x4 TransformMatch::interpolate(float weight, const Matrix4x4& previous, const Matrix4x4& current,
                                      bool slerp) const {
    if (decompose == 1 && decompositions[0].valid && decompositions[1].valid) {
        Math::DecomposedTransform from = decompositions[currentSlot ^ 1];
        const Math::DecomposedTransform& to = decompositions[currentSlot];
        if (from.negativeDeterminant != to.negativeDeterminant) alignMirroredRotation(from, to);
        const Math::DecomposedTransform blended =
            Math::interpolateComponents(from, to, weight, interpolateTranslation, interpolateRotation, interpolateScale,
                                        interpolateSkew, interpolatePerspective, slerp);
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
    if (upperLeftDeterminant(previousWorld) * upperLeftDeterminant(currentWorld) < 0.0f) return distance;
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
