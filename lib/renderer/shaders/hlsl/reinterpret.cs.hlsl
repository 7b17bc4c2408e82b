// Reads a tile copy as the console would read the same RDRAM bytes with another pixel size and
// format: each destination pixel takes the source pixel that holds its bits, re-encodes the source
// colour into the source's console pixel, cuts the destination's bits out of it and decodes them,
// through the palette for colour-indexed destinations.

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
};

[[vk::push_constant]] ConstantBuffer<FbReinterpretCB> gConstants;
[[vk::binding(1, 0)]] Texture2D<float4> gInputColor;
[[vk::binding(2, 0)]] Texture1D<float4> gInputTLUT;
[[vk::binding(3, 0)]] RWTexture2D<float4> gOutput;

[numthreads(8, 8, 1)]
void CSMain(uint2 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.resolution.x || id.y >= gConstants.resolution.y) return;
    const uint srcBits = 4u << gConstants.srcSiz;
    const uint dstBits = 4u << gConstants.dstSiz;
    const uint bit = id.x * dstBits;
    const uint srcX = bit / srcBits;
    const uint2 srcPixel = uint2(uint(float(srcX) * gConstants.sampleScale), uint(float(id.y) * gConstants.sampleScale));
    const uint dither = ditherValue(gConstants.ditherPattern, id + gConstants.ditherOffset, gConstants.ditherRandomSeed);
    const uint source =
        encodeColor(gConstants.srcFmt, gConstants.srcSiz, gInputColor.Load(int3(srcPixel, 0)), dither);
    uint value = source;
    if (dstBits < srcBits) {
        const uint shift = srcBits - dstBits - (bit % srcBits);
        value = (source >> shift) & ((1u << dstBits) - 1u);
    }
    float4 color;
    if (gConstants.tlutFormat != 0u) {
        color = gInputTLUT.Load(int2(value & 0xFFu, 0));
    } else {
        color = decodeColor(gConstants.dstFmt, gConstants.dstSiz, value);
    }
    gOutput[id] = color;
}
