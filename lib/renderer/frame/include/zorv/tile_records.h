#pragma once

// The texture side of a frame's records: the RDP's tile descriptor and texture image as loads and
// draw calls copy them, the TMEM load operations of a workload, and the two records of each
// texture tile of a draw call: the CPU-side one and the one the raster shaders read.

#include <cstddef>
#include <cstdint>

#include "zorv/load_tile.h"

namespace Zorv {

// One of the RDP's eight tile descriptors: the record the texture cache keeps with every load.
using TileDescriptor = LoadTile;

inline constexpr uint32_t loadTypeTile = 0;
inline constexpr uint32_t loadTypeBlock = 1;
inline constexpr uint32_t loadTypePalette = 2;

// The bytes from a tile's first TMEM byte to the end of the last of `height` rows of `width`
// texels, in one half for split texels.
constexpr uint64_t tileTMEMBytes(const TileDescriptor& tile, uint32_t width, uint32_t height) {
    const uint32_t sizShift = splitsTexels(tile) ? tile.siz - 1u : tile.siz < 2 ? tile.siz : 2u;
    const uint64_t rowBytes = (uint64_t{width} << sizShift) >> 1;
    return uint64_t{height - 1u} * tile.line * 8 + rowBytes;
}

// The TMEM bytes a tile's texels may take: half of it for split texels or with a palette.
constexpr uint64_t tileTMEMCapacity(const TileDescriptor& tile, uint32_t tlut) {
    return tlut != 0 || splitsTexels(tile) ? 2048 : 4096;
}

// One TMEM load as the command recorded it; the bytes are copied when the frame closes.
struct LoadOperation {
    uint32_t type = loadTypeTile;
    TileDescriptor tile;  // after the command stored its size
    TextureImage texture;
    uint8_t tileIndex = 0;
    uint16_t uls = 0;  // a block's first texel
    uint16_t ult = 0;
    uint16_t lrs = 0;  // a block's last texel
    uint16_t lrt = 0;  // a block's dxt
};

static_assert(sizeof(LoadOperation) == 48);
static_assert(offsetof(LoadOperation, tile) == 4 && offsetof(LoadOperation, texture) == 28);
static_assert(offsetof(LoadOperation, tileIndex) == 36 && offsetof(LoadOperation, uls) == 38);

// A draw call's texture tile on the CPU side, beside its RDPTile.
struct DrawCallTile {
    TileDescriptor tile;     // as it was when the draw call was built
    uint64_t textureId = 0;  // the TMEM hash, or the tile copy's id
    uint16_t sampleWidth = 0;
    uint16_t sampleHeight = 0;
    uint16_t lineTexels = 0;
    uint32_t tlut = 0;  // other mode H bits 14-15
    // Widened by the triangles and rectangles drawn with the tile.
    int32_t minS = INT32_MAX;
    int32_t minT = INT32_MAX;
    int32_t maxS = INT32_MIN;
    int32_t maxT = INT32_MIN;
    uint8_t readsFramebuffer = 0;
    uint8_t tileCopy = 0;
    uint16_t tileCopyWidth = 0;
    uint16_t tileCopyHeight = 0;
    uint8_t reinterpret = 0;
    uint8_t copySourceSiz = 0;
    uint8_t copySourceFmt = 0;
    // A palette that TMEM holds from the copy's own tile load: that load's first TMEM word and words
    // a row (line 0: the palette is read from TMEM).
    uint16_t paletteStart = 0;
    uint16_t paletteLine = 0;
    uint8_t tmemOverflow = 0;
    uint8_t valid = 0;  // the descriptor's line was not 0
    // The GPU tile flags the tile brings itself (gpuTileRawTMEM), set when its texture is tied.
    uint8_t tileFlags = 0;
};

// The GPUTile flag of a texture that is TMEM itself, not decoded: the raster shaders decode its
// texels from the raw TMEM image.
inline constexpr uint8_t gpuTileRawTMEM = 1u << 3;

// A draw call's texture tile as the raster shaders read it (structured buffer `RDPTiles`).
struct RDPTile {
    uint32_t fmt = 0;
    uint32_t siz = 0;
    uint32_t stride = 0;   // bytes per TMEM row
    uint32_t address = 0;  // TMEM byte address
    uint32_t palette = 0;
    uint32_t masks = 0;  // 1 << mask, or 0
    uint32_t maskt = 0;
    float shifts = 1.0f;  // the scale that the shift applies
    float shiftt = 1.0f;
    float uls = 0.0f;  // 10.2 fixed point, not divided
    float ult = 0.0f;
    float lrs = 0.0f;
    float lrt = 0.0f;
    uint32_t cms = 0;  // with the clamp bit added when the mask is 0
    uint32_t cmt = 0;
    uint32_t nativeSampler = 0;  // 0 none, else 1 + 3 s + t (0 wrap, 1 mirror, 2 clamp)
};

static_assert(sizeof(RDPTile) == 64);
static_assert(offsetof(RDPTile, shifts) == 28 && offsetof(RDPTile, uls) == 36 && offsetof(RDPTile, cms) == 52);
static_assert(offsetof(RDPTile, nativeSampler) == 60);

// How the raster shaders sample one texture tile (structured buffer `GPUTiles`), filled by the
// frame pipeline.
struct GPUTile {
    float ulScale[2] = {1.0f, 1.0f};
    float tcScale[2] = {1.0f, 1.0f};
    uint32_t texelShift[2] = {};
    uint32_t texelMask[2] = {};
    uint32_t textureIndex = 0;
    float textureDimensions[3] = {};
    uint32_t flags = 0;
};

static_assert(sizeof(GPUTile) == 52);
static_assert(offsetof(GPUTile, texelShift) == 16 && offsetof(GPUTile, textureIndex) == 32);
static_assert(offsetof(GPUTile, textureDimensions) == 36 && offsetof(GPUTile, flags) == 48);

}  // namespace Zorv
