#pragma once

// Numeric helpers shared by the renderer: matrix tests and helpers, the reading of projection
// matrices, a pseudo-random generator, 2D barycentric coordinates, and the decomposition,
// interpolation and rebuilding of transforms for in-between frames. Matrices follow matrix.h.

#include <cstddef>
#include <cstdint>

#include "zorv/matrix.h"

namespace Zorv::Math {

// The identity with row 3 = (v, 1).
Matrix4x4 translationMatrix(Vector3 v);
// Rotations by an angle in radians, rows (cos, 0, sin), (0, 1, 0), (-sin, 0, cos) for Y and
// (1, 0, 0), (0, cos, -sin), (0, sin, cos) for X.
Matrix3x3 rotationMatrixY(float angle);
Matrix3x3 rotationMatrixX(float angle);
Matrix3x3 upperLeft3x3(const Matrix4x4& m);
// Each row divided by the length of its first three values.
Matrix3x3 normalizeRows(const Matrix3x3& m);
float trace(const Matrix3x3& m);

// The sum of |a - b| over the sixteen elements: how far a transform moved between two frames.
float absoluteDifference(const Matrix4x4& a, const Matrix4x4& b);
Matrix4x4 lerpMatrix(const Matrix4x4& a, const Matrix4x4& b, float t);

bool isIdentity(const Matrix4x4& m);
// m_03, m_13, m_23 exactly 0 and m_33 exactly 1.
bool isOrthographic(const Matrix4x4& m);
// m_33 neither 0 nor 1, by 1e-6: a combined view-projection rather than a bare projection.
bool hasNonUnitW(const Matrix4x4& m);

// The planes and the vertical field of view (radians) of a projection, each at least a small
// minimum; a NaN quotient stays NaN.
float projectionNearPlane(const Matrix4x4& projection);
float projectionFarPlane(const Matrix4x4& projection);
float projectionFovY(const Matrix4x4& projection);

// Splits a combined matrix into an orthonormal view and a perspective projection with
// m = view · projection. A matrix that does not split (any non-finite result) gives the identity
// and the matrix itself.
void splitProjection(const Matrix4x4& m, Matrix4x4& view, Matrix4x4& projection);

// A linear congruential step on the caller's state; the result is in [0, 1).
float nextRandomFloat(uint32_t& state);

// (u, v, 0, 0) with p = a + u (b - a) + v (c - a), from the x and y of the points. A degenerate
// triangle gives non-finite values.
Vector4 barycentric2D(Vector4 p, Vector4 a, Vector4 b, Vector4 c);

// Interpolates whole matrices: rows 0 to 2 (first three values) with `linear`, row 3 (first three
// values) with `translation`, the fourth column with `wColumn`; everything else is `to`'s.
Matrix4x4 interpolateTransform(const Matrix4x4& from, const Matrix4x4& to, float t, bool translation, bool linear,
                               bool wColumn);

// A matrix taken apart into orientation (quaternion x, y, z, w), scale, skew, translation and
// perspective. Scale, skew and translation use x, y and z.
struct DecomposedTransform {
    Vector4 orientation;
    Vector4 scale;
    Vector4 skew;
    Vector4 translation;
    Vector4 perspective;
    bool negativeDeterminant = false;
    bool valid = false;

    DecomposedTransform() = default;
    explicit DecomposedTransform(const Matrix4x4& m);
};

// False when m does not decompose (m_33 or the determinant of its affine part about 0); the
// outputs are then left unchanged.
bool decompose(const Matrix4x4& m, Vector4& orientation, Vector4& scale, Vector4& skew, Vector4& translation,
               Vector4& perspective, bool& negativeDeterminant);

// One decomposition of a batch: DecomposedTransform(*matrix) into *out.
struct DecompositionJob {
    const Matrix4x4* matrix = nullptr;
    DecomposedTransform* out = nullptr;
};

// The instruction sets the batches can run on: SSE2, which every x86-64 processor has, AVX2, eight
// lanes a register, and AVX-512 (avx512f), sixteen. All give the same bits.
enum class BatchInstructions { sse2, avx2, avx512 };
bool hasBatchInstructions(BatchInstructions instructions);

// The jobs' decompositions, bit for bit as one by one, eight at a time: one decomposition is a
// chain of roots and divisions; four of them fill the same steps, and two such fours each
// other's waits; sixteen at a time on AVX-512. On the given instruction set, or on the widest
// below it that the build and the processor have.
void decomposeAll(const DecompositionJob* jobs, size_t count,
                  BatchInstructions instructions = BatchInstructions::avx512);

// Each part whose flag is set is interpolated from `from` to `to`; every other part is `to`'s.
// The orientation blends linearly or, with `slerp`, by the angle between the two, and is
// normalised either way.
DecomposedTransform interpolateComponents(const DecomposedTransform& from, const DecomposedTransform& to, float t,
                                          bool translation, bool rotation, bool scale, bool skew, bool perspective,
                                          bool slerp);

// The matrix composed from its parts; the inverse of `decompose`.
Matrix4x4 rebuildInterpolated(Vector4 orientation, Vector4 scale, Vector4 skew, Vector4 translation,
                              Vector4 perspective);

}  // namespace Zorv::Math
