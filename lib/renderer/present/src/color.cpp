/*
 * Converts packed colour and depth values to floats from 0 to 1, and colours back to packed bytes,
 * with the first channel in the highest bits.
 */
#include "zorv/color.h"

#include <algorithm>
#include <cmath>

namespace Zorv::Color {

namespace {

// Repeats the top bits in the low ones so that both ends come out exact: 31 becomes 248 | 7 = 255,
// hence 1.0, and 0 stays 0.
float widen5(uint32_t channel) { return static_cast<float>((channel << 3) | (channel >> 2)) / 255.0f; }

uint32_t packChannel(float value) {
    const float v = std::clamp(value * 255.0f, 0.0f, 255.0f);
    const float whole = std::trunc(v);
    // Just under 2: a fraction above one half adds one, one half itself adds nothing.
    return static_cast<uint32_t>(whole) + static_cast<uint32_t>((v - whole) * 1.9999998807907104f);
}

}  // namespace

Vector4 unpackRGBA16(uint16_t value) {
    return {widen5((value >> 11) & 0x1Fu), widen5((value >> 6) & 0x1Fu), widen5((value >> 1) & 0x1Fu),
            (value & 1u) != 0 ? 1.0f : 0.0f};
}

uint32_t packRGBA8(const Vector4& color) {
    return (packChannel(color.x) << 24) | (packChannel(color.y) << 16) | (packChannel(color.z) << 8) |
           packChannel(color.w);
}

Vector4 unpackRGBA32(uint32_t value) {
    return {static_cast<float>((value >> 24) & 0xFFu) / 255.0f, static_cast<float>((value >> 16) & 0xFFu) / 255.0f,
            static_cast<float>((value >> 8) & 0xFFu) / 255.0f, static_cast<float>(value & 0xFFu) / 255.0f};
}

float decodeDepth16(uint16_t value) {
    const uint32_t exponent = (value >> 13) & 0x7u;
    const uint32_t mantissa = (value >> 2) & 0x7FFu;
    const uint32_t shift = exponent <= 6 ? 6 - exponent : 0;
    // Each exponent starts where the one before it ends: exponent 0 reaches 0x7FF << 6 = 0x1FFC0,
    // and exponent 1 begins at 0x20000 with half the step. The largest value is 0x3F800 + 0x7FF =
    // 262143, hence 1.0.
    const uint32_t z = (mantissa << shift) + 0x40000u - (0x40000u >> exponent);
    return static_cast<float>(z) / 262143.0f;
}

}  // namespace Zorv::Color
