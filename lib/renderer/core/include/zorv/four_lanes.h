#pragma once

// Four floats that stand for one value of four transforms at once, with the scalar operators: a
// scalar formula written on `Lanes` computes, in each lane, the bits the same formula gives on
// floats. For batches of the renderer's maths; include it only where batches are computed. Where
// GCC builds AVX2 copies of the batches, `WideLanes` does the same for eight transforms.

#include <xmmintrin.h>

// GCC's target pragma makes the AVX2 copies, and renderer_math.cpp's AVX-512 one. Not on Windows,
// where GCC leaves spilled 32-byte registers on a stack aligned to 16 bytes only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(_WIN32)
#define ZORV_LANES_AVX2 1
#include <immintrin.h>
#else
#define ZORV_LANES_AVX2 0
#endif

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

#if ZORV_LANES_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")

// Eight transforms a register, for code in an AVX2 target region only. The same correctly
// rounded operations as four-wide, and the target leaves out fused multiply-adds, so every lane
// holds the bits of the scalar steps.
struct WideLanes {
    __m256 v;
};

inline WideLanes operator+(WideLanes a, WideLanes b) { return {_mm256_add_ps(a.v, b.v)}; }
inline WideLanes operator-(WideLanes a, WideLanes b) { return {_mm256_sub_ps(a.v, b.v)}; }
inline WideLanes operator*(WideLanes a, WideLanes b) { return {_mm256_mul_ps(a.v, b.v)}; }
inline WideLanes operator/(WideLanes a, WideLanes b) { return {_mm256_div_ps(a.v, b.v)}; }
inline WideLanes squareRoot(WideLanes a) { return {_mm256_sqrt_ps(a.v)}; }

// _MM_TRANSPOSE4_PS in each half of the four registers.
inline void transposeHalves(__m256 q[4]) {
    const __m256 t0 = _mm256_unpacklo_ps(q[0], q[1]), t1 = _mm256_unpackhi_ps(q[0], q[1]);
    const __m256 t2 = _mm256_unpacklo_ps(q[2], q[3]), t3 = _mm256_unpackhi_ps(q[2], q[3]);
    q[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    q[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    q[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    q[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

#pragma GCC pop_options
#endif

}  // namespace Zorv::Math
