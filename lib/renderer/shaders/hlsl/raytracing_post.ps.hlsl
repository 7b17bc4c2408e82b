// The ray-traced frame's post-process: motion blur along the flow vectors, then exposure from the
// averaged luminance and the tonemap.

#include "raytracing_params.hlsli"

[[vk::binding(0, 0)]] ConstantBuffer<RaytracingParams> RtParams;
[[vk::binding(1, 0)]] Texture2D<float4> gInput;
[[vk::binding(2, 0)]] Texture2D<float2> gFlow;
[[vk::binding(3, 0)]] Texture2D<float> gLumaAvg;
[[vk::binding(4, 0)]] SamplerState gSampler;

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 {
    const float2 flow = gFlow.SampleLevel(gSampler, uv, 0.0) * RtParams.motionBlurStrength;
    const uint samples = max(RtParams.motionBlurSamples, 1u);
    float3 sum = float3(0.0, 0.0, 0.0);
    for (uint i = 0; i < samples; i++) {
        const float t = samples > 1u ? float(i) / float(samples - 1u) - 0.5 : 0.0;
        sum += gInput.SampleLevel(gSampler, uv + flow * t, 0.0).rgb;
    }
    const float average = max(gLumaAvg.Load(int3(0, 0, 0)), 1e-4);
    const float exposure = RtParams.tonemapExposure - log2(average);
    return float4(tonemap(sum / float(samples), exposure, RtParams.tonemapWhite, RtParams.tonemapBlack), 1.0);
}
