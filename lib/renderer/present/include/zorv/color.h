#pragma once

// Conversions between the console's colour and depth encodings and floats in 0 to 1.

#include <cstdint>

#include "zorv/matrix.h"

namespace Zorv::Color {

// RGBA 5551: each 5-bit channel widened to 8 bits as the RDP does; alpha is the low bit.
Vector4 unpackRGBA16(uint16_t value);
// Red in the top byte. A fraction of a step above one half rounds up, exactly one half down.
uint32_t packRGBA8(const Vector4& color);
Vector4 unpackRGBA32(uint32_t value);
// The console's 14-bit floating depth (3-bit exponent, 11-bit mantissa; the low two bits are
// ignored) as a fraction of the 18-bit depth range.
float decodeDepth16(uint16_t value);

}  // namespace Zorv::Color
