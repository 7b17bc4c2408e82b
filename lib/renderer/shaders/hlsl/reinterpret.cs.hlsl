// Reads a tile copy as the console would read the same RDRAM bytes with another pixel size and
// format: each destination pixel takes the source pixel that holds its bits, re-encodes the source
// colour into the source's console pixel, cuts the destination's bits out of it and decodes them,
// through the palette for colour-indexed destinations. The palette is the raw TMEM image the
// texture cache keeps for its hash: 16-bit entries every 8 bytes from byte 0x800 (the loads write
// each four times), 4-bit indices into the 16 entries of the tile's palette. When the source's own
// tile load put the palette there, TMEM holds the source's pixels: the entries are read from the
// copy instead, the bytes at the place in the load's rows that the entry's TMEM word lies at (odd
// rows with their 32-bit halves swapped). Both copies are at the resolution scale, so a console
// texel spans that many texels of each.

#include "console_pixels.hlsli"

struct FbReinterpretCB {
    uint2 resolution;
    float sampleScale;
    uint srcSiz;
    uint srcFmt;
    uint dstSiz;
    uint dstFmt;
    uint tlutFormat;
    uint ditherPattern;
    uint ditherRandomSeed;
    uint2 ditherOffset;
    uint usesHDR;
    uint tlutPalette;
    float resolutionScale;
    uint paletteStart;
    uint paletteLine;
    uint sourceWidth;
    uint sourceHeight;
};

[[vk::push_constant]] ConstantBuffer<FbReinterpretCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> gInputColor;
[[vk::binding(2, 0)]] Texture1D<uint> gInputTLUT;
[[vk::binding(3, 0)]] RWTexture2D<float4> gOutput;

static const uint tlutIA16 = 3;

float resolutionScale() { return max(gConstants.resolutionScale, 1e-3); }

// Byte `column` of console row `row` of the source, as RDRAM holds the source's pixels; false
// where the copy does not reach.
bool sourceByte(uint row, uint column, out uint value) {
    const uint pixelBytes = max((4u << gConstants.srcSiz) / 8u, 1u);
    const uint2 pixel = uint2(uint((float(column / pixelBytes) + 0.5) * resolutionScale()),
                              uint((float(row) + 0.5) * resolutionScale()));
    value = 0;
    if (pixel.x >= gConstants.sourceWidth || pixel.y >= gConstants.sourceHeight) return false;
    const uint dither =
        ditherValue(gConstants.ditherPattern, pixel + gConstants.ditherOffset, gConstants.ditherRandomSeed);
    const uint encoded = encodeColor(gConstants.srcFmt, gConstants.srcSiz, gInputColor.Load(int3(pixel, 0)), dither);
    value = (encoded >> (8u * (pixelBytes - 1u - column % pixelBytes))) & 0xFFu;
    return true;
}

float4 paletteColor(uint tlut, uint index) {
    const uint format = tlut == tlutIA16 ? formatIA : formatRGBA;
    if (gConstants.paletteLine != 0u) {
        const uint word = (0x100u + index - gConstants.paletteStart) & 0x1FFu;
        const uint row = word / gConstants.paletteLine;
        const uint column = (word % gConstants.paletteLine) * 8u + ((row & 1u) != 0u ? 4u : 0u);
        uint high, low;
        if (sourceByte(row, column, high) && sourceByte(row, column + 1u, low)) {
            return decodeColor(format, sizeBits16, (high << 8) | low);
        }
    }
    uint bytes;
    gInputTLUT.GetDimensions(bytes);
    const uint address = 0x800u + index * 8u;
    // The stand-in for a palette the cache lacks is smaller than TMEM.
    if (address + 1u >= bytes) return float4(0, 0, 0, 0);
    const uint entry = (gInputTLUT.Load(int2(address, 0)) << 8) | gInputTLUT.Load(int2(address + 1u, 0));
    return decodeColor(format, sizeBits16, entry);
}

// The console pixel of the source at a scaled destination position: rows are the same rows in
// either size, and the column keeps the position within the console pixel.
uint sourcePixel(uint2 id, uint consoleColumn, float withinPixel) {
    const uint2 pixel = uint2(uint((float(consoleColumn) + withinPixel) * resolutionScale()), id.y);
    const uint dither = ditherValue(gConstants.ditherPattern, pixel + gConstants.ditherOffset, gConstants.ditherRandomSeed);
    return encodeColor(gConstants.srcFmt, gConstants.srcSiz, gInputColor.Load(int3(pixel, 0)), dither);
}

[numthreads(8, 8, 1)]
void CSMain(uint2 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.resolution.x || id.y >= gConstants.resolution.y) return;
    const uint srcBits = 4u << gConstants.srcSiz;
    const uint dstBits = 4u << gConstants.dstSiz;
    // Which bits a texel holds follows from its console texel, never from the scaled column: the
    // scaled texels of one console texel read the same bytes.
    const float consoleX = (float(id.x) + 0.5) / resolutionScale();
    const uint texel = uint(consoleX);
    const float withinTexel = consoleX - float(texel);
    uint value;
    if (dstBits < srcBits) {
        const uint bit = texel * dstBits;
        const uint source = sourcePixel(id, bit / srcBits, (float(bit % srcBits) + withinTexel * float(dstBits)) / float(srcBits));
        value = (source >> (srcBits - dstBits - bit % srcBits)) & ((1u << dstBits) - 1u);
    } else {
        // A wider texel joins consecutive source pixels, the first in its high bits.
        const uint count = dstBits / srcBits;
        value = 0;
        for (uint i = 0; i < count; i++) value = (value << srcBits) | sourcePixel(id, texel * count + i, withinTexel);
    }
    float4 color;
    if (gConstants.tlutFormat != 0u) {
        const uint index = dstBits == 4u ? gConstants.tlutPalette * 16u + value : value;
        // The operation keeps the other mode's TLUT bits where the word holds them (bits 14 and 15).
        color = paletteColor((gConstants.tlutFormat - 1u) >> 14, index & 0xFFu);
    } else {
        color = decodeColor(gConstants.dstFmt, gConstants.dstSiz, value);
    }
    gOutput[id] = color;
}
