// Shades the rasterised frame from the ray-tracing images of the raster common set: albedo times
// the filtered direct and indirect light, plus reflection and refraction and the ambient term,
// tonemapped; the transparent layer goes on top.

#include "raytracing_params.hlsli"

[[vk::binding(25, 0)]] ConstantBuffer<RaytracingParams> RtParams;
[[vk::binding(49, 0)]] RWTexture2D<float4> gDiffuse;
[[vk::binding(53, 0)]] RWTexture2D<float4> gReflection;
[[vk::binding(54, 0)]] RWTexture2D<float4> gRefraction;
[[vk::binding(55, 0)]] RWTexture2D<float4> gTransparent;
[[vk::binding(65, 0)]] RWTexture2D<float4> gFilteredDirectLight;
[[vk::binding(66, 0)]] RWTexture2D<float4> gFilteredIndirectLight;

float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target0 {
    const uint2 pixel = uint2(position.xy);
    const float4 diffuse = gDiffuse[pixel];
    const float3 light = gFilteredDirectLight[pixel].rgb + gFilteredIndirectLight[pixel].rgb * RtParams.giDiffuseStrength +
                         RtParams.ambientBaseColor.rgb;
    const float3 lit = diffuse.rgb * light + gReflection[pixel].rgb + gRefraction[pixel].rgb;
    const float4 transparent = gTransparent[pixel];
    const float3 color = lerp(lit, transparent.rgb, transparent.a);
    return float4(tonemap(color, RtParams.tonemapExposure, RtParams.tonemapWhite, RtParams.tonemapBlack), diffuse.a);
}
