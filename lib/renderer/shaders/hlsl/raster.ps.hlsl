// The specialisable pixel shader: RasterPS with the description as specialisation constants.
// FLAT reads the flat colour COLOR1; otherwise the smooth colour stands for it.

#include "raster.hlsli"

[[vk::constant_id(0)]] const uint rpOtherModeL = 0;
[[vk::constant_id(1)]] const uint rpOtherModeH = 0;
[[vk::constant_id(2)]] const uint rpColorCombinerL = 0;
[[vk::constant_id(3)]] const uint rpColorCombinerH = 0;
[[vk::constant_id(4)]] const uint rpFlagsValue = 0;

void PSMain(in float4 vertexPosition : SV_POSITION, in float2 vertexUV : TEXCOORD, in float4 vertexSmoothColor : COLOR0,
#ifdef FLAT
            nointerpolation in float4 vertexFlatColor : COLOR1,
#endif
            out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {
    RenderParams rp;
    rp.omL = rpOtherModeL;
    rp.omH = rpOtherModeH;
    rp.ccL = rpColorCombinerL;
    rp.ccH = rpColorCombinerH;
    rp.flags = rpFlagsValue;
#ifndef FLAT
    const float4 vertexFlatColor = vertexSmoothColor;
#endif
    if (!RasterPS(rp, vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, false, pixelColor, pixelAlpha)) discard;
}
