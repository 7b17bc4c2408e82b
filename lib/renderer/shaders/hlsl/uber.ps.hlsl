// The uber pixel shader: RasterPS with the draw's RenderParams read from the per-instance buffer,
// without the pixels the draw's own pipeline would cull or clip.

#include "raster.hlsli"

void PSMain(in float4 vertexPosition : SV_POSITION, in float2 vertexUV : TEXCOORD, in float4 vertexSmoothColor : COLOR0,
            nointerpolation in float4 vertexFlatColor : COLOR1, in float2 clipDepth : TEXCOORD1,
            in bool frontFace : SV_IsFrontFace, out float4 pixelColor : SV_TARGET0,
            out float4 pixelAlpha : SV_TARGET1) {
    const RenderParams rp = DynamicRenderParams[currentIndices().instanceIndex];
    // Dropped only after RasterPS: the level of detail's derivatives need every pixel of the quad.
    const bool drawn = RasterPS(rp, vertexPosition, vertexUV, vertexSmoothColor, vertexFlatColor, true, pixelColor, pixelAlpha);
    if (!drawn || uberPipelineDrops(rp, clipDepth, frontFace)) discard;
}
