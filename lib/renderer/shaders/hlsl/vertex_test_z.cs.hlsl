// The vertex depth test: keeps the indexCount face indices at srcIndexStart when the tested
// vertex's screen position lies in front of the background depth, else writes degenerate faces,
// at dstIndexStart. MULTISAMPLED reads the first sample of a multisampled background depth.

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
    const float3 screen = position.xyz / w;
    const int2 pixel = int2(screen.xy * gConstants.resolutionScale);
#ifdef MULTISAMPLED
    const float background = gBackgroundDepth.Load(pixel, 0);
#else
    const float background = gBackgroundDepth.Load(int3(pixel, 0));
#endif
    const bool visible = screen.z <= background;
    for (uint i = 0; i < gConstants.indexCount; i++) {
        dstFaceIndices[gConstants.dstIndexStart + i] = visible ? srcFaceIndices[gConstants.srcIndexStart + i] : 0u;
    }
}
