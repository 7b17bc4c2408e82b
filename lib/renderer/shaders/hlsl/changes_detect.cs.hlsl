// Decodes a framebuffer's new RDRAM pixels into the change images. With COMPARE each pixel is
// checked against the previous upload of the same image and only differing ones are marked and
// counted; without it every pixel counts as changed.

#include "console_pixels.hlsli"
#include "framebuffer_common.hlsli"

[[vk::binding(1, 0)]] Buffer<uint> gNewInput;
[[vk::binding(2, 0)]] Buffer<uint> gCurInput;
[[vk::binding(3, 0)]] RWStructuredBuffer<uint> gOutputCount;
[[vk::binding(0, 1)]] RWTexture2D<float4> gOutputChangeColor;
[[vk::binding(1, 1)]] RWTexture2D<float> gOutputChangeDepth;
[[vk::binding(2, 1)]] RWTexture2D<uint> gOutputChangeBoolean;

[numthreads(8, 8, 1)]
void CSMain(uint2 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.resolution.x || id.y >= gConstants.resolution.y) return;
    const uint siz = gConstants.siz;
    const uint index = elementIndex(siz, id, gConstants.resolution.x);
    const uint pixel = consolePixel(siz, gNewInput[index], id.x);
#ifdef COMPARE
    if (pixel == consolePixel(siz, gCurInput[index], id.x)) {
        gOutputChangeBoolean[id] = 0;
        return;
    }
    InterlockedAdd(gOutputCount[0], 1u);
#endif
    const uint2 target = id + gConstants.offset;
    if (gConstants.fmt == formatDepth) {
        gOutputChangeDepth[target] = decodeDepth16(pixel);
    } else {
        gOutputChangeColor[target] = decodeColor(gConstants.fmt, siz, pixel);
    }
    gOutputChangeBoolean[target] = 1;
}
