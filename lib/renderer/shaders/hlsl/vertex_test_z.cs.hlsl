// The vertex depth test: keeps the indexCount face indices at srcIndexStart when the tested
// vertex lies in front of the background depth at its pixel, else writes degenerate faces (index
// 0), at dstIndexStart. The vertex is in the screen's clip space; resolutionScale takes its
// console pixel to the target's. MULTISAMPLED reads the first sample of a multisampled depth.

#include "rsp_records.hlsli"

struct RSPVertexTestZCB {
    float2 resolutionScale;
    uint vertexIndex;
    uint srcIndexStart;
    uint dstIndexStart;
    uint indexCount;
};

[[vk::push_constant]] ConstantBuffer<RSPVertexTestZCB> gConstants;
[[vk::binding(1, 0)]] StructuredBuffer<float4> screenPos;
[[vk::binding(2, 0)]] StructuredBuffer<uint> srcFaceIndices;
[[vk::binding(3, 0)]] RWStructuredBuffer<uint> dstFaceIndices;
#ifdef MULTISAMPLED
[[vk::binding(2, 1)]] Texture2DMS<float> gBackgroundDepth;
#else
[[vk::binding(2, 1)]] Texture2D<float> gBackgroundDepth;
#endif

[numthreads(1, 1, 1)]
void CSMain() {
    const float4 position = screenPos[gConstants.vertexIndex];
    const float w = abs(position.w) > 1e-6 ? position.w : 1e-6;
    const float3 ndc = position.xyz / w;
    const float2 consolePixel = float2(ndc.x + 1.0, 1.0 - ndc.y) * consoleScreenHalf;
    const int2 pixel = int2(floor(consolePixel * gConstants.resolutionScale));
#ifdef MULTISAMPLED
    const float background = gBackgroundDepth.Load(pixel, 0);
#else
    const float background = gBackgroundDepth.Load(int3(pixel, 0));
#endif
    const bool visible = ndc.z <= background;
    for (uint i = 0; i < gConstants.indexCount; i++) {
        dstFaceIndices[gConstants.dstIndexStart + i] = visible ? srcFaceIndices[gConstants.srcIndexStart + i] : 0u;
    }
}
