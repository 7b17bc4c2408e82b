/*
 * Takes 4x4 transforms apart into rotation, scale, skew, translation and perspective, blends those
 * parts, and builds a matrix from them again. decompose handles one matrix; decomposeAll runs many
 * through the widest batches allowed and leaves the remainder to decompose. The batch code comes
 * from one include, compiled once per instruction set against the operators and the Batch type
 * declared before it. interpolateComponents blends two decomposed transforms, and
 * rebuildInterpolated undoes the decomposition in reverse order. The other functions build,
 * compare and split matrices for the row-vector convention.
 */
#include "zorv/renderer_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zorv/four_lanes.h"

namespace Zorv::Math {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
// The gap between 1 and the next float. decompose treats a w, a determinant or a perspective term
// smaller than this as zero.
constexpr float epsilon = 1.1920929e-7f;

Vector3 rowOf(const Matrix4x4& m, int r) { return {m[r][0], m[r][1], m[r][2]}; }

float component(Vector3 v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// Inlined: the frame matching decomposes and normalises thousands of transforms a pass.
float norm(Vector3 v) { return std::sqrt(dot(v, v)); }

// The vector must not be zero, as its length is divided by.
Vector3 normalized(Vector3 v) { return v * (1.0f / norm(v)); }

// Leaves w at from's value, unlike the four-component lerp below.
Vector4 lerpXYZ(Vector4 from, Vector4 to, float t) {
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t, from.w};
}

Vector4 lerp(Vector4 from, Vector4 to, float t) { return from + (to - from) * t; }

float lerp(float from, float to, float t) { return from + (to - from) * t; }

// Twice the signed area of the triangle that s and t span; z and w are ignored.
float cross2D(Vector4 s, Vector4 t) { return s.x * t.y - s.y * t.x; }

// The slerp weight is computed with these polynomial forms rather than the library's functions, so
// that interpolated frames come out the same on every platform.
float approximateAcos(float x) {
    // The polynomial covers 0 to 1, and negative input uses acos(-x) = pi - acos(x). So 1 gives 0,
    // 0 gives 1.5707964 and -1 gives pi. Beyond 1 the root would be NaN, which is why
    // interpolateOrientation clamps first.
    const float a = std::fabs(x);
    const float polynomial =
        1.5707964f +
        a * (-0.21453293f + a * (0.08797309f + a * (-0.045130268f + a * (0.019467467f + a * -0.0043601324f))));
    const float angle = std::sqrt(1.0f - a) * polynomial;
    return x < 0.0f ? pi - angle : angle;
}

float approximateSin(float x) {
    // Takes off the nearest whole number of turns, then folds the rest into -pi/2 to pi/2, where
    // the polynomial fits. For x = 4 one turn is removed, leaving -2.283, which folds to -pi +
    // 2.283 = -0.858 with the same sine.
    float s = x - 2.0f * pi * std::round(x / (2.0f * pi));
    if (s > pi / 2.0f) {
        s = pi - s;
    } else if (s < -pi / 2.0f) {
        s = -pi - s;
    }
    const float s2 = s * s;
    return s * (1.0f + s2 * (-0.16665578f + s2 * (0.008310938f + s2 * -0.00018447748f)));
}

// The rotation of a unit quaternion, in the row-vector convention that `decompose` reads back.
Matrix4x4 rotationOf(Vector4 q) {
    // The formulas hold for unit length only. A quarter turn about z has zz = wz = 0.5, so row 0
    // becomes (0, 1, 0): the x axis turns onto y.
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4x4 r = Matrix4x4::identity();
    r[0][0] = 1.0f - 2.0f * (yy + zz);
    r[0][1] = 2.0f * (xy + wz);
    r[0][2] = 2.0f * (xz - wy);
    r[1][0] = 2.0f * (xy - wz);
    r[1][1] = 1.0f - 2.0f * (xx + zz);
    r[1][2] = 2.0f * (yz + wx);
    r[2][0] = 2.0f * (xz + wy);
    r[2][1] = 2.0f * (yz - wx);
    r[2][2] = 1.0f - 2.0f * (xx + yy);
    return r;
}

// Quaternion of an orthonormal basis with positive determinant, by the trace method.
Vector4 orientationOf(const Vector3 rows[3]) {
    Vector4 q;
    // For a rotation the trace is 4w² - 1, so root below is 2w and is above 1 in this branch,
    // which keeps the division by it well conditioned.
    const float rowTrace = rows[0].x + rows[1].y + rows[2].z;
    if (rowTrace > 0.0f) {
        float root = std::sqrt(rowTrace + 1.0f);
        q.w = 0.5f * root;
        root = 0.5f / root;
        q.x = root * (rows[1].z - rows[2].y);
        q.y = root * (rows[2].x - rows[0].z);
        q.z = root * (rows[0].y - rows[1].x);
        return q;
    }
    // With a trace of zero or less w may vanish, so the largest diagonal element picks the
    // component to start from; j and k follow it cyclically. For the diagonal 1, -1, -1, i is 0,
    // root is 2 and the result is x = 1, a half turn about x.
    int i = 0;
    if (rows[1].y > rows[0].x) i = 1;
    if (rows[2].z > component(rows[i], i)) i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    float root = std::sqrt(component(rows[i], i) - component(rows[j], j) - component(rows[k], k) + 1.0f);
    q[i] = 0.5f * root;
    root = 0.5f / root;
    q[j] = root * (component(rows[i], j) + component(rows[j], i));
    q[k] = root * (component(rows[i], k) + component(rows[k], i));
    q.w = root * (component(rows[j], k) - component(rows[k], j));
    return q;
}

Vector4 interpolateOrientation(Vector4 q0, Vector4 q1, float t, bool slerp) {
    float d = dot(q0, q1);
    // q and -q are the same rotation. Flipping q1 when the two point apart makes the blend take
    // the shorter way round.
    if (d <= 0.0f) {
        q1 = q1 * -1.0f;
        d = dot(q0, q1);
    }
    // Rounding can push the dot product of two unit quaternions slightly past 1, where
    // approximateAcos would return NaN.
    d = std::clamp(d, -1.0f, 1.0f);
    float weight = t;
    if (slerp) {
        const float theta = approximateAcos(d);
        const float sinTheta = approximateSin(theta);
        // Equal orientations give theta 0 and sine 0; the weight then stays t instead of becoming
        // 0 / 0.
        if (sinTheta != 0.0f) weight = approximateSin(t * theta) / sinTheta;
    }
    const Vector4 q = q0 + (q1 - q0) * weight;
    // The straight blend between two unit quaternions falls inside the unit sphere, and rotationOf
    // needs length 1.
    return q * (1.0f / length(q));
}

}  // namespace

Matrix4x4 translationMatrix(Vector3 v) {
    Matrix4x4 m = Matrix4x4::identity();
    m[3][0] = v.x;
    m[3][1] = v.y;
    m[3][2] = v.z;
    return m;
}

// The angle is in radians. A row vector along x becomes (c, 0, s), so a positive angle turns x
// towards z.
Matrix3x3 rotationMatrixY(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {{{c, 0.0f, s, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {-s, 0.0f, c, 0.0f}}};
}

// A row vector along y becomes (0, c, -s), so a positive angle turns y towards negative z.
Matrix3x3 rotationMatrixX(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, c, -s, 0.0f}, {0.0f, s, c, 0.0f}}};
}

Matrix3x3 upperLeft3x3(const Matrix4x4& m) {
    Matrix3x3 result;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) result[r][c] = m[r][c];
    }
    return result;
}

// The length comes from three elements, but the fourth is divided along with them. A zero row has
// no direction and divides by zero.
Matrix3x3 normalizeRows(const Matrix3x3& m) {
    Matrix3x3 result;
    for (int r = 0; r < 3; r++) {
        const float rowLength = norm(Vector3{m[r][0], m[r][1], m[r][2]});
        for (int c = 0; c < 4; c++) result[r][c] = m[r][c] / rowLength;
    }
    return result;
}

// For a pure rotation this is 1 + 2 cos(angle), hence 3 for no rotation and -1 for a half turn.
float trace(const Matrix3x3& m) { return m[0][0] + m[1][1] + m[2][2]; }

// Sums all sixteen elements, so translation differences weigh in at their own scale; one NaN makes
// the sum NaN.
float absoluteDifference(const Matrix4x4& a, const Matrix4x4& b) {
    float sum = 0.0f;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) sum += std::fabs(a[r][c] - b[r][c]);
    }
    return sum;
}

Matrix4x4 lerpMatrix(const Matrix4x4& a, const Matrix4x4& b, float t) {
    Matrix4x4 result;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) result[r][c] = lerp(a[r][c], b[r][c], t);
    }
    return result;
}

bool isIdentity(const Matrix4x4& m) { return m == Matrix4x4::identity(); }

// With the last column 0, 0, 0, 1 a point keeps w = 1, so there is no perspective divide. The
// comparison is exact.
bool isOrthographic(const Matrix4x4& m) {
    return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f;
}

// True for a w element such as 0.5. Values within a millionth of 0, as in a perspective
// projection, or of 1 give false.
bool hasNonUnitW(const Matrix4x4& m) {
    return std::fabs(m[3][3]) >= 0.000001f && std::fabs(1.0f - m[3][3]) >= 0.000001f;
}

// std::max keeps its first argument when the comparison fails, so a NaN quotient stays NaN.
float projectionNearPlane(const Matrix4x4& p) { return std::max((p[3][2] + p[3][3]) / (p[2][2] + p[2][3]), 0.00001f); }

// The distance down negative z at which clip z equals w; the near plane above solves z = -w. With
// p22 = -1.5, p32 = -2.5, p23 = -1 and p33 = 0, near is -2.5 / -2.5 = 1 and far is -2.5 / -0.5 =
// 5.
float projectionFarPlane(const Matrix4x4& p) { return std::max((p[3][2] - p[3][3]) / (p[2][2] - p[2][3]), 0.0001f); }

// The full vertical angle in radians: p23 = -1 and p11 = 1 give 2 * atan(1), a right angle.
float projectionFovY(const Matrix4x4& p) { return std::max(2.0f * std::atan(-p[2][3] / p[1][1]), 0.01f); }

// Splits m = view * projection, assuming a projection whose w is -z and whose only other elements
// are the two scales and the two depth terms. The view is then an affine matrix with an
// orthonormal rotation.
void splitProjection(const Matrix4x4& m, Matrix4x4& view, Matrix4x4& projection) {
    Matrix4x4 v = Matrix4x4::identity();
    Matrix4x4 p = Matrix4x4::identity();
    p[2][3] = -1.0f;
    p[3][3] = 0.0f;
    // The projection's -1 copies the view's z column, negated, into column 3 of m.
    for (int r = 0; r < 4; r++) v[r][2] = -m[r][3];
    // Row 0 of the view has a zero last element, so m02 is v02 * p22 with v02 = -m03. Row 3 then
    // yields p32 as what is left of m32.
    p[2][2] = m[0][2] / -m[0][3];
    p[3][2] = m[3][2] - p[2][2] * v[3][2];
    // The view's rotation columns have length 1, so the length of a column of m is the
    // projection's scale. It is never negative: a mirrored axis shows up in the view instead.
    p[0][0] = length(Vector3{m[0][0], m[1][0], m[2][0]});
    p[1][1] = length(Vector3{m[0][1], m[1][1], m[2][1]});
    for (int r = 0; r < 4; r++) {
        v[r][0] = m[r][0] / p[0][0];
        v[r][1] = m[r][1] / p[1][1];
    }

    // A zero m_03 or a zero column divides by zero: infinities as well as NaNs mean no split.
    const auto finite = [](const Matrix4x4& x) {
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                if (!std::isfinite(x[r][c])) return false;
            }
        }
        return true;
    };
    if (finite(v) && finite(p)) {
        view = v;
        projection = p;
    } else {
        // Without a split the product view * projection still equals m.
        view = Matrix4x4::identity();
        projection = m;
    }
}

// Steps a linear congruential generator that wraps at 32 bits. The low 24 bits fit a float
// exactly, so the result lies in 0 to 1 and never reaches 1. From state 0 the next state is
// 1013904223, whose low 24 bits, 7271263, give about 0.433.
float nextRandomFloat(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state & 0xFFFFFFu) * (1.0f / 16777216.0f);
}

// x is the weight of b and y that of c; a has the remaining 1 - x - y. For a (0, 0), b (4, 0), c
// (0, 4) and p (1, 2), d is 16 and the weights are 4 / 16 = 0.25 and 8 / 16 = 0.5. A triangle
// without area makes d zero.
Vector4 barycentric2D(Vector4 p, Vector4 a, Vector4 b, Vector4 c) {
    const Vector4 ab = b - a, ac = c - a, ap = p - a;
    const float d = cross2D(ab, ac);
    return {cross2D(ap, ac) / d, cross2D(ab, ap) / d, 0.0f, 0.0f};
}

// Blends element by element, without decomposing. Whatever is not selected keeps the value of the
// later transform.
Matrix4x4 interpolateTransform(const Matrix4x4& from, const Matrix4x4& to, float t, bool translation, bool linear,
                               bool wColumn) {
    Matrix4x4 result = to;
    for (int r = 0; r < 4; r++) {
        // Rows 0 to 2 hold the linear part and row 3 the translation, each with its own flag;
        // column 3 depends on wColumn alone.
        const bool blendRow = r < 3 ? linear : translation;
        if (blendRow) {
            for (int c = 0; c < 3; c++) result[r][c] = lerp(from[r][c], to[r][c], t);
        }
        if (wColumn) result[r][3] = lerp(from[r][3], to[r][3], t);
    }
    return result;
}

namespace {

// One value of four transforms per lane (four_lanes.h), with the rest of `decompose`'s operators.
Lanes absolute(Lanes a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
// A compare sets all bits of a lane or none, which select relies on; a NaN on either side gives
// none.
Lanes lessThan(Lanes a, Lanes b) { return {_mm_cmplt_ps(a.v, b.v)}; }
Lanes greaterThan(Lanes a, Lanes b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
Lanes atLeast(Lanes a, Lanes b) { return {_mm_cmpge_ps(a.v, b.v)}; }
Lanes equal(Lanes a, Lanes b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
// Mixes bit by bit, so each mask lane must be all ones or all zeros.
Lanes select(Lanes mask, Lanes yes, Lanes no) {
    return {_mm_or_ps(_mm_and_ps(mask.v, yes.v), _mm_andnot_ps(mask.v, no.v))};
}
// Bit i is the top bit of lane i.
int laneMask(Lanes mask) { return _mm_movemask_ps(mask.v); }

// Two batches of four side by side: each operation is the same one on both halves, so the bits
// are those of two batches of four, and the chains of roots and divisions of one half fill the
// waits of the other's.
struct EightLanes {
    Lanes low, high;
};
EightLanes operator+(EightLanes a, EightLanes b) { return {a.low + b.low, a.high + b.high}; }
EightLanes operator-(EightLanes a, EightLanes b) { return {a.low - b.low, a.high - b.high}; }
EightLanes operator*(EightLanes a, EightLanes b) { return {a.low * b.low, a.high * b.high}; }
EightLanes operator/(EightLanes a, EightLanes b) { return {a.low / b.low, a.high / b.high}; }
EightLanes squareRoot(EightLanes a) { return {squareRoot(a.low), squareRoot(a.high)}; }
EightLanes absolute(EightLanes a) { return {absolute(a.low), absolute(a.high)}; }
EightLanes lessThan(EightLanes a, EightLanes b) { return {lessThan(a.low, b.low), lessThan(a.high, b.high)}; }
EightLanes greaterThan(EightLanes a, EightLanes b) { return {greaterThan(a.low, b.low), greaterThan(a.high, b.high)}; }
EightLanes atLeast(EightLanes a, EightLanes b) { return {atLeast(a.low, b.low), atLeast(a.high, b.high)}; }
EightLanes equal(EightLanes a, EightLanes b) { return {equal(a.low, b.low), equal(a.high, b.high)}; }
EightLanes select(EightLanes mask, EightLanes yes, EightLanes no) {
    return {select(mask.low, yes.low, no.low), select(mask.high, yes.high, no.high)};
}
// The high half's bits go above the low half's, so bit i stands for job i: lane 1 of high is bit
// 5.
int laneMask(EightLanes mask) { return laneMask(mask.low) | laneMask(mask.high) << 4; }

// What a batch of `L` needs beyond its operators: its width, a value in every lane, the element
// (r, c) of its matrices, and back out of lanes: four values of a batch lane by lane (rows[i]
// holds lane i's four), and a batch's values in order.
template <class L>
struct Batch;

template <>
struct Batch<Lanes> {
    static constexpr int width = 4;
    static Lanes same(float value) { return splat(value); }
    static void load(const DecompositionJob* jobs, Lanes e[4][4]) {
        for (int r = 0; r < 4; r++)
            transposeRow((*jobs[0].matrix)[r], (*jobs[1].matrix)[r], (*jobs[2].matrix)[r], (*jobs[3].matrix)[r], e[r]);
    }
    // The aligned stores need every row of the output on a 16-byte boundary.
    static void unpack(Lanes x, Lanes y, Lanes z, Lanes w, float rows[][4]) {
        _MM_TRANSPOSE4_PS(x.v, y.v, z.v, w.v);
        _mm_store_ps(rows[0], x.v);
        _mm_store_ps(rows[1], y.v);
        _mm_store_ps(rows[2], z.v);
        _mm_store_ps(rows[3], w.v);
    }
    static void store(float* values, Lanes a) { _mm_store_ps(values, a.v); }
};

template <>
struct Batch<EightLanes> {
    static constexpr int width = 8;
    static EightLanes same(float value) { return {splat(value), splat(value)}; }
    static void load(const DecompositionJob* jobs, EightLanes e[4][4]) {
        Lanes low[4][4], high[4][4];
        Batch<Lanes>::load(jobs, low);
        Batch<Lanes>::load(jobs + 4, high);
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) e[r][c] = {low[r][c], high[r][c]};
    }
    static void unpack(EightLanes x, EightLanes y, EightLanes z, EightLanes w, float rows[][4]) {
        Batch<Lanes>::unpack(x.low, y.low, z.low, w.low, rows);
        Batch<Lanes>::unpack(x.high, y.high, z.high, w.high, rows + 4);
    }
    static void store(float* values, EightLanes a) {
        Batch<Lanes>::store(values, a.low);
        Batch<Lanes>::store(values + 4, a.high);
    }
};

#include "decomposition_batch.inc"

#if ZORV_LANES_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {

// Eight transforms a register (four_lanes.h), with the rest of the operators.
WideLanes absolute(WideLanes a) { return {_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)}; }
// The predicates of the four-wide compares: ordered, false for a NaN.
WideLanes lessThan(WideLanes a, WideLanes b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)}; }
WideLanes greaterThan(WideLanes a, WideLanes b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OS)}; }
WideLanes atLeast(WideLanes a, WideLanes b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OS)}; }
WideLanes equal(WideLanes a, WideLanes b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }
// Takes yes where the top bit of a mask lane is set; the operands run no, then yes.
WideLanes select(WideLanes mask, WideLanes yes, WideLanes no) { return {_mm256_blendv_ps(no.v, yes.v, mask.v)}; }
int laneMask(WideLanes mask) { return _mm256_movemask_ps(mask.v); }

// Declared anew because the outer template cannot be specialised from inside this nested
// namespace.
template <class L>
struct Batch;

template <>
struct Batch<WideLanes> {
    static constexpr int width = 8;
    static WideLanes same(float value) { return {_mm256_set1_ps(value)}; }
    // Element (r, c) of jobs 0 to 3 in the low half, of jobs 4 to 7 in the high half.
    static void load(const DecompositionJob* jobs, WideLanes e[4][4]) {
        for (int r = 0; r < 4; r++) {
            __m256 q[4];
            // Pairs job j with job j + 4, as the transpose works within each 128-bit half. The
            // loads are unaligned, so the matrices need no special alignment.
            for (int j = 0; j < 4; j++)
                q[j] = _mm256_set_m128(_mm_loadu_ps((*jobs[j + 4].matrix)[r]), _mm_loadu_ps((*jobs[j].matrix)[r]));
            transposeHalves(q);
            for (int c = 0; c < 4; c++) e[r][c] = {q[c]};
        }
    }
    static void unpack(WideLanes x, WideLanes y, WideLanes z, WideLanes w, float rows[][4]) {
        __m256 q[4] = {x.v, y.v, z.v, w.v};
        transposeHalves(q);
        for (int j = 0; j < 4; j++) {
            _mm_store_ps(rows[j], _mm256_castps256_ps128(q[j]));
            _mm_store_ps(rows[j + 4], _mm256_extractf128_ps(q[j], 1));
        }
    }
    // An aligned store of eight floats: the destination must lie on a 32-byte boundary, not just
    // the 16 that the four-wide store needs.
    static void store(float* values, WideLanes a) { _mm256_store_ps(values, a.v); }
};

#include "decomposition_batch.inc"

// The whole batches of eight; how many jobs that was.
size_t decomposeEights(const DecompositionJob* jobs, size_t count) {
    size_t i = 0;
    // Writing the test as i + 8 <= count avoids count - 8, which would wrap for a short list. With
    // 21 jobs two batches run, 16 is returned and 5 remain for the caller.
    for (; i + 8 <= count; i += 8) decomposeBatch<WideLanes>(jobs + i);
    return i;
}

}  // namespace avx2
#pragma GCC pop_options

// The AVX-512 copy, sixteen transforms a register. GCC's avx512f target takes in FMA, and a fused
// multiply-add rounds once where the scalar steps round twice: contraction is off here. GCC 12's
// AVX-512 headers read a self-initialised value for their undefined registers, which
// -W(maybe-)uninitialized reports.
#pragma GCC push_options
#pragma GCC target("avx512f")
#pragma GCC optimize("fp-contract=off")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
namespace avx512 {

struct SixteenLanes {
    __m512 v;
};
// A compare gives a bit a lane.
struct LaneBits {
    __mmask16 bits;
};
SixteenLanes operator+(SixteenLanes a, SixteenLanes b) { return {_mm512_add_ps(a.v, b.v)}; }
SixteenLanes operator-(SixteenLanes a, SixteenLanes b) { return {_mm512_sub_ps(a.v, b.v)}; }
SixteenLanes operator*(SixteenLanes a, SixteenLanes b) { return {_mm512_mul_ps(a.v, b.v)}; }
SixteenLanes operator/(SixteenLanes a, SixteenLanes b) { return {_mm512_div_ps(a.v, b.v)}; }
SixteenLanes squareRoot(SixteenLanes a) { return {_mm512_sqrt_ps(a.v)}; }
SixteenLanes absolute(SixteenLanes a) { return {_mm512_abs_ps(a.v)}; }
LaneBits lessThan(SixteenLanes a, SixteenLanes b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_LT_OS)}; }
LaneBits greaterThan(SixteenLanes a, SixteenLanes b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_GT_OS)}; }
LaneBits atLeast(SixteenLanes a, SixteenLanes b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_GE_OS)}; }
LaneBits equal(SixteenLanes a, SixteenLanes b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_EQ_OQ)}; }
// The blend takes its second operand where a bit is set, hence no before yes.
SixteenLanes select(LaneBits mask, SixteenLanes yes, SixteenLanes no) {
    return {_mm512_mask_blend_ps(mask.bits, no.v, yes.v)};
}
int laneMask(LaneBits mask) { return mask.bits; }

template <class L>
struct Batch;

template <>
struct Batch<SixteenLanes> {
    static constexpr int width = 16;
    static SixteenLanes same(float value) { return {_mm512_set1_ps(value)}; }
    static void load(const DecompositionJob* jobs, SixteenLanes e[4][4]) {
        for (int r = 0; r < 4; r++) {
            __m512 q[4];
            for (int j = 0; j < 4; j++) {
                // The cast leaves the upper three quarters undefined; the three inserts fill them.
                // Quarter n of q[j] holds row r of job j + 4n, so after the transpose lane i
                // belongs to job i.
                __m512 v = _mm512_castps128_ps512(_mm_loadu_ps((*jobs[j].matrix)[r]));
                v = _mm512_insertf32x4(v, _mm_loadu_ps((*jobs[j + 4].matrix)[r]), 1);
                v = _mm512_insertf32x4(v, _mm_loadu_ps((*jobs[j + 8].matrix)[r]), 2);
                q[j] = _mm512_insertf32x4(v, _mm_loadu_ps((*jobs[j + 12].matrix)[r]), 3);
            }
            transpose(q);
            for (int c = 0; c < 4; c++) e[r][c] = {q[c]};
        }
    }
    static void unpack(SixteenLanes x, SixteenLanes y, SixteenLanes z, SixteenLanes w, float rows[][4]) {
        __m512 q[4] = {x.v, y.v, z.v, w.v};
        transpose(q);
        for (int j = 0; j < 4; j++) {
            _mm_store_ps(rows[j], _mm512_castps512_ps128(q[j]));
            _mm_store_ps(rows[j + 4], _mm512_extractf32x4_ps(q[j], 1));
            _mm_store_ps(rows[j + 8], _mm512_extractf32x4_ps(q[j], 2));
            _mm_store_ps(rows[j + 12], _mm512_extractf32x4_ps(q[j], 3));
        }
    }
    // Unaligned, so the destination needs no 64-byte boundary.
    static void store(float* values, SixteenLanes a) { _mm512_storeu_ps(values, a.v); }
    // A 4x4 transpose inside each 128-bit quarter. The unpacks interleave pairs, as a0 b0 a1 b1
    // and c0 d0 c1 d1, and the shuffles join their halves into a0 b0 c0 d0 and a1 b1 c1 d1.
    static void transpose(__m512 q[4]) {
        const __m512 t0 = _mm512_unpacklo_ps(q[0], q[1]), t1 = _mm512_unpackhi_ps(q[0], q[1]);
        const __m512 t2 = _mm512_unpacklo_ps(q[2], q[3]), t3 = _mm512_unpackhi_ps(q[2], q[3]);
        q[0] = _mm512_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        q[1] = _mm512_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        q[2] = _mm512_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        q[3] = _mm512_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    }
};

#include "decomposition_batch.inc"

// Leaves up to fifteen jobs at the end and returns where they begin.
size_t decomposeSixteens(const DecompositionJob* jobs, size_t count) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) decomposeBatch<SixteenLanes>(jobs + i);
    return i;
}

}  // namespace avx512
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

}  // namespace

// When decompose fails it writes none of these fields, so valid has to be checked before the
// others are used.
DecomposedTransform::DecomposedTransform(const Matrix4x4& m) {
    valid = decompose(m, orientation, scale, skew, translation, perspective, negativeDeterminant);
}

// Strips the matrix in steps: w, perspective, then scale and skew, until an orthonormal basis is
// left for the quaternion. Outputs are written only at the end, so false leaves them untouched.
bool decompose(const Matrix4x4& matrix, Vector4& orientation, Vector4& scale, Vector4& skew, Vector4& translation,
               Vector4& perspective, bool& negativeDeterminant) {
    if (std::fabs(matrix[3][3]) < epsilon) return false;
    Matrix4x4 m = matrix;
    const float w = matrix[3][3];
    // x / 1 is x exactly: the usual affine transform skips sixteen divisions.
    if (w != 1.0f) {
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) m[r][c] /= w;
        }
    }

    // The matrix without its perspective column. Its determinant is tested here because a
    // flattened transform has no inverse and no full set of axes.
    Matrix4x4 affine = m;
    for (int r = 0; r < 3; r++) affine[r][3] = 0.0f;
    affine[3][3] = 1.0f;
    if (std::fabs(determinant(affine)) < epsilon) return false;

    Vector4 perspectivePart{0.0f, 0.0f, 0.0f, 1.0f};
    if (std::fabs(m[0][3]) >= epsilon || std::fabs(m[1][3]) >= epsilon || std::fabs(m[2][3]) >= epsilon) {
        const Vector4 column{m[0][3], m[1][3], m[2][3], m[3][3]};
        // Multiplying by the transposed inverse from the right is the inverse applied to the
        // column. The result is the column that, put through the affine part, gives back the
        // original one, which is how rebuildInterpolated uses it.
        perspectivePart = column * transpose(inverse(affine));
    }

    Vector3 rows[3] = {rowOf(m, 0), rowOf(m, 1), rowOf(m, 2)};
    Vector3 scalePart;
    Vector3 skewPart;
    orthonormalize(rows, scalePart, skewPart);

    // A negative triple product means a mirrored basis, which no quaternion can hold. Negating
    // three rows flips its sign, and negating the scale cancels that out. Scales 2, 3, 4 on a
    // basis with x mirrored become -2, -3, -4 on a half turn about x.
    const bool mirrored = dot(rows[0], cross(rows[1], rows[2])) < 0.0f;
    if (mirrored) {
        scalePart = scalePart * -1.0f;
        for (Vector3& row : rows) row = row * -1.0f;
    }

    orientation = orientationOf(rows);
    scale = {scalePart.x, scalePart.y, scalePart.z, 0.0f};
    skew = {skewPart.x, skewPart.y, skewPart.z, 0.0f};
    translation = {m[3][0], m[3][1], m[3][2], 0.0f};
    perspective = perspectivePart;
    negativeDeterminant = mirrored;
    return true;
}

bool hasBatchInstructions(BatchInstructions instructions) {
#if ZORV_LANES_AVX2
    // Function statics, so the processor is asked once and later calls reuse the answer.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    if (instructions == BatchInstructions::avx2) return avx2;
    if (instructions == BatchInstructions::avx512) return avx512;
#else
    // A build without the wide code offers the four-lane kind alone.
    if (instructions != BatchInstructions::sse2) return false;
#endif
    return true;
}

// Each stage takes whole batches from where the last one stopped. With avx512 and 47 jobs on a
// processor that has both sets, sixteens take 32, eights 8, the four-lane batch 4 and the scalar
// loop 3. Requested instructions that the processor lacks are passed over.
void decomposeAll(const DecompositionJob* jobs, size_t count, [[maybe_unused]] BatchInstructions instructions) {
    size_t i = 0;
#if ZORV_LANES_AVX2
    if (instructions == BatchInstructions::avx512 && hasBatchInstructions(instructions))
        i = avx512::decomposeSixteens(jobs, count);
    // Also runs after the sixteens, and in their place when AVX-512 was requested but is not
    // available.
    if (instructions != BatchInstructions::sse2 && hasBatchInstructions(BatchInstructions::avx2))
        i += avx2::decomposeEights(jobs + i, count - i);
#endif
    for (; i + 8 <= count; i += 8) decomposeBatch<EightLanes>(jobs + i);
    // At most seven jobs are left here, so one batch of four is enough and no loop is needed.
    if (i + 4 <= count) {
        decomposeBatch<Lanes>(jobs + i);
        i += 4;
    }
    for (; i < count; i++) *jobs[i].out = DecomposedTransform(*jobs[i].matrix);
}

// Parts whose flag is off jump straight to the later transform. Both inputs should be valid, since
// the result is marked valid without looking.
DecomposedTransform interpolateComponents(const DecomposedTransform& from, const DecomposedTransform& to, float t,
                                          bool translation, bool rotation, bool scale, bool skew, bool perspective,
                                          bool slerp) {
    DecomposedTransform result = to;
    if (translation) result.translation = lerpXYZ(from.translation, to.translation, t);
    if (scale) result.scale = lerpXYZ(from.scale, to.scale, t);
    if (skew) result.skew = lerpXYZ(from.skew, to.skew, t);
    if (perspective) result.perspective = lerp(from.perspective, to.perspective, t);
    if (rotation) result.orientation = interpolateOrientation(from.orientation, to.orientation, t, slerp);
    result.valid = true;
    // decompose has already moved any mirroring into the sign of the scale, which is blended
    // above.
    result.negativeDeterminant = false;
    return result;
}

// Applies the parts in the reverse of the order in which a point meets them: each step multiplies
// from the left, so the scale, applied last here, acts first on a row vector.
Matrix4x4 rebuildInterpolated(Vector4 orientation, Vector4 scale, Vector4 skew, Vector4 translation,
                              Vector4 perspective) {
    Matrix4x4 m = Matrix4x4::identity();
    // Goes in first so that the row operations below carry the perspective column along with the
    // rest.
    for (int r = 0; r < 4; r++) m[r][3] = perspective[r];

    const auto addRow = [&m](int target, int source, float factor) {
        for (int c = 0; c < 4; c++) m[target][c] += factor * m[source][c];
    };
    // Adds multiples of rows 0 to 2 to row 3, which is a translation multiplied from the left.
    addRow(3, 0, translation.x);
    addRow(3, 1, translation.y);
    addRow(3, 2, translation.z);

    // Row 3 of the rotation is that of the identity, so the translation stays as it is.
    m = rotationOf(orientation) * m;

    // The order matters: row 2 needs row 1 before skew.z changes it, or skew.x would bring in a
    // share of row 0 as well.
    if (skew.x != 0.0f) addRow(2, 1, skew.x);
    if (skew.y != 0.0f) addRow(2, 0, skew.y);
    if (skew.z != 0.0f) addRow(1, 0, skew.z);

    for (int c = 0; c < 4; c++) {
        // Scales rows 0 to 2 with their skew included; row 3 is left out, because decompose reads
        // the translation unscaled.
        m[0][c] *= scale.x;
        m[1][c] *= scale.y;
        m[2][c] *= scale.z;
    }
    return m;
}

}  // namespace Zorv::Math
