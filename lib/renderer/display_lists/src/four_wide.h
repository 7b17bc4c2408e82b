#pragma once

// The RSP's matrix products in four-wide float vectors. Each row is summed in the order of the
// scalar products of matrix.h, so both give the same bits.

#include <xmmintrin.h>

#include "zorv/matrix.h"

namespace Zorv::FourWide {

inline __m128 row(const Matrix4x4& m, int r) { return _mm_loadu_ps(m[r]); }

// The row vector (x, y, z, w) transformed by m.
inline __m128 transform(float x, float y, float z, float w, const Matrix4x4& m) {
    __m128 sum = _mm_mul_ps(_mm_set1_ps(x), row(m, 0));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(y), row(m, 1)));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(z), row(m, 2)));
    return _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(w), row(m, 3)));
}

// a x b: with row vectors, a applies first.
inline Matrix4x4 multiply(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 result;
    for (int r = 0; r < 4; r++) _mm_storeu_ps(result[r], transform(a[r][0], a[r][1], a[r][2], a[r][3], b));
    return result;
}

// The direction (x, y, z) turned by three matrix rows.
inline Vector3 turn(float x, float y, float z, const Matrix3x3& rows) {
    __m128 sum = _mm_mul_ps(_mm_set1_ps(x), _mm_loadu_ps(rows[0]));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(y), _mm_loadu_ps(rows[1])));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(z), _mm_loadu_ps(rows[2])));
    alignas(16) float out[4];
    _mm_store_ps(out, sum);
    return {out[0], out[1], out[2]};
}

}  // namespace Zorv::FourWide
