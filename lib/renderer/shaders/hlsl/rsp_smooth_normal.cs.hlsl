// Smooth normals: each face of [indexStart, indexStart + indexCount / 3) adds its area-weighted
// normal to its three vertices (positions from srcWorldPos); vertices keep srcCol's alpha as the
// weight of the face normal they already have.

struct RSPSmoothNormalCB {
    uint indexStart;
    uint indexCount;
};

[[vk::push_constant]] ConstantBuffer<RSPSmoothNormalCB> gConstants;
[[vk::binding(1, 0)]] StructuredBuffer<float4> srcWorldPos;
[[vk::binding(2, 0)]] StructuredBuffer<float4> srcCol;
[[vk::binding(3, 0)]] StructuredBuffer<uint> srcFaceIndices;
[[vk::binding(4, 0)]] RWStructuredBuffer<float4> dstWorldNorm;

[numthreads(64, 1, 1)]
void CSMain(uint id : SV_DispatchThreadID) {
    if (id * 3 + 2 >= gConstants.indexCount) return;
    const uint first = gConstants.indexStart + id * 3;
    const uint a = srcFaceIndices[first];
    const uint b = srcFaceIndices[first + 1];
    const uint c = srcFaceIndices[first + 2];
    const float3 normal = cross(srcWorldPos[b].xyz - srcWorldPos[a].xyz, srcWorldPos[c].xyz - srcWorldPos[a].xyz);
    const float weight = srcCol[a].a;
    dstWorldNorm[a] = float4(normalize(normal + dstWorldNorm[a].xyz * weight), 0.0);
}
