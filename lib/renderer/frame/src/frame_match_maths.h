#pragma once

// The small maths of the matching's hot loops, inlined and four-wide. Every sum runs in the order
// of the scalar forms of matrix.h and renderer_math.h and every division and root is the same
// correctly rounded operation, so results and decisions come out bit for bit as with those.

#include <emmintrin.h>

#include <cmath>
#include <cstdint>

#include "zorv/matrix.h"

namespace Zorv::MatchMaths {

inline float norm(Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

inline Vector3 translation(const Matrix4x4& m) { return {m[3][0], m[3][1], m[3][2]}; }

// norm of the vector in lanes 0 to 2.
inline float norm3(__m128 v) {
    alignas(16) float squares[4];
    _mm_store_ps(squares, _mm_mul_ps(v, v));
    return std::sqrt(squares[0] + squares[1] + squares[2]);
}

// A matrix's rows in registers, for transforming many vectors by it.
class MatrixRows {
public:
    explicit MatrixRows(const Matrix4x4& m)
        : rows{_mm_loadu_ps(m[0]), _mm_loadu_ps(m[1]), _mm_loadu_ps(m[2]), _mm_loadu_ps(m[3])} {}

    // The row vector (x, y, z, w) transformed by the matrix.
    __m128 transformed(const float* v) const {
        __m128 sum = _mm_mul_ps(_mm_set1_ps(v[0]), rows[0]);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(v[1]), rows[1]));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(v[2]), rows[2]));
        return _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(v[3]), rows[3]));
    }
    // Where a world transform's origin lies under the matrix as a view (four lanes, the fourth w).
    __m128 origin(const Matrix4x4& world) const { return transformed(world[3]); }

private:
    __m128 rows[4];
};

// The row vector (x, y, z, w) transformed by m.
inline Vector4 transformed4(const float* v, const Matrix4x4& m) {
    alignas(16) float out[4];
    _mm_store_ps(out, MatrixRows(m).transformed(v));
    return {out[0], out[1], out[2], out[3]};
}

inline Vector3 transformed(const float* v, const Matrix4x4& m) {
    const Vector4 p = transformed4(v, m);
    return {p.x, p.y, p.z};
}

// Where a world transform's origin lies under `view`.
inline Vector3 originUnder(const Matrix4x4& world, const Matrix4x4& view) { return transformed(world[3], view); }

// Rows 0 to 2 of the upper-left 3x3, each multiplied by the reciprocal of its length, as columns:
// lane r holds row r.
struct UnitColumns {
    __m128 x, y, z;
};

inline UnitColumns unitColumns(const Matrix4x4& m) {
    __m128 x = _mm_loadu_ps(m[0]);
    __m128 y = _mm_loadu_ps(m[1]);
    __m128 z = _mm_loadu_ps(m[2]);
    __m128 w = _mm_loadu_ps(m[3]);
    _MM_TRANSPOSE4_PS(x, y, z, w);
    const __m128 lengths = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    const __m128 reciprocals = _mm_div_ps(_mm_set1_ps(1.0f), lengths);
    return {_mm_mul_ps(x, reciprocals), _mm_mul_ps(y, reciprocals), _mm_mul_ps(z, reciprocals)};
}

// The sum over rows 0 to 2 of 1 minus the cosine between the rows of a and b.
inline float rotationDifference(const UnitColumns& a, const UnitColumns& b) {
    const __m128 cosines =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
    alignas(16) float turns[4];
    _mm_store_ps(turns, _mm_sub_ps(_mm_set1_ps(1.0f), cosines));
    float sum = 0.0f;
    for (int r = 0; r < 3; r++) sum += turns[r];
    return sum;
}

// std::llround without the library call: halves away from zero.
inline int64_t roundHalfAway(float value) {
    if (!(std::fabs(value) < 0x1p62f)) return std::llround(value);
    const int64_t truncated = static_cast<int64_t>(value);
    const float rest = value - static_cast<float>(truncated);
    return rest >= 0.5f ? truncated + 1 : rest <= -0.5f ? truncated - 1 : truncated;
}

// The sum over the sixteen elements of |a - b| in row order, as Math::absoluteDifference.
inline float absoluteDifference(const Matrix4x4& a, const Matrix4x4& b) {
    alignas(16) float differences[16];
    for (int r = 0; r < 4; r++) {
        const __m128 d = _mm_sub_ps(_mm_loadu_ps(a[r]), _mm_loadu_ps(b[r]));
        _mm_store_ps(differences + 4 * r, _mm_andnot_ps(_mm_set1_ps(-0.0f), d));
    }
    float sum = 0.0f;
    for (float d : differences) sum += d;
    return sum;
}

// absoluteDifference(a, b) <= limit. The sum is at least its largest term, so one term past the
// limit (or a NaN, which makes the sum NaN) settles it without the sum.
inline bool absoluteDifferenceWithin(const Matrix4x4& a, const Matrix4x4& b, float limit) {
    __m128 past = _mm_setzero_ps();
    for (int r = 0; r < 4; r++) {
        const __m128 d = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(_mm_loadu_ps(a[r]), _mm_loadu_ps(b[r])));
        past = _mm_or_ps(past, _mm_cmpnle_ps(d, _mm_set1_ps(limit)));
    }
    return _mm_movemask_ps(past) == 0 && absoluteDifference(a, b) <= limit;
}

// The sum over rows 0 to 2 of the lengths of a's rows minus b's (first three values).
inline float rowDistance(const Matrix4x4& a, const Matrix4x4& b) {
    __m128 x = _mm_sub_ps(_mm_loadu_ps(a[0]), _mm_loadu_ps(b[0]));
    __m128 y = _mm_sub_ps(_mm_loadu_ps(a[1]), _mm_loadu_ps(b[1]));
    __m128 z = _mm_sub_ps(_mm_loadu_ps(a[2]), _mm_loadu_ps(b[2]));
    __m128 w = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(x, y, z, w);
    alignas(16) float lengths[4];
    _mm_store_ps(lengths, _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z))));
    float sum = 0.0f;
    for (int r = 0; r < 3; r++) sum += lengths[r];
    return sum;
}

// roundHalfAway of four values at once into `rounded`, when all are within 32 bits; false, with
// nothing computed, when one is not (or is NaN).
[[gnu::always_inline]] inline bool roundHalfAwayWithin32(__m128 values, __m128i& rounded) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), values);
    if (_mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(0x1p30f))) != 0xF) return false;
    const __m128i truncated = _mm_cvttps_epi32(values);
    const __m128 rest = _mm_sub_ps(values, _mm_cvtepi32_ps(truncated));
    // Compare masks are -1 where set: subtracting the upward mask adds 1.
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(rest, _mm_set1_ps(0.5f)));
    const __m128i down = _mm_castps_si128(_mm_cmple_ps(rest, _mm_set1_ps(-0.5f)));
    rounded = _mm_add_epi32(_mm_sub_epi32(truncated, up), down);
    return true;
}

// roundHalfAway of four values at once: four-wide while all are within 32 bits.
[[gnu::always_inline]] inline void roundHalfAway4(__m128 values, int64_t out[4]) {
    __m128i rounded;
    if (roundHalfAwayWithin32(values, rounded)) {
        alignas(16) int32_t each[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(each), rounded);
        for (int i = 0; i < 4; i++) out[i] = each[i];
        return;
    }
    alignas(16) float each[4];
    _mm_store_ps(each, values);
    for (int i = 0; i < 4; i++) out[i] = roundHalfAway(each[i]);
}

}  // namespace Zorv::MatchMaths
