// Smooth normals over the faces of [indexStart, indexStart + indexCount), positions from
// srcWorldPos. Until the frame's recording brings the accumulation over shared vertices, each
// face's first vertex takes the face normal, keeping what it had in srcCol's alpha as a weight.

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
