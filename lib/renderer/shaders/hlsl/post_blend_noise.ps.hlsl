// The noise the console adds after blending, drawn over a finished draw call in passes of its own,
// since blending cannot add a signed value: the first pass adds the positive part, the second
// takes the negative part away (its pipeline subtracts). The negative pass serves draws whose
// blender already halved the colour, so half the negative part goes. The target's alpha stays.
// The passes cover the draw's own pixels: what its pipeline culls or clips gets no noise.

#include "raster.hlsli"

float4 PSMain(in float4 vertexPosition : SV_POSITION, in float2 vertexUV : TEXCOORD,
              in float4 vertexSmoothColor : COLOR0, nointerpolation in float4 vertexFlatColor : COLOR1,
              in float2 clipDepth : TEXCOORD1, in bool frontFace : SV_IsFrontFace) : SV_TARGET0 {
    if (uberPipelineDrops(DynamicRenderParams[currentIndices().instanceIndex], clipDepth, frontFace)) discard;
    const float noise = (noiseAt(vertexPosition.xy, FrParams.frameCount) - 0.5) * FrParams.ditherNoiseStrength / 32.0;
#if defined(SECOND_PASS)
    const float amount = max(-noise, 0.0);
#elif defined(NEGATIVE_PASS)
    const float amount = max(-noise, 0.0) * 0.5;
#else
    const float amount = max(noise, 0.0);
#endif
    return float4(amount, amount, amount, 0.0);
}
