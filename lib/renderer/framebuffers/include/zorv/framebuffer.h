#pragma once

// One console framebuffer: an image in RDRAM known by its start address. This is the part of the
// frame pipeline's framebuffer that the framebuffer and render-target bookkeeping reads and
// writes; the GPU storage that moves its pixels belongs to the frame pipeline.

#include <cstdint>

#include "zorv/fixed_rect.h"

namespace Zorv {

// The console image format a framebuffer was last used with when it was a depth image.
inline constexpr uint8_t depthFormat = 5;

// How a framebuffer was last written on the GPU.
inline constexpr uint32_t writeTypeNone = 0;
inline constexpr uint32_t writeTypeColor = 1;
inline constexpr uint32_t writeTypeDepth = 2;

struct Framebuffer {
    // [addressStart, addressEnd): the image in RDRAM as last sized.
    uint32_t addressStart = 0;
    uint32_t addressEnd = 0;
    uint8_t siz = 0;  // 0 to 3: 4, 8, 16 and 32 bits per pixel
    uint32_t width = 0;
    uint32_t height = 0;
    // The largest height asked for since the width or pixel size last changed, within a frame.
    uint32_t maxHeight = 0;
    // Rows, from the top, that the render target already holds from RDRAM.
    uint32_t loadedRows = 0;
    // The format of the last colour use (0 RGBA, 1 YUV, 2 CI, 3 IA, 4 I), or depthFormat.
    uint8_t fmt = 0;
    uint32_t lastWriteType = writeTypeNone;
    uint64_t modificationStamp = 0;
    // Bytes the CPU changed since the GPU last drew them.
    uint32_t changedBytes = 0;
    // The largest row bytes times height the framebuffer was drawn with.
    uint32_t maxDrawnBytes = 0;
    // XXH3-64 of the first maxDrawnBytes bytes of its RDRAM, as last stored.
    uint64_t rdramHash = 0;
    // Draw calls per RGB dither mode in this frame: magic square, Bayer, noise, none.
    uint32_t ditherCounts[4] = {};
    bool widthChanged = false;
    bool sizChanged = false;
    bool overwritten = false;
    bool usedAsDepth = false;
    // What the GPU drew since the last read-back, in quarter pixels at render-target scale.
    FixedRect modifiedRegion;

    uint32_t imageRowBytes(uint32_t rowWidth) const { return (rowWidth << siz) / 2; }
    // Width, pixel size or contents changed under the draws since the flags were last cleared.
    bool hasUsageFlags() const { return widthChanged || sizChanged || overwritten; }
    void clearUsageFlags() { widthChanged = sizChanged = overwritten = false; }
    void addDitherCounts(const uint32_t (&counts)[4]) {
        for (int i = 0; i < 4; i++) ditherCounts[i] += counts[i];
    }
    bool overlaps(uint32_t start, uint32_t end) const { return start < addressEnd && addressStart < end; }
    // The dither mode drawn most this frame; the lowest on ties.
    uint32_t mostUsedDitherPattern() const;
    void clearModified();
};

}  // namespace Zorv
