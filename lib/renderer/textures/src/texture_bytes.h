#pragma once

// Small helpers for reading image files and laying out their texels.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace Zorv::texture_bytes {

// The little-endian word at offset; the caller has checked that four bytes are there.
inline uint32_t readU32(std::span<const uint8_t> bytes, size_t offset) {
    const uint8_t* p = bytes.data() + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint64_t divideRoundingUp(uint64_t value, uint64_t divisor) { return (value + divisor - 1) / divisor; }

constexpr uint64_t roundUp(uint64_t value, uint64_t multiple) { return divideRoundingUp(value, multiple) * multiple; }

// floor(log2(max(width, height))) + 1: the levels of a full mip chain.
constexpr uint32_t maxMipLevels(uint32_t width, uint32_t height) {
    return static_cast<uint32_t>(std::bit_width(std::max(width, height)));
}

// The size of mip level `level` along one axis.
constexpr uint32_t mipExtent(uint32_t extent, uint32_t level) {
    return level < 32 ? std::max(extent >> level, 1u) : 1u;
}

}  // namespace Zorv::texture_bytes
