#pragma once

// The console's 16-byte light record as the RSP keeps it: copied from RDRAM word by word, so each
// 32-bit word is in host order and the bytes of the console's big-endian layout are reversed
// within it.

#include <array>
#include <cstdint>

namespace Zorv {

struct ConsoleLight {
    std::array<uint8_t, 16> bytes = {};

    uint8_t red() const { return bytes[3]; }
    uint8_t green() const { return bytes[2]; }
    uint8_t blue() const { return bytes[1]; }
    // The constant attenuation of a point light; 0 for a directional light.
    uint8_t kc() const { return bytes[0]; }
    int8_t directionX() const { return static_cast<int8_t>(bytes[11]); }
    int8_t directionY() const { return static_cast<int8_t>(bytes[10]); }
    int8_t directionZ() const { return static_cast<int8_t>(bytes[9]); }
};

static_assert(sizeof(ConsoleLight) == 16);

}  // namespace Zorv
