#pragma once

// DDS headers (with or without the DX10 extension) and the tables that describe a DXGI format: its
// block size, its bits per texel or block and the render format it is uploaded as.

#include <cstdint>
#include <span>

#include "brell/render_interface.h"

namespace Zorv {

enum class DDSKind : uint8_t { OneDimensional = 0, TwoDimensional = 1, ThreeDimensional = 2, Cube = 3 };

struct DDSDescriptor {
    uint32_t dxgiFormat = 0;  // 0 when the pixel format matches no table row
    DDSKind kind = DDSKind::TwoDimensional;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t mipCount = 0;
    uint32_t arraySize = 0;
    uint32_t bitsPerPixelOrBlock = 0;
    uint32_t blockWidth = 0;
    uint32_t blockHeight = 0;
    uint32_t headerSize = 0;  // 128, or 148 with the DX10 extension
};

inline constexpr uint32_t DDSHeaderSize = 128;
inline constexpr uint32_t DDSHeaderSizeDX10 = 148;

// Returns true when the header is rejected: a wrong magic, fewer bytes than the header takes, or a
// cube map that lacks faces. An unknown pixel format is no error; it gives DXGI format 0.
[[nodiscard]] bool decodeDDSHeader(std::span<const uint8_t> bytes, DDSDescriptor& descriptor);

// 4 x 4 for the block-compressed formats (BC1 to BC7), 1 x 1 for every other format.
void getDDSBlockSize(uint32_t dxgiFormat, uint32_t& blockWidth, uint32_t& blockHeight);

// Bits per texel, or per 4 x 4 block for the block-compressed formats.
uint32_t getBitsPerPixelOrBlock(uint32_t dxgiFormat);

// UNKNOWN for a format that has no render format.
brell::RenderFormat dxgiToRenderFormat(uint32_t dxgiFormat);

// Render formats 54 to 74 (BC1 to BC7), whose size is counted per 4 x 4 block.
bool isBlockCompressed(brell::RenderFormat format);

}  // namespace Zorv
