#pragma once

// Four floats that stand for one value of four transforms at once, with the scalar operators: a
// scalar formula written on `Lanes` computes, in each lane, the bits the same formula gives on
// floats. For batches of the renderer's maths; include it only where batches are computed.

#include <xmmintrin.h>

namespace Zorv::Math {

struct Lanes {
    __m128 v;
};

inline Lanes operator+(Lanes a, Lanes b) { return {_mm_add_ps(a.v, b.v)}; }
inline Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_ps(a.v, b.v)}; }
inline Lanes operator*(Lanes a, Lanes b) { return {_mm_mul_ps(a.v, b.v)}; }
inline Lanes operator/(Lanes a, Lanes b) { return {_mm_div_ps(a.v, b.v)}; }
inline Lanes splat(float value) { return {_mm_set1_ps(value)}; }
inline Lanes squareRoot(Lanes a) { return {_mm_sqrt_ps(a.v)}; }

// Element (row, column) of four matrices, one per lane.
inline void transposeRow(const float* rows0, const float* rows1, const float* rows2, const float* rows3,
                         Lanes columns[4]) {
    __m128 c0 = _mm_loadu_ps(rows0);
    __m128 c1 = _mm_loadu_ps(rows1);
    __m128 c2 = _mm_loadu_ps(rows2);
    __m128 c3 = _mm_loadu_ps(rows3);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    columns[0] = {c0};
    columns[1] = {c1};
    columns[2] = {c2};
    columns[3] = {c3};
}

// The four values of a batch, for the steps that go one by one.
struct Stored {
    alignas(16) float v[4];
    explicit Stored(Lanes a) { _mm_store_ps(v, a.v); }
    float operator[](int i) const { return v[i]; }
};

}  // namespace Zorv::Math
