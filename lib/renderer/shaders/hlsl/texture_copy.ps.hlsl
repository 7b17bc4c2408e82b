// Copies a rectangle of a single-sampled texture: the pixel at the viewport's (x, y) takes the
// texel at uvScroll + (x, y), uvScale being the rectangle's size.

#include "texture_copy.hlsli"
[[vk::binding(1, 0)]] Texture2D<float4> gInput;

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 {
    return gInput.Load(int3(int2(gConstants.uvScroll + floor(uv * gConstants.uvScale)), 0));
}
