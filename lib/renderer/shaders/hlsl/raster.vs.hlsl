// The specialisable vertex shader: RasterVS with the description as specialisation constants.
// FLAT adds the flat colour output COLOR1.
// The constants are copied into a local RenderParams first: arithmetic on them directly would
// become specialisation-constant expressions, which the specialiser does not take.

#include "raster.hlsli"

[[vk::constant_id(0)]] const uint rpOtherModeL = 0;
[[vk::constant_id(1)]] const uint rpOtherModeH = 0;
[[vk::constant_id(4)]] const uint rpFlagsValue = 0;

void VSMain(in float4 iPosition : POSITION, in float2 iUV : TEXCOORD, in float4 iColor : COLOR,
            out float4 oPosition : SV_POSITION, out float2 oUV : TEXCOORD, out float4 oSmoothColor : COLOR0
#ifdef FLAT
            , out float4 oFlatColor : COLOR1
#endif
) {
    RenderParams rp;
    rp.omL = rpOtherModeL;
    rp.omH = rpOtherModeH;
    rp.ccL = 0;
    rp.ccH = 0;
    rp.flags = rpFlagsValue;
#ifndef FLAT
    float4 oFlatColor;
#endif
    RasterVS(rp, iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);
}
