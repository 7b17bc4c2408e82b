/*
 * Decodes matrices of 16.16 fixed-point elements to floats, and replaces the upper or lower half
 * of one element by converting it to fixed point, splicing in 16 bits and converting back.
 */
#include "zorv/rsp_matrix.h"

#include <cmath>
#include <cstring>

namespace Zorv {

namespace {

constexpr float fixedOne = 65536.0f;

int16_t halfwordAt(const uint8_t* base, uint32_t offset) {
    int16_t value;
    // Flipping bit 1 swaps the halfwords of each 32-bit word: offset 0 reads bytes 2 and 3, offset
    // 2 reads bytes 0 and 1.
    std::memcpy(&value, base + (offset ^ 2u), sizeof(value));
    return value;
}

// The element in 16.16 fixed point, truncated toward zero. Values beyond the 16.16 range, which
// the console cannot hold, saturate instead of overflowing.
uint32_t toFixed(float element) {
    const double fixed = std::trunc(static_cast<double>(element) * fixedOne);
    if (fixed >= 2147483647.0) return 0x7FFFFFFFu;
    if (fixed <= -2147483648.0) return 0x80000000u;
    if (std::isnan(fixed)) return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(fixed));
}

float store(Matrix4x4& m, int row, int column, uint32_t fixed) {
    m[row][column] = static_cast<float>(static_cast<int32_t>(fixed)) / fixedOne;
    return m[row][column];
}

}  // namespace

Matrix4x4 decodeFixedMatrix(const uint8_t* matrix) {
    Matrix4x4 result;
    for (int k = 0; k < 16; k++) {
        // The first 32 bytes hold the integer halves, the next 32 the fractions. Taking both as
        // unsigned keeps a fraction of 0x8000 from sign-extending over the integer.
        const auto integer = static_cast<uint16_t>(halfwordAt(matrix, 2u * k));
        const auto fraction = static_cast<uint16_t>(halfwordAt(matrix, 32u + 2u * k));
        const auto fixed = static_cast<int32_t>((uint32_t{integer} << 16) | fraction);
        result[k / 4][k % 4] = static_cast<float>(fixed) / fixedOne;
    }
    return result;
}

float setMatrixIntegerPart(Matrix4x4& m, int row, int column, int32_t value) {
    const uint32_t fixed = toFixed(m[row][column]);
    // The shift keeps only the low 16 bits of `value`: 1.5 is 0x00018000, and 3 makes it
    // 0x00038000, or 3.5.
    return store(m, row, column, (static_cast<uint32_t>(value) << 16) | (fixed & 0xFFFFu));
}

float setMatrixFractionPart(Matrix4x4& m, int row, int column, int32_t value) {
    const uint32_t fixed = toFixed(m[row][column]);
    return store(m, row, column, (fixed & 0xFFFF0000u) | (static_cast<uint32_t>(value) & 0xFFFFu));
}

}  // namespace Zorv
