// Copies a rectangle of a single-sampled texture: the pixel at the viewport's (x, y) takes the
// texel at uvScroll + (x, y), uvScale being the rectangle's size. With asRDRAM each texel is what
// RDRAM holds of it: render to RAM's draws dithered what they wrote (a blended pixel raised for
// the cut), and the read-back cuts each channel to the image's pixel without dithering again.

#include "console_pixels.hlsli"
#include "texture_copy.hlsli"
[[vk::binding(1, 0)]] Texture2D<float4> gInput;

// The dither value that never raises a channel.
static const uint ditherNone = 7;

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 {
    const float4 color = gInput.Load(int3(int2(gConstants.uvScroll + floor(uv * gConstants.uvScale)), 0));
    if (gConstants.asRDRAM == 0u) return color;
    return decodeColor(gConstants.fmt, gConstants.siz, encodeColor(gConstants.fmt, gConstants.siz, color, ditherNone));
}
