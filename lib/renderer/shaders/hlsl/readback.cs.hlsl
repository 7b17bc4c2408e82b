// Converts a render target's pixels into the framebuffer's RDRAM pixel format, dithering 16-bit
// colour with the mode it is given (none for render to RAM, whose draws dithered what they
// wrote). DEPTH reads a depth texture (MULTISAMPLED:
// the first sample of a multisampled one) and writes the console's 16-bit depth encoding.

#include "console_pixels.hlsli"
#include "framebuffer_common.hlsli"

[[vk::binding(1, 0)]] RWBuffer<uint> gOutput;
#if defined(DEPTH) && defined(MULTISAMPLED)
[[vk::binding(0, 1)]] Texture2DMS<float> gInput;
#elif defined(DEPTH)
[[vk::binding(0, 1)]] Texture2D<float> gInput;
#else
[[vk::binding(0, 1)]] Texture2D<float4> gInput;
#endif

[numthreads(8, 8, 1)]
void CSMain(uint2 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.resolution.x || id.y >= gConstants.resolution.y) return;
    const uint siz = gConstants.siz;
    const uint2 pixel = id + gConstants.offset;
#ifdef DEPTH
#ifdef MULTISAMPLED
    const float depth = gInput.Load(int2(pixel), 0);
#else
    const float depth = gInput.Load(int3(pixel, 0));
#endif
    gOutput[elementIndex(siz, pixel, gConstants.resolution.x)] = viewElement(siz, encodeDepth16(depth));
#else
    const uint dither = ditherValue(gConstants.ditherPattern, pixel, gConstants.ditherRandomSeed);
    if (siz == sizeBits4) {
        // One thread writes both pixels of a byte.
        if ((pixel.x & 1u) != 0u) return;
        const uint high = encodeColor(gConstants.fmt, siz, gInput.Load(int3(pixel, 0)), dither);
        const uint low = encodeColor(gConstants.fmt, siz, gInput.Load(int3(pixel + uint2(1, 0), 0)), dither);
        gOutput[elementIndex(siz, pixel, gConstants.resolution.x)] = (high << 4) | low;
        return;
    }
    const uint value = encodeColor(gConstants.fmt, siz, gInput.Load(int3(pixel, 0)), dither);
    gOutput[elementIndex(siz, pixel, gConstants.resolution.x)] = viewElement(siz, value);
#endif
}
