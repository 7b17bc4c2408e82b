#pragma once

// The RSP's 16.16 fixed-point matrices: decoding one from RDRAM, and patching the integer or the
// fraction half of single elements, as the RSP's command that inserts a matrix word does.

#include <cstdint>

#include "zorv/matrix.h"

namespace Zorv {

// The 64-byte console matrix at `matrix` in host RDRAM (halfwords at their address XOR 2):
// sixteen signed integer halves row by row, then the sixteen unsigned fraction halves.
Matrix4x4 decodeFixedMatrix(const uint8_t* matrix);

// Replace the integer (high) or the fraction (low) 16 bits of element (row, column) in 16.16 fixed
// point; returns the new element. The element is first truncated to 16.16, so any excess below
// 2^-16 is lost.
float setMatrixIntegerPart(Matrix4x4& m, int row, int column, int32_t value);
float setMatrixFractionPart(Matrix4x4& m, int row, int column, int32_t value);

}  // namespace Zorv
