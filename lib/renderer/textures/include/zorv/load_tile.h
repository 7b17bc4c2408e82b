#pragma once

#include <cstdint>

namespace Zorv {

// The RDP tile descriptor in force when a texture was loaded into TMEM, copied into every upload
// and texture so that replacements can be looked up again later.
struct LoadTile {
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t line = 0;  // 64-bit words
    uint16_t tmem = 0;  // TMEM address in 64-bit words
    uint8_t palette = 0;
    uint8_t cms = 0;
    uint8_t cmt = 0;
    uint8_t masks = 0;
    uint8_t maskt = 0;
    uint8_t shifts = 0;
    uint8_t shiftt = 0;
    uint16_t uls = 0;  // 10.2 fixed point
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;
};
static_assert(sizeof(LoadTile) == 22);

// 32-bit RGBA and 16-bit YUV texels lie split between TMEM's two halves, half of each texel's bytes
// in each at the same offset; the tile's line counts the words of one half.
constexpr bool splitsTexels(const LoadTile& tile) {
    return (tile.fmt == 0 && tile.siz == 3) || (tile.fmt == 1 && tile.siz == 2);
}

// The image that TMEM loads read from.
struct TextureImage {
    uint32_t address = 0;
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0;
};

static_assert(sizeof(TextureImage) == 8);

}  // namespace Zorv
