// The uber vertex shader: RasterVS with the draw's RenderParams read from the per-instance buffer.
// It always writes the flat colour; the uber pixel shader picks smooth or flat at run time. The
// clip-space depth and w go on for the pixel shaders' depth clip.

#include "raster.hlsli"

void VSMain(in float4 iPosition : POSITION, in float2 iUV : TEXCOORD, in float4 iColor : COLOR,
            out float4 oPosition : SV_POSITION, out float2 oUV : TEXCOORD, out float4 oSmoothColor : COLOR0,
            out float4 oFlatColor : COLOR1, out float2 oClipDepth : TEXCOORD1) {
    const RenderParams rp = DynamicRenderParams[currentIndices().instanceIndex];
    RasterVS(rp, iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);
    oClipDepth = oPosition.zw;
}
