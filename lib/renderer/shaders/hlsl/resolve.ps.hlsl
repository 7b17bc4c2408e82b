// Averages the SAMPLE_COUNT samples of each texel of a multisampled colour texture.

#include "texture_copy.hlsli"
[[vk::binding(1, 0)]] Texture2DMS<float4> gInput;

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 {
    const int2 texel = int2(gConstants.uvScroll + floor(uv * gConstants.uvScale));
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int i = 0; i < SAMPLE_COUNT; i++) sum += gInput.Load(texel, i);
    return sum / float(SAMPLE_COUNT);
}
