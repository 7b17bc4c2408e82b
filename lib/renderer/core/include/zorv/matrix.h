#pragma once

// The renderer's vectors and matrices: plain single-precision values laid out as the shaders'
// float3, float4, float3x3 (padded rows) and float4x4.
//
// Matrices are row-major and follow the console's row-vector convention: a point is a row vector
// multiplied on the left, the translation is row 3. m[r][c] is the element of row r, column c.

namespace Zorv {

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    friend constexpr bool operator==(Vector3, Vector3) = default;
};

struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    constexpr float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

    friend constexpr bool operator==(Vector4, Vector4) = default;
};

struct Matrix4x4 {
    float m[4][4] = {};

    constexpr float* operator[](int row) { return m[row]; }
    constexpr const float* operator[](int row) const { return m[row]; }

    static constexpr Matrix4x4 identity() {
        Matrix4x4 result;
        for (int i = 0; i < 4; i++) result.m[i][i] = 1.0f;
        return result;
    }

    friend constexpr bool operator==(const Matrix4x4&, const Matrix4x4&) = default;
};

// Three rows of four floats whose fourth value is 0, as the shaders' float3x3 rows are padded.
struct Matrix3x3 {
    float m[3][4] = {};

    constexpr float* operator[](int row) { return m[row]; }
    constexpr const float* operator[](int row) const { return m[row]; }

    friend constexpr bool operator==(const Matrix3x3&, const Matrix3x3&) = default;
};

// The shaders' layouts, so that constant buffers can hold these as they are.
static_assert(sizeof(Vector4) == 16 && sizeof(Matrix3x3) == 48 && sizeof(Matrix4x4) == 64);

constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vector3 cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(Vector3 v);

constexpr Vector4 operator+(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
constexpr Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
constexpr Vector4 operator*(Vector4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
constexpr float dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
float length(Vector4 v);

// The matrix product a · b: with row vectors, p · (a · b) applies a first.
Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
// The row vector v transformed by m.
Vector4 operator*(Vector4 v, const Matrix4x4& m);

Matrix4x4 transpose(const Matrix4x4& m);
float determinant(const Matrix4x4& m);
// The inverse by cofactors; a singular matrix gives non-finite elements.
Matrix4x4 inverse(const Matrix4x4& m);

}  // namespace Zorv
