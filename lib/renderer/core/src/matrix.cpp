/*
 * Multiplies, transposes and inverts 4x4 matrices and measures vectors. Vectors are rows
 * multiplied from the left, so in a product a * b the transform a acts first. The determinant and
 * the inverse share one set of 2x2 minors, which keeps the inverse free of separate 3x3 cofactors.
 */
#include "zorv/matrix.h"

#include <cmath>

namespace Zorv {

namespace {

// The 2x2 minors of the upper two and lower two rows; the determinant and the inverse are both
// built from them (Laplace expansion along those row pairs).
struct Minors {
    // Both arrays list column pairs in the order 01, 02, 03, 12, 13, 23: s from rows 0 and 1, c
    // from rows 2 and 3.
    float s[6];
    float c[6];

    explicit Minors(const Matrix4x4& a) {
        s[0] = a[0][0] * a[1][1] - a[1][0] * a[0][1];
        s[1] = a[0][0] * a[1][2] - a[1][0] * a[0][2];
        s[2] = a[0][0] * a[1][3] - a[1][0] * a[0][3];
        s[3] = a[0][1] * a[1][2] - a[1][1] * a[0][2];
        s[4] = a[0][1] * a[1][3] - a[1][1] * a[0][3];
        s[5] = a[0][2] * a[1][3] - a[1][2] * a[0][3];
        c[0] = a[2][0] * a[3][1] - a[3][0] * a[2][1];
        c[1] = a[2][0] * a[3][2] - a[3][0] * a[2][2];
        c[2] = a[2][0] * a[3][3] - a[3][0] * a[2][3];
        c[3] = a[2][1] * a[3][2] - a[3][1] * a[2][2];
        c[4] = a[2][1] * a[3][3] - a[3][1] * a[2][3];
        c[5] = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    }

    // Each s is paired with the c of the two other columns, as 01 with 23. For the diagonal 2, 3,
    // 4, 5 only s[0] = 6 and c[5] = 20 are not zero, giving 120.
    float determinant() const {
        return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
    }
};

}  // namespace

float length(Vector3 v) { return std::sqrt(dot(v, v)); }
float length(Vector4 v) { return std::sqrt(dot(v, v)); }

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 result;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            result[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
        }
    }
    return result;
}

// With w = 1 row 3 is added whole, which makes it the translation; with w = 0 it drops out.
Vector4 operator*(Vector4 v, const Matrix4x4& m) {
    Vector4 result;
    for (int c = 0; c < 4; c++) {
        result[c] = v.x * m[0][c] + v.y * m[1][c] + v.z * m[2][c] + v.w * m[3][c];
    }
    return result;
}

Matrix4x4 transpose(const Matrix4x4& m) {
    Matrix4x4 result;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) result[r][c] = m[c][r];
    }
    return result;
}

float determinant(const Matrix4x4& m) { return Minors(m).determinant(); }

// The adjugate divided by the determinant. Nothing here tests for a singular matrix, whose zero
// determinant makes k infinite, so the caller has to check first, as decompose does.
Matrix4x4 inverse(const Matrix4x4& a) {
    const Minors minors(a);
    const float* s = minors.s;
    const float* c = minors.c;
    const float k = 1.0f / minors.determinant();

    Matrix4x4 r;
    // The first two columns of the result use the minors of the lower rows, the last two those of
    // the upper rows. For the diagonal 2, 3, 4, 5 this element is 3 * 20 / 120 = 0.5.
    r[0][0] = (a[1][1] * c[5] - a[1][2] * c[4] + a[1][3] * c[3]) * k;
    r[0][1] = (-a[0][1] * c[5] + a[0][2] * c[4] - a[0][3] * c[3]) * k;
    r[0][2] = (a[3][1] * s[5] - a[3][2] * s[4] + a[3][3] * s[3]) * k;
    r[0][3] = (-a[2][1] * s[5] + a[2][2] * s[4] - a[2][3] * s[3]) * k;
    r[1][0] = (-a[1][0] * c[5] + a[1][2] * c[2] - a[1][3] * c[1]) * k;
    r[1][1] = (a[0][0] * c[5] - a[0][2] * c[2] + a[0][3] * c[1]) * k;
    r[1][2] = (-a[3][0] * s[5] + a[3][2] * s[2] - a[3][3] * s[1]) * k;
    r[1][3] = (a[2][0] * s[5] - a[2][2] * s[2] + a[2][3] * s[1]) * k;
    r[2][0] = (a[1][0] * c[4] - a[1][1] * c[2] + a[1][3] * c[0]) * k;
    r[2][1] = (-a[0][0] * c[4] + a[0][1] * c[2] - a[0][3] * c[0]) * k;
    r[2][2] = (a[3][0] * s[4] - a[3][1] * s[2] + a[3][3] * s[0]) * k;
    r[2][3] = (-a[2][0] * s[4] + a[2][1] * s[2] - a[2][3] * s[0]) * k;
    r[3][0] = (-a[1][0] * c[3] + a[1][1] * c[1] - a[1][2] * c[0]) * k;
    r[3][1] = (a[0][0] * c[3] - a[0][1] * c[1] + a[0][2] * c[0]) * k;
    r[3][2] = (-a[3][0] * s[3] + a[3][1] * s[1] - a[3][2] * s[0]) * k;
    r[3][3] = (a[2][0] * s[3] - a[2][1] * s[1] + a[2][2] * s[0]) * k;
    return r;
}

}  // namespace Zorv
