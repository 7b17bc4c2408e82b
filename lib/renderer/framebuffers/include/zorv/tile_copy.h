#pragma once

// The bookkeeping behind textures that sample framebuffers: which TMEM words were loaded from
// which framebuffer region, and the GPU copies of such regions. TMEM addresses are in 64-bit
// words: 512 of them, the upper half (256 to 511) holding palettes and the second half of 32-bit
// RGBA textures.

#include <cstdint>
#include <memory>

#include "brell/render_interface.h"
#include "zorv/framebuffer_operation.h"

namespace Zorv {

inline constexpr uint32_t tmemWords = 512;
inline constexpr uint32_t tmemUpperHalf = 256;

struct TMEMEntry {
    // [start, end) in TMEM words.
    uint32_t start = 0;
    uint32_t end = 0;
    // The region the range was loaded from; invalid (all zero but the address) until the loader
    // fills it, and again once a later load overwrote part of the range.
    FramebufferTile tile;
    uint64_t tileCopyId = 0;
    // Where a tile load put the region's rows: the TMEM word of the first, and words a row (0 for
    // other loads, whose rows TMEM does not lay out so).
    uint16_t loadStart = 0;
    uint16_t loadLine = 0;
    // The load overlapped the framebuffer's area as drawn this frame.
    bool fromFramebuffer = false;
};

struct TileCopy {
    uint64_t id = 0;
    std::unique_ptr<brell::RenderTexture> texture;
    // Over the texture, for copies filled by drawing; reinterpretation destinations have none.
    std::unique_ptr<brell::RenderFramebuffer> framebuffer;
    // The copy's size rounded up to multiples of 32.
    uint32_t textureWidth = 0;
    uint32_t textureHeight = 0;
    uint32_t address = 0;  // the framebuffer copied from
    // The copied rectangle in render-target pixels.
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // The manager's frame marker when the copy was last handed out, and when a draw last read it.
    uint64_t frameMarker = 0;
    uint64_t readMarker = 0;
    // Sampling parameters for the draws that read the copy.
    uint8_t ulScaleS = 1;
    uint32_t texelShiftS = 0;
    uint32_t texelShiftT = 0;
    uint32_t texelMaskS = 0xFFFFFFFF;
    uint32_t texelMaskT = 0xFFFFFFFF;
    uint32_t ditherOffset[2] = {};
    uint32_t ditherPattern = 0;
    // Texels of the copy per texel of its source.
    float sampleScale = 1.0f;
    // Between the two passes of the operations.
    bool colorTargetResized = false;
    bool depthTargetResized = false;
    bool newTexture = false;
    bool invalid = false;
};

// What can stand for a texture that samples TMEM.
struct TileCopyMatch {
    uint64_t id = 0;  // 0: no copy
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t lineWidth = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
    // The copy's pixels are in another format than the texture reads: a reinterpretation must
    // make the texture.
    bool reinterpret = false;
    // Some TMEM range the texture reads came from a framebuffer, whether or not a copy matched.
    bool readsFramebuffer = false;
    // A colour-indexed texture whose palette TMEM holds from the same tile load as its texels: the
    // load's first TMEM word and words a row, to read the palette from the copy (line 0: from TMEM).
    uint16_t paletteStart = 0;
    uint16_t paletteLine = 0;
};

}  // namespace Zorv
